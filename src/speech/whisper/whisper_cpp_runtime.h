#pragma once

// One whisper.cpp context (one loaded model) and the serial queue every call on it runs on, so
// the context is never used from two threads. A process-wide registry knows every runtime whose
// model is open or opening; at termination it frees them all within 500 ms and, when that does
// not finish cleanly, makes the process skip the rest of its exit-time teardown (a static
// destructor must not race a whisper.cpp call still running on a queue).
#include "speech/whisper/whisper_cpp_library.h"
#include "support/serial_queue.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vl::speech {

// Thread-safe; set only ever goes from false to true. Set when its own value or any source is set.
class WhisperCppAbortFlag {
public:
    explicit WhisperCppAbortFlag(QList<std::shared_ptr<WhisperCppAbortFlag>> sources = {}) : m_sources(std::move(sources)) {}
    bool isSet() const;
    void set();

private:
    mutable std::mutex m_lock;
    const QList<std::shared_ptr<WhisperCppAbortFlag>> m_sources;
    bool m_value = false;
};

// The C abort callback: false without user data, else whether the flag passed as user data is set.
bool whisperCppAbortCallback(void* userData);

struct WhisperCppContextCalls {
    std::function<WhisperCppContext(const QString& modelFile)> open;
    std::function<void(WhisperCppContext)> free;

    // Over the library: ggml's device count once (discarded), then the file opened with GPU and
    // flash attention on.
    static WhisperCppContextCalls over(WhisperCppLibrary* library);
};

class WhisperCppQuitReleasable {
public:
    virtual ~WhisperCppQuitReleasable() = default;
    virtual const std::shared_ptr<WhisperCppAbortFlag>& quitting() const = 0;
    virtual support::SerialQueue& queue() = 0;
    virtual void unload() = 0;
};

class WhisperCppLiveRuntimes {
public:
    WhisperCppLiveRuntimes();
    static WhisperCppLiveRuntimes& shared();

    std::chrono::milliseconds quitBudget{500};
    // By default registers an exit handler that ends the process with _exit(0), so the handlers
    // and static destructors registered before it never run.
    std::function<void()> skipExitTeardown;

    bool registerRuntime(const std::shared_ptr<WhisperCppQuitReleasable>& runtime);
    void unregisterRuntime(const WhisperCppQuitReleasable* runtime);
    void noteLoadFailed();
    bool aLoadFailed() const;
    bool isQuitting() const;
    int count() const;
    // Blocking, on the main thread while the application terminates.
    void releaseAllForQuit();

private:
    mutable std::mutex m_lock;
    std::map<const WhisperCppQuitReleasable*, std::shared_ptr<WhisperCppQuitReleasable>> m_runtimes;
    bool m_isQuitting = false;
    bool m_aLoadFailed = false;
};

struct WhisperCppTranscript {
    QString text;
    std::optional<QString> language;
    friend bool operator==(const WhisperCppTranscript&, const WhisperCppTranscript&) = default;
};

struct WhisperCppTimedToken {
    QString text;
    double start = 0;
    double end = 0;
    float logProbability = 0;
    friend bool operator==(const WhisperCppTimedToken&, const WhisperCppTimedToken&) = default;
};

struct WhisperCppTimedSegment {
    QString text;
    double start = 0;
    double end = 0;
    float noSpeechProbability = 0;
    QList<WhisperCppTimedToken> tokens;
    friend bool operator==(const WhisperCppTimedSegment&, const WhisperCppTimedSegment&) = default;
};

struct WhisperCppTimedTranscript {
    std::optional<QString> language;
    QList<WhisperCppTimedSegment> segments;
    friend bool operator==(const WhisperCppTimedTranscript&, const WhisperCppTimedTranscript&) = default;
};

// The user data of the progress callback.
struct WhisperCppProgress {
    std::function<void(double)> report;
};
void whisperCppProgressCallback(WhisperCppContext context, void* state, int progress, void* userData);

class WhisperCppTranscribing {
public:
    virtual ~WhisperCppTranscribing() = default;
    virtual QCoro::Task<WhisperCppTranscript> transcribe(std::shared_ptr<const std::vector<float>> samples, QString language,
                                                         std::shared_ptr<WhisperCppAbortFlag> abort) = 0;
    virtual QCoro::Task<void> unloadOnQueue() = 0;
};

