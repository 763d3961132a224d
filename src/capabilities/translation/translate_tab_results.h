#pragma once

// The results of the Translate tab: why translation cannot be used, the empty state, the recent
// translations, or the translation pane for the typed text (its language bar with the target menu
// and the swap button over the translation or the failure). It reports the query to the content
// when shown, holds the panel open while a translation runs, and redraws on every change of the
// content. The panel makes a new view for every query, so the hold is the content's, not a
// view's, and a view going away leaves the work it started to the next one.
//
// Main thread only.
#include "capabilities/translation/translate_tab_content.h"
#include "quicksearch/views/quick_search_results_pane.h"

#include <QUuid>
#include <QWidget>

namespace vl::translation {

class TranslateTabResults final : public quicksearch::QuickSearchResultsPane {
    Q_OBJECT
public:
    using Click = std::function<void(const core::QuickSearchClick&, const TranslationRecord&)>;
    enum class Shows { unavailable, empty, recents, translation };

    static QString emptyTitle() { return QStringLiteral("Type or paste text to translate it"); }

    TranslateTabResults(TranslateTabContent& content, QString query, int selection,
                        app::QuickSearchContentActions actions, Click click, QWidget* parent = nullptr);
    ~TranslateTabResults() override;

    Shows shows() const { return m_shows; }
    void setSelection(int selection) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* translationPane();

    QPointer<TranslateTabContent> m_content;
    QString m_query;
    int m_selection;
    app::QuickSearchContentActions m_actions;
    Click m_click;
    Shows m_shows = Shows::empty;
    bool m_reported = false;
    QWidget* m_container = nullptr;
};

} // namespace vl::translation
