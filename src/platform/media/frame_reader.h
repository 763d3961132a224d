#pragma once

// Reads the pictures of a movie file: "the frame showing at time t", scaled, as BGRA. Sequential
// reads with rising times decode forward without seeking; a time behind the last read, or far
// ahead of it, seeks to the key frame before it first. Not thread-safe: one user at a time.
#include <QImage>
#include <QSize>

#include <optional>

namespace vl::platform {

class FrameReader {
public:
    virtual ~FrameReader() = default;
    // Seconds of the video stream (the container's when the stream has none).
    virtual double duration() const = 0;
    // The picture's size in pixels.
    virtual QSize size() const = 0;
    // Frames per second the stream declares (0 when unknown).
    virtual double frameRate() const = 0;
    // The last frame at or before `seconds` (the first frame for times before it, the last for
    // times after the end), scaled to fit in `fit` keeping the aspect (its own size when `fit` is
    // empty), Format_RGB32. None when nothing can be decoded.
    virtual std::optional<QImage> frameAt(double seconds, QSize fit = {}) = 0;
    // A frame showing at `seconds` or up to `toleranceBefore` earlier: the key frame before
    // `seconds` when it lies within the tolerance (nothing else is decoded), else as frameAt().
    // Cheap for sparse sampling of long movies. None after the end of the stream.
    virtual std::optional<QImage> frameNear(double seconds, double toleranceBefore, QSize fit = {}) = 0;
    // The presentation time of the frame the last frameAt() or frameNear() returned.
    virtual double lastFrameTime() const = 0;
};

} // namespace vl::platform
