#include "settings/widgets/settings_badge.h"

#include "settings/widgets/settings_palette.h"

#include <QPainter>
#include <QPainterPath>

namespace vl::settings {

SettingsBadge::SettingsBadge(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setFont(systemFont(10, QFont::DemiBold));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(m_text) + 14, metrics.height() + 4);
}

void SettingsBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SettingsPalette::accent(palette());
    fill.setAlphaF(0.16f);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, fill);
    painter.setPen(SettingsPalette::primary(palette()));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace vl::settings
