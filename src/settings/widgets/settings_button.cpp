#include "settings/widgets/settings_button.h"

#include "platform/ui/system_symbol.h"
#include "settings/widgets/settings_palette.h"

#include <QPainter>
#include <QPainterPath>

namespace vl::settings {

namespace {
constexpr int symbolSize = 12;
constexpr int symbolGap = 5;
} // namespace

SettingsButton::SettingsButton(const QString& title, bool isProminent, QWidget* parent)
    : QAbstractButton(parent)
    , m_prominent(isProminent)
{
    setText(title);
    setAccessibleName(title);
    setFont(systemFont(13, QFont::Medium));
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsButton::setProminent(bool prominent)
{
    m_prominent = prominent;
    update();
}

void SettingsButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

void SettingsButton::setSystemImage(const QString& systemImage)
{
    m_systemImage = systemImage;
    updateGeometry();
    update();
}

QColor SettingsButton::fillColor() const
{
    QColor fill = m_prominent ? SettingsPalette::accent(palette()) : SettingsPalette::controlFill(palette());
    if (isDown())
        fill.setAlphaF(fill.alphaF() * 0.7f);
    return fill;
}

QColor SettingsButton::foregroundColor() const
{
    if (m_prominent)
        return Qt::white;
    if (m_destructive)
        return SettingsPalette::system(platform::SystemColor::red, palette());
    return SettingsPalette::primary(palette());
}

QSize SettingsButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 24;
    if (!m_systemImage.isEmpty())
        width += symbolSize + symbolGap;
    return QSize(width, std::max(26, metrics.height() + 8));
}

void SettingsButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, fillColor());

    const QColor foreground = foregroundColor();
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth = textWidth + (m_systemImage.isEmpty() ? 0 : symbolSize + symbolGap);
    int x = (width() - contentWidth) / 2;
    if (!m_systemImage.isEmpty()) {
        platform::SystemSymbol::paint(painter, QRectF(x, (height() - symbolSize) / 2.0, symbolSize, symbolSize),
                                      m_systemImage, foreground);
        x += symbolSize + symbolGap;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace vl::settings
