#include "speech/dictation/dictation_service.h"

#include "foundation/atomic_file.h"
#include "platform/workspace/workspace.h"
#include "shortcuts/clipboard_restorer.h"
#include "shortcuts/pasteboard_snapshot.h"
#include "shortcuts/text_pasting.h"
#include "speech/dictation_error.h"

#include <QCoreApplication>
#include <QCollator>
#include <QLocale>
#include <QPointer>

#include <cmath>

namespace vl::speech {

void DictationAudioTap::write(const platform::AudioBuffer& buffer)
{
    {
        std::lock_guard guard(lock);
        if (full)
            return;
        if (writer->dataBytes() + buffer.bytes.size() > maximumBytes) {
            full = true;
            if (onFull)
                onFull();
            return;
        }
    }
    if (append)
        append(*writer, buffer.bytes);
    else
        writer->append(buffer.bytes);
}

QString DictationInsertionError::description() const
{
    switch (m_kind) {
    case Kind::unavailableInSession:
        return QStringLiteral("Insertion is unavailable in this session. Your transcript was preserved.");
    case Kind::accessibilityRequired:
        return QStringLiteral("Dictation needs Accessibility access to paste. Your transcript was preserved.");
    case Kind::destinationUnavailable:
        return QStringLiteral("The destination app is no longer available. Your transcript was preserved.");
    case Kind::destinationNotFocused:
        return QStringLiteral("The destination app could not be focused. Your transcript was preserved.");
    case Kind::pasteFailed:
        return QStringLiteral("The transcript was preserved but could not be pasted.");
    }
    return {};
}

namespace {

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DictationInsertionError& insertion) {
        return insertion.description();
    } catch (const DictationAudioLoss&) {
        return DictationAudioLoss::description();
    } catch (const std::exception& other) {
        return localizedDescription(other);
    } catch (...) {
        return QStringLiteral("The operation couldn’t be completed.");
    }
}

void recordFailure(const foundation::FailureLog& log, const QString& stage, const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        log.record(stage, failure);
    } catch (...) {
    }
}

