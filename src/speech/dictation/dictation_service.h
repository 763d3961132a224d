#pragma once

// The one controller of a dictation: records the microphone into a folder of the dictation
// history, hands the finished file to the transcriber, keeps the transcript in the history and
// the recovery file, and pastes it into the application that was in front when the dictation
// began. Progress is one observable phase; every change is also reported through onPhaseChange.
// The Dictation capability drives it: startDictationRecording on the shortcut while idle or
// failed, finishDictation while recording, cancelDictation on Escape or when turned off.
// Main thread; the microphone tap runs on the capture thread and only the level crosses back.
#include "platform/audio/audio_capture.h"
#include "platform/audio/wav_file_writer.h"
#include "platform/workspace/running_application.h"
#include "speech/completed_audio_transcribing.h"
#include "speech/dictation/dictation_history_service.h"
#include "speech/dictation/dictation_settings.h"
#include "support/scheduler.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vl::platform {
class Workspace;
}
namespace vl::shortcuts {
class ClipboardRestorer;
class TextPasting;
}

namespace vl::speech {

struct DictationPhase {
    enum class Kind { idle, recording, transcribing, inserting, failed };
    Kind kind = Kind::idle;
    QString message; // for failed

    static DictationPhase idle() { return {}; }
    static DictationPhase failed(QString message) { return {Kind::failed, std::move(message)}; }
    friend bool operator==(const DictationPhase&, const DictationPhase&) = default;
};

struct DictationInsertionTarget {
    qint64 processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    friend bool operator==(const DictationInsertionTarget&, const DictationInsertionTarget&) = default;
};

// Shared by the main thread and the capture thread; releasing it closes (and completes) the file.
struct DictationAudioTap {
    std::unique_ptr<platform::WavFileWriter> writer;
    std::mutex lock;
    int failures = 0;   // guarded by lock
    bool full = false;  // guarded by lock: the file reached the largest size a WAV file can hold
    qint64 maximumBytes = platform::WavFileWriter::maximumDataBytes;
    std::function<void()> onFull;
    // Appends to the writer when set (tests make writes fail through it).
    std::function<void(platform::WavFileWriter&, const QByteArray&)> append;

    // Appends one buffer; throws when the write fails. A buffer that would take the file past
    // what RIFF can describe is not written and calls onFull once.
    void write(const platform::AudioBuffer& buffer);
};

class DictationAudioLoss final : public foundation::DomainError {
public:
    static QString description() { return QStringLiteral("Part of the recording couldn’t be saved."); }
    foundation::PlatformError platformError() const override { return {QStringLiteral("Vellumet.DictationAudioLoss"), 0, std::nullopt}; }
    const char* what() const noexcept override { return "buffers not saved"; }
};

class DictationInsertionError final : public foundation::DomainError {
public:
    enum class Kind { unavailableInSession, accessibilityRequired, destinationUnavailable, destinationNotFocused, pasteFailed };
    explicit DictationInsertionError(Kind kind) : m_kind(kind), m_what(description().toStdString()) {}
    Kind kind() const { return m_kind; }
    QString description() const;
    foundation::PlatformError platformError() const override { return {QStringLiteral("Vellumet.DictationInsertionError"), qint64(m_kind), std::nullopt}; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    std::string m_what;
};

class DictationService : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        DictationHistoryService& history;
        CompletedAudioTranscribing& transcriber;
        shortcuts::TextPasting& paster;
        platform::AudioCapture& microphone;
        platform::Workspace& workspace;
        support::Scheduler& scheduler;
        bool allowsSystemAccess = true;
        std::function<bool()> accessibilityTrusted;
        std::function<bool()> transcribesWithAppleSpeech;
        // Authorised microphone and speech recognition (only the authorised state counts).
        std::function<bool()> microphoneAuthorized;
        std::function<bool()> speechRecognitionAuthorized;
        // Whether the on-device recogniser runs the locale, and the locale "auto" means.
        std::function<bool(const QString&)> supportsOnDeviceRecognition;
        std::function<QString()> automaticSpeechLocaleIdentifier;
        QString selectedLanguage = QStringLiteral("auto");
        DictationDurationLimit durationLimit = DictationDurationLimit::fiveMinutes;
        QString recoveryURL;
        // The most audio a recording may hold: what a RIFF file can describe.
        qint64 maximumRecordingBytes = platform::WavFileWriter::maximumDataBytes;
        // How a captured buffer reaches the file; unset, the writer appends it.
        std::function<void(platform::WavFileWriter&, const QByteArray&)> appendAudio;
    };

