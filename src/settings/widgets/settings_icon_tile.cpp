#include "settings/widgets/settings_icon_tile.h"

#include "platform/ui/system_symbol.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vl::settings {

SettingsIconTile::SettingsIconTile(const QString& systemImage, SettingsLabel::ColorRule tint, int size, QWidget* parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_tint(std::move(tint))
    , m_size(size)
{
    setFixedSize(size, size);
}

void SettingsIconTile::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void SettingsIconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QColor tint = tintColor();
    // The tint's standard gradient: a little lighter at the top.
    QLinearGradient gradient(0, 0, 0, m_size);
    gradient.setColorAt(0, tint.lighter(118));
    gradient.setColorAt(1, tint);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, m_size, m_size), cornerRadius(), cornerRadius());
    painter.fillPath(shape, gradient);
    const qreal symbol = m_size * 0.5;
    platform::SystemSymbol::paint(painter, QRectF((m_size - symbol) / 2, (m_size - symbol) / 2, symbol, symbol),
                                  m_systemImage, Qt::white);
}

} // namespace vl::settings
