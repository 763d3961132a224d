#include "capabilities/screengrabs/editor/screenshot_annotation_renderer.h"

#include "platform/imaging/image_decoding.h"
#include "platform/imaging/pixelate.h"
#include "platform/imaging/png_writing.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <cmath>

namespace vl::screengrabs {

namespace {

QImage rendererBoxBlurAlpha(const QImage& mask, int radius)
{
    // Two passes of a box blur over the alpha channel (premultiplied colour follows alpha).
    QImage image = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    if (radius < 1 || w == 0 || h == 0)
        return image;
    std::vector<QRgb> line(size_t(std::max(w, h)));
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                int a = 0, r = 0, g = 0, b = 0, n = 0;
                for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k, ++n) {
                    a += qAlpha(row[k]);
                    r += qRed(row[k]);
                    g += qGreen(row[k]);
                    b += qBlue(row[k]);
                }
                n = 2 * radius + 1;
                line[size_t(x)] = qRgba(r / n, g / n, b / n, a / n);
            }
            std::copy(line.begin(), line.begin() + w, row);
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                int a = 0, r = 0, g = 0, b = 0;
                for (int k = std::max(0, y - radius); k <= std::min(h - 1, y + radius); ++k) {
                    const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(k))[x];
                    a += qAlpha(p);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                }
                const int n = 2 * radius + 1;
                line[size_t(y)] = qRgba(r / n, g / n, b / n, a / n);
            }
            for (int y = 0; y < h; ++y)
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = line[size_t(y)];
        }
    }
    return image;
}

} // namespace

ScreenshotRenderSource ScreenshotRenderSource::fromImage(QImage image, double density)
{
    ScreenshotRenderSource source;
    source.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double d = std::max(1.0, density);
    source.pointSize = QSizeF(source.image.width() / d, source.image.height() / d);
    source.density = std::max({double(source.image.width()) / std::max(1.0, source.pointSize.width()),
                               double(source.image.height()) / std::max(1.0, source.pointSize.height()), 0.25});
    return source;
}

std::optional<ScreenshotRenderSource> ScreenshotRenderSource::decode(const QByteArray& data,
                                                                     const platform::ImageDecoding& decoder)
{
    auto decoded = decoder.decode(data);
    if (!decoded)
        return std::nullopt;
    return fromImage(std::move(decoded->image), decoded->density);
}

QFont ScreenshotAnnotationRenderer::textFont(double size)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(size);
    // Points of the image: one point is one unit of the painter's space, not a typographic point.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setBold(true);
    return font;
}

QSizeF ScreenshotAnnotationRenderer::textSize(const QString& text, double size)
{
    const QFontMetricsF metrics(textFont(size));
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop,
                                               text.isEmpty() ? QStringLiteral(" ") : text);
    return {std::ceil(bounds.width()) + 2, std::ceil(bounds.height())};
}

QColor ScreenshotAnnotationRenderer::textShadowColor(ScreenshotAnnotationColor color)
{
    const bool light = color == ScreenshotAnnotationColor::yellow || color == ScreenshotAnnotationColor::white;
    QColor shadow = light ? QColor(Qt::black) : QColor(Qt::white);
    shadow.setAlphaF(0.6f);
    return shadow;
}

std::optional<QImage> ScreenshotAnnotationRenderer::render(const QImage& image,
                                                           const std::vector<ScreenshotAnnotation>& annotations,
                                                           QSizeF pointSize, double density)
{
    if (image.isNull())
        return std::nullopt;
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return std::nullopt;
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(density, density);
    draw(painter, image, annotations, pointSize, density);
    painter.end();
    return result;
}

void ScreenshotAnnotationRenderer::draw(QPainter& painter, const QImage& image,
                                        const std::vector<ScreenshotAnnotation>& annotations, QSizeF pointSize,
                                        double density)
{
    const QRectF bounds(QPointF(0, 0), pointSize);
    painter.save();
    painter.drawImage(bounds, image);
    painter.setClipRect(bounds);
    QSet<QRect> used;
    for (const ScreenshotAnnotation& mark : annotations) {
        if (const auto* redact = std::get_if<ScreenshotAnnotation::Redact>(&mark.kind)) {
            const QRectF r = redact->rect.normalized().intersected(bounds);
            if (!r.isEmpty())
                painter.fillRect(r, Qt::black);
        } else if (const auto* pixelate = std::get_if<ScreenshotAnnotation::Pixelate>(&mark.kind)) {
            if (const auto key = drawPixelate(painter, image, pixelate->rect, pointSize, density))
                used.insert(*key);
        }
    }
    painter.restore();
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (used.contains(it.key()))
            ++it;
        else
            it = m_tiles.erase(it);
    }
    for (const ScreenshotAnnotation& mark : annotations) {
        painter.save();
        if (const auto* arrow = std::get_if<ScreenshotAnnotation::Arrow>(&mark.kind)) {
            drawArrow(painter, mark, *arrow);
        } else if (const auto* line = std::get_if<ScreenshotAnnotation::Freehand>(&mark.kind)) {
            if (line->points.size() >= 2) {
                QPen pen(drawingColor(mark.color), mark.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.drawPolyline(line->points.data(), int(line->points.size()));
            }
        } else if (const auto* text = std::get_if<ScreenshotAnnotation::Text>(&mark.kind)) {
            drawText(painter, mark, *text);
        }
        painter.restore();
    }
}

