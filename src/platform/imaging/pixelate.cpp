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
    const int radius = std::max(1, block / 2);
    const int columns = (width + block - 1) / block;
    // Per block column: the clamped x of every pixel of its window, so that the edges repeat.
    std::vector<std::vector<int>> windowColumns(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const int centre = c * block + block / 2;
        for (int x = centre - radius; x <= centre + radius; ++x)
            windowColumns[size_t(c)].push_back(std::clamp(x, 0, width - 1));
    }
    std::vector<QRgb> colours(static_cast<size_t>(columns));
    for (int top = 0; top < height; top += block) {
        const int centreY = top + block / 2;
        for (int c = 0; c < columns; ++c) {
            quint64 a = 0, r = 0, g = 0, b = 0, n = 0;
            for (int y = centreY - radius; y <= centreY + radius; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(std::clamp(y, 0, height - 1)));
                for (int x : windowColumns[size_t(c)]) {
                    const QRgb p = line[x];
                    a += qAlpha(p);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    ++n;
                }
            }
            colours[size_t(c)] = qRgba(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n), int((a + n / 2) / n));
        }
        const int bottom = std::min(height, top + block);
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
