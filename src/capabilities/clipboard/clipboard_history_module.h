#pragma once

// The Clipboard History capability: its declaration, the Clipboard tab, the "Open Clipboard
// History" shortcut, and the history's polling switched on and off with the capability. The
// history, its file and its media stay as they are while the capability is off.
//
// Main thread only. Every callback the module hands out holds it weakly.
#include "framework/capability_module.h"
#include "capabilities/clipboard/clipboard_history_service.h"
#include "capabilities/clipboard/clipboard_tab_content.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vl::clipboard {

// What the module asks of the Quick Search panel, for the Clipboard tab. Any closure may be empty.
struct ClipboardPanel {
    std::function<void()> open;           // shows the panel on the Clipboard tab
    std::function<void()> toggle;         // ... or closes it when it already shows that tab
    std::function<void()> closeIfShowing; // closes it when it shows the Clipboard tab
};

class ClipboardHistoryModule final : public QObject, public app::CapabilityModule {
    Q_OBJECT
public:
    struct Environment {
        std::shared_ptr<ClipboardHistoryService> clipboard;
        std::unique_ptr<ClipboardTabContent> clipboardTab;
        // The Quick Search panel as a context reaches it; none: no panel.
        std::function<std::optional<ClipboardPanel>(const app::CapabilityContext&)> panelOf;
        // Makes the settings page; empty: the settings window's standard page.
        std::function<QWidget*()> settingsPage;
    };

    explicit ClipboardHistoryModule(Environment environment, QObject* parent = nullptr);
    ~ClipboardHistoryModule() override;

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    // Without a page of its own, the standard page with the "History" note below its controls.
    app::CapabilityPresentation presentation() const override;
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;
    app::CapabilityTabContent* tabContent() const override { return m_clipboardTab.get(); }

    ClipboardHistoryService& clipboard() const { return *m_clipboard; }
    ClipboardTabContent& clipboardTab() const { return *m_clipboardTab; }

    // "Copy two things, then press <keys>." or "... then open Quick Search’s Clipboard tab."
    static QString tryHint(const std::optional<QString>& shortcutDisplay);

private:
    void registerShortcut(const app::CapabilityContext& context);

    core::CapabilityDescriptor m_descriptor;
    std::shared_ptr<ClipboardHistoryService> m_clipboard;
    std::unique_ptr<ClipboardTabContent> m_clipboardTab;
    std::function<std::optional<ClipboardPanel>(const app::CapabilityContext&)> m_panelOf;
    std::function<QWidget*()> m_settingsPage;
    std::optional<ClipboardPanel> m_palette;
};

} // namespace vl::clipboard