bool isAudioLoss(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DictationAudioLoss&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

DictationService::DictationService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_selectedLanguage(m_deps.selectedLanguage),
      m_durationLimit(m_deps.durationLimit)
{
}

DictationService::~DictationService()
{
    m_durationTimer.cancel();
    if (m_inputTapInstalled)
        m_deps.microphone.removeTap();
}

void DictationService::setPhase(DictationPhase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void DictationService::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

void DictationService::setRetryingEntryID(std::optional<QString> id)
{
    if (m_retryingEntryID == id)
        return;
    m_retryingEntryID = std::move(id);
    Q_EMIT retryingEntryIDChanged();
}

void DictationService::setSelectedLanguage(const QString& language)
{
    if (m_selectedLanguage == language)
        return;
    m_selectedLanguage = language;
    Q_EMIT selectedLanguageChanged();
}

void DictationService::setDurationLimit(DictationDurationLimit limit)
{
    if (m_durationLimit == limit)
        return;
    m_durationLimit = limit;
    Q_EMIT durationLimitChanged();
}

void DictationService::setRecoveredTranscript(std::optional<QString> text)
{
    if (m_recoveredTranscript == text)
        return;
    m_recoveredTranscript = std::move(text);
    Q_EMIT recoveredTranscriptChanged();
}

void DictationService::failWith(const QString& message)
{
    setLastError(message);
    setPhase(DictationPhase::failed(message));
    if (onPhaseChange)
        onPhaseChange(m_phase);
}

std::optional<QString> DictationService::permissionProblemMessage(bool microphoneGranted, bool speechGranted) const
{
    if (!m_deps.transcribesWithAppleSpeech || !m_deps.transcribesWithAppleSpeech()) {
        if (!microphoneGranted)
            return QStringLiteral("Microphone permission is required.");
        return std::nullopt;
    }
    if (!microphoneGranted || !speechGranted)
        return QStringLiteral("Microphone and Speech Recognition permissions are required.");
    QString language = m_selectedLanguage;
    if (language == QLatin1String("auto") || language.isEmpty())
        language = m_deps.automaticSpeechLocaleIdentifier ? m_deps.automaticSpeechLocaleIdentifier() : QStringLiteral("en-US");
    if (m_deps.supportsOnDeviceRecognition && m_deps.supportsOnDeviceRecognition(language))
        return std::nullopt;
    return QStringLiteral("On-device speech is unavailable for ") + language + QStringLiteral(".");
}

float DictationService::inputLevel(const platform::AudioBuffer& buffer)
{
    const qint64 n = buffer.frameLength();
    if (n == 0)
        return 0;
    float sum = 0;
    for (qint64 frame = 0; frame < n; ++frame) {
        const float x = buffer.firstChannelSample(frame);
        sum += x * x;
    }
    const float m = sum / float(n);
    if (!(m > 0))
        return 0;
    const float level = (20.0f * std::log10(std::sqrt(m)) + 50.0f) / 50.0f;
    return std::clamp(level, 0.0f, 1.0f);
}

bool DictationService::isOrderedByLanguageName(const QString& a, const QString& b)
{
    const auto name = [](const QString& identifier) {
        const QLocale locale(identifier);
        const QString display = locale.language() == QLocale::C ? QString() : QLocale::languageToString(locale.language());
        return display.isEmpty() ? identifier : display;
    };
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(name(a), name(b)) < 0;
}

void DictationService::startDictationRecording()
{
    using K = DictationPhase::Kind;
    if (m_phase.kind == K::recording || m_phase.kind == K::transcribing || m_phase.kind == K::inserting)
        return;
    if (m_retryingEntryID)
        return;
    if (!m_deps.allowsSystemAccess)
        return failWith(QStringLiteral("Audio capture is unavailable in this session."));
    const bool microphone = m_deps.microphoneAuthorized && m_deps.microphoneAuthorized();
    const bool speech = m_deps.speechRecognitionAuthorized && m_deps.speechRecognitionAuthorized();
    if (const auto problem = permissionProblemMessage(microphone, speech))
        return failWith(*problem);
    if (const auto front = m_deps.workspace.frontmostApplication())
        m_destination = DictationInsertionTarget{front->pid, front->bundleIdentifier.isEmpty()
                                                                 ? std::nullopt
                                                                 : std::optional<QString>(front->bundleIdentifier)};
    else
        m_destination.reset();
    const platform::AudioFormat format = m_deps.microphone.inputFormat();
    if (!(format.sampleRate > 0) || format.channelCount == 0)
        return failWith(QStringLiteral("The microphone has no usable audio format."));
    std::optional<PendingDictationRecording> pending;
    auto tap = std::make_shared<DictationAudioTap>();
    tap->maximumBytes = std::min(m_deps.maximumRecordingBytes, platform::WavFileWriter::maximumDataBytes);
    tap->append = m_deps.appendAudio;
    try {
        pending = m_deps.history.beginRecording(QDateTime::currentDateTimeUtc(), m_selectedLanguage);
        tap->writer = std::make_unique<platform::WavFileWriter>(pending->audioURL, format);
    } catch (const std::exception& error) {
        m_failures.record(QStringLiteral("dictation-start"), error);
        if (pending)
            m_deps.history.discard(*pending);
        return failWith(QStringLiteral("The local recording file could not be created."));
    }
    // With no limit a recording still ends before the file outgrows what RIFF can describe.
    QPointer<DictationService> self(this);
    tap->onFull = [self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self && self->m_phase.kind == DictationPhase::Kind::recording)
                    self->finishDictation();
            },
            Qt::QueuedConnection);
    };
    m_activeRecording = pending;
    m_recordingStartedAt = pending->capturedAt;
    m_audioTap = tap;
    const auto levelCallback = onInputLevel;
    m_deps.microphone.installTap(1024, format, [tap, levelCallback](const platform::AudioBuffer& buffer) {
        try {
            tap->write(buffer);
        } catch (...) {
            std::lock_guard guard(tap->lock);
            ++tap->failures;
        }
        if (levelCallback) {
            const float level = inputLevel(buffer);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [levelCallback, level] { levelCallback(level); }, Qt::QueuedConnection);
        }
    });
    m_inputTapInstalled = true;
    try {
        m_deps.microphone.start();
    } catch (...) {
        resetRecording();
        return failWith(QStringLiteral("The microphone could not start."));
    }
    ++m_session;
    setLastError(std::nullopt);
    setPhase({DictationPhase::Kind::recording, {}});
    if (onPhaseChange)
        onPhaseChange(m_phase);
    startDurationTimer();
    m_deps.transcriber.prepare(m_selectedLanguage);
}

