#include "settings/widgets/permission_row.h"

#include "core/capability_descriptor.h"
#include "core/permission_model.h"
#include "settings/permission_state_providing.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"

#include <QHBoxLayout>

namespace vl::settings {

using core::PermissionAuthorizationState;
using core::PermissionSettingsPresentation;
using core::PermissionSettingsRowAction;

PermissionRow::PermissionRow(PermissionStateProviding& permissions, core::MacPermission permission,
                             std::optional<QString> optionalReason, std::optional<QString> subtitle,
                             std::function<void()> allow, QWidget* parent)
    : QWidget(parent)
    , m_permissions(&permissions)
    , m_permission(permission)
    , m_optionalReason(std::move(optionalReason))
    , m_allow(std::move(allow))
{
    const QString title = core::title(permission);
    m_label = m_optionalReason
                  ? new SettingsRowLabel(title + QStringLiteral(" (Optional)"), *m_optionalReason, this)
                  : new SettingsRowLabel(title, subtitle ? *subtitle : core::usesSummary(permission), this);
    m_status = new SettingsLabel(QString(), this);
    m_status->setFont(systemFont(10, QFont::Medium));
    m_status->setObjectName(QStringLiteral("permission.status.") + toString(permission));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_label, 1);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    connect(&permissions, &PermissionStateProviding::changed, this, &PermissionRow::refresh);
    refresh();
}

QString PermissionRow::statusText() const
{
    if (m_waitsForRelaunch)
        return QStringLiteral("Restart Required");
    if (isOptional() && m_state != PermissionAuthorizationState::granted)
        return QStringLiteral("Not Granted");
    return toString(m_state); // "Not Requested", "Required", "Denied", "Restricted", "Granted"
}

QColor PermissionRow::statusColor() const
{
    const QPalette& surroundings = palette();
    if (m_state == PermissionAuthorizationState::granted)
        return SettingsPalette::system(platform::SystemColor::green, surroundings);
    if (isOptional())
        return SettingsPalette::secondary(surroundings);
    return SettingsPalette::system(platform::SystemColor::orange, surroundings);
}

void PermissionRow::refresh()
{
    if (!m_permissions)
        return;
    m_state = m_permissions->state(m_permission);
    m_waitsForRelaunch = m_permissions->waitsForRelaunch(m_permission);
    m_status->setText(statusText());
    m_status->setAccessibleName(statusText());
    m_status->setColorRule([this](const QPalette&) { return statusColor(); });

    const auto action = PermissionSettingsPresentation::rowAction(m_permission, m_state, m_waitsForRelaunch);
    const auto presentation = PermissionSettingsPresentation::rowButton(m_permission, action);
    if (!presentation) {
        if (m_button) {
            m_button->hide();
            m_button->deleteLater();
            m_button = nullptr;
        }
        return;
    }
    if (!m_button) {
        m_button = new SettingsButton(presentation->title, false, this);
        m_button->setObjectName(QStringLiteral("permission.button.") + toString(m_permission));
        connect(m_button, &QAbstractButton::clicked, this, &PermissionRow::press);
        layout()->addWidget(m_button);
    }
    m_button->setText(presentation->title);
    m_button->setAccessibleName(presentation->accessibilityLabel);
    m_button->setAccessibleDescription(presentation->accessibilityHint.value_or(QString()));
    m_button->setEnabled(action == PermissionSettingsRowAction::restartVellumet || !m_permissions->isRequestInFlight());
    m_button->updateGeometry();
}

void PermissionRow::press()
{
    if (!m_permissions)
        return;
    const auto action = PermissionSettingsPresentation::rowAction(m_permission, m_permissions->state(m_permission),
                                                                  m_permissions->waitsForRelaunch(m_permission));
    if (action == PermissionSettingsRowAction::restartVellumet)
        m_permissions->restart();
    else if (action == PermissionSettingsRowAction::granted)
        return;
    else if (m_allow)
        m_allow();
    else
        m_permissions->recover(m_permission);
}

} // namespace vl::settings
