#pragma once

// The card that asks the user to turn on the application's switch in a permission's list of the
// settings: "Turn on the " + title + " switch in the list above.", with the "switch.2" symbol in
// the accent colour at its trailing end.
#include "core/mac_permission.h"
#include "permissions/permission_card.h"

namespace vl::permissions {

class PermissionSwitchAssistantView final : public PermissionAssistantCard {
    Q_OBJECT

public:
    PermissionSwitchAssistantView(core::MacPermission permission, std::function<void()> dismiss,
                                  QWidget* parent = nullptr);

    core::MacPermission permission() const { return m_permission; }

    static QString messageText(core::MacPermission permission);
    // "Enable " + title + " for Vellumet in Settings".
    static QString containerLabel(core::MacPermission permission);

private:
    core::MacPermission m_permission;
};

} // namespace vl::permissions
