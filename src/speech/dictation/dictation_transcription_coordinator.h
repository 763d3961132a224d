#pragma once

// The one transcriber the dictation service sees: for every request it chooses the on-device
// recogniser or whisper.cpp, and it owns the whisper.cpp model's lifetime: one load shared by
// every caller (started early by prepare when a recording starts), the loaded model kept between
// dictations and released after idleTimeout seconds unused, at once when the engine changes or
// the model goes. A cancelled request never waits for a load; two models are never in memory at
// once. Main thread; engines do their heavy work elsewhere.
#include "speech/completed_audio_transcribing.h"
#include "speech/dictation/dictation_settings.h"
#include "speech/main_job.h"
#include "speech/parked.h"
#include "support/scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vl::speech {

class DictationModelManager;
class WhisperCppLibrary;

class DictationRuntimeIdleCancellation {
public:
    virtual ~DictationRuntimeIdleCancellation() = default;
    virtual void cancel() = 0;
};

class DictationRuntimeIdleScheduling {
public:
    virtual ~DictationRuntimeIdleScheduling() = default;
    virtual std::shared_ptr<DictationRuntimeIdleCancellation> schedule(double seconds, std::function<void()> action) = 0;
};

// Over a Scheduler: Qt's monotonic timers in the program, virtual time in tests.
class SchedulerDictationRuntimeIdleScheduler final : public DictationRuntimeIdleScheduling {
public:
    explicit SchedulerDictationRuntimeIdleScheduler(support::Scheduler& scheduler) : m_scheduler(scheduler) {}
    std::shared_ptr<DictationRuntimeIdleCancellation> schedule(double seconds, std::function<void()> action) override;

private:
    support::Scheduler& m_scheduler;
};

// A load that a caller waited for was dropped or superseded; never leaves the coordinator.
struct WhisperLoadEvicted : std::exception {
    const char* what() const noexcept override { return "whisper load evicted"; }
};

class DictationTranscriptionCoordinator final : public QObject, public TranscriptionProviding {
    Q_OBJECT
public:
    using Unloadable = UnloadableCompletedAudioTranscribing;
    using WhisperFactory = std::function<QCoro::Task<std::shared_ptr<Unloadable>>(QString modelFolder)>;

    struct WhisperLoad {
        QString modelFolder;
        MainJob<std::shared_ptr<Unloadable>> task;
        bool isEvicted = false;
    };

    DictationTranscriptionCoordinator(std::function<DictationTranscriptionEngine()> selectedEngine,
                                      DictationModelManager& modelManager,
                                      std::shared_ptr<CompletedAudioTranscribing> appleTranscriber,
                                      std::function<bool()> speechRecognitionAuthorized, WhisperFactory whisperFactory,
                                      std::shared_ptr<DictationRuntimeIdleScheduling> idleScheduler, double idleTimeout,
                                      std::function<QString()> macLanguage, QObject* parent = nullptr);

    // The factory the program uses: the catalogue's model file in the folder, loaded on
    // whisper.cpp (error 7 when this build has no whisper.cpp), or no-such-file (4).
    static WhisperFactory defaultWhisperFactory(WhisperCppLibrary* library);

    bool transcribesWithAppleSpeech() const;
    QString automaticSpeechLocaleIdentifier() const { return m_macLanguage(); }

    QString partialTranscript() const override;
    QCoro::Task<TranscriptionResult> transcribe(QString audioURL, QString language, double recordedDuration) override;
    void prepare(const QString& language) override;
    void cancel() override;
    void releaseWhisperRuntime();

    // State, for the settings page and the tests.
    int cancellations() const { return m_cancellations; }
    bool hasCachedWhisper() const { return m_cached.has_value(); }
    bool hasPendingWhisper() const { return bool(m_pending); }
    bool isIdleReleaseArmed() const { return bool(m_idleCancellation); }
    bool hasActiveTranscriber() const { return bool(m_active); }
    std::shared_ptr<Unloadable> cachedTranscriber() const { return m_cached ? m_cached->transcriber : nullptr; }

private:
    struct Cached {
        QString modelFolder;
        std::shared_ptr<Unloadable> transcriber;
    };
    struct Unloading {
        QUuid token;
        MainJob<void> task;
    };

    std::optional<QString> whisperFolder() const;
    QCoro::Task<std::shared_ptr<CompletedAudioTranscribing>> loadWhisperRuntime(int count);
    void throwIfCancelledSince(int count);
    void releaseMismatchedWhisper(const QString& folder);
    std::shared_ptr<WhisperLoad> startWhisperLoad(const QString& folder);
    static QCoro::Task<std::shared_ptr<Unloadable>> finishWhisperLoad(QPointer<DictationTranscriptionCoordinator> self,
                                                                       std::shared_ptr<WhisperLoad> load);
    QCoro::Task<std::shared_ptr<Unloadable>> awaitWhisperLoadUntilCancelled(std::shared_ptr<WhisperLoad> load);
    static QCoro::Task<> deliverToWaiter(QPointer<DictationTranscriptionCoordinator> self, std::shared_ptr<WhisperLoad> load,
                                         QUuid id);
    static QCoro::Task<> finishInBackground(QPointer<DictationTranscriptionCoordinator> self,
                                            std::shared_ptr<WhisperLoad> load);
    void scheduleIdleRelease();
    void cancelIdleRelease();

    std::function<DictationTranscriptionEngine()> m_selectedEngine;
    DictationModelManager& m_models;
    std::shared_ptr<CompletedAudioTranscribing> m_apple;
    std::function<bool()> m_speechRecognitionAuthorized;
    WhisperFactory m_whisperFactory;
    std::shared_ptr<DictationRuntimeIdleScheduling> m_idleScheduler;
    double m_idleTimeout;
    std::function<QString()> m_macLanguage;

    std::shared_ptr<CompletedAudioTranscribing> m_active;
    std::optional<Cached> m_cached;
    std::shared_ptr<WhisperLoad> m_pending;
    std::optional<Unloading> m_unloading;
    std::shared_ptr<DictationRuntimeIdleCancellation> m_idleCancellation;
    std::map<QUuid, Parked<std::shared_ptr<Unloadable>>> m_runtimeWaits;
    int m_cancellations = 0;
    std::exception_ptr m_permissionError;
};

} // namespace vl::speech
