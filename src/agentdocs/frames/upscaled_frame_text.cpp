#include "agentdocs/frames/upscaled_frame_text.h"

#include "shortcuts/vision_frame_text.h"

#include "agentdocs/off_thread.h"

namespace vl::agentdocs {

namespace {

constexpr int upscale = 2;

} // namespace

UpscaledFrameText::UpscaledFrameText(std::shared_ptr<const platform::TextRecognizer> recognizer)
    : m_recognizer(std::move(recognizer))
{
}

QImage UpscaledFrameText::prepared(const QImage& crop)
{
    QImage grey = crop.convertToFormat(QImage::Format_Grayscale8);
    qint64 total = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            total += row[x];
    }
    const qint64 pixels = qint64(grey.width()) * grey.height();
    // Light text on a dark ground (terminals, dark themes) reads far better inverted.
    if (pixels > 0 && total / pixels < 128)
        grey.invertPixels();
    return grey.scaled(grey.width() * upscale, grey.height() * upscale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::vector<shortcuts::FrameTextLine> UpscaledFrameText::read(const platform::TextRecognizer& recognizer,
                                                              const QImage& image, const QRectF& region)
{
    const QRect crop = region.toAlignedRect().intersected(image.rect());
    if (image.isNull() || crop.isEmpty())
        return {};
    const QImage large = prepared(image.copy(crop));
    std::vector<shortcuts::FrameTextLine> lines = shortcuts::VisionFrameText::read(recognizer, large, large.rect());
    for (shortcuts::FrameTextLine& line : lines) {
        const QRectF& box = line.box;
        line.box = QRectF(box.x() / upscale + crop.x(), box.y() / upscale + crop.y(), box.width() / upscale,
                          box.height() / upscale);
    }
    return lines;
}

QCoro::Task<std::vector<shortcuts::FrameTextLine>> UpscaledFrameText::readLines(QImage image, QRectF region)
{
    std::shared_ptr<const platform::TextRecognizer> recognizer = m_recognizer;
    const auto reading = [recognizer, image = std::move(image), region] { return read(*recognizer, image, region); };
    QCoro::Task<std::vector<shortcuts::FrameTextLine>> task = offThread(reading);
    co_return co_await std::move(task);
}

} // namespace vl::agentdocs
