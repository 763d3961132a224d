#pragma once

// A capability's module made the first time something needs more than its declaration. A
// capability that is off when the program starts costs nothing of its factory (its engines,
// stores, threads and connections) until it is turned on or its settings page, set-up card, badge
// or permissions are asked for; once made, every call goes to the module the factory made. While
// unmade it has no tab content and no sync data (a capability whose data sync keeps in step while
// it is off is made at start), and re-applying a context in which the capability is off,
// refreshing or turning it off has nothing to do.
//
// Main thread only, like every module.
#include "framework/capability_module.h"

#include <functional>
#include <memory>

namespace vl::app {

class DeferredCapabilityModule final : public CapabilityModule {
public:
    using Factory = std::function<std::shared_ptr<CapabilityModule>()>;

    DeferredCapabilityModule(core::CapabilityDescriptor descriptor, Factory make);

    bool isMade() const { return m_module != nullptr; }
    // Runs once, right after the module is made (the registry takes its tab content then).
    void setOnMade(std::function<void(CapabilityModule&)> onMade) { m_onMade = std::move(onMade); }
    // The factory's module, made now if it is not yet.
    CapabilityModule& made() const;

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    CapabilityPresentation presentation() const override;
    void apply(const CapabilityContext& context) override;
    void didTurnOn(const CapabilityContext& context) override;
    void turnOff(const CapabilityContext& context) override;
    void refresh(const CapabilityContext& context) override;
    int settingsBadgeCount(const CapabilityContext& context) override;
    std::set<core::MacPermission> requiredPermissions() const override;
    CapabilityTabContent* tabContent() const override;
    sync::SyncCollection* syncCollection() const override;
    void perform(const core::PluginAction& action, const CapabilityContext& context) override;
    std::optional<QString> actionTitle(const core::PluginAction& action, const CapabilityContext& context) override;
    bool isActionAvailable(const core::PluginAction& action, const CapabilityContext& context) override;
    bool openFiles(const QUrl& file, const CapabilityContext& context) override;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const CapabilityContext& context) override;

private:
    core::CapabilityDescriptor m_descriptor;
    mutable Factory m_make;
    std::function<void(CapabilityModule&)> m_onMade;
    mutable std::shared_ptr<CapabilityModule> m_module;
};

} // namespace vl::app
