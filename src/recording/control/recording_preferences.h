#pragma once

// The recording switches and the countdown, kept among ScreenGrabs' plugin preferences (storage name
// "screencast"), read into one value when a recording is prepared; the picker's switches are written
// back after a confirmed pick.
#include "core/plugin_preference.h"

#include <QString>

#include <functional>

namespace vl::settings {
class PluginPreferenceStore;
}

namespace vl::recording {

struct RecordingSwitches {
    bool recordsMicrophone = true;
    bool recordsSystemAudio = true;
    bool showsShortcuts = true;
    bool highlightsClicks = false;
    bool savesInputTrack = true;
    friend bool operator==(const RecordingSwitches&, const RecordingSwitches&) = default;
};

struct RecordingPreferences {
    bool recordsMicrophone = true;
    bool recordsSystemAudio = true;
    int countdownSeconds = 3;
    bool showsShortcuts = true;
    bool highlightsClicks = false;
    QString capturesFolder;
    bool savesInputTrack = true;

    // The current value of one of the rows (the stored value, else its default).
    using ValueOf = std::function<core::PluginPreference::Value(const core::PluginPreference&)>;
    using SetValue = std::function<void(const core::PluginPreference::Value&, const core::PluginPreference&)>;

    // The six declarations, in the order the settings page lists them.
    static const std::vector<core::PluginPreference>& rows();
    static RecordingPreferences read(const ValueOf& valueOf, QString capturesFolder);
    static RecordingPreferences read(const settings::PluginPreferenceStore& store, QString capturesFolder);
    // Writes only the switches that differ from the current values.
    static void saveSwitches(const RecordingSwitches& switches, const ValueOf& valueOf, const SetValue& set);
    static void saveSwitches(const RecordingSwitches& switches, settings::PluginPreferenceStore& store);
    // The folder of the take folders: "screengrabs/recordings" in the product folder.
    static QString defaultCapturesFolder();
    // A stored countdown that is not one of the declared choices reads as the default, 3: the value
    // syncs from other computers and a huge one would hold the recording for years.
    static int countdownSecondsFrom(const core::PluginPreference::Value& value);

    friend bool operator==(const RecordingPreferences&, const RecordingPreferences&) = default;
};

} // namespace vl::recording
