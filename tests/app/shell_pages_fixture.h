#pragma once

// The scene of the shell's settings-page tests: the product's capability catalogue, user defaults
// in a temporary folder, the shell and plugin preferences, the simulated settings face of the
// application model, the real shortcut bindings with fakes of the hot-key suspension and the
// local key monitor, a hot-key coordinator whose desktop refuses the bindings the test names,
// and the services the shortcut editor takes.
#include "app/capability_descriptors.h"
#include "app/capability_shortcut_editor.h"
#include "core/capability_catalog.h"
#include "foundation/global_hot_key_registering.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "settings/plugin_preference_store.h"
#include "settings/simulated_permission_state.h"
#include "settings/simulated_settings_app_model.h"
#include "shortcuts/hot_key_suspending.h"
#include "shortcuts/local_key_event_monitoring.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_decode_reporting.h"
#include "shortcuts/shortcut_settings.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <map>
#include <memory>

namespace vl::test {

class SilentDecodeReporter final : public shortcuts::ShortcutDecodeReporting {
public:
    void report(shortcuts::ShortcutDecodeStage, shortcuts::ShortcutDecodeCategory) override {}
};

class CountingHotKeys final : public shortcuts::HotKeySuspending {
public:
    bool isSuspendedForRecording() const override { return suspended; }
    void suspendForRecording() override { suspended = true; }
    void resumeAfterRecording() override { suspended = false; }
    bool suspended = false;
};

class FakeKeyEvents final : public shortcuts::LocalKeyEventMonitoring {
public:
    std::optional<Token> addMonitor(Handler handler) override
    {
        handlers[next] = std::move(handler);
        return next++;
    }
    void removeMonitor(Token token) override { handlers.erase(token); }
    bool send(const shortcuts::RecorderKeyEvent& event)
    {
        auto copy = handlers;
        for (auto& [token, handler] : copy) {
            if (handler(event))
                return true;
        }
        return false;
    }
    std::map<Token, Handler> handlers;
    Token next = 1;
};

// A desktop that refuses the key codes the test lists.
class RefusingDesktop final : public foundation::GlobalHotKeyRegistering {
public:
    explicit RefusingDesktop(QSet<quint32>& refused)
        : m_refused(refused)
    {
    }
    foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return foundation::GlobalHotKeyRegistrationScope::applicationLocal;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const core::ShortcutBinding& binding) override
    {
        return !m_refused.contains(binding.keyCode);
    }
    void unregisterHotKey(quint32) override {}

private:
    QSet<quint32>& m_refused;
};

class ShellPagesTest : public ::testing::Test {
protected:
    void SetUp() override { makeScene(15); }

    void makeScene(int macOSMajorVersion)
    {
        pageModel.reset();
        settings.reset();
        bindings.reset();
        shell.reset();
        store.reset();
        defaults.reset();
        folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder->isValid());
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(app::builtInCapabilityDescriptors());
        defaults = std::make_unique<platform::UserDefaults>(folder->filePath(QStringLiteral("app.vellumet.json")),
                                                            QStringLiteral("app.vellumet"));
        std::set<core::Capability> enabled;
        for (const auto& descriptor : core::CapabilityCatalog::all()) {
            if (descriptor.isOnByDefault || descriptor.isAlwaysOn)
                enabled.insert(descriptor.capability);
        }
        const core::PluginCompatibility compatibility{macOSMajorVersion};
        store = std::make_unique<settings::PluginPreferenceStore>(*defaults);
        shell = std::make_unique<foundation::ShellPreferences>(*defaults, enabled, compatibility);
        pageModel = std::make_unique<settings::SimulatedSettingsAppModel>(*store, *shell, permissions, scheduler);
        bindings = std::make_unique<shortcuts::ShortcutBindings>(*defaults, compatibility, reporter);
        settings = std::make_unique<shortcuts::ShortcutSettings>(*bindings, hotKeys, [this] { ++applied; });
        coordinator = std::make_unique<foundation::GlobalShortcutCoordinator>(std::make_unique<RefusingDesktop>(refused));
        services = app::ShortcutEditorServices{settings.get(), &keyEvents, coordinator.get(),
                                               [this](const QString& text) { announcements << text; },
                                               macOSMajorVersion};
    }

    // Writes the widget to <build>/screenshots/<name>.png and returns the path.
    static QString screenshot(QWidget& widget, const QString& name)
    {
        QDir screenshots(QDir::current().absoluteFilePath(QStringLiteral("screenshots")));
        screenshots.mkpath(QStringLiteral("."));
        const QString path = screenshots.filePath(name + QStringLiteral(".png"));
        widget.grab().save(path);
        return path;
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<platform::UserDefaults> defaults;
    settings::SimulatedPermissionState permissions;
    support::ManualScheduler scheduler;
    SilentDecodeReporter reporter;
    CountingHotKeys hotKeys;
    FakeKeyEvents keyEvents;
    QSet<quint32> refused;
    std::unique_ptr<settings::PluginPreferenceStore> store;
    std::unique_ptr<foundation::ShellPreferences> shell;
    std::unique_ptr<settings::SimulatedSettingsAppModel> pageModel;
    std::unique_ptr<shortcuts::ShortcutBindings> bindings;
    std::unique_ptr<shortcuts::ShortcutSettings> settings;
    std::unique_ptr<foundation::GlobalShortcutCoordinator> coordinator;
    app::ShortcutEditorServices services;
    int applied = 0;
    QStringList announcements;
};

} // namespace vl::test
