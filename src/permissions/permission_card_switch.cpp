#include "permissions/permission_card_switch.h"

#include "core/permission_model.h"
#include "settings/widgets/settings_palette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vl::permissions {

namespace {
constexpr int minimumGap = 34;
// The second-level title font is 17 points; the symbol is drawn a little taller than its letters.
constexpr int symbolSize = 22;

// The "switch.2" symbol: a switch turned on, drawn in the accent colour (the icon themes have no
// switch of their own).
class SwitchSymbol final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = settings::SettingsPalette::accent(palette());
        const QRectF track(1, height() / 2.0 - 6.5, width() - 2, 13);
        painter.setPen(QPen(accent, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, 6.5, 6.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(track.right() - 11.5, track.top() + 1.5, 10, 10));
    }
};

} // namespace

PermissionSwitchAssistantView::PermissionSwitchAssistantView(core::MacPermission permission,
                                                             std::function<void()> dismiss, QWidget* parent)
    : PermissionAssistantCard(messageText(permission), false, QStringLiteral("Close permission helper"),
                              std::move(dismiss), parent)
    , m_permission(permission)
{
    setObjectName(QStringLiteral("permission.assistant.switch"));
    setAccessibleName(containerLabel(permission));

    auto* accessory = new QWidget;
    auto* row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(minimumGap);
    auto* symbol = new SwitchSymbol(accessory);
    symbol->setObjectName(QStringLiteral("permission.assistant.switchSymbol"));
    symbol->setFixedSize(symbolSize, symbolSize);
    symbol->setAccessibleName(QStringLiteral("Switch"));
    row->addWidget(symbol);
    setAccessory(accessory);
}

QString PermissionSwitchAssistantView::messageText(core::MacPermission permission)
{
    return QStringLiteral("Turn on the ") + core::title(permission) + QStringLiteral(" switch in the list above.");
}

QString PermissionSwitchAssistantView::containerLabel(core::MacPermission permission)
{
    return QStringLiteral("Enable ") + core::title(permission) + QStringLiteral(" for Vellumet in Settings");
}

} // namespace vl::permissions
