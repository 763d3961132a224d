#pragma once

// The permission layer of the assistant, page and onboarding tests, over the simulated permission
// system and a manual scheduler: the fixture catalogue, shell preferences in a temporary user
// defaults domain, the coordinator, a relaunch prompt that records instead of relaunching, the real
// assistant panel, the set-up flow and the settings adapter.
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "foundation/shell_preferences.h"
#include "permissions/permission_assistant_controller.h"
#include "permissions/permission_assistant_panel.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow.h"
#include "permissions/permission_setup_flow_settings_adapter.h"
#include "platform/permissions/simulated_permission_system.h"
#include "settings/fixtures/settings_test_support.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>

#include <memory>
#include <set>

namespace vl::test {

inline vl::platform::PrivacyPermission platformOf(vl::core::MacPermission permission)
{
    return vl::permissions::PermissionCoordinator::platformPermission(permission);
}

struct PermissionScene {
    // Registers the catalogue first: the shell preferences read it.
    struct Catalogue {
        Catalogue() { registerFixtureCatalog(); }
    } catalogue;

    TemporaryDefaults defaults;
    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedPermissionSystem system;
    std::unique_ptr<vl::permissions::PermissionCoordinator> coordinator =
        std::make_unique<vl::permissions::PermissionCoordinator>(system);
    int relaunches = 0;
    int terminations = 0;
    std::unique_ptr<vl::permissions::PermissionRelaunchPrompt> relaunch = makeRelaunch();
    std::unique_ptr<vl::permissions::PermissionDragAssistantController> assistant =
        std::make_unique<vl::permissions::PermissionDragAssistantController>(coordinator.get());
    std::unique_ptr<vl::foundation::ShellPreferences> shell = makeShell();
    std::unique_ptr<vl::permissions::PermissionSetupFlow> flow = std::make_unique<vl::permissions::PermissionSetupFlow>(
        *coordinator, *relaunch, *shell, *assistant, scheduler);
    std::unique_ptr<vl::permissions::PermissionSetupFlowSettingsAdapter> states =
        std::make_unique<vl::permissions::PermissionSetupFlowSettingsAdapter>(*coordinator, *relaunch, *flow);

    // Grants (or takes back) a permission in the system and refreshes the coordinator.
    void setAccess(vl::core::MacPermission permission, vl::platform::PrivacyAccess access)
    {
        system.setAccess(platformOf(permission), access);
        coordinator->refresh();
    }

    // Lets queued calls and deleteLater() run.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    std::unique_ptr<vl::permissions::PermissionRelaunchPrompt> makeRelaunch()
    {
        vl::permissions::PermissionRelaunchSeams seams;
        seams.activeCriticalOperations = [] { return QList<vl::core::ApplicationCriticalOperation>{}; };
        seams.showNotice = [](const QString&) {};
        seams.plan = [] { return vl::permissions::PermissionRelaunchPlan::make(4242, QStringLiteral("/opt/vellumet")); };
        seams.launch = [this](const vl::permissions::PermissionRelaunchPlan&) { ++relaunches; };
        seams.terminate = [this] { ++terminations; };
        return std::make_unique<vl::permissions::PermissionRelaunchPrompt>(std::move(seams));
    }

    std::unique_ptr<vl::foundation::ShellPreferences> makeShell()
    {
        std::set<vl::core::Capability> enabled;
        for (const auto& descriptor : vl::core::CapabilityCatalog::all()) {
            if (descriptor.isOnByDefault || descriptor.isAlwaysOn)
                enabled.insert(descriptor.capability);
        }
        return std::make_unique<vl::foundation::ShellPreferences>(*defaults, enabled, vl::core::PluginCompatibility{15});
    }
};

} // namespace vl::test
