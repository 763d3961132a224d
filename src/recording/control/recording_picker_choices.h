#pragma once

// What the picker opens with: the last kind of target, the last screen choice and the own-window
// switches, kept in the user defaults under "screencast.pickerChoices". No window is remembered.
#include "recording/engine/model/recording_take.h"

#include <QString>

#include <array>
#include <optional>

namespace vl::platform {
class UserDefaults;
}

namespace vl::recording {

enum class RecordingPickerTarget { area, window, screen };
inline constexpr std::array<RecordingPickerTarget, 3> allRecordingPickerTargets{
    RecordingPickerTarget::area, RecordingPickerTarget::window, RecordingPickerTarget::screen};
QString toString(RecordingPickerTarget target);
std::optional<RecordingPickerTarget> recordingPickerTargetFromString(QStringView text);

struct RecordingPickerChoices {
    // A remembered screen: one display by its UUID, or every screen.
    struct Screen {
        enum class Kind { display, all };
        Kind kind = Kind::all;
        QString uuid;
        static Screen display(QString uuid) { return {Kind::display, std::move(uuid)}; }
        static Screen all() { return {Kind::all, {}}; }
        friend bool operator==(const Screen&, const Screen&) = default;
    };

    RecordingPickerTarget target = RecordingPickerTarget::screen;
    std::optional<Screen> screen;
    RecordingOwnWindows ownWindows;
    friend bool operator==(const RecordingPickerChoices&, const RecordingPickerChoices&) = default;
};

class RecordingPickerMemory {
public:
    static inline const QString key = QStringLiteral("screencast.pickerChoices");

    explicit RecordingPickerMemory(platform::UserDefaults& defaults) : m_defaults(defaults) {}

    RecordingPickerChoices load() const;
    void save(const RecordingPickerChoices& choices);

private:
    platform::UserDefaults& m_defaults;
};

} // namespace vl::recording
