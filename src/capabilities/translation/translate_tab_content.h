#pragma once

// The model behind the Translate tab of Quick Search. The search field's text is the text to
// translate: after a 300 ms pause in typing, its language is identified, the direction taken from
// the user's language pair, and the translator asked; the request, the translation or a worded
// failure is published to the tab's views. Return saves a translation to the recent list,
// Ctrl+Return saves and pastes it, Space reads a saved one aloud, Ctrl+T swaps the direction.
// While the field is blank the tab lists the recent translations.
//
// Main thread only. Jobs hold the model weakly; a superseded answer or reading changes nothing.
#include "capabilities/translation/recent_translations.h"
#include "framework/capability_tab_content.h"
#include "language/text_translating.h"
#include "language/translated_speech_player.h"
#include "language/translation_languages.h"
#include "support/scheduler.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vl::translation {

class TranslateTabContent final : public QObject, public app::CapabilityTabContent {
    Q_OBJECT
public:
    struct Request {
        QString text;
        QString source;
        QString target;
        friend bool operator==(const Request&, const Request&) = default;
    };
    struct Translation {
        Request request;
        QString text;
        friend bool operator==(const Translation&, const Translation&) = default;
    };
    struct SpeechProblem {
        QUuid id;
        QString message;
        friend bool operator==(const SpeechProblem&, const SpeechProblem&) = default;
    };
    struct RecordDetail {
        TranslationRecord record;
        QString languages;
        QString saved;
        bool isReading = false;
        std::optional<QString> speechProblem;
        friend bool operator==(const RecordDetail&, const RecordDetail&) = default;
    };

    struct Environment {
        RecentTranslations* recents = nullptr;
        language::TranslationSpeaking* speaker = nullptr;
        // None: translation cannot be used on this computer.
        language::TextTranslating* translator = nullptr;
        support::Scheduler* scheduler = nullptr;
        // Whether Translation is among the stored enabled capabilities.
        std::function<bool()> isEnabled;
        // The user's pair from the two language preferences.
        std::function<language::TranslationLanguagePair()> languagePair;
        // Stores the "Other language" preference (the store swaps the two when needed).
        std::function<void(const QString& code)> setOtherLanguage;
        // The (source, target) directions this computer can translate; none known: every
        // language is offered and the preferences alone choose.
        std::function<std::vector<std::pair<QString, QString>>()> installedPairs;
    };

    static constexpr std::chrono::milliseconds pause{300};
    static QString turnedOffMessage() { return QStringLiteral("Translation is turned off. Turn it on in Settings › Plugins."); }
    static QString missingEngineMessage() { return QStringLiteral("Translation needs Apertium (Debian package apertium)."); }

    explicit TranslateTabContent(Environment environment, QObject* parent = nullptr);
    ~TranslateTabContent() override;

    // The observed state.
    const std::optional<Request>& request() const { return m_request; }
    const std::optional<Translation>& translation() const { return m_translation; }
    const std::optional<QString>& failure() const { return m_failure; }
    bool needsDownload() const { return m_needsDownload; }
    bool isTranslating() const { return m_isTranslating; }
    const std::optional<QUuid>& readingID() const { return m_readingID; }
    const std::optional<SpeechProblem>& speechProblem() const { return m_speechProblem; }
    RecentTranslations& recents() const { return *m_environment.recents; }
    bool hasPendingWork() const { return m_work.isPending() || m_translationID != 0; }

    std::optional<QString> unavailableMessage() const;
    void queryChanged(const QString& query);
    std::optional<QString> currentTranslationText(const QString& query) const;
    std::optional<Request> currentRequest(const QString& query) const;
    void swapLanguages(const QString& query);
    std::vector<language::TranslationLanguages::Language> targetChoices(const QString& query) const;
    // The directions this computer can translate; empty when not known.
    std::vector<std::pair<QString, QString>> installedPairs() const
    {
        return m_environment.installedPairs ? m_environment.installedPairs() : std::vector<std::pair<QString, QString>>{};
    }
    void chooseTarget(const QString& code, const QString& query);
    void translateChosen(const Request& request);
    void reset();
    void setTranslating(bool translating);
    // Cancels the job that waits or translates.
    void cancelWork();
    static QString failureMessage(language::TranslateFailure kind, const QString& source, const QString& target);

    void toggleReading(const QUuid& id);
    void stopReading();
    bool isReading(const QUuid& id) const;

    std::optional<TranslationRecord> selectedRecord(int row, const QString& query) const;
    std::optional<RecordDetail> recordDetail(int row, const QString& query) const;
    std::vector<QUuid> recordIDs(const QString& query) const;
    void deleteRecord(const QUuid& id);

    // The identifier under which the tab's views hold the panel open.
    const QUuid& holdID() const { return m_holdID; }
    // The results view installs the panel hold here.
    std::function<void(bool)> holdPaletteOpen;

    // The Quick Search contract.
    core::QuickSearchTab tab() const override { return m_tab; }
    bool resetsSelectionWhileTyping() const override { return true; }
    int rowCount(const QString& query) const override;
    void activate(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void copy(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void paste(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    bool canPaste(int row, const QString& query) const override;
    std::optional<app::QuickSearchPlayback> playback(int row, const QString& query) const override;
    bool deleteRow(int row, const QString& query) override;
    std::optional<app::QuickSearchDeletionConfirmation> deletionConfirmation(int row, const QString& query) const override;
    app::QuickSearchFooterActions footerActions(int row, const QString& query) const override;
    std::set<QString> commandKeys() const override { return {QStringLiteral("t")}; }
    void performCommandKey(const QString& character, int row, const QString& query,
                           const app::QuickSearchContentActions& actions) override;
    void didBecomeCurrent(const app::QuickSearchContentActions& actions) override;
    void didStopBeingCurrent() override;
    QWidget* resultsView(const app::QuickSearchContentContext& context) override;

Q_SIGNALS:
    // Any observed value changed.
    void changed();

private:
    void translate(const QString& text);
    std::optional<TranslationRecord> saveCurrent(const QString& query);
    language::TranslationLanguagePair pair() const;
    // The installed targets from a language; none when the installed pairs are not known.
    std::optional<QStringList> installedTargets(const QString& source) const;
    // The target of text in `source` that nobody chose: the preferences' pick among the installed.
    QString automaticTarget(const QString& source, const language::TranslationLanguagePair& languages) const;

    core::QuickSearchTab m_tab;
    Environment m_environment;
    std::optional<Request> m_request;
    std::optional<Translation> m_translation;
    std::optional<QString> m_failure;
    bool m_needsDownload = false;
    bool m_isTranslating = false;
    std::optional<QUuid> m_readingID;
    std::optional<SpeechProblem> m_speechProblem;
    int m_readingGeneration = 0;
    std::optional<Request> m_chosen;
    support::ScheduledCall m_work;
    quint64 m_translationID = 0;
    QUuid m_holdID = QUuid::createUuid();
};

} // namespace vl::translation
