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

#include <QList>

#include <functional>
#include <memory>

namespace vl::platform {

// How a source picture becomes one of the output's size.
enum class TranscodeFit {
    // Scaled (bilinear) to the output size.
    stretch,
    // Scaled with Lanczos to the output size.
    lanczos,
    // The output's size cut from the top left corner, unscaled (the source is at least as large).
    cropTopLeft,
};

struct TranscodeVideoSettings {
    // Even sides.
    QSize size;
    int framesPerSecond = 30;
    qint64 bitRate = 2000000;
    QString preset = QStringLiteral("veryfast");
    // Applied to each source frame (32-bit BGRA at the source's size) with its source time; its
    // answer is scaled to `size`. None: the frames pass unchanged.
    std::function<QImage(const QImage& frame, double time)> composition;
    TranscodeFit fit = TranscodeFit::stretch;
    // Off: every source picture is written at its own time. On: output frame k (at k / fps from
    // the movie's start, for `duration` seconds) shows the latest source picture at or before it,
    // so a faster source is thinned and gaps repeat the last picture.
    bool fixedFrameRate = false;
    double duration = 0;
    // Frames between key frames; 0: one a second.
    int keyFrameInterval = 0;
    // The encoder's profile ("high"); empty: the preset's.
    QString profile;
    // Off: `bitRate` is an average the encoder may exceed briefly, with its preset's look-ahead
    // and B-frames. On: a ceiling too, without look-ahead or B-frames, so memory stays flat.
    bool streaming = true;
    // With `streaming` off, whether the encoder may store pictures out of their order (B-frames,
    // as its preset has them); off, each picture follows the one before.
    bool bFrames = true;
    // Encoder threads; 0: as many as the processors this process may run on.
    int threads = 2;
    // The source picture's decoder threads; 1: on the copying thread itself, 0: as many as the
    // processors this process may run on.
    int decoderThreads = 1;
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
    // The listed audio tracks (0-based among the audio tracks) summed at 1 / their number into one
    // track, each placed by its own times on the movie's clock (silence where one has none).
    void addMixedAudioPair(const QList<int>& tracks, const TranscodeAudioSettings& settings);
    // The movie's index goes first, so that it plays while it downloads (MPEG-4 and QuickTime).
    void setFastStart(bool fastStart);
    // How many audio tracks the source has.
    int audioTrackCount() const;

    // Copies every pair and finishes the file. Throws MediaError: cancelled when the cancellation
    // was asked by the time copying ended; a MediaFileError for the file system's failures (its
    // errno); failed otherwise. Runs once.
    void run();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace vl::platform
