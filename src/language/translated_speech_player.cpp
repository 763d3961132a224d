#include "language/translated_speech_player.h"

#include "language/translated_speech_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>

namespace vl::language {

namespace {

QString voiceLanguageSubtag(const QString& tag)
{
    QString unified = tag;
    unified.replace(QLatin1Char('_'), QLatin1Char('-'));
    return unified.section(QLatin1Char('-'), 0, 0).toLower();
}

} // namespace

void InertTranslationSpeaker::speak(const QString& text, const QString& language, Answer answer)
{
    (void)text;
    (void)language;
    QMetaObject::invokeMethod(this, [answer] { answer(std::nullopt); }, Qt::QueuedConnection);
}

TranslatedSpeechPlayer::TranslatedSpeechPlayer(Environment environment, QObject* parent)
    : TranslationSpeaking(parent), m_environment(std::move(environment)),
      m_playback(std::make_unique<speech::DictationAudioPlayer>(m_environment.makePlayer))
{
    if (!m_environment.folder)
        m_environment.folder = [] { return TranslatedSpeechFolder::prepare(TranslatedSpeechFolder::standardPath()); };
    connect(m_playback.get(), &speech::DictationAudioPlayer::isPlayingChanged, this, [this] {
        Q_EMIT busyChanged();
        Q_EMIT changed();
    });
}

TranslatedSpeechPlayer::~TranslatedSpeechPlayer()
{
    if (m_job)
        m_job->stop = true;
}

std::optional<QString> TranslatedSpeechPlayer::voiceIdentifier(const QString& language,
                                                               const std::vector<TranslationSpeechVoiceDescriptor>& voices)
{
    QString wanted = language;
    if (language == QLatin1String("zh-Hans"))
        wanted = QStringLiteral("zh-CN");
    else if (language == QLatin1String("zh-Hant"))
        wanted = QStringLiteral("zh-TW");
    for (const TranslationSpeechVoiceDescriptor& voice : voices) {
        if (voice.language.compare(wanted, Qt::CaseInsensitive) == 0)
            return voice.identifier;
    }
    const QString code = voiceLanguageSubtag(wanted);
    for (const TranslationSpeechVoiceDescriptor& voice : voices) {
        if (voiceLanguageSubtag(voice.language) == code)
            return voice.identifier;
    }
    return std::nullopt;
}

bool TranslatedSpeechPlayer::isBusy() const
{
    return m_isPreparing || m_playback->isPlaying();
}

void TranslatedSpeechPlayer::setPreparing(bool preparing)
{
    if (m_isPreparing == preparing)
        return;
    m_isPreparing = preparing;
    Q_EMIT busyChanged();
}

void TranslatedSpeechPlayer::stop()
{
    ++m_generation;
    m_playback->stop();
    if (m_job) {
        m_job->stop = true;
        m_job.reset();
    }
    if (m_audioPath) {
        QFile::remove(*m_audioPath);
        m_audioPath.reset();
    }
    m_duration = 0;
    setPreparing(false);
    m_lastError.reset();
    Q_EMIT changed();
}

void TranslatedSpeechPlayer::prepare(const QString& text, const QString& language,
                                     std::function<void(std::optional<QString>)> done)
{
    stop();
    const auto finishNow = [this, done](std::optional<QString> result) {
        QMetaObject::invokeMethod(this, [done, result] { done(result); }, Qt::QueuedConnection);
    };
    const std::vector<TranslationSpeechVoiceDescriptor> voices =
        m_environment.renderer ? m_environment.renderer->voices() : std::vector<TranslationSpeechVoiceDescriptor>{};
    const std::optional<QString> voice = voiceIdentifier(language, voices);
    if (!voice) {
        m_lastError = noVoiceMessage();
        Q_EMIT changed();
        finishNow(std::nullopt);
        return;
    }
    const int token = ++m_generation;
    setPreparing(true);
    m_lastError.reset();
    Q_EMIT changed();

    const std::optional<QString> folder = m_environment.folder();
    if (!folder) {
        m_lastError = renderFailedMessage();
        setPreparing(false);
        Q_EMIT changed();
        finishNow(std::nullopt);
        return;
    }
    if (!m_clearedEarlierRun) {
        // Files an earlier run left behind.
        TranslatedSpeechFolder::removeRenderedFiles(*folder);
        m_clearedEarlierRun = true;
    }
    const QString path =
        QDir(*folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav"));
    QPointer<TranslatedSpeechPlayer> self(this);
    m_job = m_environment.renderer->render(text, *voice, path, [self, token, path, done](const SpeechRenderOutcome& outcome) {
        if (!self || token != self->m_generation) {
            QFile::remove(path);
            done(std::nullopt);
            return;
        }
        self->m_job.reset();
        if (outcome.duration) {
            self->m_audioPath = path;
            self->m_duration = *outcome.duration;
            self->setPreparing(false);
            Q_EMIT self->changed();
            done(path);
            return;
        }
        QFile::remove(path);
        if (!outcome.cancelled)
            self->m_lastError = renderFailedMessage();
        self->setPreparing(false);
        Q_EMIT self->changed();
        done(self->m_audioPath);
    });
}

void TranslatedSpeechPlayer::speak(const QString& text, const QString& language, Answer answer)
{
    QPointer<TranslatedSpeechPlayer> self(this);
    prepare(text, language, [self, answer](std::optional<QString> file) {
        if (!self) {
            answer(std::nullopt);
            return;
        }
        if (!file) {
            answer(self->m_lastError);
            return;
        }
        self->m_playback->togglePlayback(QFileInfo(*file).fileName(), *file);
        if (self->m_playback->isPlaying())
            answer(std::nullopt);
        else
            answer(unplayableMessage());
    });
}

} // namespace vl::language
