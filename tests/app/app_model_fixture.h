#pragma once

// The scene the shell tests run in: the product's catalogue, user defaults in a temporary folder
// (shared domains included), a composition that does not reach the desktop, with a manual
// scheduler, simulated permissions, a Dock that records what it is asked, a counting updater,
// and journalling modules for the capabilities a test cares about.
#include "app/app_composition.h"
#include "app/app_model.h"
#include "app/app_model_builder.h"
#include "app/app_preferences.h"
#include "app/capability_descriptors.h"
#include "app/capability_module.h"
#include "app/menu_bar_attention.h"
#include "app/menu_bar_status.h"
#include "app/problem_report.h"

#include "core/capability_catalog.h"
#include "foundation/dock_settings.h"
#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "permissions/permission_coordinator.h"
#include "platform/permissions/simulated_permission_system.h"
#include "platform/workspace/simulated_workspace.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vl::test {

// What the journalling modules and observers saw, in order.
struct Journal {
    QStringList entries;

    void add(const QString& entry) { entries.append(entry); }
    int count(const QString& entry) const { return static_cast<int>(entries.count(entry)); }
    QStringList starting(const QString& prefix) const
    {
        QStringList found;
        for (const QString& entry : entries) {
            if (entry.startsWith(prefix))
                found.append(entry);
        }
        return found;
    }
};

// A module over its registered descriptor that writes every call into the journal:
// "apply:<capability>", "turnOff:<capability>", "didTurnOn:<capability>", "refresh:<capability>",
// "perform:<capability>:<action>"; it takes opened files whose name ends with its suffix.
class JournalModule final : public app::CapabilityModule {
public:
    JournalModule(core::Capability capability, std::shared_ptr<Journal> journal)
        : m_descriptor(core::CapabilityCatalog::descriptor(capability))
        , m_journal(std::move(journal))
    {
    }

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return {}; }
    void apply(const app::CapabilityContext& context) override
    {
        lastContext = context;
        m_journal->add(QStringLiteral("apply:") + name());
    }
    void didTurnOn(const app::CapabilityContext&) override { m_journal->add(QStringLiteral("didTurnOn:") + name()); }
    void turnOff(const app::CapabilityContext& context) override
    {
        lastContext = context;
        m_journal->add(QStringLiteral("turnOff:") + name());
    }
    void refresh(const app::CapabilityContext&) override { m_journal->add(QStringLiteral("refresh:") + name()); }
    std::set<core::MacPermission> requiredPermissions() const override { return needs; }
    void perform(const core::PluginAction& action, const app::CapabilityContext&) override
    {
        m_journal->add(QStringLiteral("perform:") + name() + u':' + action.id);
    }
    bool openFiles(const QUrl& file, const app::CapabilityContext&) override
    {
        if (takesSuffix.isEmpty() || !file.path().endsWith(takesSuffix))
            return false;
        m_journal->add(QStringLiteral("took:") + name() + u':' + file.fileName());
        return true;
    }
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext&) override
    {
        return nullptr;
    }

    QString name() const { return core::toString(m_descriptor.capability); }

    std::set<core::MacPermission> needs;
    QString takesSuffix;
    std::optional<app::CapabilityContext> lastContext;

private:
    core::CapabilityDescriptor m_descriptor;
    std::shared_ptr<Journal> m_journal;
};

// A Dock preference store in memory that records writes and restarts, and fails on request.
class RecordingDockSettings final : public foundation::DockSettings {
public:
    std::optional<bool> readValue(const QString& key) override
    {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    void writeBool(std::optional<bool> value, const QString& key) override
    {
        writes.append(key + u'=' + (value ? (*value ? QStringLiteral("true") : QStringLiteral("false"))
                                          : QStringLiteral("removed")));
        if (failsWrite)
            throw foundation::DockSettingsError(foundation::DockSettingsError::Case::unsynchronized);
        if (value)
            values[key] = *value;
        else
            values.erase(key);
    }
    void restartDock() override
    {
        ++restarts;
        if (failsRestart)
            throw foundation::DockSettingsError(foundation::DockSettingsError::Case::dockNotRunning);
    }

    std::map<QString, bool> values;
    QStringList writes;
    int restarts = 0;
    bool failsWrite = false;
    bool failsRestart = false;
};

class CountingUpdater final : public app::UpdateControlling {
public:
    app::UpdateSnapshot snapshot() const override { return current; }
    void start() override { ++starts; }
    void checkForUpdates() override { ++checks; }
    void restartToUpdate() override { ++restarts; }
    void setAutomaticallyChecks(bool) override {}
    void criticalOperationsChanged() override {}

