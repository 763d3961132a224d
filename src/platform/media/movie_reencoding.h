#pragma once
// Re-encodes one movie whole into a compact H.264 and AAC file for sending elsewhere: the first
// video track at a fixed frame rate (each output frame shows the latest source picture at or before
// its time), scaled with Lanczos or cut to the output size, and every audio track summed at equal
// volume into one track. Blocking: run it off the main thread.
#include <QSize>
#include <QString>

#include <functional>

namespace vl::platform {

struct MovieReencodeRequest {
    QString source;
    // Its extension picks the container (".mp4": MPEG-4).
    QString destination;
    // Seconds of the source to write; also what progress counts against.
    double duration = 0;
    // Even sides.
    QSize outputSize;
    // Lanczos scaling to the output size; off: the output's size is cut from the top left corner.
    bool scales = false;
    int framesPerSecond = 30;
    qint64 videoBitRate = 8000000;
    double keyFrameSeconds = 2;
    QString preset = QStringLiteral("veryfast");
    QString profile = QStringLiteral("high");
    // Stereo AAC at 48 kHz; no audio track when the source has none.
    int audioBitRate = 192000;
    bool fastStart = true;
    // Names the copying thread.
    QString label;
    std::function<bool()> isCancelled;
    // 0...1, rising by at least 0.01 between calls; called on the copying thread.
    std::function<void(double)> progress;
};

// Throws MediaError: cancelled when `isCancelled` said so; a MediaFileError with the errno for the
// file system's failures (ENOSPC for a full disk); failed otherwise. Leaves no file at the
// destination on failure. Opens the media module on first use.
void reencodeMovie(const MovieReencodeRequest& request);

} // namespace vl::platform
