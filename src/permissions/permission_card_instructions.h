#pragma once

// The card that helps the user allow a permission outside the program. Where a Mac drags the
// application into a list of the system's privacy settings, this desktop keeps no such list: the
// card asks the user to allow the permission in the settings that were opened, and its "Open
// System Settings…" button opens the desktop's settings application again. Where no settings
// application is known (or opening one fails), the card shows written instructions instead: what
// the desktop said about the permission, and what to do about it.
#include "core/mac_permission.h"
#include "permissions/permission_card.h"
#include "platform/permissions/permission_system.h"

class QAbstractButton;

namespace vl::permissions {

class PermissionInstructionsAssistantView final : public PermissionAssistantCard {
    Q_OBJECT

public:
    // `openSettings` opens the permission's settings and tells whether it could. `reason` is
    // what the desktop said about the permission at the last refresh (may be empty). With
    // `showsInstructions` the card starts with the written instructions.
    PermissionInstructionsAssistantView(core::MacPermission permission, QString reason,
                                        std::function<platform::SettingsOpening()> openSettings,
                                        std::function<void()> dismiss, bool showsInstructions,
                                        QWidget* parent = nullptr);

    core::MacPermission permission() const { return m_permission; }
    bool showsInstructions() const { return m_showsInstructions; }
    // Hidden while the instructions show: there is nothing to open.
    QAbstractButton* openSettingsButton() const { return m_open; }

    // Switches the card to its written instructions.
    void showInstructions();

    // "Allow " + title + " for Vellumet in the settings that opened, then come back."
    static QString openedMessage(core::MacPermission permission);
    // The reason (when there is one) followed by what to do on this desktop.
    static QString instructions(core::MacPermission permission, const QString& reason);
    // "Allow " + title + " for Vellumet".
    static QString containerLabel(core::MacPermission permission);

private:
    void open();

    core::MacPermission m_permission;
    QString m_reason;
    std::function<platform::SettingsOpening()> m_openSettings;
    bool m_showsInstructions = false;
    QAbstractButton* m_open;
};

} // namespace vl::permissions
