#pragma once

// The Dictation tab of the Quick Search panel: past dictations, newest first, narrowed by the
// panel's query and filter chip, with copying (Return), pasting (Ctrl+V), playback, deletion after
// a confirmation, clearing, transcribing again and showing a recording in Files. It keeps no
// selection, query or cache: every answer is computed afresh from the history, the chip and the
// query.
//
// Main thread only.
#include "capabilities/dictation/tab/local_dictation_translation_view.h"
#include "framework/capability_tab_content.h"
#include "speech/dictation/dictation_history_service.h"
#include "speech/dictation/dictation_service.h"
#include "speech/playback/dictation_audio_player.h"
#include "support/scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vl::dictation {

// The panel's chips as far as this tab honours them; `other` stands for every chip of other tabs.
enum class DictationTabFilter { today, thisWeek, unfinished, other };

class DictationTabContent final : public QObject, public app::CapabilityTabContent {
    Q_OBJECT
public:
    struct Environment {
        speech::DictationHistoryService* history = nullptr;
        speech::DictationService* dictation = nullptr;
        std::unique_ptr<speech::DictationAudioPlayer> player;
        // The panel's chip; none without one (or once the panel is gone).
        std::function<std::optional<DictationTabFilter>()> filter;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        // Hands a transcript to the panel: copied (for the panel's tab) or pasted on behalf of Dictation.
        std::function<void(const QString& text, bool pastes, const app::QuickSearchContentActions& actions)> sendText;
        // Shows the recording's folder in the file manager.
        std::function<void(const QString& folder)> reveal;
        // The locale "auto" stands for now.
        std::function<QString()> automaticLanguage = [] { return QStringLiteral("en-US"); };
        // Writes the rows' relative times again as time passes; none: they stay as first written.
        support::Scheduler* scheduler = nullptr;
        // What the Translate panel of a result stands on.
        DictationTranslation translation;
    };

    explicit DictationTabContent(Environment environment, QObject* parent = nullptr);
    ~DictationTabContent() override;

    // ---- app::CapabilityTabContent ---------------------------------------------------------
    core::QuickSearchTab tab() const override;
    bool resetsSelectionWhileTyping() const override { return false; }
    int rowCount(const QString& query) const override;
    void activate(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions) override
    {
        activate(row, query, actions);
    }
    void commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions) override
    {
        activate(row, query, actions);
    }
    void copy(int row, const QString& query, const app::QuickSearchContentActions& actions) override
    {
        activate(row, query, actions);
    }
    void paste(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    bool canPaste(int row, const QString& query) const override;
    std::optional<app::QuickSearchPlayback> playback(int row, const QString& query) const override;
    std::optional<app::QuickSearchDeletionConfirmation> deletionConfirmation(int row, const QString& query) const override;
    app::QuickSearchFooterActions footerActions(int row, const QString& query) const override;
    QWidget* resultsView(const app::QuickSearchContentContext& context) override;

    // ---- The tab's own --------------------------------------------------------------------
    std::vector<speech::DictationHistoryEntry> filteredEntries(const QString& query) const;
    std::optional<speech::DictationHistoryEntry> entry(int row, const QString& query) const;
    QStringList entryIDs(const QString& query) const;
    // Whether the entry passes the chip at `now`.
    static bool passesFilter(const speech::DictationHistoryEntry& entry, std::optional<DictationTabFilter> filter,
                             const QDateTime& now);
    static bool matches(const speech::DictationHistoryEntry& entry, const QString& query);
    // "Pause" while this entry plays, else "Play".
    QString playbackTitle(const speech::DictationHistoryEntry& entry) const;
    // The Delete action: Backspace alone with an empty query and no chip, else with Ctrl.
    core::QuickSearchKeyAction deleteKeys(const QString& query) const;
    void deleteConfirmed(const speech::DictationHistoryEntry& entry);
    void togglePlayback(const speech::DictationHistoryEntry& entry);
    void retryTranscription(const speech::DictationHistoryEntry& entry);

    speech::DictationAudioPlayer& player() const { return *m_environment.player; }
    speech::DictationHistoryService* history() const { return m_environment.history; }
    speech::DictationService* dictation() const { return m_environment.dictation; }
    const Environment& environment() const { return m_environment; }

private:
    Environment m_environment;
};

} // namespace vl::dictation
