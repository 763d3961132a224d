#pragma once

// The Dictation tab's results: the "Recent" list of dictations beside the detail of the
// highlighted one (its audio transport, actions, transcript, translation and facts), or "Your
// dictated text will appear here" when nothing is listed. It follows the panel's selection in
// place and rebuilds itself when the history, the retry or the player change; the rows' relative
// times are written again whenever one of them would read differently ("6 min. ago" becomes
// "1 hr. ago", a day later "yesterday"). Playback stops when the view goes, when the playing entry
// leaves the list and before Clear All.
//
// Main thread only.
#include "framework/capability_tab_content.h"
#include "platform/audio/audio_file_reader.h"
#include "quicksearch/views/quick_search_results_pane.h"
#include "speech/dictation/dictation_recording_record.h"
#include "support/scheduler.h"

#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <optional>
#include <vector>

class QPushButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vl::app {
class ClearAllButton;
}
namespace vl::quicksearch {
class QuickSearchDetailList;
class QuickSearchEmptyState;
class QuickSearchListDetail;
class QuickSearchRowList;
} // namespace vl::quicksearch

namespace vl::dictation {

class AudioTransportView;
class DictationTabContent;
class LocalDictationTranslationView;

// "Transcribing…", "Recording", "Recording interrupted", "Transcription failed", "Transcribed" or
// "Transcribed · audio unavailable".
QString dictationStatusText(const speech::DictationHistoryEntry& entry, bool isTranscribing);
// Interrupted, failed, or without a state but with an error.
bool isProblemEntry(const speech::DictationHistoryEntry& entry);
// The entry's length in seconds: as recorded, or read from its audio file when none was recorded.
double dictationDuration(const speech::DictationHistoryEntry& entry,
                         const platform::AudioFileReading& reader = platform::audioFileReader());
// "now", "6 min. ago", "3 hr. ago", then by calendar days "yesterday", "4 days ago".
QString dictationRelativeTime(const QDateTime& when, const QDateTime& now);
// How long until the text above reads differently (at least a second).
std::chrono::milliseconds dictationRelativeTimeChange(const QDateTime& when, const QDateTime& now);

// The detail pane of one entry: the transport, the actions, the transcript, the translation (when
// opened) and the facts. Made afresh for each entry shown, so the translation starts closed.
class DictationTabDetail final : public QWidget {
    Q_OBJECT
public:
    DictationTabDetail(DictationTabContent& content, const speech::DictationHistoryEntry& entry,
                       const app::QuickSearchContentContext& context, QWidget* parent = nullptr);

    const QString& entryID() const { return m_entry.id(); }
    AudioTransportView* transport() const { return m_transport; }
    LocalDictationTranslationView* translation() const { return m_translation; }
    bool showsTranslation() const { return m_translation != nullptr; }
    void setShowsTranslation(bool shows);
    // Follows the player.
    void refreshTransport();

private:
    QPointer<DictationTabContent> m_content;
    speech::DictationHistoryEntry m_entry;
    double m_duration = 0;
    AudioTransportView* m_transport = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyColumn = nullptr;
    LocalDictationTranslationView* m_translation = nullptr;
};

class DictationTabResults final : public quicksearch::QuickSearchResultsPane {
    Q_OBJECT
public:
    DictationTabResults(DictationTabContent& content, app::QuickSearchContentContext context, QWidget* parent = nullptr);
    ~DictationTabResults() override;

    // Follows the panel's selection in place.
    void setSelection(int row) override;
    int selection() const { return m_context.selection; }

    quicksearch::QuickSearchRowList* list() const;
    quicksearch::QuickSearchEmptyState* emptyState() const { return m_empty; }
    bool showsEmptyState() const;
    app::ClearAllButton* clearButton() const { return m_clear; }
    DictationTabDetail* detail() const { return m_detail; }
    // The buttons of the detail pane by their identifiers' last part ("copy", "translate").
    QPushButton* detailButton(const QString& name) const;
    AudioTransportView* transport() const;
    const std::vector<speech::DictationHistoryEntry>& entries() const { return m_entries; }
    // What the row shows on its second line: the duration, "·" and the relative time.
    QString rowSubtitle(int row) const;
    bool rowIsPrimary(int row) const;
    bool rowIsTranscribing(int row) const;

    // Paints one row (without its background), as the list's delegate does.
    void paintRow(QPainter& painter, const QRect& row, int index, const QPalette& palette) const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void entriesChanged();
    void refreshTimes();
    void scheduleTimes();
    void showDetail();
    void dropDetail();

    QPointer<DictationTabContent> m_content;
    app::QuickSearchContentContext m_context;
    std::vector<speech::DictationHistoryEntry> m_entries;
    QStringList m_ids;
    QStringList m_times;
    std::optional<QString> m_retrying;
    QStackedLayout* m_stack = nullptr;
    quicksearch::QuickSearchEmptyState* m_empty = nullptr;
    quicksearch::QuickSearchListDetail* m_split = nullptr;
    quicksearch::QuickSearchDetailList* m_list = nullptr;
    app::ClearAllButton* m_clear = nullptr;
    QWidget* m_detailHost = nullptr;
    QPointer<DictationTabDetail> m_detail;
    support::ScheduledCall m_timesCall;
    bool m_shown = false;
};

} // namespace vl::dictation
