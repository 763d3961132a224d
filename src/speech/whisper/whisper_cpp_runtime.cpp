#include "speech/whisper/whisper_cpp_runtime.h"

#include "platform/bundle_info.h"
#include "speech/dictation_error.h"
#include "speech/whisper/whisper_cpp_model.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <unistd.h>

namespace vl::speech {

namespace {

std::atomic<WhisperCppLibrary*> installedLibrary{nullptr};

void exitWithoutTeardown()
{
    ::_exit(0);
}

QString queueLabel()
{
    return platform::BundleInfo::main().bundleIdentifier().value_or(QStringLiteral("app.vellumet"))
        + QStringLiteral(".whisper-cpp");
}

} // namespace

WhisperCppLibrary* whisperCppLibrary()
{
    return installedLibrary.load();
}

void setWhisperCppLibrary(WhisperCppLibrary* library)
{
    installedLibrary.store(library);
}

bool WhisperCppAbortFlag::isSet() const
{
    {
        std::lock_guard lock(m_lock);
        if (m_value)
            return true;
    }
    for (const auto& source : m_sources)
        if (source && source->isSet())
            return true;
    return false;
}

void WhisperCppAbortFlag::set()
{
    std::lock_guard lock(m_lock);
    m_value = true;
}

bool whisperCppAbortCallback(void* userData)
{
    if (!userData)
        return false;
    return static_cast<const WhisperCppAbortFlag*>(userData)->isSet();
}

void whisperCppProgressCallback(WhisperCppContext, void*, int progress, void* userData)
{
    if (!userData)
        return;
    const auto* target = static_cast<const WhisperCppProgress*>(userData);
    if (target->report)
        target->report(double(progress) / 100.0);
}

WhisperCppContextCalls WhisperCppContextCalls::over(WhisperCppLibrary* library)
{
    return {[library](const QString& modelFile) -> WhisperCppContext {
                library->backendDeviceCount();
                return library->initFromFile(modelFile.toUtf8(), true, true);
            },
            [library](WhisperCppContext context) { library->free(context); }};
}

WhisperCppLiveRuntimes::WhisperCppLiveRuntimes()
    : skipExitTeardown([] { std::atexit(&exitWithoutTeardown); })
{
}

WhisperCppLiveRuntimes& WhisperCppLiveRuntimes::shared()
{
    // Never destroyed: it is used while the process exits.
    static auto* registry = new WhisperCppLiveRuntimes();
    return *registry;
}

bool WhisperCppLiveRuntimes::registerRuntime(const std::shared_ptr<WhisperCppQuitReleasable>& runtime)
{
    std::lock_guard lock(m_lock);
    if (m_isQuitting)
        return false;
    m_runtimes[runtime.get()] = runtime;
    return true;
}

void WhisperCppLiveRuntimes::unregisterRuntime(const WhisperCppQuitReleasable* runtime)
{
    std::shared_ptr<WhisperCppQuitReleasable> released; // dropped outside the lock
    std::lock_guard lock(m_lock);
    const auto found = m_runtimes.find(runtime);
    if (found == m_runtimes.end())
        return;
    released = std::move(found->second);
    m_runtimes.erase(found);
}

void WhisperCppLiveRuntimes::noteLoadFailed()
{
    std::lock_guard lock(m_lock);
    m_aLoadFailed = true;
}

bool WhisperCppLiveRuntimes::aLoadFailed() const
{
    std::lock_guard lock(m_lock);
    return m_aLoadFailed;
}

bool WhisperCppLiveRuntimes::isQuitting() const
{
    std::lock_guard lock(m_lock);
    return m_isQuitting;
}

int WhisperCppLiveRuntimes::count() const
{
    std::lock_guard lock(m_lock);
    return int(m_runtimes.size());
}

void WhisperCppLiveRuntimes::releaseAllForQuit()
{
    std::vector<std::shared_ptr<WhisperCppQuitReleasable>> snapshot;
    {
        std::lock_guard lock(m_lock);
        m_isQuitting = true;
        for (const auto& [key, runtime] : m_runtimes)
            snapshot.push_back(runtime);
    }
    struct Group {
        std::mutex mutex;
        std::condition_variable done;
        int pending = 0;
    };
    auto group = std::make_shared<Group>();
    group->pending = int(snapshot.size());
    for (const auto& runtime : snapshot) {
        runtime->quitting()->set();
        // Runs after whatever the queue is doing now; the task is not awaited.
        runtime->queue().async([runtime, group] {
            runtime->unload();
            std::lock_guard lock(group->mutex);
            --group->pending;
            group->done.notify_all();
        });
    }
    bool timedOut = false;
    {
        std::unique_lock lock(group->mutex);
        timedOut = !group->done.wait_for(lock, quitBudget, [&] { return group->pending == 0; });
    }
    if (timedOut || aLoadFailed())
        skipExitTeardown();
}

WhisperCppRuntime::WhisperCppRuntime(QualityOfService quality, WhisperCppLiveRuntimes& live,
                                     WhisperCppLibrary& library, WhisperCppContextCalls calls)
    : m_quality(quality), m_queue(std::make_unique<support::SerialQueue>(queueLabel())), m_live(live), m_library(library), m_calls(std::move(calls))
{
}

WhisperCppRuntime::~WhisperCppRuntime()
{
    if (m_queue->isWorkerThread()) {
        support::SerialQueue* queue = m_queue.release();
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [queue] { delete queue; }, Qt::QueuedConnection);
    }
}

