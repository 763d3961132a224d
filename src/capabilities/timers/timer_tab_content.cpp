#include "capabilities/timers/timer_tab_content.h"

#include "capabilities/timers/timer_tab_results.h"

#include "framework/notices/notch_notice_presenting.h"
#include "capabilities/timers/timer_countdown.h"

#include <QWidget>

namespace vl::timers {

QString TimerTabRow::id() const
{
    if (const auto* row = std::get_if<Timer>(&kind))
        return row->item.id.toString(QUuid::WithoutBraces);
    return QStringLiteral("new");
}

std::optional<QString> TimerTabRow::primaryActionTitle() const
{
    if (std::holds_alternative<Start>(kind))
        return QStringLiteral("Start");
    if (const TimerItem* item = timer()) {
        if (item->isRunning())
            return QStringLiteral("Pause");
        if (item->isPaused())
            return QStringLiteral("Resume");
        return QStringLiteral("Restart");
    }
    return std::nullopt;
}

const TimerItem* TimerTabRow::timer() const
{
    const auto* row = std::get_if<Timer>(&kind);
    return row ? &row->item : nullptr;
}

TimerTabContent::TimerTabContent(core::QuickSearchTab tab, Environment environment)
    : m_tab(std::move(tab)), m_environment(std::move(environment)), m_self(std::make_shared<TimerTabContent*>(this))
{
}

TimerTabContent::~TimerTabContent()
{
    *m_self = nullptr;
}

bool TimerTabContent::isAvailable() const
{
    return m_environment.isCapabilityEnabled && m_environment.isCapabilityEnabled() && m_environment.store
        && m_environment.store->isActive();
}

std::vector<TimerTabRow> TimerTabContent::rows(const QString& query, const std::vector<TimerItem>& ordered)
{
    std::vector<TimerTabRow> result;
    const QString typed = query.trimmed();
    if (!typed.isEmpty()) {
        const auto parsed = TimerDurationParser::parse(typed);
        if (!parsed)
            result.push_back({TimerTabRow::Unreadable{}});
        else if (parsed->duration > TimerStore::longestDuration)
            result.push_back({TimerTabRow::TooLong{}});
        else
            result.push_back({TimerTabRow::Start{*parsed}});
    }
    for (const TimerItem& item : ordered)
        result.push_back({TimerTabRow::Timer{item}});
    return result;
}

std::vector<TimerTabRow> TimerTabContent::currentRows(const QString& query) const
{
    if (!isAvailable())
        return {};
    return rows(query, m_environment.store->orderedItems());
}

std::optional<int> TimerTabContent::indexOfTimer(const QUuid& id, const QString& query) const
{
    const auto current = currentRows(query);
    for (size_t i = 0; i < current.size(); ++i) {
        if (const TimerItem* item = current[i].timer(); item && item->id == id)
            return int(i);
    }
    return std::nullopt;
}

QStringList TimerTabContent::rowIDs(const QString& query) const
{
    QStringList ids;
    for (const TimerTabRow& row : currentRows(query))
        ids.append(row.id());
    return ids;
}

void TimerTabContent::reselectDrawnTimer()
{
    if (!m_drawnSelection)
        return;
    const auto index = indexOfTimer(m_drawnSelection->timerID, m_drawnSelection->query);
    if (index && m_drawnSelection->actions.selectRow)
        m_drawnSelection->actions.selectRow(*index);
}

void TimerTabContent::handleClick(const core::QuickSearchClick& click, const TimerTabRow& row,
                                  const app::QuickSearchContentContext& context)
{
    if (!context.clickRow)
        return;
    const QString id = row.id();
    const std::weak_ptr<TimerTabContent*> weak = m_self;
    context.clickRow(click, [weak, id](const QString& query) -> std::optional<int> {
        const auto self = weak.lock();
        if (!self || !*self)
            return std::nullopt;
        const int index = (*self)->rowIDs(query).indexOf(id);
        return index < 0 ? std::nullopt : std::optional<int>(index);
    });
}

int TimerTabContent::rowCount(const QString& query) const
{
    return int(currentRows(query).size());
}

void TimerTabContent::activate(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    const auto current = currentRows(query);
    if (row < 0 || row >= int(current.size()))
        return;
    const TimerTabRow& chosen = current[size_t(row)];
    if (const auto* start = std::get_if<TimerTabRow::Start>(&chosen.kind)) {
        const TimerItem started = m_environment.store->start(start->parsed.duration, start->parsed.name);
        if (actions.dismiss)
            actions.dismiss();
        if (m_environment.notices)
            m_environment.notices->notify(timerDisplayName(started) + QStringLiteral(" started"),
                                          QStringLiteral("checkmark.circle.fill"),
                                          app::NotchNoticePresenting::noticeGreen());
        return;
    }
    const TimerItem* item = chosen.timer();
    if (!item)
        return;
    const QUuid id = item->id;
    if (item->isFinished())
        m_environment.store->restart(id);
    else
        m_environment.store->togglePause(id);
    // The store reorders its timers: the selection follows the timer.
    if (const auto index = indexOfTimer(id, query); index && actions.selectRow)
        actions.selectRow(*index);
}

void TimerTabContent::activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void TimerTabContent::commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

bool TimerTabContent::deleteRow(int row, const QString& query)
{
    const auto current = currentRows(query);
    if (row < 0 || row >= int(current.size()))
        return false;
    const TimerItem* item = current[size_t(row)].timer();
    if (!item)
        return false;
    m_environment.store->remove(item->id);
    return true;
}

app::QuickSearchFooterActions TimerTabContent::footerActions(int row, const QString& query) const
{
    const auto current = currentRows(query);
    if (row < 0 || row >= int(current.size()))
        return {};
    const TimerTabRow& chosen = current[size_t(row)];
    app::QuickSearchFooterActions footer;
    footer.primary = chosen.primaryActionTitle();
    if (chosen.timer())
        footer.secondary = {core::QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))};
    return footer;
}

void TimerTabContent::didBecomeCurrent(const app::QuickSearchContentActions& actions)
{
    (void)actions;
    if (shown)
        shown();
}

QWidget* TimerTabContent::resultsView(const app::QuickSearchContentContext& context)
{
    const auto current = currentRows(context.query);
    m_drawnSelection.reset();
    if (context.selection >= 0 && context.selection < int(current.size())) {
        if (const TimerItem* item = current[size_t(context.selection)].timer())
            m_drawnSelection = DrawnSelection{item->id, context.query, context.actions};
    }
    if (!m_environment.store)
        return new QWidget();
    std::weak_ptr<TimerTabContent*> weak = m_self;
    return new TimerTabResults(*m_environment.store, m_environment.isCapabilityEnabled, context.query,
                               context.selection,
                               [weak, context](const core::QuickSearchClick& click, const TimerTabRow& row) {
                                   if (const auto held = weak.lock(); held && *held)
                                       (*held)->handleClick(click, row, context);
                               });
}

} // namespace vl::timers
