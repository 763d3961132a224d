#pragma once

// The small on/off switch of one plugin (label hidden; accessibility label "Enable " and the
// plugin's title; identifier "capability.toggle." and its identifier). Disabled with the
// requirement as its help while the plugin needs a newer system; otherwise its help is the
// settings page's explanation of what turning it off stops, or "Turn <title> on or off.".
#include "core/capability.h"
#include "settings/widgets/settings_switch.h"

namespace vl::settings {

class SettingsAppModel;

class CapabilityToggle : public SettingsSwitch {
    Q_OBJECT

public:
    CapabilityToggle(SettingsAppModel& model, core::Capability capability, QWidget* parent = nullptr);

    // The help text for a plugin on a system of the given major version.
    static QString helpText(core::Capability capability, int macOSMajorVersion);

private:
    void refresh();

    SettingsAppModel& m_model;
    core::Capability m_capability;
};

} // namespace vl::settings
