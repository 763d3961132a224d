#pragma once

// Reads a translation aloud: the synthesiser renders the text with a voice of its language into a
// new WAV file in the user's own speech folder, and the audio player plays it. A generation
// counter lets only the newest request change the player: whatever finishes after a newer request
// or a stop is thrown away, its file removed.
//
// Main thread only.
#include "language/speech_rendering.h"
#include "speech/playback/dictation_audio_player.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::language {

// What the Translate tab asks of a speaker.
class TranslationSpeaking : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using Answer = std::function<void(const std::optional<QString>& problem)>;

    // Renders and plays; `answer` gets the message to show, none when speech started (or the
    // request was superseded). It runs once, on the main thread.
    virtual void speak(const QString& text, const QString& language, Answer answer) = 0;
    // Speech is being prepared or played.
    virtual bool isBusy() const = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void busyChanged();
};

class InertTranslationSpeaker final : public TranslationSpeaking {
    Q_OBJECT
public:
    using TranslationSpeaking::TranslationSpeaking;
    void speak(const QString& text, const QString& language, Answer answer) override;
    bool isBusy() const override { return false; }
    void stop() override {}
};

class TranslatedSpeechPlayer final : public TranslationSpeaking {
    Q_OBJECT
public:
    static QString noVoiceMessage() { return QStringLiteral("No installed voice is available for this language."); }
    static QString renderFailedMessage() { return QStringLiteral("Audio could not be generated for this translation."); }
    static QString unplayableMessage() { return QStringLiteral("This translation couldn’t be played."); }

    struct Environment {
        SpeechRendering* renderer = nullptr;
        speech::DictationAudioPlayer::PlayerFactory makePlayer;
        // The speech folder, made safe; none when it cannot be. Empty: the standard folder.
        std::function<std::optional<QString>()> folder;
    };

    explicit TranslatedSpeechPlayer(Environment environment, QObject* parent = nullptr);
    ~TranslatedSpeechPlayer() override;

    speech::DictationAudioPlayer& playback() { return *m_playback; }
    const std::optional<QString>& audioPath() const { return m_audioPath; }
    double duration() const { return m_duration; }
    bool isPreparing() const { return m_isPreparing; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    int generation() const { return m_generation; }

    // The voice for a language identifier: first a voice of exactly that language (zh-Hans wants
    // zh-CN, zh-Hant zh-TW), else the first of the same language code.
    static std::optional<QString> voiceIdentifier(const QString& language,
                                                  const std::vector<TranslationSpeechVoiceDescriptor>& voices);

    // Renders the text; `done` gets the file, or none (the reason in lastError, or superseded).
    void prepare(const QString& text, const QString& language, std::function<void(std::optional<QString>)> done);

    void speak(const QString& text, const QString& language, Answer answer) override;
    bool isBusy() const override;
    void stop() override;

Q_SIGNALS:
    void changed();

private:
    void setPreparing(bool preparing);

    Environment m_environment;
    std::unique_ptr<speech::DictationAudioPlayer> m_playback;
    std::optional<QString> m_audioPath;
    double m_duration = 0;
    bool m_isPreparing = false;
    std::optional<QString> m_lastError;
    std::shared_ptr<SpeechRenderJob> m_job;
    int m_generation = 0;
    bool m_clearedEarlierRun = false;
};

} // namespace vl::language
