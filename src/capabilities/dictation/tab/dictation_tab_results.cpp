#include "capabilities/dictation/tab/dictation_tab_results.h"

#include "capabilities/dictation/tab/audio_transport_view.h"
#include "capabilities/dictation/tab/dictation_tab_content.h"
#include "capabilities/dictation/tab/local_dictation_translation_view.h"
#include "framework/widgets/clear_all_button.h"
#include "quicksearch/views/quick_search_footer.h"
#include "quicksearch/views/quick_search_action_button.h"
#include "quicksearch/views/quick_search_action_flow.h"
#include "quicksearch/views/quick_search_detail_list.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_information.h"
#include "quicksearch/views/quick_search_list_detail.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_row.h"
#include "quicksearch/views/quick_search_row_list.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace vl::dictation {

using speech::DictationHistoryEntry;
using speech::DictationRecordingState;

namespace {

constexpr qint64 secondsPerMinute = 60;
constexpr qint64 secondsPerHour = 3600;
constexpr qint64 secondsPerDay = 86400;
const QColor dictationProblemTint(255, 149, 0);

// Two lines in the row's content area: the transcript (14) and the duration and time (12).
class DictationRowDelegate final : public quicksearch::QuickSearchRowDelegate {
public:
    DictationRowDelegate(quicksearch::QuickSearchRowList& list, const DictationTabResults& view)
        : QuickSearchRowDelegate(list), m_view(view)
    {
    }

protected:
    void paintRow(QPainter& painter, const QRect& row, const QModelIndex& index, const QPalette& palette) const override
    {
        m_view.paintRow(painter, row, index.row(), palette);
    }

private:
    const DictationTabResults& m_view;
};

// The locale's short time, without seconds where it writes them.
QString shortTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss"));
    return format;
}

