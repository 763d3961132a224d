#pragma once

// The Snippets tab's results: one of four empty states (turned off, unreadable library, no
// snippets yet, no match), or a "Snippets" header with a "New Snippet" button over one row per
// snippet: the quote symbol in the well, the name over a one-line preview (a lock and bullets for
// a sensitive snippet, whose text is never read here), and the keyword as a chip at the trailing
// end. Each row has a menu: Copy, Paste, Edit, a divider, Delete….
//
// The view holds no service: it shows what it is given and calls back for everything. It follows
// a new selection in place, and the tab content hands it the new state when the library changes.
// Main thread only.
#include "capabilities/snippets/model/snippet.h"
#include "capabilities/snippets/tab/snippet_tab_content.h"
#include "core/quick_search_key_action.h"
#include "quicksearch/views/quick_search_results_pane.h"

#include <QWidget>

#include <functional>

class QMenu;
class QPainter;
class QPalette;
class QAbstractButton;

namespace vl::quicksearch {
class QuickSearchRowList;
}

namespace vl::snippets {

// What the buttons, the row menus and the rows' spoken actions call.
struct SnippetTabActions {
    std::function<void(const Snippet&)> copy;
    std::function<void(const Snippet&)> paste;
    std::function<void(const Snippet&)> edit;
    std::function<void()> create;
    std::function<void()> openSettings;
    std::function<void(const Snippet&)> requestDelete;
};

// The keyword chip: the keyword in a monospaced medium font on a faint rounded plate with a
// hairline, 6 to each side, at least the font size plus 10 high.
class SnippetKeywordChip final : public QWidget {
    Q_OBJECT
public:
    SnippetKeywordChip(QString keyword, int fontSize, QWidget* parent = nullptr);

    static QFont font(int fontSize);
    // The chip's natural size for the keyword.
    static QSize naturalSize(const QString& keyword, int fontSize);
    // Draws the chip filling `rect`, the keyword elided at its end when the chip is narrower.
    static void paint(QPainter& painter, const QRectF& rect, const QString& keyword, int fontSize,
                      const QPalette& palette);

    const QString& keyword() const { return m_keyword; }
    QSize sizeHint() const override { return naturalSize(m_keyword, m_fontSize); }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_keyword;
    int m_fontSize;
};

class SnippetTabResults final : public quicksearch::QuickSearchResultsPane {
    Q_OBJECT
public:
    using Click = std::function<void(const core::QuickSearchClick&, const Snippet&)>;

    static QString turnedOffTitle() { return QStringLiteral("Snippets is turned off"); }
    static QString unreadableTitle() { return QStringLiteral("Saved snippets can’t be read"); }
    static QString unreadableDescription()
    {
        return QStringLiteral("Vellumet won’t change them until it can read them. Settings › Snippets can try again.");
    }
    static QString openSettingsTitle() { return QStringLiteral("Open Snippets Settings"); }
    static QString emptyTitle() { return QStringLiteral("No snippets yet"); }
    static QString emptyDescription() { return QStringLiteral("Save text you reuse, then copy or paste it from here."); }
    static QString newSnippetTitle() { return QStringLiteral("New Snippet"); }
    static QString noMatchesTitle() { return QStringLiteral("No matching snippets"); }
    static QString headerTitle() { return QStringLiteral("Snippets"); }
    // Six bullets stand for a sensitive snippet's text.
    static QString hiddenText() { return QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022"); }
    // The second line of a row: the bullets for a sensitive snippet, else the collapsed text.
    static QString previewText(const Snippet& snippet);
    // The widest a keyword chip grows in a row.
    static constexpr int chipMaximumWidth = 360;

    SnippetTabResults(SnippetTabContent content, int selection, Click click, SnippetTabActions actions,
                      QWidget* parent = nullptr);

    const SnippetTabContent& content() const { return m_content; }
    int selection() const { return m_selection; }
    // Shows another state (the library changed); tells the panel its rows changed.
    void setContent(SnippetTabContent content);
    void setSelection(int selection) override;
    const SnippetTabActions& actions() const { return m_actions; }
    // The list of `entries`; none for the other states.
    quicksearch::QuickSearchRowList* list() const { return m_list; }
    // The row menu for a snippet: Copy, Paste, Edit, a divider, Delete….
    QMenu* makeRowMenu(const Snippet& snippet, QWidget* parent) const;

private:
    void rebuild();
    void buildEntries();
    QWidget* header();

    SnippetTabContent m_content;
    int m_selection;
    Click m_click;
    SnippetTabActions m_actions;
    quicksearch::QuickSearchRowList* m_list = nullptr;
};

} // namespace vl::snippets
