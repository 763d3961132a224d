#include "platform/imaging/pixelate.h"

#include <algorithm>
#include <vector>

namespace vl::platform {

QImage pixelate(const QImage& source, int blockSize)
{
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    if (width == 0 || height == 0)
        return result;
    const int block = std::max(1, blockSize);
    const int columns = (width + block - 1) / block;
    std::vector<quint64> sums(static_cast<size_t>(columns) * 4);
    std::vector<int> counts(static_cast<size_t>(columns));
    for (int top = 0; top < height; top += block) {
        const int bottom = std::min(height, top + block);
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int y = top; y < bottom; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const size_t c = size_t(x / block);
                const QRgb p = line[x];
                sums[c * 4] += qAlpha(p);
                sums[c * 4 + 1] += qRed(p);
                sums[c * 4 + 2] += qGreen(p);
                sums[c * 4 + 3] += qBlue(p);
                ++counts[c];
            }
        }
        std::vector<QRgb> colours(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const quint64 n = quint64(std::max(1, counts[size_t(c)]));
            const auto at = size_t(c) * 4;
            colours[size_t(c)] = qRgba(int((sums[at + 1] + n / 2) / n), int((sums[at + 2] + n / 2) / n),
                                       int((sums[at + 3] + n / 2) / n), int((sums[at] + n / 2) / n));
        }
        for (int y = top; y < bottom; ++y) {
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = colours[size_t(x / block)];
        }
    }
    return result;
}

QColor averageColor(const QImage& source)
{
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    quint64 a = 0, r = 0, g = 0, b = 0;
    const quint64 n = quint64(image.width()) * quint64(image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            a += qAlpha(line[x]);
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
        }
    }
    if (n == 0 || a == 0)
        return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
    // Premultiplied sums: the plain components are sum / alpha sum.
    const auto plain = [&](quint64 sum) { return std::min(1.0, double(sum) / double(a)); };
    return QColor::fromRgbF(float(plain(r)), float(plain(g)), float(plain(b)), 1.0f);
}

} // namespace vl::platform