void WhisperCppRuntime::loadContext(const QString& modelFile)
{
    if (m_quitting->isSet())
        throw CancellationError();
    if (WhisperCppContext context = m_calls.open(modelFile)) {
        m_context = context;
        return;
    }
    m_live.noteLoadFailed();
    throw DictationError::modelNotLoaded();
}

void WhisperCppRuntime::unload()
{
    if (!m_context)
        return;
    m_calls.free(m_context);
    m_context = nullptr;
    m_live.unregisterRuntime(this);
}

QCoro::Task<std::shared_ptr<WhisperCppRuntime>> WhisperCppRuntime::load(QString modelFile, QualityOfService quality,
                                                                         WhisperCppLibrary& library,
                                                                         WhisperCppLiveRuntimes& live,
                                                                         std::optional<WhisperCppContextCalls> calls)
{
    static std::once_flag silenced;
    std::call_once(silenced, [&library] { library.silenceLog(); });
    if (!WhisperCppModel::hasModelFileMagic(modelFile))
        throw DictationError::modelNotLoaded();
    auto runtime = std::make_shared<WhisperCppRuntime>(quality, live, library,
                                                       calls.value_or(WhisperCppContextCalls::over(&library)));
    if (!live.registerRuntime(runtime))
        throw CancellationError();
    try {
        WhisperCppRuntime* opening = runtime.get(); // the frame keeps it alive
        auto open = runtime->run([opening, modelFile] { opening->loadContext(modelFile); });
        co_await std::move(open);
    } catch (...) {
        live.unregisterRuntime(runtime.get());
        throw;
    }
    co_return runtime;
}

int WhisperCppRuntime::threadCount(int processors)
{
    return std::clamp(processors, 1, 4);
}

WhisperCppFullParams WhisperCppRuntime::fullParams(std::optional<int> beamSize, std::optional<int> bestOf,
                                                   bool timestamps, std::optional<int> maxTextContext,
                                                   std::optional<int> maxSegmentLength) const
{
    WhisperCppFullParams params = m_library.defaultParams(beamSize ? WhisperCppFullParams::Strategy::beamSearch
                                                                   : WhisperCppFullParams::Strategy::greedy);
    params.nThreads = threadCount(QThread::idealThreadCount());
    if (maxTextContext)
        params.nMaxTextCtx = *maxTextContext;
    params.noTimestamps = !timestamps;
    params.printSpecial = false;
    params.printProgress = false;
    params.printRealtime = false;
    params.printTimestamps = false;
    if (maxSegmentLength) {
        params.tokenTimestamps = true;
        params.maxLen = *maxSegmentLength;
        params.splitOnWord = true;
    }
    params.detectLanguage = false;
    if (bestOf)
        params.greedyBestOf = *bestOf;
    if (beamSize)
        params.beamSize = *beamSize;
    return params;
}

std::optional<QString> WhisperCppRuntime::runLanguage() const
{
    const int id = m_library.fullLanguageId(m_context);
    if (id < 0)
        return std::nullopt;
    return m_library.languageString(id);
}

