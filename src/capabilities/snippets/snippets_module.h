#pragma once

// The Snippets capability: registers "Open Snippets" when the user has bound keys to it, hands
// Quick Search the Snippets tab, and decides when keyword expansion listens to the keyboard:
// only while the capability is on, the user turned expansion on ("expandsSnippetKeywords"),
// and the desktop lets the program both watch and type keys.
//
// Main thread only. Every callback the module hands out holds it weakly.
#include "framework/capability_module.h"
#include "capabilities/snippets/expansion/keyword_expansion_controller.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "core/mac_permission.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::platform {
class UserDefaults;
}

namespace vl::snippets {

// The one stored preference: whether typed keywords expand. Absent reads as off.
class SnippetsSettings final : public QObject {
    Q_OBJECT
public:
    static QString expandsKeywordsKey() { return QStringLiteral("expandsSnippetKeywords"); }

    explicit SnippetsSettings(platform::UserDefaults& defaults, QObject* parent = nullptr);
    bool expandsKeywords() const { return m_expandsKeywords; }
    void setExpandsKeywords(bool expands);
    // Re-reads the value after a write elsewhere (sync), without writing it back.
    void reload();

Q_SIGNALS:
    void expandsKeywordsChanged();

private:
    platform::UserDefaults& m_defaults;
    bool m_isReloading = false;
    bool m_expandsKeywords = false;
};

// What the module asks of the Quick Search panel for the Snippets tab. Any closure may be empty.
struct SnippetsPanel {
    std::function<void()> toggle;
    std::function<void()> closeIfShowing;
};

class SnippetsModule final : public QObject, public app::CapabilityModule {
    Q_OBJECT
public:
    struct Environment {
        std::shared_ptr<SnippetStore> store;
        std::shared_ptr<KeywordExpansionController> expansion;
        std::shared_ptr<SnippetsSettings> settings;
        // The permissions keyword expansion still lacks under the context: watching keys
        // (input monitoring) first, then typing them (accessibility).
        std::function<std::vector<core::MacPermission>(const app::CapabilityContext&)> missingPermissions;
        std::function<std::optional<SnippetsPanel>(const app::CapabilityContext&)> panelOf;
        // The Snippets tab of Quick Search (a SnippetsTabContent), which the module hands the panel.
        std::shared_ptr<app::CapabilityTabContent> tab;
        // Builds the settings page; none: the standard plugin page.
        std::function<QWidget*()> settingsPage;
        // The "snippets" sync collection over `store`; none: snippets do not sync.
        std::shared_ptr<sync::SyncCollection> syncCollection;
    };

    explicit SnippetsModule(Environment environment, QObject* parent = nullptr);
    ~SnippetsModule() override;

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return {m_environment.settingsPage}; }
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    void refresh(const app::CapabilityContext& context) override;
    int settingsBadgeCount(const app::CapabilityContext& context) override;
    app::CapabilityTabContent* tabContent() const override { return m_environment.tab.get(); }
    sync::SyncCollection* syncCollection() const override { return m_environment.syncCollection.get(); }
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;

    // Empty while expansion is off.
    std::vector<core::MacPermission> missingExpansionPermissions(const app::CapabilityContext& context) const;
    void updateExpansionListening(const app::CapabilityContext& context);

    SnippetStore& store() const { return *m_environment.store; }
    KeywordExpansionController& expansion() const { return *m_environment.expansion; }
    SnippetsSettings& settings() const { return *m_environment.settings; }

private:
    core::CapabilityDescriptor m_descriptor;
    Environment m_environment;
    std::optional<SnippetsPanel> m_panel;
    std::optional<app::CapabilityContext> m_context;
};

} // namespace vl::snippets
