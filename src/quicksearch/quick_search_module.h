#pragma once

// Quick Search as a capability: it owns the global shortcut that toggles the panel, provides the
// Search tab's content and has a settings page. It can never be turned off.
#include "framework/capability_module.h"
#include "core/quick_search_tab.h"

#include <QPointer>

#include <functional>

namespace vl::quicksearch {

class QuickSearchModule final : public app::CapabilityModule {
public:
    // The name the hot key is registered under, also the key of its stored binding.
    static inline const QString shortcutName = QStringLiteral("quickSearch");

    // `settingsPage` makes the settings page (none: no page); `results` is the Search tab's
    // content (none until it exists); `defaultTab` names the first tab the user shows.
    QuickSearchModule(std::function<QWidget*()> settingsPage, app::CapabilityTabContent* results,
                      std::function<core::QuickSearchTab()> defaultTab = {});

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return {m_settingsPage}; }
    // Registers the hot key while the capability is on and a binding is stored; removes it
    // otherwise. A changed binding replaces the earlier registration.
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    app::CapabilityTabContent* tabContent() const override { return m_results; }
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext&) override
    {
        return nullptr;
    }

private:
    core::CapabilityDescriptor m_descriptor;
    std::function<QWidget*()> m_settingsPage;
    app::CapabilityTabContent* m_results;
    std::function<core::QuickSearchTab()> m_defaultTab;
};

} // namespace vl::quicksearch
