#pragma once

// AppPreferences: the one shared holder of the application's preference objects, built once by
// the composition root and read by the model, the capability context and the settings pages:
// the application-wide preferences (`shell`), the application's own shortcut bindings
// (`bindings`), where screenshots are saved (`screenshotLocation`), the user defaults
// (`defaults`) and the plugin preference store (`plugins`). It has no behaviour of its own.
//
// Main thread only.
#include "framework/capability_context.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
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
namespace vl::shortcuts {
class ShortcutBindings;
class ShortcutDecodeReporting;
} // namespace vl::shortcuts

namespace vl::app {

// What capability modules read of the shortcut bindings through their context: the two maps of
// the one ShortcutBindings store, read live.
class ShortcutBindingsReader final : public ShortcutBindingsReading {
public:
    explicit ShortcutBindingsReader(const shortcuts::ShortcutBindings& bindings);

    std::map<QString, core::ShortcutBinding> capabilityShortcuts() const override;
    std::map<QString, core::ShortcutBinding> windowShortcuts() const override;

private:
    const shortcuts::ShortcutBindings& m_bindings;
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
    // `defaults` must outlive this object; `decodeReporter` is the one the bindings report to.
    AppPreferences(std::unique_ptr<foundation::ShellPreferences> shell,
                   std::unique_ptr<shortcuts::ShortcutDecodeReporting> decodeReporter,
                   std::unique_ptr<shortcuts::ShortcutBindings> bindings, ScreenshotLocation screenshotLocation,
                   platform::UserDefaults& defaults, std::unique_ptr<settings::PluginPreferenceStore> plugins,
                   QObject* parent = nullptr);
    ~AppPreferences() override;

    foundation::ShellPreferences& shell() const { return *m_shell; }
    shortcuts::ShortcutBindings& bindings() const { return *m_bindings; }
    // The bindings as the capability context hands them to modules.
    const ShortcutBindingsReading& bindingsReader() const { return *m_bindingsReader; }
    const ScreenshotLocation& screenshotLocation() const { return m_screenshotLocation; }
    platform::UserDefaults& defaults() const { return m_defaults; }
    settings::PluginPreferenceStore& plugins() const { return *m_plugins; }

private:
    std::unique_ptr<foundation::ShellPreferences> m_shell;
    std::unique_ptr<shortcuts::ShortcutDecodeReporting> m_decodeReporter;
    std::unique_ptr<shortcuts::ShortcutBindings> m_bindings;
    std::unique_ptr<ShortcutBindingsReader> m_bindingsReader;
    ScreenshotLocation m_screenshotLocation;
    platform::UserDefaults& m_defaults;
    std::unique_ptr<settings::PluginPreferenceStore> m_plugins;
};

} // namespace vl::app
