#include "speech/whisper/scripted_whisper_library.h"

#include <thread>

namespace vl::speech::test {

WhisperCppContext ScriptedWhisperLibrary::initFromFile(const QByteArray&, bool, bool)
{
    if (openFails)
        return nullptr;
    return reinterpret_cast<WhisperCppContext>(quintptr(++opens));
}

void ScriptedWhisperLibrary::free(WhisperCppContext)
{
    std::this_thread::sleep_for(freeTakes);
    ++frees;
}

WhisperCppFullParams ScriptedWhisperLibrary::defaultParams(WhisperCppFullParams::Strategy strategy)
{
    WhisperCppFullParams params;
    params.strategy = strategy;
    params.nMaxTextCtx = 16384;
    params.greedyBestOf = strategy == WhisperCppFullParams::Strategy::greedy ? 5 : -1;
    params.beamSize = strategy == WhisperCppFullParams::Strategy::beamSearch ? 5 : -1;
    return params;
}

int ScriptedWhisperLibrary::full(WhisperCppContext context, const WhisperCppFullParams& params, const float* samples, int count)
{
    ++fulls;
    lastParams = params;
    lastCount = count;
    firstSample = samples;
    for (const int progress : progressReports)
        if (params.progressCallback)
            params.progressCallback(context, nullptr, progress, params.progressCallbackUserData);
    for (int poll = 0; poll < abortPolls; ++poll) {
        if (params.abortCallback && params.abortCallback(params.abortCallbackUserData)) {
            sawAbort = true;
            return -6;
        }
        std::this_thread::sleep_for(pauseBetweenPolls);
    }
    return fullResult;
}

std::optional<QString> ScriptedWhisperLibrary::languageString(int id)
{
    static const QStringList codes{"en", "fr", "de"};
    if (id < 0 || id >= codes.size())
        return std::nullopt;
    return codes[id];
}

int ScriptedWhisperLibrary::pcmToMel(WhisperCppContext, const float* samples, int count, int)
{
    melSamples = samples;
    melLength = count;
    return melResult;
}

} // namespace vl::speech::test
