#pragma once

// The Translation capability: owns the Translate tab, registers the "Open Translate" shortcut when
// the user has bound keys to it, and, when turned off, closes the tab and stops its work.
//
// Main thread only.
#include "capabilities/translation/translate_tab_content.h"
#include "framework/capability_module.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vl::translation {

// What the module asks of the Quick Search panel. Any closure may be empty.
struct TranslationPanel {
    std::function<void()> open;
    std::function<void()> toggle;
    std::function<void()> closeIfShowing;
};

class TranslationModule final : public QObject, public app::CapabilityModule {
    Q_OBJECT
public:
    struct Environment {
        std::function<std::optional<TranslationPanel>(const app::CapabilityContext&)> panelOf;
    };

    TranslationModule(std::unique_ptr<TranslateTabContent> tab, Environment environment, QObject* parent = nullptr);
    ~TranslationModule() override;

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return {}; }
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;
    app::CapabilityTabContent* tabContent() const override { return m_tab.get(); }

    TranslateTabContent& translateTab() const { return *m_tab; }
    // The onboarding note on what this computer translates, from the installed directions.
    static QString directionsNote(const std::vector<std::pair<QString, QString>>& pairs);

private:
    core::CapabilityDescriptor m_descriptor;
    std::unique_ptr<TranslateTabContent> m_tab;
    Environment m_environment;
    std::optional<TranslationPanel> m_panel;
};

} // namespace vl::translation
