#pragma once

// A whisper.cpp of the tests: contexts are counters, a run returns a scripted code and segments
// after polling the abort callback a set number of times (optionally pausing between polls), and
// reports scripted progress; free can be made slow. Thread-safe where the runtime's queue calls it.
#include "speech/whisper/whisper_cpp_library.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>

namespace vl::speech::test {

struct ScriptedSegment {
    QString text;
    int64_t t0 = 0;
    int64_t t1 = 0;
    float noSpeech = 0;
    QList<WhisperCppTokenData> tokens;
    QStringList tokenTexts;
};

class ScriptedWhisperLibrary final : public WhisperCppLibrary {
public:
    // Script.
    bool openFails = false;
    int fullResult = 0;
    int abortPolls = 1;
    std::chrono::milliseconds pauseBetweenPolls{0};
    std::chrono::milliseconds freeTakes{0};
    QList<int> progressReports;
    QList<ScriptedSegment> segments;
    int languageId = 0;     // "en"
    int detectedId = 1;     // "fr"
    int melResult = 0;
    // Observed.
    std::atomic<int> opens{0};
    std::atomic<int> frees{0};
    std::atomic<int> fulls{0};
    std::atomic<bool> sawAbort{false};
    WhisperCppFullParams lastParams;
    int lastCount = 0;
    int melOffset = -1;
    int melLength = -1;

    int backendDeviceCount() override { return 1; }
    WhisperCppContext initFromFile(const QByteArray&, bool, bool) override;
    void free(WhisperCppContext) override;
    void silenceLog() override {}
    WhisperCppFullParams defaultParams(WhisperCppFullParams::Strategy strategy) override;
    int full(WhisperCppContext, const WhisperCppFullParams& params, const float* samples, int count) override;
    int segmentCount(WhisperCppContext) override { return int(segments.size()); }
    QString segmentText(WhisperCppContext, int i) override { return segments[i].text; }
    int64_t segmentT0(WhisperCppContext, int i) override { return segments[i].t0; }
    int64_t segmentT1(WhisperCppContext, int i) override { return segments[i].t1; }
    float segmentNoSpeechProbability(WhisperCppContext, int i) override { return segments[i].noSpeech; }
    int tokenCount(WhisperCppContext, int i) override { return int(segments[i].tokens.size()); }
    WhisperCppTokenData tokenData(WhisperCppContext, int i, int j) override { return segments[i].tokens[j]; }
    QString tokenText(WhisperCppContext, int i, int j) override { return segments[i].tokenTexts.value(j); }
    int tokenEot(WhisperCppContext) override { return 50257; }
    int fullLanguageId(WhisperCppContext) override { return languageId; }
    std::optional<QString> languageString(int id) override;
    int pcmToMel(WhisperCppContext, const float* samples, int count, int) override;
    int languageAutoDetect(WhisperCppContext, int, int) override { return detectedId; }

    const float* firstSample = nullptr;
    const float* melSamples = nullptr;
};

} // namespace vl::speech::test
