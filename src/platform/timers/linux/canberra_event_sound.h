#pragma once

// One event sound of the desktop's sound theme ("alarm-clock-elapsed" of the freedesktop theme),
// played through libcanberra, the library desktops use for event sounds. The context is opened on
// the first play; when that fails (no audio device or backend) the sound stays silent for good,
// and a theme without the event plays nothing. While a take records the computer's sound, it stays
// silent (the recording would carry it). Each play restarts the sound from its beginning.
// Main thread only.
#include "platform/timers/event_sound.h"

#include <QString>

#include <memory>

struct ca_context;

namespace vl::platform {

class CanberraEventSound final : public EventSound {
public:
    // `eventId` names the sound in the theme; `description` is what a sound mixer shows.
    CanberraEventSound(QString eventId, QString description);
    ~CanberraEventSound() override;
    CanberraEventSound(const CanberraEventSound&) = delete;
    CanberraEventSound& operator=(const CanberraEventSound&) = delete;

    // Stops the sound if it plays, then plays it from the start. Returns whether it started.
    bool play() override;
    void stop() override;

    // False once opening the sound system failed.
    bool isAvailable() const { return !m_failed; }

private:
    bool open();

    QString m_eventId;
    QString m_description;
    ca_context* m_context = nullptr;
    bool m_failed = false;
    bool m_reportedPlayFailure = false;
};

} // namespace vl::platform
