#include "permissions/permission_card_follow_up.h"

#include "core/permission_model.h"
#include "permissions/permission_card_plain_button.h"
#include "settings/widgets/settings_button.h"

#include <QHBoxLayout>

namespace vl::permissions {

PermissionFollowUpAssistantView::PermissionFollowUpAssistantView(core::MacPermission permission,
                                                                 std::function<void()> openSystemSettings,
                                                                 std::function<void()> restart,
                                                                 std::function<void()> dismiss, QWidget* parent)
    : PermissionAssistantCard(messageText(permission), true, QStringLiteral("Close permission follow-up"),
                              std::move(dismiss), parent)
    , m_permission(permission)
{
    setObjectName(QStringLiteral("permission.assistant.followUp"));
    setAccessibleName(messageText(permission));

    auto* accessory = new QWidget;
    auto* row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 28, 0); // clear of the close button
    row->setSpacing(8);
    row->addSpacing(8);
    m_open = new PermissionCardPlainButton(QStringLiteral("Open Settings…"), accessory);
    m_open->setObjectName(QStringLiteral("permission.assistant.openSettings"));
    auto* restartButton = new settings::SettingsButton(QStringLiteral("Restart Vellumet"), true, accessory);
    restartButton->setObjectName(QStringLiteral("permission.assistant.restart"));
    restartButton->setFocusPolicy(Qt::NoFocus);
    m_restart = restartButton;
    row->addWidget(m_open);
    row->addWidget(m_restart);
    connect(m_open, &QAbstractButton::clicked, this, [action = std::move(openSystemSettings)] {
        if (action)
            action();
    });
    connect(m_restart, &QAbstractButton::clicked, this, [action = std::move(restart)] {
        if (action)
            action();
    });
    setAccessory(accessory);
}

QString PermissionFollowUpAssistantView::messageText(core::MacPermission permission)
{
    return QStringLiteral("Turned on ") + core::title(permission) + QStringLiteral(" for Vellumet? Restart to finish.");
}

} // namespace vl::permissions
