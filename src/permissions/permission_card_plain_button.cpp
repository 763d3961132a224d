#include "permissions/permission_card_plain_button.h"

#include "settings/widgets/settings_palette.h"

#include <QPainter>

namespace vl::permissions {

PermissionCardPlainButton::PermissionCardPlainButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setFont(settings::systemFont(13));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PermissionCardPlainButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 4, std::max(22, metrics.height() + 4));
}

void PermissionCardPlainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(!isEnabled() ? 0.45 : isDown() ? 0.6 : 1.0);
    painter.setPen(settings::SettingsPalette::primary(palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace vl::permissions
