#include "permissions/permission_card_close_button.h"

#include "platform/ui/system_symbol.h"
#include "settings/widgets/settings_palette.h"

#include <QPainter>

namespace vl::permissions {

PermissionAssistantCloseButton::PermissionAssistantCloseButton(const QString& label, std::function<void()> dismiss,
                                                               QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("permission.assistant.close"));
    setAccessibleName(label);
    setToolTip(label);
    setFixedSize(sideLength, sideLength);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus); // the panel never takes the keyboard from the app the user works in
    connect(this, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss)
            dismiss();
    });
}

QRect PermissionAssistantCloseButton::circleRect() const
{
    return QRect(padding, padding, circleDiameter, circleDiameter);
}

void PermissionAssistantCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.16 * 255)));
    painter.drawEllipse(QRectF(circleRect()));
    // The caption font is 10 points; the symbol fills about that square inside the circle.
    const QRectF symbol = QRectF(circleRect()).adjusted(5.5, 5.5, -5.5, -5.5);
    platform::SystemSymbol::paint(painter, symbol, QStringLiteral("xmark"), settings::SettingsPalette::primary(palette(), 0.8));
}

} // namespace vl::permissions
