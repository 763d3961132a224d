#include "capabilities/dictation/tab/dictation_tab_results.h"

#include "capabilities/dictation/tab/audio_transport_view.h"
#include "capabilities/dictation/tab/dictation_tab_content.h"
#include "core/shortcut_display.h"
#include "framework/widgets/clear_all_button.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vl::dictation {

using speech::DictationHistoryEntry;
using speech::DictationRecordingState;

namespace {

QString relativeTime(const QDateTime& when, const QDateTime& now)
{
    const qint64 seconds = when.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("now");
    if (seconds < 3600)
        return QStringLiteral("%1 min. ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 hr. ago").arg(seconds / 3600);
    const qint64 days = seconds / 86400;
    return days == 1 ? QStringLiteral("1 day ago") : QStringLiteral("%1 days ago").arg(days);
}

QPushButton* actionButton(QWidget* parent, const QString& title, const QString& identifier, const QStringList& keys = {})
{
    auto* button = new QPushButton(keys.isEmpty() ? title : title + QStringLiteral("  ") + keys.join(QStringLiteral(" ")), parent);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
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

DictationTabResults::DictationTabResults(DictationTabContent& content, app::QuickSearchContentContext context, QWidget* parent)
    : QWidget(parent), m_content(&content), m_context(std::move(context))
{
    setObjectName(QStringLiteral("dictationResults"));
    m_stack = new QStackedLayout(this);
    m_empty = new QLabel(QStringLiteral("〰\nYour dictated text will appear here"), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_stack->addWidget(m_empty);

    auto* split = new QWidget(this);
    auto* row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = new QWidget(split);
    left->setFixedWidth(330);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(8, 8, 8, 8);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Recent"), left);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    QPointer<DictationTabResults> self(this);
    auto* clear = new app::ClearAllButton(
        QStringLiteral("Clear all dictation history?"),
        QStringLiteral("This permanently removes every Vellumet recording directory, transcript, and audio file."), false,
        m_context.confirmationPresentationChanged,
        [self] {
            if (!self || !self->m_content)
                return;
            self->m_content->player().stop();
            if (self->m_content->history())
                self->m_content->history()->clearAll();
        },
        left);
    m_clear = clear;
    header->addWidget(clear);
    leftColumn->addLayout(header);
    m_list = new QListWidget(left);
    m_list->setObjectName(QStringLiteral("dictationList"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideRight);
    leftColumn->addWidget(m_list, 1);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int current) {
        if (current >= 0 && current != m_context.selection && m_context.actions.selectRow)
            m_context.actions.selectRow(current);
    });
    row->addWidget(left);
    m_detailHost = new QWidget(split);
    m_detailLayout = new QVBoxLayout(m_detailHost);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_detailHost, 1);
    m_stack->addWidget(split);

    if (content.history())
        connect(content.history(), &speech::DictationHistoryService::entriesChanged, this, &DictationTabResults::entriesChanged);
    if (content.dictation())
        connect(content.dictation(), &speech::DictationService::retryingEntryIDChanged, this, [this] {
            m_detailID.reset();
            rebuild();
        });
    auto& player = content.player();
    connect(&player, &speech::DictationAudioPlayer::isPlayingChanged, this, &DictationTabResults::refreshTransport);
    connect(&player, &speech::DictationAudioPlayer::progressChanged, this, &DictationTabResults::refreshTransport);
    connect(&player, &speech::DictationAudioPlayer::playbackRateChanged, this, &DictationTabResults::refreshTransport);
    connect(&player, &speech::DictationAudioPlayer::activeEntryChanged, this, &DictationTabResults::refreshTransport);
    rebuild();
}

DictationTabResults::~DictationTabResults() = default;

void DictationTabResults::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_content)
        m_content->player().stop();
}

void DictationTabResults::setSelection(int row)
{
    m_context.selection = row;
    rebuild();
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
}

void DictationTabResults::rebuild()
{
    if (!m_content)
        return;
    m_entries = m_content->filteredEntries(m_context.query);
    if (m_entries.empty()) {
        m_stack->setCurrentIndex(0);
        m_clear->setEnabled(m_content->history() && !m_content->history()->entries().isEmpty());
        return;
    }
    m_stack->setCurrentIndex(1);
    m_clear->setEnabled(true);
    const auto retrying = m_content->dictation() ? m_content->dictation()->retryingEntryID() : std::nullopt;
    const QDateTime now = m_content->environment().now();
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const auto& entry : m_entries) {
        const bool transcribing = retrying == entry.id();
        const QString symbol = transcribing ? QStringLiteral("⟳") : isProblemEntry(entry) ? QStringLiteral("⚠") : QStringLiteral("〰");
        auto* item = new QListWidgetItem(symbol + QStringLiteral("  ") + entry.metadata.displayTranscript() + QStringLiteral("\n     ")
                                         + transportDurationText(entry.metadata.duration) + QStringLiteral(" · ")
                                         + relativeTime(entry.metadata.datetime, now));
        if (isProblemEntry(entry))
            item->setForeground(QColor(255, 149, 0));
        else if (entry.metadata.result.isEmpty())
            item->setForeground(palette().color(QPalette::PlaceholderText));
        m_list->addItem(item);
    }
    const int selection = m_context.selection;
    if (selection >= 0 && selection < int(m_entries.size()))
        m_list->setCurrentRow(selection);
    rebuildDetail();
}

