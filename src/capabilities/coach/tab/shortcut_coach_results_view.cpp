#include "capabilities/coach/tab/shortcut_coach_results_view.h"

#include "framework/widgets/clear_all_button.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_results_container.h"
#include "quicksearch/views/quick_search_row_list.h"

#include "core/keyboard_shortcut_registry.h"

#include <QPalette>
#include <QVBoxLayout>

namespace vl::coach {

using shortcuts::CoachingEvent;

ShortcutCoachResultsView::ShortcutCoachResultsView(const ShortcutCoachTabContent& content, QString query,
                                                   int selection, Click click,
                                                   std::function<void(bool)> confirmationPresentationChanged,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_query(std::move(query))
    , m_selection(selection)
    , m_click(std::move(click))
    , m_confirmationPresentationChanged(std::move(confirmationPresentationChanged))
{
    setObjectName(QStringLiteral("shortcutCoachResults"));
    m_box = new QVBoxLayout(this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    rebuild();
    connect(&content.history(), &ShortcutCoachHistory::eventsChanged, this, [this] {
        // The clear button may be the sender's caller: rebuild once control is back.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
}

QString ShortcutCoachResultsView::spokenLabel(const CoachingEvent& event)
{
    return event.actionTitle + QStringLiteral(" in ") + event.applicationName + QStringLiteral(". ")
           + core::KeyboardShortcutRegistry::accessibilityLabel(event.shortcut) + QLatin1Char('.');
}

QString ShortcutCoachResultsView::clearMessage(const ShortcutCoachHistory& history)
{
    return history.persistence().holdsALaterBuildsFile() ? ShortcutCoachTabContent::clearLaterFileMessage()
                                                         : ShortcutCoachTabContent::clearMessage();
}

quicksearch::QuickSearchRowData ShortcutCoachResultsView::row(const CoachingEvent& event)
{
    quicksearch::QuickSearchRowData row;
    row.id = event.id.toString(QUuid::WithoutBraces);
    row.well = quicksearch::QuickSearchRowWell::symbol(QStringLiteral("keyboard"),
                                                       QPalette().color(QPalette::PlaceholderText));
    row.title = event.actionTitle;
    row.detail = event.applicationName;
    row.shortcut = event.shortcut;
    row.accessibleName = spokenLabel(event);
    return row;
}

void ShortcutCoachResultsView::rebuild()
{
    while (QLayoutItem* item = m_box->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_list = nullptr;
    m_clear = nullptr;
    const ShortcutCoachTabContent::Rows rows = m_content.rows(m_query);
    if (rows.outcome != ShortcutCoachTabContent::Outcome::rows) {
        const QString title = rows.outcome == ShortcutCoachTabContent::Outcome::off
                                  ? ShortcutCoachTabContent::turnedOffTitle()
                                  : ShortcutCoachTabContent::noMatchTitle();
        auto* empty = new quicksearch::QuickSearchEmptyState(title, QStringLiteral("keyboard"));
        empty->setObjectName(QStringLiteral("shortcutCoachEmptyState"));
        empty->setAccessibleName(title);
        m_box->addWidget(new quicksearch::QuickSearchResultsContainer(empty, this));
        return;
    }
    auto* section = new QWidget();
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ShortcutCoachHistory* history = &m_content.history();
    const QString message = clearMessage(*history);
    m_clear = new app::ClearAllButton(ShortcutCoachTabContent::clearTitle(), message, rows.events.empty(),
                                      m_confirmationPresentationChanged, [history] { history->clear(); });
    m_clear->setObjectName(QStringLiteral("shortcutCoachClearAll"));
    quicksearch::QuickSearchPillButtonStyle{quicksearch::QuickSearchPillButtonStyle::Size::compact, false, false}.apply(
        *m_clear);
    auto* header = new quicksearch::QuickSearchListHeader(QStringLiteral("Recent"), false, m_clear, section);
    header->setObjectName(QStringLiteral("shortcutCoachListHeader"));
    column->addWidget(header);
    m_list = new quicksearch::QuickSearchRowList(section);
    m_list->setObjectName(QStringLiteral("shortcutCoachRowList"));
    std::vector<quicksearch::QuickSearchRowData> data;
    for (const CoachingEvent& event : rows.events)
        data.push_back(row(event));
    m_list->setRows(std::move(data));
    m_list->setSelection(m_selection);
    column->addWidget(m_list, 1);
    connect(m_list, &quicksearch::QuickSearchRowList::rowClicked, this,
            [this, events = rows.events](int index, const core::QuickSearchClick& click) {
                if (index >= 0 && index < int(events.size()) && m_click)
                    m_click(click, events[size_t(index)]);
            });
    m_box->addWidget(new quicksearch::QuickSearchResultsContainer(section, this));
}

} // namespace vl::coach
