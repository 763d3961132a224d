#pragma once
// Re-encodes one movie through a list of kept source ranges and a per-frame edit, into a new plain
// QuickTime movie (H.264 and AAC), in one streaming pass: output slot T at the chosen frame rate
// shows the latest source frame whose time is at or before the slot's source time, audio of every
// track is cut the same way with silence where a track is short. Also describes movies and reads
// their first picture for posters. Blocking calls: run them off the main thread.
#include "platform/media/media_system.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace vl::platform {

struct MovieDescription {
    double duration = 0;
    QSize size;
    // Seconds; 0 when unknown.
    double minFrameDuration = 0;
    double nominalFrameRate = 0;
    // Channel count of every audio track, in the movie's order.
    QList<int> audioChannels;
    // Source time range of every audio track.
    QList<std::pair<double, double>> audioRanges;
};

struct EditTranscodeRequest {
    QString source;
    QString destination;
    // Source seconds, in order, disjoint.
    QList<std::pair<double, double>> kept;
    int framesPerSecond = 30;
    // Even sides: the size the edit returns.
    QSize outputSize;
    qint64 videoBitRate = 2000000;
    QString preset = QStringLiteral("veryfast");
    // The source frame (RGB32, full size) shown at source time t → the output frame.
    std::function<QImage(const QImage& frame, double sourceTime)> editFrame;
    // The part of the source picture the edit keeps (source pixels, top-left origin). At a source
    // time where `editsBeyondCrop` says no, `editFrame` is that cut alone, and the transcoder may
    // take it straight from the decoded picture. Null: every picture goes through `editFrame`.
    QRect crop;
    std::function<bool(double sourceTime)> editsBeyondCrop;
    // AAC bit rate of a track with this many channels (1 or 2).
    std::function<int(int channels)> audioBitRate;
    // Audio tracks to write, by index into the source's audio tracks.
    QList<int> audioTracks;
    std::function<bool()> isCancelled;
    // 0...1, rising by at least 0.01 between calls.
    std::function<void(double)> progress;
};

struct EditTranscodeResult {
    double duration = 0;
    QSize size;
};

class EditTranscoding {
public:
    virtual ~EditTranscoding() = default;
    // Throws MediaError (missingVideoTrack; unusable for a picture over 16,384 pixels on a side).
    virtual MovieDescription describe(const QString& file) = 0;
    // Throws MediaError (cancelled when `isCancelled` said so); leaves no file at the destination
    // on failure. An error of the file system (a full disk) keeps its errno in `systemError`.
    virtual EditTranscodeResult transcode(const EditTranscodeRequest& request) = 0;
    // The first picture with the movie's display rotation applied, scaled down to fit `bound`
    // (never up). Null when nothing decodes.
    virtual QImage firstFrame(const QString& file, QSize bound) = 0;
};

// A media failure that came from the file system: its errno (ENOSPC for a full disk).
class MediaFileError : public MediaError {
public:
    MediaFileError(int systemError, const std::string& message)
        : MediaError(Kind::failed, message), m_systemError(systemError)
    {
    }
    int systemError() const { return m_systemError; }

private:
    int m_systemError;
};

inline constexpr int maximumMovieSide = 16384;

} // namespace vl::platform
