#include "capabilities/dictation/tab/dictation_tab_content.h"

#include "capabilities/dictation/tab/dictation_tab_results.h"

#include <QCoro/QCoroTask>

namespace vl::dictation {

using speech::DictationHistoryEntry;
using speech::DictationRecordingState;

DictationTabContent::DictationTabContent(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

DictationTabContent::~DictationTabContent() = default;

core::QuickSearchTab DictationTabContent::tab() const
{
    return core::QuickSearchTab{QStringLiteral("dictation")};
}

bool DictationTabContent::passesFilter(const DictationHistoryEntry& entry, std::optional<DictationTabFilter> filter,
                                       const QDateTime& now)
{
    if (!filter)
        return true;
    const auto& metadata = entry.metadata;
    switch (*filter) {
    case DictationTabFilter::today: return metadata.datetime.toLocalTime().date() == now.toLocalTime().date();
    case DictationTabFilter::thisWeek: {
        int entryYear = 0;
        int nowYear = 0;
        const int entryWeek = metadata.datetime.toLocalTime().date().weekNumber(&entryYear);
        const int nowWeek = now.toLocalTime().date().weekNumber(&nowYear);
        return entryWeek == nowWeek && entryYear == nowYear;
    }
    case DictationTabFilter::unfinished:
        if (metadata.state)
            return *metadata.state == DictationRecordingState::failed || *metadata.state == DictationRecordingState::interrupted;
        return metadata.transcriptionError.has_value();
    case DictationTabFilter::other: return false;
    }
    return false;
}

bool DictationTabContent::matches(const DictationHistoryEntry& entry, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    return entry.metadata.displayTranscript().contains(trimmed, Qt::CaseInsensitive);
}

std::vector<DictationHistoryEntry> DictationTabContent::filteredEntries(const QString& query) const
{
    std::vector<DictationHistoryEntry> visible;
    if (!m_environment.history)
        return visible;
    const auto filter = m_environment.filter ? m_environment.filter() : std::nullopt;
    const QDateTime now = m_environment.now();
    for (const DictationHistoryEntry& entry : m_environment.history->entries())
        if (passesFilter(entry, filter, now) && matches(entry, query))
            visible.push_back(entry);
    return visible;
}

std::optional<DictationHistoryEntry> DictationTabContent::entry(int row, const QString& query) const
{
    if (row < 0)
        return std::nullopt;
    auto visible = filteredEntries(query);
    if (size_t(row) >= visible.size())
        return std::nullopt;
    return std::move(visible[size_t(row)]);
}

QStringList DictationTabContent::entryIDs(const QString& query) const
{
    QStringList ids;
    for (const auto& entry : filteredEntries(query))
        ids << entry.id();
    return ids;
}

int DictationTabContent::rowCount(const QString& query) const
{
    return int(filteredEntries(query).size());
}

void DictationTabContent::activate(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    const auto found = entry(row, query);
    if (found && !found->metadata.result.isEmpty() && m_environment.sendText)
        m_environment.sendText(found->metadata.result, false, actions);
}

void DictationTabContent::paste(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    const auto found = entry(row, query);
    if (found && !found->metadata.result.isEmpty() && m_environment.sendText)
        m_environment.sendText(found->metadata.result, true, actions);
}

bool DictationTabContent::canPaste(int row, const QString& query) const
{
    const auto found = entry(row, query);
    return found && !found->metadata.result.isEmpty();
}

QString DictationTabContent::playbackTitle(const DictationHistoryEntry& entry) const
{
    const auto& player = *m_environment.player;
    return player.activeEntry() == entry.id() && player.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
}

void DictationTabContent::togglePlayback(const DictationHistoryEntry& entry)
{
    m_environment.player->togglePlayback(entry.id(), entry.audioURL);
}

std::optional<app::QuickSearchPlayback> DictationTabContent::playback(int row, const QString& query) const
{
    const auto found = entry(row, query);
    if (!found || !found->audioURL)
        return std::nullopt;
    QPointer<const DictationTabContent> self(this);
    const DictationHistoryEntry held = *found;
    return app::QuickSearchPlayback{
        .title = playbackTitle(*found),
        .toggle =
            [self, held] {
                if (self)
                    const_cast<DictationTabContent*>(self.data())->togglePlayback(held);
            },
        .listsInFooter = true,
    };
}

std::optional<app::QuickSearchDeletionConfirmation> DictationTabContent::deletionConfirmation(int row,
                                                                                             const QString& query) const
{
    const auto found = entry(row, query);
    if (!found)
        return std::nullopt;
    QPointer<const DictationTabContent> self(this);
    const DictationHistoryEntry held = *found;
    return app::QuickSearchDeletionConfirmation{
        .title = QStringLiteral("Delete this recording?"),
        .message = QStringLiteral("Its audio and transcript will be removed from this computer."),
        .deleteAction =
            [self, held] {
                if (self)
                    const_cast<DictationTabContent*>(self.data())->deleteConfirmed(held);
            },
        .confirmTitle = QStringLiteral("Delete"),
    };
}

void DictationTabContent::deleteConfirmed(const DictationHistoryEntry& entry)
{
    if (m_environment.player->activeEntry() == entry.id())
        m_environment.player->stop();
    if (m_environment.history)
        m_environment.history->deleteEntry(entry);
}

app::QuickSearchFooterActions DictationTabContent::footerActions(int row, const QString& query) const
{
    const auto found = entry(row, query);
    if (found && found->metadata.result.isEmpty())
        return {std::nullopt, {core::QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))}};
    const core::QuickSearchTab served = tab();
    return {served.primaryActionTitle(), served.secondaryActions()};
}

core::QuickSearchKeyAction DictationTabContent::deleteKeys(const QString& query) const
{
    const auto action = core::QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"));
    const bool plain = query.isEmpty() && !(m_environment.filter && m_environment.filter());
    if (plain)
        return action;
    return core::QuickSearchKeyAction::commandKey(action.title, action.keys, action.needsHighlightedRow);
}

void DictationTabContent::retryTranscription(const DictationHistoryEntry& entry)
{
    if (m_environment.dictation)
        m_environment.dictation->retryTranscription(entry);
}

QWidget* DictationTabContent::resultsView(const app::QuickSearchContentContext& context)
{
    return new DictationTabResults(*this, context);
}

} // namespace vl::dictation
