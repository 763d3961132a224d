#pragma once

// The standard settings page of a plugin: the header block (hero with the byline "Official plugin
// by Vellumet · " and the category, off banner, top preferences, "Commands"), the permissions
// group, the plugin's own content above the preferences, the preference groups, and the plugin's
// own content last. The shortcut editors of the "Commands" group come from whoever builds the page
// (the application shell's CapabilityShortcutEditor).
#include "core/capability.h"
#include "core/plugin_vocabulary.h"
#include "settings/plugins/capability_control.h"
#include "settings/plugins/plugin_preference_groups.h"
#include "settings/window/settings_page.h"

#include <QSet>

namespace vl::settings {

class SettingsAppModel;

class PluginSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    // What a plugin adds to the standard page; every slot may stay empty.
    struct Extras {
        QSet<QString> unavailableGroups;
        QWidget* abovePreferences = nullptr;
        CapabilityControl::CommandRows commandRows;
        PluginPreferenceGroups::GroupRows groupRows;
        QWidget* custom = nullptr;
    };

    // The standard page: no extras.
    PluginSettingsPage(SettingsAppModel& model, core::Capability capability,
                       CapabilityControl::ShortcutEditorMaker shortcutEditors, QWidget* parent = nullptr);
    PluginSettingsPage(SettingsAppModel& model, core::Capability capability,
                       CapabilityControl::ShortcutEditorMaker shortcutEditors, Extras extras, QWidget* parent = nullptr);

    core::Capability capability() const { return m_capability; }

    // "Official plugin by Vellumet · " followed by the category's name.
    static QString byline(core::PluginCategory category);

private:
    core::Capability m_capability;
};

} // namespace vl::settings