QLabel* detailTextLabel(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

bool isProblemEntry(const DictationHistoryEntry& entry)
{
    const auto& metadata = entry.metadata;
    if (metadata.state)
        return *metadata.state == DictationRecordingState::interrupted || *metadata.state == DictationRecordingState::failed;
    return metadata.transcriptionError.has_value();
}

QString dictationStatusText(const DictationHistoryEntry& entry, bool isTranscribing)
{
    const auto& metadata = entry.metadata;
    if (isTranscribing)
        return QStringLiteral("Transcribing…");
    if (metadata.state == DictationRecordingState::recording)
        return QStringLiteral("Recording");
    if (metadata.state == DictationRecordingState::transcribing)
        return QStringLiteral("Transcribing…");
    if (metadata.state == DictationRecordingState::interrupted)
        return QStringLiteral("Recording interrupted");
    if (metadata.state == DictationRecordingState::failed || (!metadata.state && metadata.transcriptionError))
        return QStringLiteral("Transcription failed");
    return entry.audioURL ? QStringLiteral("Transcribed") : QStringLiteral("Transcribed · audio unavailable");
}

QString dictationRelativeTime(const QDateTime& when, const QDateTime& now)
{
    const qint64 seconds = when.secsTo(now);
    if (seconds < secondsPerMinute)
        return QStringLiteral("now");
    if (seconds < secondsPerHour)
        return QStringLiteral("%1 min. ago").arg(seconds / secondsPerMinute);
    if (seconds < secondsPerDay)
        return QStringLiteral("%1 hr. ago").arg(seconds / secondsPerHour);
    const qint64 days = when.toLocalTime().date().daysTo(now.toLocalTime().date());
    return days <= 1 ? QStringLiteral("yesterday") : QStringLiteral("%1 days ago").arg(days);
}

std::chrono::milliseconds dictationRelativeTimeChange(const QDateTime& when, const QDateTime& now)
{
    const qint64 ms = when.msecsTo(now);
    qint64 next = 0;
    if (ms < 0)
        next = -ms + secondsPerMinute * 1000;
    else if (ms < secondsPerMinute * 1000)
        next = secondsPerMinute * 1000 - ms;
    else if (ms < secondsPerHour * 1000)
        next = secondsPerMinute * 1000 - ms % (secondsPerMinute * 1000);
    else if (ms < secondsPerDay * 1000)
        next = std::min(secondsPerHour * 1000 - ms % (secondsPerHour * 1000), secondsPerDay * 1000 - ms);
    else {
        // The next local midnight changes the count of days.
        const QDateTime local = now.toLocalTime();
        const QDateTime midnight(local.date().addDays(1), QTime(0, 0), local.timeZone());
        next = local.msecsTo(midnight);
    }
    return std::chrono::milliseconds(std::max<qint64>(next, 1000));
}

double dictationDuration(const DictationHistoryEntry& entry, const platform::AudioFileReading& reader)
{
    if (entry.metadata.duration > 0 || !entry.audioURL)
        return entry.metadata.duration;
    const auto info = reader.info(*entry.audioURL);
    return info && info->sampleRate > 0 ? double(info->frames) / info->sampleRate : 0.0;
}

// ---- Detail ---------------------------------------------------------------------------------

DictationTabDetail::DictationTabDetail(DictationTabContent& content, const DictationHistoryEntry& entry,
                                       const app::QuickSearchContentContext& context, QWidget* parent)
    : QWidget(parent), m_content(&content), m_entry(entry)
{
    setObjectName(QStringLiteral("palette.dictation.detail"));
    m_duration = dictationDuration(entry);
    const bool transcribing = content.dictation() && content.dictation()->retryingEntryID() == entry.id();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the transport and the action row.
    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(18, 18, 18, 12);
    headerColumn->setSpacing(12);
    QPointer<DictationTabContent> weak = m_content;
    m_transport = new AudioTransportView(
        [weak, entry] {
            if (weak)
                weak->togglePlayback(entry);
        },
        [weak](float rate) {
            if (weak)
                weak->player().setPlaybackRate(rate);
        },
        header);
    headerColumn->addWidget(m_transport);

    // The buttons wrap when the pane is narrow; Delete keeps to the right.
    auto* actionRow = new QWidget(header);
    auto* actions = new quicksearch::QuickSearchActionFlow(6, actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    const QString prefix = QStringLiteral("palette.dictation.detail.");
    const auto add = [&](const QString& title, const QString& symbol, std::vector<QStringList> keys, const QString& name,
                         std::function<void()> action) {
        auto* button = new quicksearch::QuickSearchActionButton(title, symbol, std::move(keys), actionRow);
        button->setObjectName(prefix + name);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [action] {
            if (action)
                action();
        });
        actions->addWidget(button);
        return button;
    };
    const auto send = [weak, context](const QString& text, bool pastes) {
        if (weak && weak->environment().sendText)
            weak->environment().sendText(text, pastes, context.actions);
    };
    const QString result = entry.metadata.result;
    if (!result.isEmpty()) {
        add(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), {{QStringLiteral("↵")}, {QStringLiteral("⌘"), QStringLiteral("C")}},
            QStringLiteral("copy"), [send, result] { send(result, false); });
        add(QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"), {core::QuickSearchKeyAction::paste(QStringLiteral("Paste")).keys},
            QStringLiteral("paste"), [send, result] { send(result, true); });
    }
    if (entry.canRetryTranscription() || transcribing) {
        auto* again = add(transcribing ? QStringLiteral("Transcribing…") : QStringLiteral("Transcribe"),
                          QStringLiteral("waveform.badge.magnifyingglass"), {}, QStringLiteral("transcribe"), [weak, entry] {
                              if (weak)
                                  weak->retryTranscription(entry);
                          });
        again->setEnabled(!transcribing);
    }
    if (!result.trimmed().isEmpty())
        add(QStringLiteral("Translate"), QStringLiteral("translate"), {}, QStringLiteral("translate"),
            [this] { setShowsTranslation(!showsTranslation()); });
    add(QStringLiteral("Show in Files"), QStringLiteral("folder"), {}, QStringLiteral("showInFinder"), [weak, entry] {
        if (weak && weak->environment().reveal)
            weak->environment().reveal(entry.directoryURL);
    });
    auto* remove = add(QStringLiteral("Delete"), QStringLiteral("trash"), {content.deleteKeys(context.query).keys},
                       QStringLiteral("delete"), [weak, entry, context] {
                           if (!weak)
                               return;
                           const auto row = weak->entryIDs(context.query).indexOf(entry.id());
                           if (row >= 0 && context.actions.deleteRow)
                               context.actions.deleteRow(int(row));
                       });
    remove->setDestructive(true);
    headerColumn->addWidget(actionRow);
    column->addWidget(header);

    // Body: the transcript, the translation when open, and the facts, scrolling.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget;
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(18, 0, 18, quicksearch::QuickSearchFooter::clearance);
    m_bodyColumn->setSpacing(16);
    auto* transcript = detailTextLabel(entry.metadata.displayTranscript(), 15, m_body);
    transcript->setObjectName(QStringLiteral("palette.dictation.detail.transcript"));
    transcript->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (result.isEmpty())
        transcript->setForegroundRole(QPalette::PlaceholderText);
    m_bodyColumn->addWidget(transcript);

    auto* information = new quicksearch::QuickSearchInformation(m_body);
    information->setObjectName(QStringLiteral("palette.dictation.detail.information"));
    const QLocale locale;
    const QDateTime recorded = entry.metadata.datetime.toLocalTime();
    information->addRow(new quicksearch::QuickSearchInformationRow(
        QStringLiteral("Recorded"),
        locale.toString(recorded.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ")
            + locale.toString(recorded.time(), shortTimeFormat(locale))));
    information->addRow(new quicksearch::QuickSearchInformationRow(QStringLiteral("Duration"), transportDurationText(m_duration)));
    information->addRow(new quicksearch::QuickSearchInformationRow(
        QStringLiteral("Language"), entry.metadata.languageDisplayName(content.environment().automaticLanguage)));
    auto* status = new quicksearch::QuickSearchInformationRow(QStringLiteral("Status"), dictationStatusText(entry, transcribing));
    status->setObjectName(QStringLiteral("palette.dictation.detail.status"));
    information->addRow(status);
    m_bodyColumn->addWidget(information);
    m_bodyColumn->addStretch(1);
    scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    refreshTransport();
}

void DictationTabDetail::setShowsTranslation(bool shows)
{
    if (shows == showsTranslation() || !m_content)
        return;
    if (!shows) {
        m_translation->hide();
        m_translation->deleteLater();
        m_translation = nullptr;
        return;
    }
    QPointer<DictationTabDetail> self(this);
    m_translation = new LocalDictationTranslationView(
        m_entry.metadata.result, m_entry.metadata.resolvedLanguageIdentifier(m_content->environment().automaticLanguage),
        m_content->environment().translation,
        [self] {
            if (self)
                self->setShowsTranslation(false);
        },
        m_body);
    // Under the transcript.
    m_bodyColumn->insertWidget(1, m_translation);
    m_translation->show();
}

void DictationTabDetail::refreshTransport()
{
    if (!m_content)
        return;
    const auto& player = m_content->player();
    m_transport->update(AudioTransportView::State{
        .isPlaying = player.activeEntry() == m_entry.id() && player.isPlaying(),
        .progress = player.entryProgress(m_entry.id()),
        .duration = m_duration,
        .playbackRate = player.playbackRate(),
        .hasAudio = m_entry.audioURL.has_value(),
        .audioURL = m_entry.audioURL,
    });
}

// ---- Results --------------------------------------------------------------------------------

DictationTabResults::DictationTabResults(DictationTabContent& content, app::QuickSearchContentContext context, QWidget* parent)
    : QuickSearchResultsPane(parent), m_content(&content), m_context(std::move(context))
{
    setObjectName(QStringLiteral("palette.dictation.results"));
    m_stack = new QStackedLayout(this);
    m_empty = new quicksearch::QuickSearchEmptyState(QStringLiteral("Your dictated text will appear here"),
                                                    QStringLiteral("waveform"), this);
    m_empty->setObjectName(QStringLiteral("palette.dictation.empty"));
    m_empty->setAccessibleName(m_empty->title());
    m_stack->addWidget(m_empty);

    QPointer<DictationTabResults> self(this);
    m_clear = new app::ClearAllButton(
        QStringLiteral("Clear all dictation history?"),
        QStringLiteral("This permanently removes every Vellumet recording directory, transcript, and audio file."), true,
        m_context.confirmationPresentationChanged,
        [self] {
            if (!self || !self->m_content)
                return;
            self->m_content->player().stop();
            if (self->m_content->history())
                self->m_content->history()->clearAll();
        });
    m_clear->setObjectName(QStringLiteral("palette.dictation.clearAll"));
    quicksearch::QuickSearchPillButtonStyle{quicksearch::QuickSearchPillButtonStyle::Size::compact, false, false}.apply(*m_clear);
    m_list = new quicksearch::QuickSearchDetailList(QStringLiteral("Recent"), m_clear);
    m_list->setObjectName(QStringLiteral("palette.dictation.list"));
    m_list->list()->setItemDelegate(new DictationRowDelegate(*m_list->list(), *this));
    m_list->click = [self](const core::QuickSearchClick& click, int row) {
        if (!self || !self->m_content || row < 0 || row >= int(self->m_entries.size()) || !self->m_context.clickRow)
            return;
        const QString id = self->m_entries[size_t(row)].id();
        QPointer<DictationTabContent> content = self->m_content;
        self->m_context.clickRow(click, [content, id](const QString& query) -> std::optional<int> {
            if (!content)
                return std::nullopt;
            const auto at = content->entryIDs(query).indexOf(id);
            return at >= 0 ? std::optional<int>(int(at)) : std::nullopt;
        });
    };
    auto* placeholder = new QWidget;
    m_split = new quicksearch::QuickSearchListDetail(330, m_list, placeholder, this);
    // The detail lives in a host of its own, so that a detail whose button is being handled is
    // let go later rather than deleted under its own feet.
    m_detailHost = new QWidget;
    auto* hostLayout = new QVBoxLayout(m_detailHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_split->setDetail(m_detailHost);
    m_stack->addWidget(m_split);

    if (content.history())
        connect(content.history(), &speech::DictationHistoryService::entriesChanged, this, &DictationTabResults::entriesChanged);
    if (content.dictation())
        connect(content.dictation(), &speech::DictationService::retryingEntryIDChanged, this, [this] {
            // The row's symbol and the detail's Transcribe button and status follow.
            dropDetail();
            rebuild();
        });
    auto& player = content.player();
    const auto follow = [this] {
        if (m_detail)
            m_detail->refreshTransport();
        // The footer's Play or Pause.
        Q_EMIT rowsChanged();
    };
    connect(&player, &speech::DictationAudioPlayer::isPlayingChanged, this, follow);
    connect(&player, &speech::DictationAudioPlayer::activeEntryChanged, this, follow);
    connect(&player, &speech::DictationAudioPlayer::playbackRateChanged, this, [this] {
        if (m_detail)
            m_detail->refreshTransport();
    });
    connect(&player, &speech::DictationAudioPlayer::progressChanged, this, [this] {
        if (m_detail)
            m_detail->refreshTransport();
    });
    rebuild();
}

DictationTabResults::~DictationTabResults()
{
    m_timesCall.cancel();
}

quicksearch::QuickSearchRowList* DictationTabResults::list() const
{
    return m_list->list();
}

bool DictationTabResults::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

AudioTransportView* DictationTabResults::transport() const
{
    return m_detail ? m_detail->transport() : nullptr;
}

void DictationTabResults::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_content)
        m_content->player().stop();
}

