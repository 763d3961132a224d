#pragma once

// The controls with which the settings window shows every capability alike:
// - CapabilityToggle: the on/off switch of one capability (Plugins list, page toolbar);
// - CapabilityOffBanner: the notice at the top of a page while the capability is off;
// - CapabilityControl: the standard body of a capability's page, whose "Commands" group holds a
//   CapabilityShortcutEditor per declared shortcut;
// - tintColor: the colour of a capability's tint.
//
// The toggle and the banner need nothing of the shell beyond the settings face of the application
// model, and the settings window (below the shell) places them itself, so their one
// implementation lives in the settings library and is named here. The page body is the settings
// library's CapabilityControl with the shell's shortcut editor plugged in.
#include "app/capabilities/capability_shortcut_editor.h"
#include "core/capability.h"
#include "core/capability_shortcut.h"
#include "core/plugin_vocabulary.h"
#include "settings/plugins/capability_control.h"
#include "settings/plugins/capability_off_banner.h"
#include "settings/plugins/capability_toggle.h"
#include "settings/plugins/plugin_settings_page.h"

#include <QColor>
#include <QPalette>

#include <optional>
#include <vector>

namespace vl::settings {
class SettingsAppModel;
}

namespace vl::app {

using CapabilityToggle = settings::CapabilityToggle;
using CapabilityOffBanner = settings::CapabilityOffBanner;

// The system colour of the tint's name (red → red, ..., gray → gray) in the palette's appearance.
QColor tintColor(core::PluginTint tint, const QPalette& palette);

class CapabilityControl : public settings::CapabilityControl {
    Q_OBJECT

public:
    CapabilityControl(settings::SettingsAppModel& model, const ShortcutEditorServices& services,
                      core::Capability capability, std::vector<core::CapabilityShortcut> shortcuts,
                      std::optional<QString> byline, CommandRows commandRows = {}, QWidget* parent = nullptr);
};

// The standard plugin page of a capability (timer, emoji picker, keystrokes, translation) with the
// shell's shortcut editors.
settings::PluginSettingsPage* makePluginSettingsPage(settings::SettingsAppModel& model,
                                                     const ShortcutEditorServices& services,
                                                     core::Capability capability,
                                                     settings::PluginSettingsPage::Extras extras);

} // namespace vl::app
