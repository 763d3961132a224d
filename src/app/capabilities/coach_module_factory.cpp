#include "app/capabilities/coach_module_factory.h"

#include "app/composition/app_composition.h"
#include "app/composition/app_preferences.h"
#include "capabilities/coach/composition/shortcut_coach_composition.h"
#include "capabilities/coach/hint/notch_coach_view.h"
#include "capabilities/coach/settings/shortcut_coach_settings_view.h"
#include "app/composition/app_model.h"
#include "app/windows/main_window_settings_model.h"
#include "permissions/permission_relaunch_prompt.h"
#include "capabilities/coach/shortcut_coach_module.h"
#include "framework/notices/notch_notices.h"
#include "platform/accessibility/linux/accessibility_switch.h"
#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/bundle_info.h"
#include "platform/files/linux/desktop_file_manager_items.h"
#include "platform/input/input_backend.h"
#include "platform/windowing/linux/x11_window_hit_testing.h"
#include "support/clock.h"

namespace vl::app {

std::shared_ptr<CapabilityModule> makeCoachModule(AppComposition& record, AppPreferences& preferences,
                                                  std::shared_ptr<QPointer<AppModel>> cell)
{
    static const support::SystemClock clock;
    coach::ShortcutCoachServices services;
    services.bundleIdentifier = platform::BundleInfo::main().bundleIdentifier().value_or(QStringLiteral("app.vellumet"));
    const bool x11 = record.reachesDesktop && record.inputBackend
                     && record.inputBackend->kind() == platform::InputBackendKind::x11;
    if (x11) {
        services.inputBackend = record.inputBackend.get();
        services.accessibility = std::make_shared<platform::AtspiAccessibility>();
        services.windows = std::make_shared<platform::X11WindowHitTesting>();
        services.fileManager = std::make_shared<platform::DesktopFileManagerItems>();
        services.accessibilityEnabled = [] { return platform::isDesktopAccessibilityEnabled(); };
        NotchNotices::shared().makeCoachView = [](const NotchCoachPresentation& presentation, const QIcon& icon,
                                                  double notchWidth, double height) {
            NotchNotices& notices = NotchNotices::shared();
            return coach::NotchCoachView::make(presentation, icon, notchWidth, height, notices.scheduler(),
                                               notices.reducesMotion());
        };
        services.coachTips = &NotchNotices::shared();
    } else {
        services.accessibilityEnabled = [] { return false; };
    }
    services.permissions = record.permissionSystem.get();
    services.workspace = record.workspace.get();
    services.shell = &preferences.shell();
    services.scheduler = record.scheduler.get();
    services.clock = &clock;
    std::function<bool()> switchOn = services.accessibilityEnabled;
    services.settingsPage = [cell, openSettings = record.openSettings, switchOn,
                             x11](coach::ShortcutCoachModule& coach) -> QWidget* {
        AppModel* model = cell ? cell->data() : nullptr;
        if (!model)
            return nullptr;
        auto* settingsModel = new MainWindowSettingsAppModel(*model);
        const QPointer<AppModel> held(model);
        const std::set<core::Capability> coachOnly{core::Capability::keyboardShortcutter};
        coach::ShortcutCoachSettingsServices page;
        page.model = settingsModel;
        page.coach = &coach;
        page.readiness = [held, coachOnly] {
            return held ? held->permissionReadiness(coachOnly) : core::PermissionReadinessSnapshot{};
        };
        page.restartPending = [held] {
            return held && held->isPermissionOutstanding(core::Capability::keyboardShortcutter);
        };
        page.restart = [held] {
            if (held)
                held->permissionRelaunch().restart();
        };
        page.openSection = openSettings;
        page.openHistory = [held] {
            if (held && held->parts().quickSearch.open)
                held->parts().quickSearch.open(core::QuickSearchTab{QStringLiteral("keyboardShortcutter")});
        };
        page.accessibilityEnabled = switchOn;
        if (x11)
            page.enableAccessibility = [] { return platform::enableDesktopAccessibility(); };
        auto* view = new coach::ShortcutCoachSettingsView(std::move(page));
        settingsModel->setParent(view);
        return view;
    };
    return coach::makeShortcutCoachModule(std::move(services));
}

} // namespace vl::app
