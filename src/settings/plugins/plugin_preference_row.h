#pragma once

// The row of one declared plugin preference: a switch for a toggle, a pop-up menu for a choice,
// labelled with the preference's title and subtitle. The control's identifier is the preference's
// user-defaults key. It shows the store's value (and follows every change of it, wherever made)
// and writes through the store, then has the capability context re-applied so the plugin reacts
// at once. Disabled where its surroundings are disabled.
#include "core/capability.h"
#include "core/plugin_preference.h"

#include <QWidget>

namespace vl::settings {

class SettingsAppModel;
class SettingsDropdown;
class SettingsSwitch;

class PluginPreferenceRow : public QWidget {
    Q_OBJECT

public:
    PluginPreferenceRow(SettingsAppModel& model, core::Capability capability, core::PluginPreference preference,
                        QWidget* parent = nullptr);

    const core::PluginPreference& preference() const { return m_preference; }
    // The switch of a toggle preference; null for a choice.
    SettingsSwitch* toggle() const { return m_switch; }
    // The menu of a choice preference; null for a toggle.
    SettingsDropdown* dropdown() const { return m_dropdown; }

private:
    void refresh();
    void write(const core::PluginPreference::Value& value);

    SettingsAppModel& m_model;
    core::Capability m_capability;
    core::PluginPreference m_preference;
    SettingsSwitch* m_switch = nullptr;
    SettingsDropdown* m_dropdown = nullptr;
};

} // namespace vl::settings
