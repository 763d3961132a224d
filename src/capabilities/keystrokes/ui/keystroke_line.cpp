#include "capabilities/keystrokes/ui/keystroke_line.h"

#include "capabilities/keystrokes/ui/keystroke_drawing.h"
#include "capabilities/keystrokes/ui/keystroke_keycap.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace vl::keystrokes {

namespace {

QFont badgeFont(const KeystrokeMetrics& m) { return drawing::systemFont(m.nameFont, QFont::Bold); }
QFont nameFont(const KeystrokeMetrics& m) { return drawing::systemFont(m.nameFont, QFont::DemiBold); }

QFont bezelTextFont(const KeystrokeMetrics& m)
{
    QFont font = drawing::systemFont(m.bezelFont, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}
QFont bezelRepeatFont(const KeystrokeMetrics& m) { return drawing::systemFont(m.bezelFont * 0.6, QFont::DemiBold); }
QFont bezelNameFont(const KeystrokeMetrics& m) { return drawing::systemFont(m.bezelFont * 0.55, QFont::Medium); }

// The parts of a bezel bar, left to right: text, font, opacity.
struct BezelPart {
    QString text;
    QFont font;
    double opacity;
};

std::vector<BezelPart> bezelParts(const OverlayLine& line, const std::optional<QString>& repeat,
                                  const KeystrokeMetrics& m)
{
    std::vector<BezelPart> parts{{line.text, bezelTextFont(m), 1.0}};
    if (repeat)
        parts.push_back({*repeat, bezelRepeatFont(m), 0.7});
    if (line.name)
        parts.push_back({*line.name, bezelNameFont(m), 0.7});
    return parts;
}

} // namespace

KeystrokeLine::KeystrokeLine(OverlayLine line, OverlayStyle style, KeystrokeMetrics metrics)
    : m_line(std::move(line))
    , m_style(style)
    , m_metrics(metrics)
{
}

std::optional<QString> KeystrokeLine::repeatText() const
{
    if (m_line.count < 2)
        return std::nullopt;
    return QStringLiteral("×%1").arg(m_line.count);
}

QSizeF KeystrokeLine::badgeSize() const
{
    const auto repeat = repeatText();
    if (!repeat)
        return {};
    const QFontMetricsF font(badgeFont(m_metrics));
    return {font.horizontalAdvance(*repeat) + 2 * m_metrics.nameFont * 0.6,
            font.height() + 2 * m_metrics.nameFont * 0.25};
}

QSizeF KeystrokeLine::nameSize() const
{
    if (!m_line.name)
        return {};
    const QFontMetricsF font(nameFont(m_metrics));
    return {font.horizontalAdvance(*m_line.name) + 2 * m_metrics.nameFont,
            font.height() + 2 * m_metrics.nameFont * 0.4};
}

QSizeF KeystrokeLine::keyRowSize() const
{
    const double spacing = m_metrics.keycap * 0.16;
    double width = 0;
    double height = 0;
    int items = 0;
    for (const QString& cap : m_line.keycaps) {
        const QSizeF size = KeystrokeKeycap(cap, m_metrics).size();
        width += size.width();
        height = std::max(height, size.height());
        ++items;
    }
    if (const QSizeF badge = badgeSize(); !badge.isEmpty()) {
        width += badge.width();
        height = std::max(height, badge.height());
        ++items;
    }
    return {width + spacing * std::max(0, items - 1), height};
}

QSizeF KeystrokeLine::size() const
{
    if (m_style == OverlayStyle::bezel) {
        const auto parts = bezelParts(m_line, repeatText(), m_metrics);
        double width = 0;
        double ascent = 0;
        double descent = 0;
        for (const BezelPart& part : parts) {
            const QFontMetricsF font(part.font);
            width += font.horizontalAdvance(part.text);
            ascent = std::max(ascent, font.ascent());
            descent = std::max(descent, font.descent());
        }
        width += m_metrics.bezelFont * 0.4 * double(parts.size() - 1);
        return {width + 2 * m_metrics.bezelFont * 0.7, ascent + descent + 2 * m_metrics.bezelFont * 0.3};
    }
    const QSizeF row = keyRowSize();
    const QSizeF name = nameSize();
    if (name.isEmpty())
        return row;
    return {std::max(row.width(), name.width()), row.height() + m_metrics.keycap * 0.2 + name.height()};
}

void KeystrokeLine::paint(QPainter& painter, QPointF topLeft) const
{
    if (m_style == OverlayStyle::bezel)
        paintBezel(painter, topLeft);
    else
        paintKeycaps(painter, topLeft);
}

void KeystrokeLine::paintKeycaps(QPainter& painter, QPointF topLeft) const
{
    const QSizeF whole = size();
    const QSizeF row = keyRowSize();
    const double spacing = m_metrics.keycap * 0.16;
    double x = topLeft.x() + (whole.width() - row.width()) / 2;
    for (const QString& cap : m_line.keycaps) {
        const KeystrokeKeycap keycap(cap, m_metrics);
        const QSizeF size = keycap.size();
        keycap.paint(painter, QPointF(x, topLeft.y() + (row.height() - size.height()) / 2));
        x += size.width() + spacing;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const auto repeat = repeatText()) {
        const QSizeF badge = badgeSize();
        const QRectF rect(QPointF(x, topLeft.y() + (row.height() - badge.height()) / 2), badge);
        QColor fill(0, 0, 0);
        fill.setAlphaF(0.75f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(drawing::capsule(rect));
        painter.setPen(Qt::white);
        painter.setFont(badgeFont(m_metrics));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, *repeat);
    }
    if (m_line.name) {
        const QSizeF name = nameSize();
        const QRectF rect(QPointF(topLeft.x() + (whole.width() - name.width()) / 2,
                                  topLeft.y() + row.height() + m_metrics.keycap * 0.2),
                          name);
        const QPainterPath shape = drawing::capsule(rect);
        drawing::paintShadow(painter, shape, 6, QPointF(0, 2), 0.25);
        painter.setPen(Qt::NoPen);
        painter.setBrush(drawing::lavender());
        painter.drawPath(shape);
        painter.setPen(drawing::ink());
        painter.setFont(nameFont(m_metrics));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, *m_line.name);
    }
    painter.restore();
}

void KeystrokeLine::paintBezel(QPainter& painter, QPointF topLeft) const
{
    const QRectF rect(topLeft, size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill(0, 0, 0);
    fill.setAlphaF(0.8f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(drawing::roundedShape(rect, m_metrics.bezelFont * 0.5));
    const auto parts = bezelParts(m_line, repeatText(), m_metrics);
    double ascent = 0;
    for (const BezelPart& part : parts)
        ascent = std::max(ascent, QFontMetricsF(part.font).ascent());
    const double baseline = rect.top() + m_metrics.bezelFont * 0.3 + ascent;
    double x = rect.left() + m_metrics.bezelFont * 0.7;
    for (const BezelPart& part : parts) {
        QColor colour(Qt::white);
        colour.setAlphaF(float(part.opacity));
        painter.setPen(colour);
        painter.setFont(part.font);
        painter.drawText(QPointF(x, baseline), part.text);
        x += QFontMetricsF(part.font).horizontalAdvance(part.text) + m_metrics.bezelFont * 0.4;
    }
    painter.restore();
}

} // namespace vl::keystrokes