std::optional<QRect> ScreenshotAnnotationRenderer::drawPixelate(QPainter& painter, const QImage& image,
                                                                const QRectF& rect, QSizeF pointSize, double density)
{
    const QRectF r = rect.normalized().intersected(QRectF(QPointF(0, 0), pointSize));
    if (r.isNull() || r.width() <= 0 || r.height() <= 0)
        return std::nullopt;
    const int x0 = int(std::floor(density * r.left() + 0.001));
    const int y0 = int(std::floor(density * r.top() + 0.001));
    const int width = std::max(0, int(std::ceil(density * r.right() - 0.001)) - x0);
    const int height = std::max(0, int(std::ceil(density * r.bottom() - 0.001)) - y0);
    const QRect p = QRect(x0, y0, width, height).intersected(image.rect());
    if (p.width() < 1 || p.height() < 1)
        return std::nullopt;
    const QRectF q(p.x() / density, p.y() / density, p.width() / density, p.height() / density);
    auto tile = m_tiles.constFind(p);
    if (tile == m_tiles.cend()) {
        const QImage crop = image.copy(p);
        std::optional<QImage> pixels;
        if (pixelateOverride)
            pixels = pixelateOverride(crop);
        else if (!crop.isNull())
            pixels = platform::pixelate(crop, std::max(1, int(std::lround(density * blockPoints))));
        if (!pixels || pixels->isNull()) {
            painter.fillRect(q, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
            return std::nullopt;
        }
        tile = m_tiles.insert(p, Tile{*pixels, platform::averageColor(crop)});
    }
    painter.fillRect(q, tile->fill);
    painter.drawImage(q, tile->image);
    return p;
}

void ScreenshotAnnotationRenderer::drawArrow(QPainter& painter, const ScreenshotAnnotation& mark,
                                             const ScreenshotAnnotation::Arrow& arrow)
{
    const QPointF delta = arrow.end - arrow.start;
    const double length = std::hypot(delta.x(), delta.y());
    if (length == 0)
        return;
    const double head = std::max(14.0, mark.lineWidth * 4.5);
    const double cut = std::min(length * 0.7, head * 0.8660254037844387);
    const QColor colour = drawingColor(mark.color);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, mark.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(arrow.start, arrow.end - delta / length * cut);
    const double angle = std::atan2(delta.y(), delta.x());
    QPainterPath path;
    path.moveTo(arrow.end);
    path.lineTo(arrow.end - head * QPointF(std::cos(angle - M_PI / 6), std::sin(angle - M_PI / 6)));
    path.lineTo(arrow.end - head * QPointF(std::cos(angle + M_PI / 6), std::sin(angle + M_PI / 6)));
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, colour);
}

void ScreenshotAnnotationRenderer::drawText(QPainter& painter, const ScreenshotAnnotation& mark,
                                            const ScreenshotAnnotation::Text& text)
{
    if (text.string.isEmpty())
        return;
    const QSizeF size = textSize(text.string, mark.fontSize);
    const QFont font = textFont(mark.fontSize);
    // The shadow: the text's alpha mask in the shadow colour, blurred by 2 points, no offset.
    const double scale = std::max(1.0, painter.transform().m11());
    const int pad = int(std::ceil(4 * scale));
    QImage mask(int(std::ceil(size.width() * scale)) + 2 * pad, int(std::ceil(size.height() * scale)) + 2 * pad,
                QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter m(&mask);
        m.setRenderHint(QPainter::TextAntialiasing);
        m.translate(pad, pad);
        m.scale(scale, scale);
        m.setFont(font);
        m.setPen(textShadowColor(mark.color));
        m.drawText(QRectF(QPointF(0, 0), size), Qt::AlignLeft | Qt::AlignTop, text.string);
    }
    const QImage shadow = rendererBoxBlurAlpha(mask, std::max(1, int(std::lround(scale))));
    painter.drawImage(QRectF(text.origin - QPointF(pad / scale, pad / scale),
                             QSizeF(mask.width() / scale, mask.height() / scale)),
                      shadow);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(drawingColor(mark.color));
    painter.drawText(QRectF(text.origin, size), Qt::AlignLeft | Qt::AlignTop, text.string);
}

std::optional<QByteArray> ScreenshotAnnotationRenderer::pngData(const QImage& image, double density)
{
    return platform::encodePng(image, int(std::lround(density * 2835)));
}

} // namespace vl::screengrabs
