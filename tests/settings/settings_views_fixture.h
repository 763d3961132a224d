#pragma once

// The scene the settings view tests run in: the fixture catalogue (optionally adjusted), a
// preference store over a temporary user defaults domain, simulated permissions, a manual
// scheduler, a fake shortcut recorder and the simulated application model.
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "foundation/shell_preferences.h"
#include "settings/fake_shortcut_recorder.h"
#include "settings/plugin_preference_store.h"
#include "settings/settings_test_support.h"
#include "settings/simulated_permission_state.h"
#include "settings/simulated_settings_app_model.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QWidget>

#include <functional>
#include <memory>

namespace vl::test {

class SettingsViewsTest : public ::testing::Test {
protected:
    using Adjust = std::function<void(std::vector<vl::core::CapabilityDescriptor>&)>;

    void SetUp() override { makeScene({}); }

    // Registers the fixture catalogue after `adjust` and builds a fresh scene over it, on a system
    // of the given major version, with the plugins that are on by default turned on.
    void makeScene(const Adjust& adjust, int macOSMajorVersion = 15)
    {
        model.reset();
        shell.reset();
        store.reset();
        auto descriptors = fixtureDescriptors();
        // The Quick Search page carries the launch token the settings window puts first.
        descriptors.front().settingsPage->section = vl::core::SettingsSection(QStringLiteral("search"));
        if (adjust)
            adjust(descriptors);
        vl::core::CapabilityCatalog::resetForTesting();
        vl::core::CapabilityCatalog::registerDescriptors(descriptors);
        std::set<vl::core::Capability> enabled;
        for (const auto& descriptor : descriptors) {
            if (descriptor.isOnByDefault || descriptor.isAlwaysOn)
                enabled.insert(descriptor.capability);
        }
        store = std::make_unique<vl::settings::PluginPreferenceStore>(*defaults);
        shell = std::make_unique<vl::foundation::ShellPreferences>(*defaults, enabled,
                                                                   vl::core::PluginCompatibility{macOSMajorVersion});
        model = std::make_unique<vl::settings::SimulatedSettingsAppModel>(*store, *shell, permissions, scheduler);
        model->setShortcutRecorder(&recorder);
    }

    template <class T = QWidget>
    static T* find(const QWidget& root, const QString& name)
    {
        return root.findChild<T*>(name);
    }

    // Writes the widget to <build>/screenshots/<name>.png and returns the path.
    static QString screenshot(QWidget& widget, const QString& name)
    {
        QDir folder(QDir::current().absoluteFilePath(QStringLiteral("screenshots")));
        folder.mkpath(QStringLiteral("."));
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        widget.grab().save(path);
        return path;
    }

    TemporaryDefaults defaults;
    vl::settings::SimulatedPermissionState permissions;
    vl::support::ManualScheduler scheduler;
    FakeShortcutRecorder recorder;
    std::unique_ptr<vl::settings::PluginPreferenceStore> store;
    std::unique_ptr<vl::foundation::ShellPreferences> shell;
    std::unique_ptr<vl::settings::SimulatedSettingsAppModel> model;
};

} // namespace vl::test
