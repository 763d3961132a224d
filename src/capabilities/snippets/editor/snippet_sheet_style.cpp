#include "capabilities/snippets/editor/snippet_sheet_style.h"

#include "platform/ui/system_color.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vl::snippets::sheet {

namespace {

QColor grey(double value)
{
    return QColor::fromRgbF(float(value), float(value), float(value));
}

} // namespace

QColor pageBackground(const QPalette& palette)
{
    return grey(platform::isDarkAppearance(palette) ? 0.059 : 0.96);
}

QColor cardBackground(const QPalette& palette)
{
    return grey(platform::isDarkAppearance(palette) ? 0.09 : 1.0);
}

QColor fieldFill(const QPalette& palette)
{
    return grey(platform::isDarkAppearance(palette) ? 0.1 : 0.9);
}

QColor primary(const QPalette& palette, qreal opacity)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor secondary(const QPalette& palette)
{
    return primary(palette, 0.5);
}

QColor orange(const QPalette& palette)
{
    return platform::systemColor(platform::SystemColor::orange, palette);
}

QColor green(const QPalette& palette)
{
    return platform::systemColor(platform::SystemColor::green, palette);
}

QFont systemFont(qreal points, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(int(points));
    font.setWeight(weight);
    return font;
}

Note::Note(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
    setFont(systemFont(11));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyTint();
}

void Note::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    applyTint();
}

void Note::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyTint();
}

void Note::applyTint()
{
    m_applying = true;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m_tint ? *m_tint : secondary(parentWidget() ? parentWidget()->palette() : colours));
    setPalette(colours);
    m_applying = false;
}

QWidget* rowLabel(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* heading = new QLabel(title, box);
    heading->setFont(systemFont(13));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    if (!subtitle.isEmpty())
        layout->addWidget(new Note(subtitle, box));
    box->setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
    return box;
}

Switch::Switch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    // On in the accent colour, as every other switch of the settings window.
    QColor fill = isChecked() ? palette().color(QPalette::Active, QPalette::Highlight) : primary(palette(), 0.15);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}

Button::Button(const QString& title, Kind kind, QWidget* parent)
    : QPushButton(title, parent)
    , m_kind(kind)
{
    setFont(systemFont(13, kind == Kind::prominent ? QFont::DemiBold : QFont::Normal));
    setCursor(Qt::PointingHandCursor);
}

QSize Button::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 24, 26};
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = platform::isDarkAppearance(palette());
    QColor fill = m_kind == Kind::prominent ? palette().color(QPalette::Highlight) : grey(dark ? 0.15 : 0.9);
    QColor ink = m_kind == Kind::prominent        ? QColor(Qt::white)
                 : m_kind == Kind::destructive ? platform::systemColor(platform::SystemColor::red, dark)
                                               : primary(palette());
    if (isDown())
        fill = fill.darker(115);
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.5f);
        ink.setAlphaF(ink.alphaF() * 0.45f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight).lighter(130), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

RoundedBox::RoundedBox(qreal radius, Colour fill, Colour border, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
    , m_border(border)
{
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_border ? QPen(m_border(palette()), 1) : Qt::NoPen);
    painter.setBrush(m_fill ? m_fill(palette()) : Qt::transparent);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace vl::snippets::sheet