    app::UpdateSnapshot current{app::UpdateStatus{app::UpdateStatus::Kind::current, {}}, true, false, std::nullopt};
    int starts = 0;
    int checks = 0;
    int restarts = 0;
};

class AppModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        platform::UserDefaults::setConfigFolderOverride(folder.filePath(QStringLiteral("config")));
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(app::builtInCapabilityDescriptors());
        defaults = std::make_unique<platform::UserDefaults>(folder.filePath(QStringLiteral("app.vellumet.json")));
    }

    void TearDown() override
    {
        model.reset();
        composition.reset();
        platform::UserDefaults::setConfigFolderOverride({});
        core::CapabilityCatalog::resetForTesting();
    }

    // The composition over the temporary defaults; `onboarded` stores the finished onboarding
    // first, as an earlier launch would have.
    app::AppComposition& compose(bool onboarded = true)
    {
        defaults->set(foundation::ShellPreferences::didCompleteOnboardingKey, onboarded);
        composition = std::make_unique<app::AppComposition>(
            app::AppComposition::make(*defaults, platform::DesktopSession::none, QProcessEnvironment()));
        composition->scheduler = scheduler;
        composition->permissionSystem = permissions;
        composition->problemReports = reports;
        composition->workspace = workspace;
        // A restart never leaves the test process: the plan is noted instead.
        composition->permissionRelaunch.launch = [this](const permissions::PermissionRelaunchPlan&) { ++relaunches; };
        composition->permissionRelaunch.terminate = [this] { ++terminations; };
        composition->permissionRelaunch.showNotice = [this](const QString& text) { notices.append(text); };
        composition->dockSettings = dock;
        composition->updater = updater;
        composition->whatsNew = whatsNew;
        composition->crashReporting = crashReports;
        composition->setDockBadge = [this](const std::optional<QString>& label) { badges.push_back(label); };
        return *composition;
    }

    // Replaces the capability's module with a journalling one.
    JournalModule& journalled(core::Capability capability)
    {
        auto module = std::make_shared<JournalModule>(capability, journal);
        composition->modules[capability] = module;
        return *module;
    }

    void journalEveryModule()
    {
        for (const auto& descriptor : core::CapabilityCatalog::all())
            journalled(descriptor.capability);
    }

    // The model; the composition is dropped, as the process entry drops it.
    app::AppModel& build()
    {
        model = app::makeModel(std::move(*composition));
        composition.reset();
        return *model;
    }

    QTemporaryDir folder;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<support::ManualScheduler> scheduler = std::make_shared<support::ManualScheduler>();
    // What the permission system answers; the model reads it on its next refresh.
    void setPermission(core::MacPermission permission, platform::PrivacyAccess access)
    {
        permissions->setAccess(permissions::PermissionCoordinator::platformPermission(permission), access);
    }
    void setEveryPermission(platform::PrivacyAccess access) { permissions->setAll(access); }

    std::shared_ptr<platform::SimulatedPermissionSystem> permissions =
        std::make_shared<platform::SimulatedPermissionSystem>();
    std::shared_ptr<platform::SimulatedWorkspace> workspace = std::make_shared<platform::SimulatedWorkspace>();
    // Remembers the diagnostics of the last Report a Problem window instead of showing one.
    std::shared_ptr<app::InertProblemReportPresenter> reports = std::make_shared<app::InertProblemReportPresenter>();
    int relaunches = 0;
    int terminations = 0;
    QStringList notices;
    std::shared_ptr<RecordingDockSettings> dock = std::make_shared<RecordingDockSettings>();
    std::shared_ptr<CountingUpdater> updater = std::make_shared<CountingUpdater>();
    std::shared_ptr<app::InertWhatsNewPresenter> whatsNew = std::make_shared<app::InertWhatsNewPresenter>();
    std::shared_ptr<app::InertCrashReporting> crashReports = std::make_shared<app::InertCrashReporting>();
    std::vector<std::optional<QString>> badges;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::unique_ptr<app::AppComposition> composition;
    std::unique_ptr<app::AppModel> model;
};

} // namespace vl::test
