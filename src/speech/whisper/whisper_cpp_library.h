#pragma once

// The seam through which the runtime reaches whisper.cpp: the library's functions that dictation
// uses, one virtual call each, over opaque context handles. whisper.cpp is not packaged for this
// system, so no implementation is built in: whisperCppLibrary() answers none and the engine shows
// as not installed. A build that links whisper.cpp installs its adapter with setWhisperCppLibrary;
// the tests install a scripted fake.
#include <QString>

#include <cstdint>
#include <optional>

namespace vl::speech {

using WhisperCppContext = void*;

// The subset of whisper_full_params that is set here; everything else stays the library's default.
struct WhisperCppFullParams {
    enum class Strategy { greedy, beamSearch };
    Strategy strategy = Strategy::greedy;
    int nThreads = 4;
    int nMaxTextCtx = 16384;
    bool noTimestamps = false;
    bool printSpecial = false;
    bool printProgress = true;
    bool printRealtime = false;
    bool printTimestamps = true;
    bool tokenTimestamps = false;
    int maxLen = 0;
    bool splitOnWord = false;
    bool detectLanguage = false;
    int greedyBestOf = 5;
    int beamSize = 5;
    QString language = QStringLiteral("en");
    // C callbacks with their user data, as whisper.cpp takes them.
    bool (*abortCallback)(void* userData) = nullptr;
    void* abortCallbackUserData = nullptr;
    void (*progressCallback)(WhisperCppContext context, void* state, int progress, void* userData) = nullptr;
    void* progressCallbackUserData = nullptr;
};

struct WhisperCppTokenData {
    int id = 0;
    int64_t t0 = 0;
    int64_t t1 = 0;
    float plog = 0;
};

class WhisperCppLibrary {
public:
    virtual ~WhisperCppLibrary() = default;

    virtual int backendDeviceCount() = 0;
    // whisper_context_default_params with use_gpu and flash_attn on; none on failure.
    virtual WhisperCppContext initFromFile(const QByteArray& utf8Path, bool useGpu, bool flashAttention) = 0;
    virtual void free(WhisperCppContext context) = 0;
    // Routes the library's log to a callback that drops every message.
    virtual void silenceLog() = 0;
    // whisper_full_default_params for the strategy, in this struct's form.
    virtual WhisperCppFullParams defaultParams(WhisperCppFullParams::Strategy strategy) = 0;
    virtual int full(WhisperCppContext context, const WhisperCppFullParams& params, const float* samples, int count) = 0;
    virtual int segmentCount(WhisperCppContext context) = 0;
    virtual QString segmentText(WhisperCppContext context, int segment) = 0;
    virtual int64_t segmentT0(WhisperCppContext context, int segment) = 0;
    virtual int64_t segmentT1(WhisperCppContext context, int segment) = 0;
    virtual float segmentNoSpeechProbability(WhisperCppContext context, int segment) = 0;
    virtual int tokenCount(WhisperCppContext context, int segment) = 0;
    virtual WhisperCppTokenData tokenData(WhisperCppContext context, int segment, int token) = 0;
    virtual QString tokenText(WhisperCppContext context, int segment, int token) = 0;
    virtual int tokenEot(WhisperCppContext context) = 0;
    virtual int fullLanguageId(WhisperCppContext context) = 0;
    virtual std::optional<QString> languageString(int id) = 0;
    virtual int pcmToMel(WhisperCppContext context, const float* samples, int count, int threads) = 0;
    virtual int languageAutoDetect(WhisperCppContext context, int offsetMilliseconds, int threads) = 0;
};

// None when whisper.cpp is not part of this build.
WhisperCppLibrary* whisperCppLibrary();
void setWhisperCppLibrary(WhisperCppLibrary* library);

} // namespace vl::speech
