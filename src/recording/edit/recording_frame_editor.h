#pragma once
// Turns one decoded frame of a display into the edited frame: the blurs active at the frame's
// recording time pixelated in order over the full frame (each from the image as the earlier blurs
// left it), then the crop. Pixel rectangles with a top-left origin. Immutable; usable from any
// thread.
#include "recording/edit/recording_edits.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

namespace vl::platform {
class FrameReader;
}

namespace vl::recording {

struct RecordingFrameEditor {
    struct Blur {
        QRect rect;
        int block = 40;
        RecordingTimeRange time;
        friend bool operator==(const Blur&, const Blur&) = default;
    };
    QSize frameSize;
    QRect crop;
    QList<Blur> blurs;

    // The edited frame of `image` (RGB32 or ARGB32, BGRA in memory) shown at recording time t; its
    // size is the crop's.
    QImage apply(const QImage& image, double t) const;
    bool hasActiveBlur(double t) const;
    friend bool operator==(const RecordingFrameEditor&, const RecordingFrameEditor&) = default;
};

// What the edits make of one display movie: the kept ranges of the edited timeline, the frame
// rate, the output size and the frame editor.
struct RecordingEditPlan {
    QList<RecordingTimeRange> kept;
    int framesPerSecond = 30;
    QSize outputSize;
    RecordingFrameEditor editor;

    enum class Error { missingVideoTrack, cannotAddTrack, nothingKept, tooLarge };
    // `movieDuration` and `naturalSize` are the movie's; `display` indexes edits.displays. Throws
    // RecordingEditPlanError. A frame over 16,384 pixels on a side is refused (`tooLarge`) rather
    // than have its frames allocated.
    static RecordingEditPlan make(const RecordingEdits& edits, int display, bool appliesCrop, double movieDuration,
                                  QSizeF naturalSize, double minFrameDuration, double nominalFrameRate);
    // 1...30: a 60 fps recording is edited at 30, a 24 fps one at 24, an unknown rate at 30.
    static int frameRate(double minFrameDuration, double nominalFrameRate);
    double duration() const { return keptLength(kept); }
};

// The picture the edited timeline shows at time T: the latest source frame at or before the
// recording time T maps to, through the editor. Null when nothing decodes.
QImage editedFrameAt(platform::FrameReader& reader, const RecordingEditPlan& plan, double t);

class RecordingEditPlanError : public std::exception {
public:
    explicit RecordingEditPlanError(RecordingEditPlan::Error error) : m_error(error) {}
    RecordingEditPlan::Error error() const { return m_error; }
    const char* what() const noexcept override { return "recording edit plan refused"; }

private:
    RecordingEditPlan::Error m_error;
};

// A side larger than this is refused before any frame is allocated.
inline constexpr int maximumFrameSide = 16384;

} // namespace vl::recording