void DictationTabResults::rebuildDetail()
{
    const int selection = m_context.selection;
    if (selection < 0 || selection >= int(m_entries.size())) {
        delete m_detail;
        m_detail = nullptr;
        m_transport = nullptr;
        m_detailID.reset();
        return;
    }
    const DictationHistoryEntry entry = m_entries[size_t(selection)];
    if (m_detailID == entry.id() && m_detail)
        return refreshTransport();
    delete m_detail;
    m_detailID = entry.id();
    const bool transcribing = m_content->dictation() && m_content->dictation()->retryingEntryID() == entry.id();

    m_detail = new QWidget(m_detailHost);
    m_detail->setObjectName(QStringLiteral("dictationDetail"));
    auto* column = new QVBoxLayout(m_detail);
    column->setContentsMargins(18, 18, 18, 12);
    column->setSpacing(12);
    QPointer<DictationTabContent> content = m_content;
    m_transport = new AudioTransportView(
        [content, entry] {
            if (content)
                content->togglePlayback(entry);
        },
        [content](float rate) {
            if (content)
                content->player().setPlaybackRate(rate);
        },
        m_detail);
    column->addWidget(m_transport);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    const QString prefix = QStringLiteral("palette.dictation.detail.");
    const app::QuickSearchContentContext& context = m_context;
    if (!entry.metadata.result.isEmpty()) {
        auto* copy = actionButton(m_detail, QStringLiteral("Copy"), prefix + QStringLiteral("copy"), {QStringLiteral("Return")});
        connect(copy, &QPushButton::clicked, this, [content, entry, context] {
            if (content && content->environment().sendText)
                content->environment().sendText(entry.metadata.result, false, context.actions);
        });
        auto* paste = actionButton(m_detail, QStringLiteral("Paste"), prefix + QStringLiteral("paste"), {QStringLiteral("Ctrl+V")});
        connect(paste, &QPushButton::clicked, this, [content, entry, context] {
            if (content && content->environment().sendText)
                content->environment().sendText(entry.metadata.result, true, context.actions);
        });
        actions->addWidget(copy);
        actions->addWidget(paste);
    }
    if (entry.canRetryTranscription() || transcribing) {
        auto* again = actionButton(m_detail, transcribing ? QStringLiteral("Transcribing…") : QStringLiteral("Transcribe"),
                                   prefix + QStringLiteral("transcribe"));
        again->setEnabled(!transcribing);
        connect(again, &QPushButton::clicked, this, [content, entry] {
            if (content)
                content->retryTranscription(entry);
        });
        actions->addWidget(again);
    }
    auto* reveal = actionButton(m_detail, QStringLiteral("Show in Files"), prefix + QStringLiteral("showInFinder"));
    connect(reveal, &QPushButton::clicked, this, [content, entry] {
        if (content && content->environment().reveal)
            content->environment().reveal(entry.directoryURL);
    });
    actions->addWidget(reveal);
    actions->addStretch(1);
    const auto deleteAction = m_content->deleteKeys(m_context.query);
    auto* remove = actionButton(m_detail, QStringLiteral("Delete"), prefix + QStringLiteral("delete"),
                                {deleteAction.shownKeys().join(QLatin1Char('+'))});
    connect(remove, &QPushButton::clicked, this, [this, content, entry] {
        if (!content)
            return;
        const auto ids = content->entryIDs(m_context.query);
        const auto row = ids.indexOf(entry.id());
        if (row >= 0 && m_context.actions.deleteRow)
            m_context.actions.deleteRow(int(row));
    });
    actions->addWidget(remove);
    column->addLayout(actions);

    auto* scroll = new QScrollArea(m_detail);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 18);
    bodyColumn->setSpacing(16);
    auto* transcript = new QLabel(entry.metadata.displayTranscript(), body);
    transcript->setObjectName(QStringLiteral("dictationTranscript"));
    transcript->setWordWrap(true);
    transcript->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont transcriptFont = transcript->font();
    transcriptFont.setPixelSize(15);
    transcript->setFont(transcriptFont);
    if (entry.metadata.result.isEmpty())
        transcript->setForegroundRole(QPalette::PlaceholderText);
    bodyColumn->addWidget(transcript);
    auto* facts = new QFormLayout;
    const QLocale locale;
    const auto automatic = m_content->environment().automaticLanguage;
    const QDateTime recorded = entry.metadata.datetime.toLocalTime();
    facts->addRow(QStringLiteral("Recorded"),
                  new QLabel(locale.toString(recorded.date(), QLocale::ShortFormat) + QStringLiteral(", ")
                                 + locale.toString(recorded.time(), QLocale::ShortFormat),
                             body));
    facts->addRow(QStringLiteral("Duration"), new QLabel(transportDurationText(entry.metadata.duration), body));
    facts->addRow(QStringLiteral("Language"), new QLabel(entry.metadata.languageDisplayName(automatic), body));
    auto* status = new QLabel(dictationStatusText(entry, transcribing), body);
    status->setObjectName(QStringLiteral("dictationStatus"));
    facts->addRow(QStringLiteral("Status"), status);
    bodyColumn->addLayout(facts);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    m_detailLayout->addWidget(m_detail);
    refreshTransport();
}

void DictationTabResults::refreshTransport()
{
    if (!m_transport || !m_content || !m_detailID)
        return;
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) { return entry.id() == *m_detailID; });
    if (found == m_entries.end())
        return;
    const auto& player = m_content->player();
    m_transport->update(AudioTransportView::State{
        .isPlaying = player.activeEntry() == found->id() && player.isPlaying(),
        .progress = player.entryProgress(found->id()),
        .duration = found->metadata.duration,
        .playbackRate = player.playbackRate(),
        .hasAudio = found->audioURL.has_value(),
        .audioURL = found->audioURL,
    });
}

} // namespace vl::dictation
