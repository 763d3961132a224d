#include "capabilities/windows/window_manager_factory.h"

#include "capabilities/windows/snap_preview_overlay.h"
#include "capabilities/windows/window_manager_module.h"
#include "capabilities/windows/window_settings_view.h"
#include "platform/desktop_session.h"
#include "platform/input/input_backend.h"
#include "platform/overlay/linux/x11_overlay_window_system.h"
#include "platform/windowing/linux/x11_window_system.h"
#include "platform/windowing/window_system_on_first_use.h"

namespace vl::windows {

std::shared_ptr<app::CapabilityModule> makeWindowManagerModule(const app::CapabilityServices& shared)
{
    // The desktop connection opens when a window is first moved or read, not at start.
    std::shared_ptr<platform::WindowSystem> system;
    if (shared.reachesDesktop)
        system = std::make_shared<platform::WindowSystemOnFirstUse>(
            []() -> std::shared_ptr<platform::WindowSystem> { return platform::X11WindowSystem::connect(); });
    else
        system = std::make_shared<platform::InertWindowSystem>();
    std::unique_ptr<windows::WindowDragMonitoring> drags;
    if (shared.reachesDesktop && shared.input)
        drags = std::make_unique<windows::InputDragMonitor>(shared.input->createMonitor());
    auto service = std::make_shared<windows::WindowManagerService>(
        windows::WindowManagerService::environmentOver(system, std::move(drags)));
    auto overlay = std::make_shared<std::unique_ptr<windows::SnapPreviewOverlay>>();
    service->onSnapPreview = [overlay, system](const std::optional<QRect>& frame) {
        if (!*overlay)
            *overlay = std::make_unique<windows::SnapPreviewOverlay>(platform::x11DisplayComposites());
        (*overlay)->showFrame(frame ? std::optional<QRect>(frame->translated(system->origin())) : std::nullopt);
    };
    app::CapabilityUpdateSafety safety = shared.updateSafety;
    // The settings page over the model's settings adapter, shortcut settings and a key monitor of its own.
    std::optional<QString> unavailable;
    if (!shared.reachesDesktop && platform::currentDesktopSession() == platform::DesktopSession::wayland)
        unavailable = QStringLiteral("Wayland does not let one application move or resize another's windows, so "
                                     "window shortcuts and drag-to-snap do nothing in this session.");
    auto page = [settingsFace = shared.settingsFace, announce = shared.announce, openSettings = shared.openSettings,
                 unavailable]() -> QWidget* {
        const auto face = settingsFace ? settingsFace() : std::nullopt;
        if (!face)
            return nullptr;
        windows::WindowSettingsServices services;
        services.model = face->model;
        services.shortcutSettings = face->shortcutSettings;
        services.keyEvents = face->keyEvents;
        services.announce = announce;
        services.openSection = openSettings;
        services.unavailableReason = unavailable;
        auto* view = new windows::WindowSettingsView(services);
        face->adoptBy(view);
        return view;
    };
    return std::make_shared<windows::WindowManagerModule>(std::move(service), std::move(safety), std::move(page));
}

} // namespace vl::windows