    explicit DictationService(Dependencies dependencies, QObject* parent = nullptr);
    ~DictationService() override;

    const DictationPhase& phase() const { return m_phase; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::optional<QString>& recoveredTranscript() const { return m_recoveredTranscript; }
    const std::optional<QString>& retryingEntryID() const { return m_retryingEntryID; }
    const QString& selectedLanguage() const { return m_selectedLanguage; }
    DictationDurationLimit durationLimit() const { return m_durationLimit; }
    const std::optional<DictationInsertionTarget>& destination() const { return m_destination; }
    const std::optional<PendingDictationRecording>& activeRecording() const { return m_activeRecording; }
    int session() const { return m_session; }
    int failedAudioWrites() const { return m_failedAudioWrites; }
    bool inputTapInstalled() const { return m_inputTapInstalled; }
    bool hasDurationTimer() const { return m_durationTimer.isPending(); }

    void setSelectedLanguage(const QString& language);
    void setDurationLimit(DictationDurationLimit limit);
    void setRecoveredTranscript(std::optional<QString> text);
    std::function<void(const DictationPhase&)> onPhaseChange;
    std::function<void(float)> onInputLevel;
    void setClipboardRestorer(shortcuts::ClipboardRestorer* restorer) { m_clipboardRestorer = restorer; }
    void setRestoresClipboard(std::function<bool()> check) { m_restoresClipboard = std::move(check); }

    void startDictationRecording();
    QCoro::Task<void> finishDictation();
    QCoro::Task<void> retryTranscription(DictationHistoryEntry entry);
    void cancelDictation();

    // The message that blocks a start, or none.
    std::optional<QString> permissionProblemMessage(bool microphoneGranted, bool speechGranted) const;
    // In 32-bit float: (20 log10(rms) + 50) / 50 of the first channel, limited to 0...1.
    static float inputLevel(const platform::AudioBuffer& buffer);
    static bool isOrderedByLanguageName(const QString& a, const QString& b);

    // Insertion (also used by the finish).
    QCoro::Task<void> insertDictationTranscript(QString text);
    void pasteTranscript(const QString& text);
    static std::optional<platform::RunningApplication> runningTargetApplication(const QList<platform::RunningApplication>& running,
                                                                                const DictationInsertionTarget& target);

    static inline const QString failedTranscriptionMessage =
        QStringLiteral("Transcription failed. The audio recording was preserved in Dictation History.");
    static inline const QString audioLossMessage =
        QStringLiteral("Part of the recording couldn’t be saved. What was saved is in Dictation History.");

Q_SIGNALS:
    void phaseChanged();
    void lastErrorChanged();
    void recoveredTranscriptChanged();
    void retryingEntryIDChanged();
    void selectedLanguageChanged();
    void durationLimitChanged();

private:
    void failWith(const QString& message);
    void setPhase(DictationPhase phase);
    void setLastError(std::optional<QString> error);
    void setRetryingEntryID(std::optional<QString> id);
    void startDurationTimer();
    void stopAudioCapture();
    void resetRecording();
    void handleFinishFailure(std::exception_ptr error, int sessionAtStart, const std::optional<PendingDictationRecording>& pending,
                             double duration, const QString& languageAtStop);
    QCoro::Task<TranscriptionResult> transcribeRecording(QString audioURL, QString language, double duration);

    Dependencies m_deps;
    foundation::FailureLog m_failures{QStringLiteral("dictation")};
    DictationPhase m_phase;
    std::optional<QString> m_lastError;
    std::optional<QString> m_recoveredTranscript;
    std::optional<QString> m_retryingEntryID;
    QString m_selectedLanguage;
    DictationDurationLimit m_durationLimit;
    bool m_inputTapInstalled = false;
    std::optional<DictationInsertionTarget> m_destination;
    std::shared_ptr<DictationAudioTap> m_audioTap;
    int m_failedAudioWrites = 0;
    std::optional<PendingDictationRecording> m_activeRecording;
    std::optional<QDateTime> m_recordingStartedAt;
    int m_session = 0;
    support::ScheduledCall m_durationTimer;
    shortcuts::ClipboardRestorer* m_clipboardRestorer = nullptr;
    std::function<bool()> m_restoresClipboard = [] { return true; };
};

} // namespace vl::speech
