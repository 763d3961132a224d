#include "settings/widgets/settings_icon_button.h"

#include "platform/ui/system_symbol.h"
#include "settings/widgets/settings_palette.h"

#include <QPainter>
#include <QPainterPath>

namespace vl::settings {

SettingsIconButton::SettingsIconButton(const QString& systemImage, const QString& help, std::function<void()> action,
                                       QWidget* parent)
    : QAbstractButton(parent)
    , m_systemImage(systemImage)
{
    setFixedSize(26, 26);
    setToolTip(help);
    setAccessibleName(help);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void SettingsIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, SettingsPalette::controlFill(palette()));
    platform::SystemSymbol::paint(painter, QRectF(7.5, 7.5, 11, 11), m_systemImage, SettingsPalette::primary(palette()));
}

} // namespace vl::settings