void DictationService::startDurationTimer()
{
    m_durationTimer.cancel();
    m_durationTimer = {};
    const int limit = seconds(m_durationLimit);
    if (limit == 0)
        return;
    QPointer<DictationService> self(this);
    m_durationTimer = m_deps.scheduler.schedule(std::chrono::seconds(limit), [self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self && self->m_phase.kind == DictationPhase::Kind::recording)
                    self->finishDictation();
            },
            Qt::QueuedConnection);
    });
}

void DictationService::stopAudioCapture()
{
    if (m_deps.microphone.isRunning())
        m_deps.microphone.stop();
    if (m_inputTapInstalled) {
        m_deps.microphone.removeTap();
        m_inputTapInstalled = false;
    }
    int failures = 0;
    if (m_audioTap) {
        std::lock_guard guard(m_audioTap->lock);
        failures = m_audioTap->failures;
    }
    m_failedAudioWrites = failures;
    if (m_failedAudioWrites > 0)
        m_failures.recordCount(QStringLiteral("dictation-audio-write"), m_failedAudioWrites);
    if (m_audioTap) {
        std::lock_guard guard(m_audioTap->lock);
        if (m_audioTap->writer)
            m_audioTap->writer->finish();
    }
    m_audioTap.reset();
}

void DictationService::resetRecording()
{
    m_durationTimer.cancel();
    m_durationTimer = {};
    stopAudioCapture();
    m_deps.transcriber.cancel();
    if (m_activeRecording) {
        m_deps.history.discard(*m_activeRecording);
        m_activeRecording.reset();
    }
    m_recordingStartedAt.reset();
}

void DictationService::cancelDictation()
{
    if (m_phase.kind == DictationPhase::Kind::idle && !m_retryingEntryID)
        return;
    ++m_session;
    m_deps.transcriber.cancel();
    resetRecording();
    setPhase(DictationPhase::idle());
    if (onPhaseChange)
        onPhaseChange(m_phase);
}

QCoro::Task<TranscriptionResult> DictationService::transcribeRecording(QString audioURL, QString language, double duration)
{
    QPointer<DictationService> self(this);
    auto transcription = m_deps.transcriber.transcribe(audioURL, language, duration);
    TranscriptionResult result = co_await std::move(transcription);
    if ((result.language == QLatin1String("auto") || result.language.isEmpty()) && self
        && self->m_deps.automaticSpeechLocaleIdentifier)
        result.language = self->m_deps.automaticSpeechLocaleIdentifier();
    co_return result;
}