WhisperCppTranscript WhisperCppRuntime::transcribeNow(const std::vector<float>& samples, const QString& language,
                                                      const std::shared_ptr<WhisperCppAbortFlag>& abort)
{
    const auto combined = std::make_shared<WhisperCppAbortFlag>(QList<std::shared_ptr<WhisperCppAbortFlag>>{abort, m_quitting});
    if (!m_context || combined->isSet())
        throw CancellationError();
    if (samples.empty())
        return {};
    WhisperCppFullParams params = fullParams(std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
    params.language = language;
    params.abortCallback = &whisperCppAbortCallback;
    params.abortCallbackUserData = combined.get();
    const int result = m_library.full(m_context, params, samples.data(), int(samples.size()));
    if (combined->isSet())
        throw CancellationError();
    if (result != 0)
        throw DictationError::whisperFailed(result);
    WhisperCppTranscript transcript;
    const int segments = m_library.segmentCount(m_context);
    for (int i = 0; i < segments; ++i)
        transcript.text += m_library.segmentText(m_context, i);
    transcript.language = runLanguage();
    return transcript;
}

WhisperCppTimedTranscript WhisperCppRuntime::transcribeTimedNow(const std::vector<float>& samples,
                                                                qint64 languageDetectionStart,
                                                                const std::function<void(double)>& progress,
                                                                const std::shared_ptr<WhisperCppAbortFlag>& abort)
{
    const auto combined = std::make_shared<WhisperCppAbortFlag>(QList<std::shared_ptr<WhisperCppAbortFlag>>{abort, m_quitting});
    if (!m_context || combined->isSet())
        throw CancellationError();
    if (samples.empty())
        return {};
    const qint64 n = qint64(samples.size());
    const qint64 start = std::clamp<qint64>(languageDetectionStart, 0, n - 1);
    const qint64 end = std::min<qint64>(start + 480000, n);
    const int threads = fullParams(5, 5, true, 0, 90).nThreads;
    QString language = QStringLiteral("auto");
    if (m_library.pcmToMel(m_context, samples.data() + start, int(end - start), threads) == 0) {
        const int id = m_library.languageAutoDetect(m_context, 0, threads);
        if (id >= 0)
            if (const auto code = m_library.languageString(id))
                language = *code;
    }
    WhisperCppProgress reporter{progress};
    WhisperCppFullParams params = fullParams(5, 5, true, 0, 90);
    params.language = language;
    params.abortCallback = &whisperCppAbortCallback;
    params.abortCallbackUserData = combined.get();
    params.progressCallback = &whisperCppProgressCallback;
    params.progressCallbackUserData = &reporter;
    const int result = m_library.full(m_context, params, samples.data(), int(n));
    if (combined->isSet())
        throw CancellationError();
    if (result != 0)
        throw DictationError::whisperFailed(result);
    WhisperCppTimedTranscript transcript = timedTranscript();
    transcript.language = runLanguage();
    return transcript;
}

WhisperCppTimedTranscript WhisperCppRuntime::timedTranscript() const
{
    WhisperCppTimedTranscript transcript;
    const int endOfText = m_library.tokenEot(m_context);
    const int segments = m_library.segmentCount(m_context);
    for (int i = 0; i < segments; ++i) {
        WhisperCppTimedSegment segment;
        const int tokens = m_library.tokenCount(m_context, i);
        for (int j = 0; j < tokens; ++j) {
            const WhisperCppTokenData data = m_library.tokenData(m_context, i, j);
            if (data.id >= endOfText)
                continue;
            segment.tokens.append({m_library.tokenText(m_context, i, j), double(data.t0) / 100.0,
                                   double(data.t1) / 100.0, data.plog});
        }
        segment.text = m_library.segmentText(m_context, i);
        segment.start = double(m_library.segmentT0(m_context, i)) / 100.0;
        segment.end = double(m_library.segmentT1(m_context, i)) / 100.0;
        segment.noSpeechProbability = m_library.segmentNoSpeechProbability(m_context, i);
        transcript.segments.append(segment);
    }
    return transcript;
}

QCoro::Task<WhisperCppTranscript> WhisperCppRuntime::transcribe(std::shared_ptr<const std::vector<float>> samples,
                                                                QString language,
                                                                std::shared_ptr<WhisperCppAbortFlag> abort)
{
    auto self = shared_from_this();
    WhisperCppRuntime* runtime = self.get(); // the frame keeps it alive
    auto job = run([runtime, samples, language, abort] { return runtime->transcribeNow(*samples, language, abort); });
    co_return co_await std::move(job);
}

QCoro::Task<WhisperCppTimedTranscript> WhisperCppRuntime::transcribeTimed(std::shared_ptr<const std::vector<float>> samples,
                                                                          qint64 languageDetectionStart,
                                                                          std::function<void(double)> progress,
                                                                          std::shared_ptr<WhisperCppAbortFlag> abort)
{
    auto self = shared_from_this();
    WhisperCppRuntime* runtime = self.get(); // the frame keeps it alive
    auto job = run([runtime, samples, languageDetectionStart, progress, abort] {
        return runtime->transcribeTimedNow(*samples, languageDetectionStart, progress, abort);
    });
    co_return co_await std::move(job);
}

QCoro::Task<void> WhisperCppRuntime::unloadOnQueue()
{
    auto self = shared_from_this();
    WhisperCppRuntime* runtime = self.get(); // the frame keeps it alive
    auto job = run([runtime] { runtime->unload(); });
    co_await std::move(job);
}

} // namespace vl::speech