void DictationTabResults::setSelection(int row)
{
    if (row == m_context.selection)
        return;
    m_context.selection = row;
    m_list->setSelection(row);
    showDetail();
}

QPushButton* DictationTabResults::detailButton(const QString& name) const
{
    return m_detail ? m_detail->findChild<QPushButton*>(QStringLiteral("palette.dictation.detail.") + name) : nullptr;
}

void DictationTabResults::entriesChanged()
{
    if (!m_content)
        return;
    const auto entries = m_content->filteredEntries(m_context.query);
    auto& player = m_content->player();
    if (player.activeEntry()
        && std::none_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.id() == *player.activeEntry(); }))
        player.stop();
    if (m_context.selection >= int(entries.size())) {
        m_context.selection = entries.empty() ? 0 : int(entries.size()) - 1;
        if (m_context.actions.selectRow)
            m_context.actions.selectRow(m_context.selection);
    }
    rebuild();
    Q_EMIT rowsChanged();
}

QString DictationTabResults::rowSubtitle(int row) const
{
    if (row < 0 || row >= int(m_entries.size()))
        return {};
    return transportDurationText(m_entries[size_t(row)].metadata.duration) + QStringLiteral("  ·  ") + m_times.value(row);
}

bool DictationTabResults::rowIsPrimary(int row) const
{
    return row >= 0 && row < int(m_entries.size()) && !m_entries[size_t(row)].metadata.result.isEmpty();
}

