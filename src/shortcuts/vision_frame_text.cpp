#include "shortcuts/vision_frame_text.h"

#include "support/precondition.h"

#include <QCoro/QCoroFuture>
#include <QException>
#include <QtConcurrent/QtConcurrentRun>

namespace vl::shortcuts {

VisionFrameText::VisionFrameText(std::shared_ptr<const platform::TextRecognizer> recognizer)
    : m_recognizer(std::move(recognizer))
{
    VL_PRECONDITION(m_recognizer != nullptr, "frame text needs a recogniser");
}

platform::TextRecognitionOptions VisionFrameText::options()
{
    platform::TextRecognitionOptions options;
    options.level = platform::TextRecognitionLevel::accurate;
    options.automaticallyDetectsLanguage = true;
    return options;
}

std::vector<FrameTextLine> VisionFrameText::read(const platform::TextRecognizer& recognizer, const QImage& image,
                                                 const QRectF& region)
{
    // Whole pixels, as a crop takes them, and only those inside the image: the boxes move by
    // where the crop really starts, also for a region that reaches past the image's edge.
    const QRect crop = region.toAlignedRect().intersected(image.rect());
    if (image.isNull() || crop.isEmpty())
        return {};
    const QImage cropped = crop == image.rect() ? image : image.copy(crop);
    const double width = cropped.width();
    const double height = cropped.height();

    std::vector<FrameTextLine> lines;
    for (const platform::TextObservation& observation : recognizer.recognize(cropped, options())) {
        if (observation.candidates.empty())
            continue;
        const QRectF& box = observation.boundingBox;
        lines.push_back({observation.candidates.front().string,
                         QRectF(box.x() * width + crop.x(), box.y() * height + crop.y(), box.width() * width,
                                box.height() * height)});
    }
    return lines;
}

QCoro::Task<std::vector<FrameTextLine>> VisionFrameText::readLines(QImage image, QRectF region)
{
    std::shared_ptr<const platform::TextRecognizer> recognizer = m_recognizer;
    QFuture<std::vector<FrameTextLine>> future = QtConcurrent::run(
        [recognizer, image = std::move(image), region] { return read(*recognizer, image, region); });
    try {
        co_return co_await future;
    } catch (const QUnhandledException& wrapped) {
        // The thread pool wraps what it does not know; the caller gets the recogniser's own error.
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

} // namespace vl::shortcuts
