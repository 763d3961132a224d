#pragma once

// The card shown when a permission was sent to the settings and still reads as missing: "Turned
// on " + title + " for Vellumet? Restart to finish." (wrapping), a plain "Open Settings…"
// button and a prominent "Restart Vellumet" button.
#include "core/mac_permission.h"
#include "permissions/permission_card.h"

class QAbstractButton;

namespace vl::permissions {

class PermissionFollowUpAssistantView final : public PermissionAssistantCard {
    Q_OBJECT

public:
    PermissionFollowUpAssistantView(core::MacPermission permission, std::function<void()> openSystemSettings,
                                    std::function<void()> restart, std::function<void()> dismiss,
                                    QWidget* parent = nullptr);

    core::MacPermission permission() const { return m_permission; }
    QAbstractButton* openSettingsButton() const { return m_open; }
    QAbstractButton* restartButton() const { return m_restart; }

    static QString messageText(core::MacPermission permission);

private:
    core::MacPermission m_permission;
    QAbstractButton* m_open;
    QAbstractButton* m_restart;
};

} // namespace vl::permissions
