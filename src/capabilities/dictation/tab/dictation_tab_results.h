#pragma once

// The Dictation tab's results: the list of dictations beside the detail of the highlighted one
// (its audio transport, actions, transcript and facts), or "Your dictated text will appear here"
// when nothing is listed. Rebuilt from the tab content whenever the history, the retry or the
// player change; playback stops when the view goes, when the playing entry leaves the list and
// before Clear All.
//
// Main thread only.
#include "framework/capability_tab_content.h"
#include "speech/dictation/dictation_recording_record.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace vl::dictation {

class AudioTransportView;
class DictationTabContent;

// "Transcribing…", "Recording", "Recording interrupted", "Transcription failed", "Transcribed" or
// "Transcribed · audio unavailable".
QString dictationStatusText(const speech::DictationHistoryEntry& entry, bool isTranscribing);
// Interrupted, failed, or without a state but with an error.
bool isProblemEntry(const speech::DictationHistoryEntry& entry);

class DictationTabResults final : public QWidget {
    Q_OBJECT
public:
    DictationTabResults(DictationTabContent& content, app::QuickSearchContentContext context, QWidget* parent = nullptr);
    ~DictationTabResults() override;

    QListWidget* list() const { return m_list; }
    QWidget* detail() const { return m_detail; }
    QLabel* emptyState() const { return m_empty; }
    // The buttons of the detail pane by their accessible identifiers ("palette.dictation.detail.copy").
    QPushButton* detailButton(const QString& name) const;
    AudioTransportView* transport() const { return m_transport; }
    int selection() const { return m_context.selection; }
    void setSelection(int row);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void entriesChanged();
    void rebuildDetail();
    void refreshTransport();

    QPointer<DictationTabContent> m_content;
    app::QuickSearchContentContext m_context;
    std::vector<speech::DictationHistoryEntry> m_entries;
    QStringList m_ids;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_empty = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_clear = nullptr;
    QWidget* m_detailHost = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QWidget* m_detail = nullptr;
    AudioTransportView* m_transport = nullptr;
    std::optional<QString> m_detailID;
};

} // namespace vl::dictation
