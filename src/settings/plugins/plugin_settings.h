#pragma once

// The richer settings object that some plugins keep beside their declared preferences (their own
// user-defaults keys, outside the "plugin." namespace). The preference store makes each kind once
// from its user defaults and tells it to re-read after the settings sync wrote behind its back.
//
// A conforming type derives from PluginSettings and has a constructor taking the user defaults:
//   explicit DictationSettings(platform::UserDefaults& defaults);
namespace vl::settings {

class PluginSettings {
public:
    virtual ~PluginSettings() = default;

    // Re-reads every value from the user defaults without writing any of them back.
    virtual void reload() = 0;
};

} // namespace vl::settings
