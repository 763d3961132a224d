#pragma once

// Translates the transcript of one dictation on this computer, through the same translator as the
// Translate tab: the source language is guessed from the text (the recording's own language when
// the guess is weak or has no targets), the targets are the languages an installed pair turns the
// source into, and one of them is preselected from the user's language pair. The translated text
// can be copied and heard through the audio transport.
//
// Only installed pairs are offered: nothing here can install a package, so a target that would
// first need one would fail every time.
//
// Main thread only.
#include "language/text_translating.h"
#include "language/translation_languages.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vl::language {
class TranslatedSpeechPlayer;
}
namespace vl::support {
class Scheduler;
}

namespace vl::dictation {

class AudioTransportView;

// What the translation of a dictation stands on; handed down by the tab.
struct DictationTranslation {
    // None: nothing can be translated here.
    language::TextTranslating* translator = nullptr;
    // The (source, target) codes of every installed direction.
    std::function<std::vector<std::pair<QString, QString>>()> installedPairs;
    // The user's pair (the fallback pair while Translation is off).
    std::function<language::TranslationLanguagePair()> pair;
    // A speaker of its own for each view; none: the translation is not read aloud.
    std::function<std::unique_ptr<language::TranslatedSpeechPlayer>()> makeSpeaker;
    // Writes the translated text to the clipboard.
    std::function<void(const QString&)> copy;
    // Runs the language loading after the view first shows; none: Qt's event loop.
    support::Scheduler* scheduler = nullptr;
};

class LocalDictationTranslationView final : public QWidget {
    Q_OBJECT
public:
    static QString failureMessage()
    {
        return QStringLiteral("Translation could not be completed. Check that the selected language model is available.");
    }
    static QString untranslatableNote() { return QStringLiteral("This recording's language can't be translated on this computer."); }
    static QString footnote()
    {
        return QStringLiteral("Translation runs on this computer. Installing an apertium package adds languages.");
    }

    // What loading finds: the source language, the targets in display-name order and the one
    // preselected (empty when there are none).
    struct Targets {
        std::optional<QString> source;
        QStringList targets;
        QString preselected;
        friend bool operator==(const Targets&, const Targets&) = default;
    };
    static Targets loadTargets(const QString& sourceText, const QString& recordedLanguage,
                               const std::vector<std::pair<QString, QString>>& installedPairs,
                               const language::TranslationLanguagePair& pair);
    // Given the detected source and the recorded language: the languages to try, in order.
    static QStringList candidates(const QString& guess, const QString& recordedLanguage);

    LocalDictationTranslationView(QString sourceText, QString recordedLanguage, const DictationTranslation& environment,
                                  std::function<void()> close, QWidget* parent = nullptr);
    ~LocalDictationTranslationView() override;

    bool hasLoadedTargets() const { return m_hasLoadedTargets; }
    const std::optional<QString>& sourceLanguage() const { return m_source; }
    const QStringList& supportedTargets() const { return m_targets; }
    const QString& targetIdentifier() const { return m_target; }
    const std::optional<QString>& translatedText() const { return m_translated; }
    const std::optional<QString>& errorMessage() const { return m_error; }
    bool isTranslating() const { return m_isTranslating; }
    language::TranslatedSpeechPlayer* speaker() const { return m_speaker.get(); }

    QComboBox* picker() const { return m_picker; }
    QPushButton* translateButton() const { return m_translate; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* copyButton() const { return m_copy; }
    QLabel* loadingLine() const { return m_loading; }
    QLabel* resultLabel() const { return m_result; }
    QLabel* errorLabel() const { return m_errorLabel; }
    AudioTransportView* transport() const { return m_transport; }

    // The Translate button.
    void translate();
    // Picks a target, as the menu does.
    void chooseTarget(const QString& code);

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void load();
    void targetChanged();
    void finished(quint64 request, const language::TranslateResult& result);
    void refresh();

    QString m_sourceText;
    QString m_recordedLanguage;
    DictationTranslation m_environment;
    std::function<void()> m_closeAction;
    std::unique_ptr<language::TranslatedSpeechPlayer> m_speaker;

    bool m_loadStarted = false;
    bool m_hasLoadedTargets = false;
    std::optional<QString> m_source;
    QStringList m_targets;
    QString m_target;
    std::optional<QString> m_translated;
    std::optional<QString> m_error;
    bool m_isTranslating = false;
    quint64 m_request = 0;

    QComboBox* m_picker = nullptr;
    QPushButton* m_translate = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_loading = nullptr;
    QWidget* m_resultBlock = nullptr;
    QLabel* m_result = nullptr;
    QLabel* m_preparing = nullptr;
    QVBoxLayout* m_speechLine = nullptr;
    AudioTransportView* m_transport = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_speechError = nullptr;
    bool m_updating = false;
};

} // namespace vl::dictation
