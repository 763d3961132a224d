#pragma once

// The Hotkeys tab's results: "Shortcut Coach is turned off", "No matching hotkeys", or the header
// "Recent" with its "Clear All" button above one row per event (action, application, keycaps).
// Rebuilt when the history changes.
//
// Main thread only.
#include "capabilities/coach/tab/shortcut_coach_tab_content.h"

#include <QWidget>

class QVBoxLayout;

namespace vl::app {
class ClearAllButton;
}
namespace vl::quicksearch {
class QuickSearchRowList;
struct QuickSearchRowData;
} // namespace vl::quicksearch

namespace vl::coach {

class ShortcutCoachResultsView final : public QWidget {
    Q_OBJECT
public:
    using Click = std::function<void(const core::QuickSearchClick&, const shortcuts::CoachingEvent&)>;

    ShortcutCoachResultsView(const ShortcutCoachTabContent& content, QString query, int selection, Click click,
                             std::function<void(bool)> confirmationPresentationChanged, QWidget* parent = nullptr);

    // One row of the list.
    static quicksearch::QuickSearchRowData row(const shortcuts::CoachingEvent& event);
    // "New Window in Text Editor. Shortcut Command N."
    static QString spokenLabel(const shortcuts::CoachingEvent& event);
    // What "Clear All" asks: it also says when clearing replaces a later version's file.
    static QString clearMessage(const ShortcutCoachHistory& history);

    quicksearch::QuickSearchRowList* list() const { return m_list; }
    app::ClearAllButton* clearButton() const { return m_clear; }

private:
    void rebuild();

    const ShortcutCoachTabContent& m_content;
    QString m_query;
    int m_selection;
    Click m_click;
    std::function<void(bool)> m_confirmationPresentationChanged;
    QVBoxLayout* m_box = nullptr;
    quicksearch::QuickSearchRowList* m_list = nullptr;
    app::ClearAllButton* m_clear = nullptr;
};

} // namespace vl::coach
