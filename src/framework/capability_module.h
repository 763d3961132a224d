#pragma once

// The contract every capability (plugin) module fulfils, and the module that fulfils it with the
// contract's defaults alone. A module is an object confined to the main thread that owns its
// capability's services, shortcuts, Quick Search tab and settings page; the registry hands it a
// context scoped to its own capability in every call.
//
// Header-only on purpose: capability modules live in libraries below the application shell and
// must be able to derive from the contract without linking it.
#include "framework/capability_context.h"

#include "core/capability_descriptor.h"
#include "core/mac_permission.h"
#include "core/plugin_vocabulary.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QWidget;

namespace vl::onboarding {
struct FirstLaunchGuide;
}
namespace vl::sync {
class SyncCollection;
}

namespace vl::app {

class CapabilityTabContent;

// How a capability's settings page is made. The function makes a new, parentless page that the
// caller owns; an empty function means the capability has no page of its own.
struct CapabilityPresentation {
    std::function<QWidget*()> settingsPage;
    // For a capability that shows the settings window's standard page: notes that page shows last,
    // each in a group of its own under the group's title.
    struct Note {
        QString groupTitle;
        QString text;

        friend bool operator==(const Note&, const Note&) = default;
    };
    std::vector<Note> settingsNotes;

    bool hasSettingsPage() const { return static_cast<bool>(settingsPage); }
};

class CapabilityModule {
public:
    virtual ~CapabilityModule() = default;

    // 1. The module's declaration: the same value registered in the catalogue.
    virtual const core::CapabilityDescriptor& descriptor() const = 0;
    // 2. How the settings page is made.
    virtual CapabilityPresentation presentation() const = 0;
    // 3. Starts, reconfigures or stops the module's work to match the context. Called for every
    //    module, enabled or not, each time the application re-applies its context.
    virtual void apply(const CapabilityContext& context) = 0;
    // 4. One-time work right after the user turned the capability on.
    virtual void didTurnOn(const CapabilityContext& context) { (void)context; }
    // 5. Tears the running work down when the user turns the capability off.
    virtual void turnOff(const CapabilityContext& context) = 0;
    // 6. Runs at start and every time the application becomes active.
    virtual void refresh(const CapabilityContext& context) { (void)context; }
    // 7. The number beside the capability in the settings sidebar; 0 shows no badge.
    virtual int settingsBadgeCount(const CapabilityContext& context)
    {
        (void)context;
        return 0;
    }
    // 8. The permissions the module needs right now.
    virtual std::set<core::MacPermission> requiredPermissions() const { return {}; }
    // 9. The Quick Search tab content, owned by the module; none without a tab.
    virtual CapabilityTabContent* tabContent() const { return nullptr; }
    // 10. The data this capability keeps in step through sync, owned by the module; none.
    virtual sync::SyncCollection* syncCollection() const { return nullptr; }
    // 11. Runs one of the palette actions the descriptor declares.
    virtual void perform(const core::PluginAction& action, const CapabilityContext& context)
    {
        (void)action;
        (void)context;
    }
    // 12. The title the action shows now; none keeps the declared title.
    virtual std::optional<QString> actionTitle(const core::PluginAction& action, const CapabilityContext& context)
    {
        (void)action;
        (void)context;
        return std::nullopt;
    }
    // 13. Whether the action is offered as a palette command now.
    virtual bool isActionAvailable(const core::PluginAction& action, const CapabilityContext& context)
    {
        (void)action;
        (void)context;
        return true;
    }
    // 14. Offered one file the user opened with the application; true takes it, and no later
    //     module sees it.
    virtual bool openFiles(const QUrl& file, const CapabilityContext& context)
    {
        (void)file;
        (void)context;
        return false;
    }
    // 15. The module's onboarding set-up content; null when it has none.
    virtual std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const CapabilityContext& context) = 0;

    core::Capability capability() const { return descriptor().capability; }
};

// The module of a capability whose own implementation has not been built: its declaration and
// nothing else. No tab, no settings page, no set-up card, no work to start or stop, and no
// shortcuts registered beyond what the descriptor declares in the catalogue.
class DescriptorOnlyCapabilityModule : public CapabilityModule {
public:
    explicit DescriptorOnlyCapabilityModule(core::CapabilityDescriptor descriptor)
        : m_descriptor(std::move(descriptor))
    {
    }

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    CapabilityPresentation presentation() const override { return {}; }
    void apply(const CapabilityContext& context) override { (void)context; }
    void turnOff(const CapabilityContext& context) override { (void)context; }
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const CapabilityContext& context) override
    {
        (void)context;
        return nullptr;
    }

private:
    core::CapabilityDescriptor m_descriptor;
};

} // namespace vl::app