QCoro::Task<void> DictationService::finishDictation()
{
    if (m_phase.kind != DictationPhase::Kind::recording)
        co_return;
    QPointer<DictationService> self(this);
    const int sessionAtStart = m_session;
    setPhase({DictationPhase::Kind::transcribing, {}});
    if (onPhaseChange)
        onPhaseChange(m_phase);
    const std::optional<PendingDictationRecording> pending = m_activeRecording;
    const double duration = m_recordingStartedAt
        ? std::max(0.0, double(m_recordingStartedAt->msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0)
        : 0.0;
    m_durationTimer.cancel();
    m_durationTimer = {};
    stopAudioCapture();
    const QDateTime stopTime = QDateTime::currentDateTimeUtc();
    const QString languageAtStop = m_selectedLanguage;
    std::exception_ptr failure;
    TranscriptionResult result;
    try {
        if (!pending)
            throw FileFrameworkError(FileFrameworkError::noSuchFile);
        if (m_failedAudioWrites >= 1)
            throw DictationAudioLoss();
        m_deps.history.markTranscribing(*pending, languageAtStop, duration);
        auto transcription = transcribeRecording(pending->audioURL, languageAtStop, duration);
        result = co_await std::move(transcription);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        handleFinishFailure(failure, sessionAtStart, pending, duration, languageAtStop);
        co_return;
    }
    if (m_session != sessionAtStart)
        co_return;
    try {
        foundation::writeFileAtomically(result.text.toUtf8(), m_deps.recoveryURL);
        setRecoveredTranscript(result.text);
        const double processing = double(stopTime.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
        m_deps.history.finishRecording(*pending, result.text, result.language, duration, std::nullopt, processing);
    } catch (...) {
        handleFinishFailure(std::current_exception(), sessionAtStart, pending, duration, languageAtStop);
        co_return;
    }
    m_activeRecording.reset();
    m_recordingStartedAt.reset();
    setPhase({DictationPhase::Kind::inserting, {}});
    if (onPhaseChange)
        onPhaseChange(m_phase);
    try {
        auto insertion = insertDictationTranscript(result.text);
        co_await std::move(insertion);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        handleFinishFailure(failure, sessionAtStart, pending, duration, languageAtStop);
        co_return;
    }
    if (m_session != sessionAtStart)
        co_return;
    resetRecording();
    setPhase(DictationPhase::idle());
    if (onPhaseChange)
        onPhaseChange(m_phase);
}

void DictationService::handleFinishFailure(std::exception_ptr error, int sessionAtStart,
                                           const std::optional<PendingDictationRecording>& pending, double duration,
                                           const QString& languageAtStop)
{
    if (m_session != sessionAtStart)
        return;
    if (isCancellation(error)) {
        resetRecording();
        setPhase(DictationPhase::idle());
        if (onPhaseChange)
            onPhaseChange(m_phase);
        return;
    }
    const bool loss = isAudioLoss(error);
    if (!loss)
        recordFailure(m_failures, QStringLiteral("dictation-stop"), error);
    QString message;
    if (!m_activeRecording) {
        resetRecording();
        message = describe(error);
    } else {
        const QString partial = m_deps.transcriber.partialTranscript().trimmed();
        try {
            m_deps.history.finishRecording(*pending, partial, languageAtStop, duration, describe(error), std::nullopt);
        } catch (const std::exception& failure) {
            m_failures.record(QStringLiteral("dictation-history-failed"), failure);
        }
        m_activeRecording.reset();
        m_recordingStartedAt.reset();
        resetRecording();
        message = loss ? audioLossMessage : failedTranscriptionMessage;
    }
    failWith(message);
}

QCoro::Task<void> DictationService::retryTranscription(DictationHistoryEntry entry)
{
    using K = DictationPhase::Kind;
    if (m_retryingEntryID || m_phase.kind == K::recording || m_phase.kind == K::transcribing
        || m_phase.kind == K::inserting || !entry.canRetryTranscription() || !entry.audioURL)
        co_return;
    QPointer<DictationService> self(this);
    const DictationHistoryEntry prepared = m_deps.history.prepareForRetry(entry);
    QString language = prepared.metadata.languageSelected;
    if (language == QLatin1String("und"))
        language = m_selectedLanguage;
    setRetryingEntryID(prepared.id());
    setLastError(std::nullopt);
    std::exception_ptr failure;
    try {
        m_deps.history.beginRetry(prepared, language);
        auto transcription = transcribeRecording(*entry.audioURL, language, prepared.metadata.duration);
        const TranscriptionResult result = co_await std::move(transcription);
        if (!self)
            co_return;
        m_deps.history.finishRetry(prepared, result.text, result.language, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString partial = m_deps.transcriber.partialTranscript();
        if (isCancellation(failure)) {
            try {
                m_deps.history.finishRetry(prepared, partial, language, QStringLiteral("Transcription was cancelled."));
            } catch (const std::exception& error) {
                m_failures.record(QStringLiteral("dictation-retry-cancelled"), error);
            }
        } else {
            recordFailure(m_failures, QStringLiteral("dictation-retry"), failure);
            try {
                m_deps.history.finishRetry(prepared, partial, language, describe(failure));
            } catch (const std::exception& error) {
                m_failures.record(QStringLiteral("dictation-retry-failed"), error);
            }
            setLastError(QStringLiteral("Transcription failed. The audio recording was preserved."));
        }
    }
    m_deps.transcriber.cancel();
    setRetryingEntryID(std::nullopt);
}

std::optional<platform::RunningApplication>
DictationService::runningTargetApplication(const QList<platform::RunningApplication>& running,
                                           const DictationInsertionTarget& target)
{
    for (const auto& application : running) {
        if (application.pid != target.processIdentifier)
            continue;
        if (!target.bundleIdentifier)
            return application;
        if (application.bundleIdentifier == *target.bundleIdentifier)
            return application;
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<void> DictationService::insertDictationTranscript(QString text)
{
    using Kind = DictationInsertionError::Kind;
    if (!m_deps.allowsSystemAccess)
        throw DictationInsertionError(Kind::unavailableInSession);
    if (!m_deps.accessibilityTrusted || !m_deps.accessibilityTrusted())
        throw DictationInsertionError(Kind::accessibilityRequired);
    if (!m_destination)
        throw DictationInsertionError(Kind::destinationUnavailable);
    const auto application = runningTargetApplication(m_deps.workspace.runningApplications(), *m_destination);
    if (!application)
        throw DictationInsertionError(Kind::destinationUnavailable);
    QPointer<DictationService> self(this);
    m_deps.workspace.activate(application->pid);
    auto pause = m_deps.scheduler.sleep(std::chrono::milliseconds(160));
    if (!co_await std::move(pause))
        throw CancellationError();
    if (!self)
        throw CancellationError();
    const auto front = m_deps.workspace.frontmostApplication();
    if (!front || front->pid != application->pid)
        throw DictationInsertionError(Kind::destinationNotFocused);
    pasteTranscript(text);
}

void DictationService::pasteTranscript(const QString& text)
{
    using Kind = DictationInsertionError::Kind;
    const auto mapped = [](const shortcuts::TextPasteFailure& failure) {
        return DictationInsertionError(failure.error() == shortcuts::TextPasteError::accessibilityRequired
                                           ? Kind::accessibilityRequired
                                           : Kind::pasteFailed);
    };
    if (m_restoresClipboard() && m_clipboardRestorer) {
        shortcuts::ClipboardRestorer& restorer = *m_clipboardRestorer;
        platform::Pasteboard& pasteboard = restorer.pasteboard();
        std::optional<shortcuts::PasteboardSnapshot> snapshot;
        if (restorer.pendingSnapshot() && restorer.pendingChangeCount() == pasteboard.changeCount())
            snapshot = restorer.pendingSnapshot();
        else
            snapshot = shortcuts::PasteboardSnapshot::capture(pasteboard);
        const qint64 before = pasteboard.changeCount();
        try {
            m_deps.paster.paste(text, false);
        } catch (const shortcuts::TextPasteFailure& failure) {
            if (pasteboard.changeCount() != before)
                restorer.scheduleRestore(*snapshot);
            throw mapped(failure);
        } catch (...) {
            if (pasteboard.changeCount() != before)
                restorer.scheduleRestore(*snapshot);
            throw DictationInsertionError(Kind::pasteFailed);
        }
        restorer.scheduleRestore(*snapshot);
        return;
    }
    try {
        m_deps.paster.paste(text, false);
    } catch (const shortcuts::TextPasteFailure& failure) {
        throw mapped(failure);
    } catch (...) {
        throw DictationInsertionError(Kind::pasteFailed);
    }
}

} // namespace vl::speech
