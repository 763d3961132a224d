#pragma once

// The row that shows one permission with its state and its single action: the title (with
// " (Optional)" and the reason as subtitle for a permission a plugin can use but does not need),
// the status ("permission.status." + identifier) and the "Allow…" or "Restart" button
// ("permission.button." + identifier), which is disabled while a request is in flight (the
// restart button never is).
//
// The settings pages of plugins show it in their permissions group; the Permissions page and the
// onboarding show the same row.
#include "core/mac_permission.h"
#include "core/permission_authorization_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vl::settings {

class PermissionStateProviding;
class SettingsButton;
class SettingsLabel;
class SettingsRowLabel;

class PermissionRow : public QWidget {
    Q_OBJECT

public:
    PermissionRow(PermissionStateProviding& permissions, core::MacPermission permission,
                  std::optional<QString> optionalReason = std::nullopt, std::optional<QString> subtitle = std::nullopt,
                  std::function<void()> allow = {}, QWidget* parent = nullptr);

    core::MacPermission permission() const { return m_permission; }
    bool isOptional() const { return m_optionalReason.has_value(); }
    QString statusText() const;
    QColor statusColor() const;
    SettingsLabel* statusLabel() const { return m_status; }
    // Null while the permission is granted and needs no restart.
    SettingsButton* button() const { return m_button; }

private:
    void refresh();
    void press();

    // The provider can go before the row (a page kept by its window after its model ended): the
    // row then keeps showing what it last read, and its button does nothing.
    QPointer<PermissionStateProviding> m_permissions;
    core::MacPermission m_permission;
    core::PermissionAuthorizationState m_state{};
    bool m_waitsForRelaunch = false;
    std::optional<QString> m_optionalReason;
    std::function<void()> m_allow;
    SettingsRowLabel* m_label;
    SettingsLabel* m_status;
    SettingsButton* m_button = nullptr;
};

} // namespace vl::settings
