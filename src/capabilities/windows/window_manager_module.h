#pragma once

// The Window Manager capability: registers one global hot key per bound window action while the
// capability is on (and releases all thirty when it is off), starts and stops drag-to-snap,
// holds back an update's installation while a window command or a window drag is under way,
// and supplies its settings page and onboarding content.
//
// Main thread only. The hot-key handlers hold the module weakly.
#include "framework/capability_module.h"
#include "framework/capability_update_safety.h"
#include "capabilities/windows/window_manager_service.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vl::windows {

class WindowManagerModule final : public QObject, public app::CapabilityModule {
    Q_OBJECT
public:
    static QString registrationName(shortcuts::WindowAction action);

    // `settingsPage` makes the capability's settings page; empty: no page.
    WindowManagerModule(std::shared_ptr<WindowManagerService> windows, app::CapabilityUpdateSafety safety,
                        std::function<QWidget*()> settingsPage = {}, QObject* parent = nullptr);

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return {m_settingsPage}; }
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    void refresh(const app::CapabilityContext& context) override;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;

    WindowManagerService& windows() const { return *m_windows; }

private:
    core::CapabilityDescriptor m_descriptor;
    std::function<QWidget*()> m_settingsPage;
    std::shared_ptr<WindowManagerService> m_windows;
    app::CapabilityUpdateSafety m_safety;
};

} // namespace vl::windows
