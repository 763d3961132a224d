#include "capabilities/coach/hint/notch_coach_view.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"

#include <QConicalGradient>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vl::coach {

namespace {

QFont systemFont(int points, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

QFont actionFont() { return systemFont(13, QFont::DemiBold); }
QFont applicationFont() { return systemFont(11, QFont::Normal); }
QFont keyFont() { return systemFont(13, QFont::Bold); }

int textWidth(const QFont& font, const QString& text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

int keyWidth(const QString& key)
{
    return std::max(textWidth(keyFont(), key), 26) + 4;
}

int keysWidth(const QStringList& keys)
{
    int width = 0;
    for (const QString& key : keys)
        width += keyWidth(key);
    return keys.isEmpty() ? 0 : width + 5 * int(keys.size() - 1);
}

int textsWidth(const QString& action, const QString& application)
{
    return std::max(textWidth(actionFont(), action), textWidth(applicationFont(), application)) + 34;
}

} // namespace

NotchCoachView::NotchCoachView(app::NotchCoachPresentation presentation, QIcon icon, double notchWidth,
                               double notchHeight, QWidget* parent)
    : QWidget(parent)
    , m_presentation(std::move(presentation))
    , m_icon(std::move(icon))
    , m_notchWidth(std::max(0.0, notchWidth))
    , m_notchHeight(notchHeight)
    , m_keys(shownKeys(m_presentation.keys))
{
    setObjectName(QStringLiteral("notchCoachView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_presentation.announcement);
    resize(sizeHint());
}

QWidget* NotchCoachView::make(const app::NotchCoachPresentation& presentation, const QIcon& icon, double notchWidth,
                              double height)
{
    return new NotchCoachView(presentation, icon, notchWidth, height);
}

QStringList NotchCoachView::shownKeys(const QStringList& glyphKeys)
{
    if (glyphKeys.isEmpty())
        return {};
    const auto parsed = core::KeyboardShortcutRegistry::parsedShortcut(glyphKeys.join(QString()));
    return parsed ? core::ShortcutDisplay::keys(*parsed, core::ShortcutScope::inWindow) : glyphKeys;
}

int NotchCoachView::sideWidth(const QString& action, const QString& application, const QStringList& keys)
{
    return std::max(textsWidth(action, application), keysWidth(keys)) + 6;
}

QSize NotchCoachView::sizeHint() const
{
    QSize content;
    if (m_notchWidth > 0) {
        const int side = sideWidth(m_presentation.action, m_presentation.application, m_keys);
        content = QSize(2 * side + int(std::ceil(m_notchWidth)) + 32, int(std::max(m_notchHeight, 34.0)) + 10);
    } else {
        const int row = textsWidth(m_presentation.action, m_presentation.application) + 24 + keysWidth(m_keys);
        content = QSize(std::max(row + 32, 340), 34 + 16);
    }
    return content + QSize(2 * kPadding, kPadding);
}

QRect NotchCoachView::contentRect() const
{
    return QRect(kPadding, 0, width() - 2 * kPadding, height() - kPadding);
}

void NotchCoachView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = contentRect();

    // Square top corners, bottom corners of radius 16.
    QPainterPath shape;
    const double r = 16;
    shape.moveTo(box.topLeft());
    shape.lineTo(box.topRight());
    shape.lineTo(box.right(), box.bottom() - r);
    shape.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
    shape.lineTo(box.left() + r, box.bottom());
    shape.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
    shape.closeSubpath();
    painter.fillPath(shape, Qt::black);

    // The rainbow border, fading out towards the top edge.
    QConicalGradient rainbow(box.center(), 0);
    const QColor purple(175, 82, 222), blue(0, 122, 255), cyan(50, 173, 230), pink(255, 45, 85);
    rainbow.setColorAt(0, purple);
    rainbow.setColorAt(0.25, blue);
    rainbow.setColorAt(0.5, cyan);
    rainbow.setColorAt(0.75, pink);
    rainbow.setColorAt(1, purple);
    QImage border(size(), QImage::Format_ARGB32_Premultiplied);
    border.fill(Qt::transparent);
    {
        QPainter borderPainter(&border);
        borderPainter.setRenderHint(QPainter::Antialiasing);
        borderPainter.setPen(QPen(QBrush(rainbow), 2));
        borderPainter.drawPath(shape);
        borderPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, box.top(), 0, box.top() + 0.35 * box.height());
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, 255));
        borderPainter.fillRect(border.rect(), fade);
    }
    painter.drawImage(0, 0, border);

    // Icon and texts.
    const bool notch = m_notchWidth > 0;
    const int side = sideWidth(m_presentation.action, m_presentation.application, m_keys);
    const double left = box.left() + 16;
    const double centreY = notch ? box.top() + box.height() / 2 : box.top() + 8 + 17;
    const QRectF iconRect(left, centreY - 12, 24, 24);
    if (!m_icon.isNull()) {
        m_icon.paint(&painter, iconRect.toRect());
    } else {
        painter.setPen(QColor(255, 255, 255, 178));
        painter.setFont(systemFont(16, QFont::Normal));
        painter.drawText(iconRect, Qt::AlignCenter, QStringLiteral("⌨"));
    }
    const QFontMetricsF actionMetrics(actionFont());
    const QFontMetricsF applicationMetrics(applicationFont());
    const double textHeight = actionMetrics.height() + applicationMetrics.height();
    const double textX = iconRect.right() + 10;
    double y = centreY - textHeight / 2;
    painter.setFont(actionFont());
    painter.setPen(Qt::white);
    painter.drawText(QPointF(textX, y + actionMetrics.ascent()), m_presentation.action);
    y += actionMetrics.height();
    painter.setFont(applicationFont());
    painter.setPen(QColor(255, 255, 255, 153));
    painter.drawText(QPointF(textX, y + applicationMetrics.ascent()), m_presentation.application);

    // Keycaps: right of the notch, or at the right end of the row.
    double keyX = notch ? box.left() + 16 + side + m_notchWidth + (side - keysWidth(m_keys))
                        : box.right() - 16 - keysWidth(m_keys);
    painter.setFont(keyFont());
    for (const QString& key : m_keys) {
        const QRectF cap(keyX, centreY - 13, keyWidth(key), 26);
        QPainterPath rounded;
        rounded.addRoundedRect(cap, 6, 6);
        for (int glow = 4; glow >= 1; --glow) {
            painter.setPen(QPen(QColor(50, 173, 230, 115 / (glow + 1)), glow * 2));
            painter.drawPath(rounded);
        }
        painter.fillPath(rounded, QColor(255, 255, 255, 36));
        QLinearGradient edge(cap.topLeft(), cap.bottomRight());
        edge.setColorAt(0, purple);
        edge.setColorAt(0.5, blue);
        edge.setColorAt(1, cyan);
        painter.setPen(QPen(QBrush(edge), 1.5));
        painter.drawPath(rounded);
        painter.setPen(Qt::white);
        painter.drawText(cap, Qt::AlignCenter, key);
        keyX += cap.width() + 5;
    }
}

} // namespace vl::coach
