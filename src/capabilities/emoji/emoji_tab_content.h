#pragma once

// The Emoji tab of Quick Search. While the search is empty it shows the emoji as a grid, first
// the recently used ones under "Recent", then every group under its name; while the user types,
// the ranked search results as a list. Return and Ctrl+C copy the chosen emoji, Ctrl+V pastes
// it. Choosing records the base glyph in the recents and hands out the preferred skin tone. The
// catalogue is loaded off the main thread the first time it is needed; a failed load is not
// retried during the run. It also answers the Search tab's emoji results.
//
// Main thread only, except the loader.
#include "framework/capability_tab_content.h"
#include "capabilities/emoji/emoji_library.h"
#include "core/plugin_preference.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::emoji {

class EmojiRecents;

// One emoji result handed to the Search tab.
struct EmojiSearchResult {
    QString glyph;     // with the preferred tone
    QString baseGlyph; // the emoji's identity
    QString name;

    friend bool operator==(const EmojiSearchResult&, const EmojiSearchResult&) = default;
};

class EmojiTabContent final : public QObject, public app::CapabilityTabContent {
    Q_OBJECT
public:
    static constexpr int gridColumns = 12;

    struct Section {
        QString title;
        std::vector<Emoji> emoji;
        friend bool operator==(const Section&, const Section&) = default;
    };
    struct RowID {
        std::optional<QString> section;
        QString glyph;
        friend bool operator==(const RowID&, const RowID&) = default;
    };

    struct Environment {
        EmojiRecents* recents = nullptr;
        // Whether the Emoji Picker is among the enabled capabilities; empty: never.
        std::function<bool()> isEnabled;
        // The picker's plugin preferences; empty: every preference at its default.
        std::function<core::PluginPreference::Value(const core::PluginPreference&)> setting;
        // Runs on a worker thread; empty: EmojiLibrary::loadBundled.
        std::function<std::optional<EmojiLibrary>()> loadLibrary;
    };

    EmojiTabContent(core::QuickSearchTab tab, Environment environment, QObject* parent = nullptr);
    ~EmojiTabContent() override;

    const std::optional<EmojiLibrary>& library() const { return m_library; }
    bool loadFailed() const { return m_loadFailed; }
    bool isLoading() const { return m_isLoading; }
    bool isEnabled() const;
    bool remembersRecent() const;
    bool showsInQuickSearch() const;
    EmojiRecents* recents() const { return m_environment.recents; }

    void ensureLoaded();
    std::vector<Section> sections() const;
    std::vector<Emoji> results(const QString& query) const;
    std::vector<RowID> rowIDs(const QString& query) const;
    static std::vector<int> sectionStarts(const std::vector<Section>& sections);
    int skinToneIndex() const;
    std::optional<QString> choose(int row, const QString& query);
    std::vector<EmojiSearchResult> quickSearchEmoji(const QString& query);
    // The Search tab's use of one of its emoji results: remembered as its base glyph.
    void useQuickSearchEmoji(const EmojiSearchResult& emoji);

    core::QuickSearchTab tab() const override { return m_tab; }
    bool resetsSelectionWhileTyping() const override { return true; }
    bool showsGrid(const QString& query) const override;
    std::optional<int> selectionAfterMove(app::QuickSearchMove move, int row, const QString& query) const override;
    int rowCount(const QString& query) const override;
    void activate(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void copy(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void paste(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    bool canPaste(int row, const QString& query) const override;
    app::QuickSearchFooterActions footerActions(int row, const QString& query) const override;
    void didBecomeCurrent(const app::QuickSearchContentActions& actions) override;
    void didStopBeingCurrent() override;
    QWidget* resultsView(const app::QuickSearchContentContext& context) override;

    // The grid selection a new results view shows (none: the grid is not shown); true when it
    // differs from the one the grid showed before, which is what assistive technology hears of.
    // The first grid after the tab appears or after a search has nothing before it.
    bool noteShownGridSelection(std::optional<int> selection);

    // Routes a click on a cell or row through the panel, found again by its row id.
    void handleClick(const core::QuickSearchClick& click, const RowID& row,
                     const app::QuickSearchContentContext& context);

Q_SIGNALS:
    void libraryChanged();
    void loadFailedChanged();

private:
    QStringList recentsInUse() const;
    std::optional<core::PluginPreference::Value> settingValue(const QString& key) const;
    void setLoaded(std::optional<EmojiLibrary> library);

    core::QuickSearchTab m_tab;
    Environment m_environment;
    std::optional<EmojiLibrary> m_library;
    bool m_loadFailed = false;
    bool m_isLoading = false;
    // The running load, awaited when the content goes so that no loader outlives its owner.
    QPointer<QObject> m_loadWatcher;
    struct CachedSections {
        QStringList key;
        std::vector<Section> sections;
    };
    struct CachedSearch {
        QString query;
        QStringList recent;
        std::vector<Emoji> results;
    };
    // Rebuilt when the query or the recents differ; asked for again and again by the panel.
    mutable std::optional<CachedSections> m_cachedSections;
    mutable std::optional<CachedSearch> m_cachedSearch;
    std::optional<int> m_shownGridSelection;
};

} // namespace vl::emoji
