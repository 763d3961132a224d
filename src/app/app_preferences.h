#pragma once

// AppPreferences: the one shared holder of the application's preference objects, built once by
// the composition root and read by the model, the capability context and the settings pages:
// the application-wide preferences (`shell`), the application's own shortcut bindings
// (`bindings`), where screenshots are saved (`screenshotLocation`), the user defaults
// (`defaults`) and the plugin preference store (`plugins`). It has no behaviour of its own.
//
// Main thread only.
#include "app/capability_context.h"
#include "foundation/migration_shortcut_bindings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vl::foundation {
class ShellPreferences;
}
namespace vl::platform {
class UserDefaults;
}
namespace vl::settings {
class PluginPreferenceStore;
}

namespace vl::app {

// The application's own shortcut bindings as the shell sees them: what capability modules read
// through their context and the one write the launch migrations make. The shortcut-bindings
// service will stand behind it; until it does, StoredAppShortcutBindings reads and writes the
// stored maps directly.
class AppShortcutBindings : public ShortcutBindingsReading, public foundation::MigrationShortcutBindings {
public:
    // Both bases ask for the same two maps; one answer serves both.
    std::map<QString, core::ShortcutBinding> capabilityShortcuts() const override = 0;
    std::map<QString, core::ShortcutBinding> windowShortcuts() const override = 0;
};

class StoredAppShortcutBindings final : public AppShortcutBindings {
public:
    // Loads the maps as the bindings service does at launch (new defaults added, known shortcuts
    // recorded).
    explicit StoredAppShortcutBindings(platform::UserDefaults& defaults);

    std::map<QString, core::ShortcutBinding> capabilityShortcuts() const override;
    std::map<QString, core::ShortcutBinding> windowShortcuts() const override;
    void setCapabilityBinding(const core::ShortcutBinding& binding, core::CapabilityShortcut shortcut) override;

private:
    foundation::StoredMigrationShortcutBindings m_stored;
};

// Where screenshots are saved: the folder the desktop's screenshot settings name (the "location"
// of the "com.apple.screencapture" domain), else the user's pictures folder. Read on every call.
struct ScreenshotLocation {
    std::function<QString()> folder;

    static ScreenshotLocation standard();
    // The rule over one screenshot-settings domain and a fallback folder.
    static QString resolve(const platform::UserDefaults& screenshotSettings, const QString& fallback);
};

class AppPreferences : public QObject {
    Q_OBJECT

public:
    // `defaults` must outlive this object.
    AppPreferences(std::unique_ptr<foundation::ShellPreferences> shell, std::unique_ptr<AppShortcutBindings> bindings,
                   ScreenshotLocation screenshotLocation, platform::UserDefaults& defaults,
                   std::unique_ptr<settings::PluginPreferenceStore> plugins, QObject* parent = nullptr);
    ~AppPreferences() override;

    foundation::ShellPreferences& shell() const { return *m_shell; }
    AppShortcutBindings& bindings() const { return *m_bindings; }
    const ScreenshotLocation& screenshotLocation() const { return m_screenshotLocation; }
    platform::UserDefaults& defaults() const { return m_defaults; }
    settings::PluginPreferenceStore& plugins() const { return *m_plugins; }

private:
    std::unique_ptr<foundation::ShellPreferences> m_shell;
    std::unique_ptr<AppShortcutBindings> m_bindings;
    ScreenshotLocation m_screenshotLocation;
    platform::UserDefaults& m_defaults;
    std::unique_ptr<settings::PluginPreferenceStore> m_plugins;
};

} // namespace vl::app