class WhisperCppTimedTranscribing {
public:
    virtual ~WhisperCppTimedTranscribing() = default;
    virtual QCoro::Task<WhisperCppTimedTranscript> transcribeTimed(std::shared_ptr<const std::vector<float>> samples,
                                                                   qint64 languageDetectionStart,
                                                                   std::function<void(double)> progress,
                                                                   std::shared_ptr<WhisperCppAbortFlag> abort) = 0;
    virtual QCoro::Task<void> unloadOnQueue() = 0;
};

class WhisperCppRuntime final : public WhisperCppQuitReleasable,
                                public WhisperCppTranscribing,
                                public WhisperCppTimedTranscribing,
                                public std::enable_shared_from_this<WhisperCppRuntime> {
public:
    enum class QualityOfService { userInitiated, utility };

    WhisperCppRuntime(QualityOfService quality, WhisperCppLiveRuntimes& live, WhisperCppLibrary& library,
                      WhisperCppContextCalls calls);
    ~WhisperCppRuntime() override;

    const std::shared_ptr<WhisperCppAbortFlag>& quitting() const override { return m_quitting; }
    support::SerialQueue& queue() override { return *m_queue; }
    QualityOfService qualityOfService() const { return m_quality; }

    // The only way onto the queue.
    template <class F>
    auto run(F work)
    {
        return m_queue->async(std::move(work));
    }

    // On the queue.
    void loadContext(const QString& modelFile);
    void unload() override;
    bool hasContext() const { return m_context != nullptr; }

    // Checks the file's magic, registers, and opens it on the new runtime's queue. Throws error 7,
    // or CancellationError while the application terminates.
    static QCoro::Task<std::shared_ptr<WhisperCppRuntime>> load(QString modelFile, QualityOfService quality,
                                                                WhisperCppLibrary& library,
                                                                WhisperCppLiveRuntimes& live = WhisperCppLiveRuntimes::shared(),
                                                                std::optional<WhisperCppContextCalls> calls = std::nullopt);

    QCoro::Task<WhisperCppTranscript> transcribe(std::shared_ptr<const std::vector<float>> samples, QString language,
                                                 std::shared_ptr<WhisperCppAbortFlag> abort) override;
    QCoro::Task<WhisperCppTimedTranscript> transcribeTimed(std::shared_ptr<const std::vector<float>> samples,
                                                           qint64 languageDetectionStart,
                                                           std::function<void(double)> progress,
                                                           std::shared_ptr<WhisperCppAbortFlag> abort) override;
    QCoro::Task<void> unloadOnQueue() override;

    // The parameters of a run, over the library's defaults for the strategy.
    WhisperCppFullParams fullParams(std::optional<int> beamSize, std::optional<int> bestOf, bool timestamps,
                                    std::optional<int> maxTextContext, std::optional<int> maxSegmentLength) const;
    WhisperCppTimedTranscript timedTranscript() const;
    // The active processors, clamped to 1...4.
    static int threadCount(int processors);

    // Blocking, on the queue: the two runs.
    WhisperCppTranscript transcribeNow(const std::vector<float>& samples, const QString& language,
                                       const std::shared_ptr<WhisperCppAbortFlag>& abort);
    WhisperCppTimedTranscript transcribeTimedNow(const std::vector<float>& samples, qint64 languageDetectionStart,
                                                 const std::function<void(double)>& progress,
                                                 const std::shared_ptr<WhisperCppAbortFlag>& abort);

private:
    std::optional<QString> runLanguage() const;

    QualityOfService m_quality;
    // Owned through a pointer: when the last owner lets go on the queue's own thread, the queue
    // is deleted later on the main thread (a queue cannot join its own thread).
    std::unique_ptr<support::SerialQueue> m_queue;
    WhisperCppLiveRuntimes& m_live;
    WhisperCppLibrary& m_library;
    WhisperCppContextCalls m_calls;
    std::shared_ptr<WhisperCppAbortFlag> m_quitting = std::make_shared<WhisperCppAbortFlag>();
    WhisperCppContext m_context = nullptr;
};

} // namespace vl::speech
