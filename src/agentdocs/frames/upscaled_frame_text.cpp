#include "agentdocs/frames/upscaled_frame_text.h"

#include "shortcuts/vision_frame_text.h"

#include "agentdocs/off_thread.h"

#include <algorithm>
#include <vector>

namespace vl::agentdocs {

namespace {

constexpr int upscale = 2;

} // namespace

UpscaledFrameText::UpscaledFrameText(std::shared_ptr<const platform::TextRecognizer> recognizer)
    : m_recognizer(std::move(recognizer))
{
}

bool UpscaledFrameText::isLightOnDark(const QImage& grey)
{
    // Judged from the blocks that hold detail (text, edges), not from every pixel: a light window
    // on an empty dark desktop is dark text on light, however much desktop is around it. Inverted
    // as a whole it became light text on dark, and the page layout then lost its first line under
    // the window's title bar.
    constexpr int block = 16;
    constexpr int detail = 64;
    qint64 busyTotal = 0;
    qint64 busyPixels = 0;
    qint64 total = 0;
    for (int top = 0; top < grey.height(); top += block) {
        const int bottom = std::min(grey.height(), top + block);
        for (int left = 0; left < grey.width(); left += block) {
            const int right = std::min(grey.width(), left + block);
            int lowest = 255;
            int highest = 0;
            qint64 sum = 0;
            for (int y = top; y < bottom; ++y) {
                const uchar* row = grey.constScanLine(y);
                for (int x = left; x < right; ++x) {
                    lowest = std::min<int>(lowest, row[x]);
                    highest = std::max<int>(highest, row[x]);
                    sum += row[x];
                }
            }
            total += sum;
            if (highest - lowest >= detail) {
                busyTotal += sum;
                busyPixels += qint64(bottom - top) * (right - left);
            }
        }
    }
    if (busyPixels > 0)
        return busyTotal / busyPixels < 128;
    // Nothing stands out: the region's overall brightness decides.
    const qint64 pixels = qint64(grey.width()) * grey.height();
    return pixels > 0 && total / pixels < 128;
}

QImage UpscaledFrameText::doubled(const QImage& image)
{
    // Qt's smooth scale gives the same pixels for a region of a megapixel or more, but it turns the
    // grey image into colour and back and spreads the work over the shared thread pool: slower on
    // one core, and the tiles of a frame are already read side by side.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    QImage large(width * 2, height * 2, QImage::Format_Grayscale8);
    if (grey.isNull() || large.isNull())
        return large;
    std::vector<int> blended(std::size_t(width), 0);
    for (int y = 0; y < height * 2; ++y) {
        const uchar* within = grey.constScanLine(y / 2);
        const uchar* beside = grey.constScanLine(std::clamp(y % 2 == 1 ? y / 2 + 1 : y / 2 - 1, 0, height - 1));
        for (int x = 0; x < width; ++x)
            blended[std::size_t(x)] = (3 * within[x] + beside[x]) >> 2;
        uchar* row = large.scanLine(y);
        row[0] = uchar(blended[0]);
        for (int x = 0; x + 1 < width; ++x) {
            const int left = blended[std::size_t(x)];
            const int right = blended[std::size_t(x) + 1];
            row[2 * x + 1] = uchar((3 * left + right) >> 2);
            row[2 * x + 2] = uchar((left + 3 * right) >> 2);
        }
        row[2 * width - 1] = uchar(blended[std::size_t(width) - 1]);
    }
    return large;
}

QImage UpscaledFrameText::prepared(const QImage& crop)
{
    QImage grey = crop.convertToFormat(QImage::Format_Grayscale8);
    // Light text on a dark ground (terminals, dark themes) reads far better inverted.
    if (isLightOnDark(grey))
        grey.invertPixels();
    static_assert(upscale == 2, "the region is doubled");
    return doubled(grey);
}

std::vector<shortcuts::FrameTextLine> UpscaledFrameText::read(const platform::TextRecognizer& recognizer,
                                                              const QImage& image, const QRectF& region)
{
    const QRect crop = region.toAlignedRect().intersected(image.rect());
    if (image.isNull() || crop.isEmpty())
        return {};
    // A region that is the whole image is read without copying it first.
    const QImage cropped = crop == image.rect() ? image : image.copy(crop);
    const QImage large = prepared(cropped);
    std::vector<shortcuts::FrameTextLine> lines = shortcuts::VisionFrameText::read(recognizer, large, large.rect());
    double scale = upscale;
    if (lines.empty()) {
        // Text that is large on the screen (a terminal in a big type) can be too large for the
        // recogniser once doubled: it finds no line at all ("Empty page!!"). Such a region is read
        // again at the screen's own size, and then at half of it.
        QImage grey = cropped.convertToFormat(QImage::Format_Grayscale8);
        if (isLightOnDark(grey))
            grey.invertPixels();
        for (const int divisor : {1, 2}) {
            const QImage sized = divisor == 1 ? grey
                                              : grey.scaled(std::max(1, grey.width() / divisor),
                                                            std::max(1, grey.height() / divisor), Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation);
            lines = shortcuts::VisionFrameText::read(recognizer, sized, sized.rect());
            scale = double(sized.width()) / double(grey.width());
            if (!lines.empty())
                break;
        }
    }
    for (shortcuts::FrameTextLine& line : lines) {
        const QRectF& box = line.box;
        line.box = QRectF(box.x() / scale + crop.x(), box.y() / scale + crop.y(), box.width() / scale,
                          box.height() / scale);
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
