#pragma once

// Draws a source image with its marks: the canvas at screen scale on every change and drag, and
// Save at the source's pixel size, flattened and encoded as PNG. Pixelated regions are cached per
// pixel rectangle as tiles, so a drag redraws them without pixelating again; after each draw the
// cache holds exactly the tiles that draw used.
#include "capabilities/screengrabs/editor/screenshot_annotation.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace vl::platform {
class ImageDecoding;
}

namespace vl::screengrabs {

struct ScreenshotRenderSource {
    QImage image; // premultiplied ARGB, full resolution
    QSizeF pointSize;
    double density = 1;

    static std::optional<ScreenshotRenderSource> decode(const QByteArray& data, const platform::ImageDecoding& decoder);
    static ScreenshotRenderSource fromImage(QImage image, double density);
};

class ScreenshotAnnotationRenderer {
public:
    // Points per pixel block of a pixelated region.
    static constexpr double blockPoints = 14;

    // The flattened picture at the image's pixel size.
    std::optional<QImage> render(const QImage& image, const std::vector<ScreenshotAnnotation>& annotations,
                                 QSizeF pointSize, double density);
    // Draws into a painter whose user space is the image's points, y down.
    void draw(QPainter& painter, const QImage& image, const std::vector<ScreenshotAnnotation>& annotations,
              QSizeF pointSize, double density);
    // PNG with pHYs at density x 72 dpi.
    static std::optional<QByteArray> pngData(const QImage& image, double density);

    static QFont textFont(double size);
    // (ceil(width) + 2, ceil(height)) of the text in the bold font; an empty text measures a space.
    static QSizeF textSize(const QString& text, double size);
    static QColor textShadowColor(ScreenshotAnnotationColor color);

    int tileCount() const { return int(m_tiles.size()); }
    // Replaces the pixelation of a tile (tests); none in the program.
    std::function<std::optional<QImage>(const QImage&)> pixelateOverride;

private:
    struct Tile {
        QImage image;
        QColor fill;
    };
    std::optional<QRect> drawPixelate(QPainter& painter, const QImage& image, const QRectF& rect, QSizeF pointSize,
                                      double density);
    static void drawArrow(QPainter& painter, const ScreenshotAnnotation& mark, const ScreenshotAnnotation::Arrow& arrow);
    static void drawText(QPainter& painter, const ScreenshotAnnotation& mark, const ScreenshotAnnotation::Text& text);

    QHash<QRect, Tile> m_tiles;
};

} // namespace vl::screengrabs
