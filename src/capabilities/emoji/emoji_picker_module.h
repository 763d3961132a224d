#pragma once

// The Emoji Picker capability: owns the Emoji tab and the recents, registers the "Open Emoji
// Picker" shortcut when the user has bound keys to it, applies "remembersRecent" to the recents,
// loads the catalogue soon after launch when emoji are wanted in the Search tab, and closes the panel when
// the capability is turned off while the Emoji tab shows. It also answers the Search tab's emoji
// results and records the emoji chosen there.
//
// Main thread only. Every callback the module hands out holds its tab weakly.
#include "framework/capability_module.h"
#include "capabilities/emoji/emoji_recents.h"
#include "capabilities/emoji/emoji_tab_content.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vl::emoji {

using EmojiSettings = std::function<core::PluginPreference::Value(const core::PluginPreference&)>;

// What the module asks of the Quick Search panel. Any closure may be empty.
struct EmojiPanel {
    std::function<void()> open;   // shows the panel on the Emoji tab
    std::function<void()> toggle; // ... or closes it when it already shows that tab
    std::function<bool()> isShowing;
    std::function<void()> close;
};

class EmojiPickerModule final : public QObject, public app::CapabilityModule {
    Q_OBJECT
public:
    struct Environment {
        std::shared_ptr<EmojiRecents> recents;
        // Whether the Emoji Picker is among the stored enabled capabilities; empty: never.
        std::function<bool()> isEnabled;
        // The capability's preferences as the application stores them; empty: the defaults.
        EmojiSettings settings;
        // The Quick Search panel as a context reaches it; none: no panel.
        std::function<std::optional<EmojiPanel>(const app::CapabilityContext&)> panelOf;
        // The catalogue loader (any thread); empty: the catalogue beside the program.
        std::function<std::optional<EmojiLibrary>()> loadLibrary;
        // How long after the capability is applied the catalogue starts loading when emoji show in
        // the Search tab: soon after launch, but out of the start itself (the loader reads the
        // whole catalogue and checks every emoji against the font, a worker's 60 ms). A search or
        // the Emoji tab before then loads it at once.
        std::chrono::milliseconds earlyLoadDelay = std::chrono::seconds(2);
    };

    explicit EmojiPickerModule(Environment environment, QObject* parent = nullptr);
    ~EmojiPickerModule() override;

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return {}; }
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;
    app::CapabilityTabContent* tabContent() const override { return m_emojiTab.get(); }

    EmojiTabContent& emojiTab() const { return *m_emojiTab; }
    EmojiRecents& recents() const { return *m_recents; }

    // The Search tab's two hooks, each holding the tab weakly: the emoji results for a query, and
    // the use of one of them.
    std::function<std::vector<EmojiSearchResult>(const QString&)> quickSearchProvider() const;
    std::function<void(const EmojiSearchResult&)> quickSearchUse() const;

private:
    core::CapabilityDescriptor m_descriptor;
    std::shared_ptr<EmojiRecents> m_recents;
    std::unique_ptr<EmojiTabContent> m_emojiTab;
    Environment m_environment;
    std::optional<EmojiPanel> m_palette;
    bool m_earlyLoadScheduled = false;
};

} // namespace vl::emoji
