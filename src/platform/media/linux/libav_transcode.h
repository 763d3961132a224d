#pragma once

// Re-encodes a movie into a new file with new output settings as one blocking operation: the
// creator names the source and destination, adds matching track pairs (the video first), and runs
// it. Samples move through the sample copier; progress comes from the first pair's sample times in
// steps of at least one per cent and only forwards; a cancellation or failure abandons the output
// (no half-written file is left behind).
#include "platform/media/media_system.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace vl::platform {

struct TranscodeVideoSettings {
    // Even sides.
    QSize size;
    int framesPerSecond = 30;
    qint64 bitRate = 2000000;
    QString preset = QStringLiteral("veryfast");
    // Applied to each source frame (32-bit BGRA at the source's size) with its source time; its
    // answer is scaled to `size`. None: the frames pass unchanged.
    std::function<QImage(const QImage& frame, double time)> composition;
};

struct TranscodeAudioSettings {
    // 1 or 2.
    int channels = 2;
    int sampleRate = 48000;
    int bitRate = 192000;
};

class LibavTranscode {
public:
    // Opens the source; throws MediaError when it cannot be read. `duration` (seconds of the source
    // to copy) is the denominator of progress; `label` names the copy's worker.
    LibavTranscode(const QString& source, const QString& destination, double duration, QString label,
                   std::function<bool()> isCancelled, std::function<void(double)> progress);
    ~LibavTranscode();
    LibavTranscode(const LibavTranscode&) = delete;
    LibavTranscode& operator=(const LibavTranscode&) = delete;

    // The `track`th video or audio track of the source (0-based among its kind) as one pair.
    // Throws MediaError(failed) when the track is missing or the settings cannot be written.
    void addVideoPair(int track, const TranscodeVideoSettings& settings);
    void addAudioPair(int track, const TranscodeAudioSettings& settings);

    // Copies every pair and finishes the file. Throws MediaError: cancelled when the cancellation
    // was asked by the time copying ended; a MediaFileError for the file system's failures (its
    // errno); failed otherwise. Runs once.
    void run();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace vl::platform
