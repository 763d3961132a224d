#include "speech/dictation/dictation_transcription_coordinator.h"

#include "speech/dictation/dictation_language.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation_error.h"
#include "speech/whisper/whisper_cpp_completed_audio_transcriber.h"
#include "speech/whisper/whisper_cpp_model.h"

#include <QDir>

namespace vl::speech {

namespace {

class ScheduledIdleCancellation final : public DictationRuntimeIdleCancellation {
public:
    explicit ScheduledIdleCancellation(support::ScheduledCall call) : m_call(std::move(call)) {}
    void cancel() override { m_call.cancel(); }

private:
    support::ScheduledCall m_call;
};

QString standardised(const QString& folder)
{
    return QDir::cleanPath(folder);
}

} // namespace

std::shared_ptr<DictationRuntimeIdleCancellation> SchedulerDictationRuntimeIdleScheduler::schedule(double seconds,
                                                                                                  std::function<void()> action)
{
    return std::make_shared<ScheduledIdleCancellation>(
        m_scheduler.schedule(std::chrono::milliseconds(qint64(seconds * 1000.0)), std::move(action)));
}

DictationTranscriptionCoordinator::DictationTranscriptionCoordinator(
    std::function<DictationTranscriptionEngine()> selectedEngine, DictationModelManager& modelManager,
    std::shared_ptr<CompletedAudioTranscribing> appleTranscriber, std::function<bool()> speechRecognitionAuthorized,
    WhisperFactory whisperFactory, std::shared_ptr<DictationRuntimeIdleScheduling> idleScheduler, double idleTimeout,
    std::function<QString()> macLanguage, QObject* parent)
    : QObject(parent), m_selectedEngine(std::move(selectedEngine)), m_models(modelManager),
      m_apple(std::move(appleTranscriber)), m_speechRecognitionAuthorized(std::move(speechRecognitionAuthorized)),
      m_whisperFactory(std::move(whisperFactory)), m_idleScheduler(std::move(idleScheduler)), m_idleTimeout(idleTimeout),
      m_macLanguage(std::move(macLanguage))
{
}

DictationTranscriptionCoordinator::WhisperFactory DictationTranscriptionCoordinator::defaultWhisperFactory(WhisperCppLibrary* library)
{
    return [library](QString folder) -> QCoro::Task<std::shared_ptr<Unloadable>> {
        const auto file = WhisperCppModel::modelFile(folder, {WhisperCppModel{largeV3TurboIdentifier, largeV3TurboFileName, {},
                                                                              largeV3TurboByteCount, {}}});
        if (!file)
            throw FileFrameworkError(FileFrameworkError::noSuchFile);
        if (!library)
            throw DictationError::modelNotLoaded();
        auto loading = WhisperCppCompletedAudioTranscriber::load(*file, *library);
        std::shared_ptr<Unloadable> loaded = co_await std::move(loading);
        co_return loaded;
    };
}

std::optional<QString> DictationTranscriptionCoordinator::whisperFolder() const
{
    if (m_selectedEngine() != DictationTranscriptionEngine::whisperCppTurbo)
        return std::nullopt;
    return m_models.installedModelURL(DictationTranscriptionEngine::whisperCppTurbo);
}

bool DictationTranscriptionCoordinator::transcribesWithAppleSpeech() const
{
    return !whisperFolder().has_value();
}

QString DictationTranscriptionCoordinator::partialTranscript() const
{
    return m_active ? m_active->partialTranscript() : QString();
}

void DictationTranscriptionCoordinator::cancelIdleRelease()
{
    if (m_idleCancellation) {
        m_idleCancellation->cancel();
        m_idleCancellation.reset();
    }
}

void DictationTranscriptionCoordinator::scheduleIdleRelease()
{
    if (m_idleCancellation)
        m_idleCancellation->cancel();
    QPointer<DictationTranscriptionCoordinator> self(this);
    m_idleCancellation = m_idleScheduler->schedule(m_idleTimeout, [self] {
        if (self)
            self->releaseWhisperRuntime();
    });
}

void DictationTranscriptionCoordinator::throwIfCancelledSince(int count)
{
    if (m_cancellations == count)
        return;
    if ((m_cached || m_pending) && !m_idleCancellation)
        scheduleIdleRelease();
    throw CancellationError();
}

QCoro::Task<TranscriptionResult> DictationTranscriptionCoordinator::transcribe(QString audioURL, QString language,
                                                                               double recordedDuration)
{
    QPointer<DictationTranscriptionCoordinator> self(this);
    const int count = m_cancellations;
    auto choosing = loadWhisperRuntime(count);
    const std::shared_ptr<CompletedAudioTranscribing> transcriber = co_await std::move(choosing);
    if (!self)
        throw CancellationError();
    if (transcriber == m_apple && !m_speechRecognitionAuthorized()) {
        if (!m_permissionError)
            m_permissionError = std::make_exception_ptr(DictationError::permissionsRequired());
        std::rethrow_exception(m_permissionError);
    }
    const bool isWhisper = dynamic_cast<Unloadable*>(transcriber.get()) != nullptr;
    DictationTranscriptionEngine engine = DictationTranscriptionEngine::appleSpeech;
    if (isWhisper) {
        cancelIdleRelease();
        engine = m_selectedEngine();
    }
    m_active = transcriber;
    const QString resolved = resolvedDictationLanguage(language, engine == DictationTranscriptionEngine::whisperCppTurbo,
                                                       m_macLanguage);
    TranscriptionResult result;
    try {
        auto transcription = transcriber->transcribe(audioURL, resolved, recordedDuration);
        result = co_await std::move(transcription);
    } catch (...) {
        if (self) {
            if (isWhisper)
                self->scheduleIdleRelease();
            self->m_active.reset();
        }
        throw;
    }
    if (!self)
        co_return result;
    if (isWhisper)
        scheduleIdleRelease();
    if (result.language == QLatin1String("auto") || result.language.isEmpty())
        result.language = m_macLanguage();
    m_active.reset();
    co_return result;
}

QCoro::Task<std::shared_ptr<CompletedAudioTranscribing>> DictationTranscriptionCoordinator::loadWhisperRuntime(int count)
{
    QPointer<DictationTranscriptionCoordinator> self(this);
    int attempts = 0;
    for (;;) {
        throwIfCancelledSince(count);
        const auto folder = whisperFolder();
        if (!folder) {
            if (m_cached || m_pending)
                releaseWhisperRuntime();
            co_return std::shared_ptr<CompletedAudioTranscribing>(m_apple); // a copy: co_return moves from lvalues
        }
        if (m_cached && standardised(m_cached->modelFolder) == standardised(*folder))
            co_return std::shared_ptr<CompletedAudioTranscribing>(m_cached->transcriber);
        releaseMismatchedWhisper(*folder);
        const auto load = startWhisperLoad(*folder);
        bool evicted = false;
        std::shared_ptr<Unloadable> loaded;
        try {
            auto waiting = awaitWhisperLoadUntilCancelled(load);
            loaded = co_await std::move(waiting);
        } catch (const WhisperLoadEvicted&) {
            evicted = true;
        }
        if (!self)
            throw CancellationError();
        if (!evicted) {
            throwIfCancelledSince(count);
            co_return loaded;
        }
        if (attempts == 3) {
            throwIfCancelledSince(count);
            throw DictationError::modelChangedWhileLoading();
        }
        ++attempts;
    }
}

void DictationTranscriptionCoordinator::releaseMismatchedWhisper(const QString& folder)
{
    const QString wanted = standardised(folder);
    const bool cacheMatches = !m_cached || standardised(m_cached->modelFolder) == wanted;
    if (m_pending) {
        if (!cacheMatches || standardised(m_pending->modelFolder) != wanted)
            releaseWhisperRuntime();
    } else if (!cacheMatches) {
        releaseWhisperRuntime();
    }
}

std::shared_ptr<DictationTranscriptionCoordinator::WhisperLoad>
DictationTranscriptionCoordinator::startWhisperLoad(const QString& folder)
{
    if (m_pending && standardised(m_pending->modelFolder) == standardised(folder))
        return m_pending;
    const std::optional<Unloading> previous = m_unloading;
    QPointer<DictationTranscriptionCoordinator> self(this);
    const WhisperFactory factory = m_whisperFactory;
    auto load = std::make_shared<WhisperLoad>();
    load->modelFolder = folder;
    load->task = MainJob<std::shared_ptr<Unloadable>>::start(
        [self, previous, factory, folder](support::CancellationToken token) -> QCoro::Task<std::shared_ptr<Unloadable>> {
            if (previous) {
                co_await previous->task;
                if (self && self->m_unloading && self->m_unloading->token == previous->token)
                    self->m_unloading.reset();
            }
            if (token.isCancelled())
                throw CancellationError();
            auto making = factory(folder);
            std::shared_ptr<Unloadable> made = co_await std::move(making);
            co_return made;
        });
    m_pending = load;
    return load;
}

QCoro::Task<std::shared_ptr<DictationTranscriptionCoordinator::Unloadable>>
DictationTranscriptionCoordinator::finishWhisperLoad(QPointer<DictationTranscriptionCoordinator> self,
                                                     std::shared_ptr<WhisperLoad> load)
{
    std::shared_ptr<Unloadable> loaded;
    std::exception_ptr error;
    try {
        loaded = co_await load->task;
    } catch (...) {
        error = std::current_exception();
    }
    if (self && self->m_pending == load) {
        self->m_pending.reset();
        if (loaded)
            self->m_cached = Cached{load->modelFolder, loaded};
    }
    if (load->isEvicted)
        throw WhisperLoadEvicted();
    if (error)
        std::rethrow_exception(error);
    if (self && self->m_cached && self->m_cached->transcriber == loaded)
        co_return loaded;
    throw WhisperLoadEvicted();
}

QCoro::Task<> DictationTranscriptionCoordinator::deliverToWaiter(QPointer<DictationTranscriptionCoordinator> self,
                                                                 std::shared_ptr<WhisperLoad> load, QUuid id)
{
    std::shared_ptr<Unloadable> loaded;
    std::exception_ptr error;
    try {
        auto finishing = finishWhisperLoad(self, load);
        loaded = co_await std::move(finishing);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    const auto found = self->m_runtimeWaits.find(id);
    if (found == self->m_runtimeWaits.end())
        co_return; // cancel took the waiter; the load's effect on the cache stays
    auto waiter = found->second;
    self->m_runtimeWaits.erase(found);
    if (error)
        waiter.fail(error);
    else
        waiter.resume(loaded);
}

QCoro::Task<std::shared_ptr<DictationTranscriptionCoordinator::Unloadable>>
DictationTranscriptionCoordinator::awaitWhisperLoadUntilCancelled(std::shared_ptr<WhisperLoad> load)
{
    QPointer<DictationTranscriptionCoordinator> self(this);
    const QUuid id = QUuid::createUuid();
    Parked<std::shared_ptr<Unloadable>> waiter;
    m_runtimeWaits.emplace(id, waiter);
    deliverToWaiter(self, load, id);
    const std::shared_ptr<Unloadable> loaded = co_await waiter;
    if (!self || !self->m_cached || self->m_cached->transcriber != loaded)
        throw WhisperLoadEvicted();
    co_return loaded;
}

QCoro::Task<> DictationTranscriptionCoordinator::finishInBackground(QPointer<DictationTranscriptionCoordinator> self,
                                                                    std::shared_ptr<WhisperLoad> load)
{
    try {
        auto finishing = finishWhisperLoad(self, load);
        co_await std::move(finishing);
    } catch (...) {
    }
}

void DictationTranscriptionCoordinator::releaseWhisperRuntime()
{
    cancelIdleRelease();
    std::optional<MainJob<void>> previous;
    if (m_unloading)
        previous = m_unloading->task;
    std::optional<MainJob<std::shared_ptr<Unloadable>>> evictedLoad;
    if (m_pending) {
        m_pending->task.cancel();
        m_pending->isEvicted = true;
        evictedLoad = m_pending->task;
        m_pending.reset();
    }
    std::optional<MainJob<void>> unloadCached;
    if (m_cached) {
        unloadCached = m_cached->transcriber->unload();
        m_cached.reset();
    }
    if (!previous && !evictedLoad && !unloadCached)
        return;
    auto job = MainJob<void>::start([previous, evictedLoad, unloadCached](support::CancellationToken) -> QCoro::Task<void> {
        if (previous)
            co_await *previous;
        if (evictedLoad) {
            std::shared_ptr<Unloadable> arrived;
            try {
                arrived = co_await *evictedLoad;
            } catch (...) {
            }
            if (arrived) {
                const auto unloading = arrived->unload();
                co_await unloading;
            }
        }
        if (unloadCached)
            co_await *unloadCached;
    });
    m_unloading = Unloading{QUuid::createUuid(), job};
}

void DictationTranscriptionCoordinator::prepare(const QString&)
{
    const auto folder = whisperFolder();
    if (!folder)
        return;
    cancelIdleRelease();
    if (m_cached && standardised(m_cached->modelFolder) == standardised(*folder))
        return;
    if (m_pending && standardised(m_pending->modelFolder) == standardised(*folder))
        return;
    releaseMismatchedWhisper(*folder);
    const auto load = startWhisperLoad(*folder);
    finishInBackground(QPointer<DictationTranscriptionCoordinator>(this), load);
}

void DictationTranscriptionCoordinator::cancel()
{
    ++m_cancellations;
    auto waits = std::exchange(m_runtimeWaits, {});
    for (auto& [id, waiter] : waits)
        waiter.fail(std::make_exception_ptr(CancellationError()));
    if (m_active) {
        m_active->cancel();
        return;
    }
    if ((m_cached || m_pending) && !m_idleCancellation)
        scheduleIdleRelease();
}

} // namespace vl::speech
