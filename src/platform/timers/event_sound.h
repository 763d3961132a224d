#pragma once

// One event sound of the desktop's sound theme, played from its beginning at each play. The
// Linux backend (libcanberra) lives in the sound engine module, opened at the first play (see
// EngineModules); without the module the sound stays silent.
//
// Main thread only.
#include <QString>

#include <memory>

namespace vl::platform {

class EventSound {
public:
    virtual ~EventSound() = default;
    // Stops the sound if it plays, then plays it from the start. Returns whether it started.
    virtual bool play() = 0;
    virtual void stop() = 0;
};

struct SoundEngine {
    static constexpr const char* moduleName = "sound";
    // `eventId` names the sound in the theme; `description` is what a sound mixer shows.
    std::unique_ptr<EventSound> (*makeEventSound)(const QString& eventId, const QString& description);
};

// The module's sound, made at the first play.
std::unique_ptr<EventSound> makeSystemEventSound(QString eventId, QString description);

} // namespace vl::platform
