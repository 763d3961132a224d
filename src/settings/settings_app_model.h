#pragma once

// The face of the application model towards the settings pages: what the plugin pages and the
// Plugins list read (the enabled plugins, the visible Quick Search tabs, the shortcut bindings,
// attention counts, the running system) and do (turn a plugin on or off, re-apply the capability
// context after a preference changed, refresh as on activation, open an address). The application
// model implements it; SimulatedSettingsAppModel stands in for tests and previews.
//
// Main thread only.
#include "core/capability.h"
#include "core/capability_shortcut.h"
#include "core/plugin_vocabulary.h"
#include "core/quick_search_tab.h"
#include "core/settings_section.h"
#include "core/shortcut_binding.h"

#include <QObject>
#include <QUrl>

#include <optional>
#include <set>
#include <vector>

namespace vl::support {
class Scheduler;
}

namespace vl::settings {

class PermissionStateProviding;
class PluginPreferenceStore;
class ShortcutRecording;

class SettingsAppModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The one plugin preference store of the process.
    virtual PluginPreferenceStore& pluginPreferences() = 0;
    virtual PermissionStateProviding& permissions() = 0;
    // The shortcut recorder that hotkey fields hand recording to; null where shortcuts cannot be
    // recorded.
    virtual ShortcutRecording* shortcutRecorder() = 0;
    // Times the once-a-second refresh of views that show permission state.
    virtual support::Scheduler& scheduler() = 0;

    // The stored set of plugins the user turned on.
    virtual std::set<core::Capability> enabledCapabilities() const = 0;
    bool isEnabled(core::Capability capability) const { return enabledCapabilities().count(capability) > 0; }
    // Turns a plugin on or off (an always-on plugin stays on), then hands the capability context
    // to every module.
    virtual void setCapability(core::Capability capability, bool on) = 0;
    virtual core::PluginCompatibility compatibility() const = 0;
    // The tabs Quick Search shows, in the user's order.
    virtual std::vector<core::QuickSearchTab> visibleQuickSearchTabs() const = 0;
    // The current binding of a global shortcut; none when it has no binding.
    virtual std::optional<core::ShortcutBinding> capabilityShortcut(core::CapabilityShortcut shortcut) const = 0;
    // The number the sidebar shows for a section (0: nothing needs attention).
    virtual int attentionCount(const core::SettingsSection& section) const = 0;

    // Builds the current capability context and hands it to every module, so they read changed
    // preferences at once.
    virtual void reapplyCapabilityContext() = 0;
    // Re-reads permission states and refreshes what depends on them.
    virtual void refreshForActivation() = 0;
    // Opens a web address in the user's browser; the outcome is not checked.
    virtual void openURL(const QUrl& url) = 0;

Q_SIGNALS:
    // Something the settings views show changed: the enabled set, tabs, bindings or attention.
    void changed();
};

} // namespace vl::settings
