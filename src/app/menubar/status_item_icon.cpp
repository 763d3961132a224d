#include "app/menubar/status_item_icon.h"

#include "foundation/product_paths.h"
#include "platform/ui/deferred_icon.h"
#include "platform/ui/system_color.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace vl::app {

namespace {

constexpr double leadingInset = 4;

QSizeF mascotSize(const QImage& mascot)
{
    if (mascot.isNull())
        return QSizeF(14, 14);
    return QSizeF(foundation::ProductPaths::mascotImageSize(mascot.size()));
}

// Until the composition hands over the real artwork: a rounded tile with a "V" cut out.
void paintStandIn(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath tile;
    const double radius = std::max(3.5, rect.width() * 0.2);
    tile.addRoundedRect(rect, radius, radius);
    QPainterPath letter;
    const double w = rect.width();
    const double h = rect.height();
    letter.moveTo(rect.left() + w * 0.22, rect.top() + h * 0.22);
    letter.lineTo(rect.left() + w * 0.38, rect.top() + h * 0.22);
    letter.lineTo(rect.left() + w * 0.50, rect.top() + h * 0.62);
    letter.lineTo(rect.left() + w * 0.62, rect.top() + h * 0.22);
    letter.lineTo(rect.left() + w * 0.78, rect.top() + h * 0.22);
    letter.lineTo(rect.left() + w * 0.58, rect.top() + h * 0.80);
    letter.lineTo(rect.left() + w * 0.42, rect.top() + h * 0.80);
    letter.closeSubpath();
    painter.fillPath(tile.subtracted(letter), color);
}

} // namespace

QIcon StatusItemIcon::applicationIcon()
{
    // The program sets the stand-in as the windows' icon while it starts, long before (if ever) a
    // window shows it, and painting six tiles up to 256 pixels was a noticeable part of the start.
    const QColor color = platform::systemColor(platform::SystemColor::blue, false);
    return platform::deferredIcon(QStringLiteral("vellumet.stand-in"), [color] {
        QIcon icon;
        for (const int side : {16, 32, 48, 64, 128, 256}) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paintStandIn(painter, QRectF(0, 0, side, side), color);
            painter.end();
            icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon;
    });
}

QFont StatusItemIcon::titleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

QRectF StatusItemIcon::imageRect() const
{
    const QSizeF image = mascotSize(mascot);
    const double x = title ? leadingInset : (height - image.width()) / 2.0;
    return QRectF(QPointF(x, (height - image.height()) / 2.0), image);
}

QSizeF StatusItemIcon::size() const
{
    if (!title)
        return QSizeF(std::max<double>(height, mascotSize(mascot).width() + 2 * leadingInset), height);
    const double text = QFontMetricsF(titleFont()).horizontalAdvance(titleText());
    return QSizeF(std::ceil(imageRect().right() + text + leadingInset), height);
}

QRectF StatusItemIcon::dotRect() const
{
    const double trailing = std::min(imageRect().right(), size().width());
    return QRectF(trailing - 6, 1, dotSize, dotSize);
}

QImage StatusItemIcon::render(qreal devicePixelRatio) const
{
    const QSizeF logical = size();
    QImage image((logical * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF imageArea = imageRect();
    if (mascot.isNull())
        paintStandIn(painter, imageArea, textColor);
    else
        painter.drawImage(imageArea, mascot);
    if (title) {
        painter.setPen(textColor);
        painter.setFont(titleFont());
        painter.drawText(QRectF(imageArea.right(), 0, logical.width() - imageArea.right(), height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, titleText());
    }
    if (showsAttentionDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(platform::systemColor(platform::SystemColor::red, false));
        painter.drawEllipse(dotRect()); // corner radius 3.5 on a 7 x 7 square
    }
    return image;
}

} // namespace vl::app
