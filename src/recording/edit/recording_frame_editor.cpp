#include "recording/edit/recording_frame_editor.h"

#include "platform/imaging/pixelate.h"
#include "platform/media/frame_reader.h"
#include "recording/engine/model/capture_geometry.h"

#include <cstring>

#include <cmath>

namespace vl::recording {

bool RecordingFrameEditor::hasActiveBlur(double t) const
{
    for (const auto& blur : blurs)
        if (blur.time.start <= t && t < blur.time.end)
            return true;
    return false;
}

namespace {

void releaseHeldFrame(void* held)
{
    delete static_cast<QImage*>(held);
}

// The part `area` of `image` without copying its pixels: the view holds the image, and writing to
// the view copies it first (the image is never changed through it).
QImage frameEditorView(const QImage& image, const QRect& area)
{
    if (area == image.rect())
        return image;
    auto* held = new QImage(image);
    const uchar* first = held->constScanLine(area.top()) + size_t(area.left()) * 4;
    QImage view(first, area.width(), area.height(), held->bytesPerLine(), held->format(), releaseHeldFrame, held);
    view.setDevicePixelRatio(image.devicePixelRatio());
    return view;
}

} // namespace

QImage RecordingFrameEditor::apply(const QImage& image, double t) const
{
    const QRect extent = image.rect();
    const QRect cropped = crop.intersected(extent);
    const bool fourBytes = image.format() == QImage::Format_RGB32 ||
                           image.format() == QImage::Format_ARGB32_Premultiplied ||
                           image.format() == QImage::Format_ARGB32;
    if (!hasActiveBlur(t))
        // A frame a second costs a full copy otherwise: the encoder and the player only read it.
        return fourBytes && !cropped.isEmpty() ? frameEditorView(image, cropped) : image.copy(cropped);
    // A blur reads only the pixels of its own rectangle, so only the crop and the blurred
    // rectangles are copied: the rest of the frame never reaches the result.
    QRect area = cropped;
    for (const auto& blur : blurs)
        if (blur.time.start <= t && t < blur.time.end)
            area |= blur.rect.intersected(extent);
    // Opaque 32-bit pixels are already premultiplied: work on the bytes as they are.
    const bool opaque = image.format() == QImage::Format_RGB32;
    QImage current = opaque || image.format() == QImage::Format_ARGB32_Premultiplied
                         ? image.copy(area)
                         : image.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (opaque)
        current.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    const QPoint origin = area.topLeft();
    for (const auto& blur : blurs) {
        if (!(blur.time.start <= t && t < blur.time.end))
            continue;
        const QRect f = blur.rect.intersected(extent).translated(-origin);
        if (f.width() < 1 || f.height() < 1)
            continue;
        // Taken from the current image, so an earlier overlapping blur is pixelated again.
        const QImage region = platform::pixelate(current.copy(f), blur.block);
        for (int y = 0; y < f.height(); ++y)
            std::memcpy(current.scanLine(f.top() + y) + size_t(f.left()) * 4, region.constScanLine(y), size_t(f.width()) * 4);
    }
    QImage result = area == cropped ? std::move(current) : current.copy(cropped.translated(-origin));
    if (opaque)
        result.reinterpretAsFormat(QImage::Format_RGB32);
    else if (image.format() != QImage::Format_ARGB32_Premultiplied)
        result = result.convertToFormat(image.format());
    return result;
}

QImage editedFrameAt(platform::FrameReader& reader, const RecordingEditPlan& plan, double t)
{
    const double source = RecordingEdits::sourceTime(plan.kept, t).value_or(0);
    const auto frame = reader.frameAt(source);
    if (!frame)
        return {};
    return plan.editor.apply(*frame, source);
}

int RecordingEditPlan::frameRate(double minFrameDuration, double nominalFrameRate)
{
    const double a = std::isfinite(minFrameDuration) && minFrameDuration > 0 ? 1 / minFrameDuration : 0;
    const double b = std::isfinite(nominalFrameRate) ? nominalFrameRate : 0;
    double c = 0;
    if (std::isfinite(a)) {
        c = std::max(a, b);
    } else {
        c = b;
        if (c <= 0)
            return 30;
    }
    if (c < 1)
        return 30;
    return int(clampedInteger(std::round(c), 1, 30, 30));
}

RecordingEditPlan RecordingEditPlan::make(const RecordingEdits& edits, int display, bool appliesCrop,
                                          double movieDuration, QSizeF naturalSize, double minFrameDuration,
                                          double nominalFrameRate)
{
    if (naturalSize.width() > maximumFrameSide || naturalSize.height() > maximumFrameSide)
        throw RecordingEditPlanError(Error::tooLarge);
    RecordingEditPlan plan;
    plan.kept = edits.clampedKeptRanges(std::isfinite(movieDuration) ? movieDuration : 0);
    if (plan.kept.isEmpty() || keptLength(plan.kept) < 0.1)
        throw RecordingEditPlanError(Error::nothingKept);
    plan.framesPerSecond = frameRate(minFrameDuration, nominalFrameRate);
    const int width = int(std::max<qint64>(2, clampedInteger(std::round(naturalSize.width()), 0, 1048576, 2)));
    const int height = int(std::max<qint64>(2, clampedInteger(std::round(naturalSize.height()), 0, 1048576, 2)));
    const RecordingDisplayEdits displayEdits = display >= 0 && display < edits.displays.size()
                                                   ? edits.displays[display]
                                                   : RecordingDisplayEdits{};
    const QRect crop = appliesCrop ? displayEdits.cropPixelRect(width, height) : QRect(0, 0, width, height);
    plan.editor.frameSize = QSize(width, height);
    plan.editor.crop = crop;
    for (const auto& blur : displayEdits.blurs) {
        const QRectF scaled = QRectF(blur.rect.x() * width, blur.rect.y() * height, blur.rect.width() * width,
                                     blur.rect.height() * height)
                                  .normalized();
        // Outwards to whole pixels.
        const QRect integral(QPoint(int(std::floor(scaled.left())), int(std::floor(scaled.top()))),
                             QPoint(int(std::ceil(scaled.right())) - 1, int(std::ceil(scaled.bottom())) - 1));
        const QRect pixels = integral.intersected(QRect(0, 0, width, height));
        if (pixels.width() < 1 || pixels.height() < 1)
            continue;
        plan.editor.blurs.append({pixels, blockSize(blur.strength), blur.time});
    }
    plan.outputSize = crop.size();
    return plan;
}

} // namespace vl::recording