bool DictationTabResults::rowIsTranscribing(int row) const
{
    return row >= 0 && row < int(m_entries.size()) && m_retrying == m_entries[size_t(row)].id();
}

void DictationTabResults::paintRow(QPainter& painter, const QRect& row, int index, const QPalette& palette) const
{
    if (index < 0 || index >= int(m_entries.size()))
        return;
    const DictationHistoryEntry& entry = m_entries[size_t(index)];
    const bool problem = isProblemEntry(entry);
    const QString symbol = rowIsTranscribing(index) ? QStringLiteral("waveform.badge.magnifyingglass")
                           : problem                ? QStringLiteral("exclamationmark.triangle")
                                                    : QStringLiteral("waveform");
    quicksearch::QuickSearchRowPainter::paintWell(painter, quicksearch::QuickSearchRowPainter::wellRect(row),
                                                  quicksearch::QuickSearchRowWell::symbol(symbol, problem ? dictationProblemTint : QColor()),
                                                  palette);
    const QRect content = quicksearch::QuickSearchRowPainter::contentRect(row);
    painter.save();
    QFont first = painter.font();
    first.setPixelSize(14);
    QFont second = painter.font();
    second.setPixelSize(12);
    const QFontMetrics firstMetrics(first);
    const QFontMetrics secondMetrics(second);
    const int total = firstMetrics.height() + 3 + secondMetrics.height();
    const int top = content.top() + (content.height() - total) / 2;
    painter.setFont(first);
    painter.setPen(palette.color(rowIsPrimary(index) ? QPalette::WindowText : QPalette::PlaceholderText));
    const QString title = entry.metadata.displayTranscript().simplified();
    painter.drawText(QRect(content.left(), top, content.width(), firstMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     firstMetrics.elidedText(title, Qt::ElideRight, content.width()));
    painter.setFont(second);
    painter.setPen(palette.color(QPalette::PlaceholderText));
    painter.drawText(QRect(content.left(), top + firstMetrics.height() + 3, content.width(), secondMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, secondMetrics.elidedText(rowSubtitle(index), Qt::ElideRight, content.width()));
    painter.restore();
}

void DictationTabResults::rebuild()
{
    if (!m_content)
        return;
    m_entries = m_content->filteredEntries(m_context.query);
    m_retrying = m_content->dictation() ? m_content->dictation()->retryingEntryID() : std::nullopt;
    m_clear->setDisabled(!m_content->history() || m_content->history()->entries().isEmpty());
    m_ids.clear();
    for (const auto& entry : m_entries)
        m_ids << entry.id();
    if (m_entries.empty()) {
        m_timesCall.cancel();
        m_stack->setCurrentWidget(m_empty);
        dropDetail();
        return;
    }
    m_stack->setCurrentWidget(m_split);
    std::vector<quicksearch::QuickSearchRowData> rows;
    rows.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        quicksearch::QuickSearchRowData row;
        row.id = entry.id();
        row.title = entry.metadata.displayTranscript();
        row.accessibleIdentifier = QStringLiteral("palette.dictation.row");
        rows.push_back(std::move(row));
    }
    m_list->setRows(std::move(rows));
    m_list->setSelection(m_context.selection);
    refreshTimes();
    showDetail();
}

void DictationTabResults::refreshTimes()
{
    if (!m_content)
        return;
    const QDateTime now = m_content->environment().now();
    m_times.clear();
    for (const auto& entry : m_entries)
        m_times << dictationRelativeTime(entry.metadata.datetime, now);
    list()->viewport()->update();
    scheduleTimes();
}

void DictationTabResults::scheduleTimes()
{
    m_timesCall.cancel();
    support::Scheduler* scheduler = m_content ? m_content->environment().scheduler : nullptr;
    if (!scheduler || m_entries.empty())
        return;
    const QDateTime now = m_content->environment().now();
    auto next = std::chrono::milliseconds::max();
    for (const auto& entry : m_entries)
        next = std::min(next, dictationRelativeTimeChange(entry.metadata.datetime, now));
    QPointer<DictationTabResults> self(this);
    m_timesCall = scheduler->schedule(next, [self] {
        if (self)
            self->refreshTimes();
    });
}

void DictationTabResults::dropDetail()
{
    if (!m_detail)
        return;
    m_detail->hide();
    m_detail->deleteLater();
    m_detail = nullptr;
}

void DictationTabResults::showDetail()
{
    const int selection = m_context.selection;
    if (selection < 0 || selection >= int(m_entries.size())) {
        dropDetail();
        return;
    }
    const DictationHistoryEntry& entry = m_entries[size_t(selection)];
    if (m_detail && m_detail->entryID() == entry.id()) {
        m_detail->refreshTransport();
        return;
    }
    dropDetail();
    m_detail = new DictationTabDetail(*m_content, entry, m_context, m_detailHost);
    m_detailHost->layout()->addWidget(m_detail);
    m_detail->show();
}

} // namespace vl::dictation
