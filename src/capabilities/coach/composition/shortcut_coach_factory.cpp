#include "capabilities/coach/composition/shortcut_coach_factory.h"

#include "capabilities/coach/composition/shortcut_coach_composition.h"
#include "capabilities/coach/hint/notch_coach_view.h"
#include "capabilities/coach/settings/shortcut_coach_settings_view.h"
#include "capabilities/coach/shortcut_coach_module.h"
#include "framework/notices/notch_notices.h"
#include "platform/accessibility/linux/accessibility_switch.h"
#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/bundle_info.h"
#include "platform/files/linux/desktop_file_manager_items.h"
#include "platform/input/input_backend.h"
#include "platform/windowing/linux/x11_window_hit_testing.h"
#include "support/clock.h"

namespace vl::coach {

std::shared_ptr<app::CapabilityModule> makeShortcutCoachModule(const app::CapabilityServices& shared)
{
    static const support::SystemClock clock;
    coach::ShortcutCoachServices services;
    services.bundleIdentifier = platform::BundleInfo::main().bundleIdentifier().value_or(QStringLiteral("app.vellumet"));
    const bool x11 = shared.reachesDesktop && shared.input && shared.input->kind() == platform::InputBackendKind::x11;
    if (x11) {
        services.inputBackend = shared.input.get();
        services.accessibility = std::make_shared<platform::AtspiAccessibility>();
        services.windows = std::make_shared<platform::X11WindowHitTesting>();
        services.fileManager = std::make_shared<platform::DesktopFileManagerItems>();
        services.accessibilityEnabled = [] { return platform::isDesktopAccessibilityEnabled(); };
        app::NotchNotices::shared().makeCoachView = [](const app::NotchCoachPresentation& presentation,
                                                       const QIcon& icon, double notchWidth, double height) {
            app::NotchNotices& notices = app::NotchNotices::shared();
            return coach::NotchCoachView::make(presentation, icon, notchWidth, height, notices.scheduler(),
                                               notices.reducesMotion());
        };
        services.coachTips = &app::NotchNotices::shared();
    } else {
        services.accessibilityEnabled = [] { return false; };
    }
    services.permissions = shared.permissionSystem;
    services.workspace = shared.workspace.get();
    services.shell = shared.shell;
    services.scheduler = shared.scheduler;
    services.clock = &clock;
    std::function<bool()> switchOn = services.accessibilityEnabled;
    services.settingsPage = [settingsFace = shared.settingsFace, readiness = shared.readiness,
                             outstanding = shared.isPermissionOutstanding, restart = shared.restartForPermissions,
                             openSection = shared.openSettings, open = shared.quickSearch.open, switchOn,
                             x11](coach::ShortcutCoachModule& coach) -> QWidget* {
        const auto face = settingsFace ? settingsFace() : std::nullopt;
        if (!face)
            return nullptr;
        const std::set<core::Capability> coachOnly{core::Capability::keyboardShortcutter};
        coach::ShortcutCoachSettingsServices page;
        page.model = face->model;
        page.coach = &coach;
        page.readiness = [readiness, coachOnly] { return readiness(coachOnly); };
        page.restartPending = [outstanding] { return outstanding(core::Capability::keyboardShortcutter); };
        page.restart = restart;
        page.openSection = openSection;
        page.openHistory = [open] {
            if (open)
                open(core::QuickSearchTab{QStringLiteral("keyboardShortcutter")});
        };
        page.accessibilityEnabled = switchOn;
        if (x11)
            page.enableAccessibility = [] { return platform::enableDesktopAccessibility(); };
        auto* view = new coach::ShortcutCoachSettingsView(std::move(page));
        face->adoptBy(view);
        return view;
    };
    return coach::makeShortcutCoachModule(std::move(services));
}

} // namespace vl::coach
