#include "permissions/permission_card_instructions.h"

#include "core/permission_model.h"
#include "permissions/permission_card_plain_button.h"

#include <QHBoxLayout>

namespace vl::permissions {

using core::MacPermission;

PermissionInstructionsAssistantView::PermissionInstructionsAssistantView(
    MacPermission permission, QString reason, std::function<platform::SettingsOpening()> openSettings,
    std::function<void()> dismiss, bool showsInstructions, QWidget* parent)
    : PermissionAssistantCard(openedMessage(permission), true, QStringLiteral("Close permission helper"),
                              std::move(dismiss), parent)
    , m_permission(permission)
    , m_reason(std::move(reason))
    , m_openSettings(std::move(openSettings))
{
    setObjectName(QStringLiteral("permission.assistant.instructions"));
    setAccessibleName(containerLabel(permission));

    auto* accessory = new QWidget;
    auto* row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 28, 0); // clear of the close button
    row->setSpacing(0);
    row->addSpacing(8);
    m_open = new PermissionCardPlainButton(QStringLiteral("Open Settings…"), accessory);
    m_open->setObjectName(QStringLiteral("permission.assistant.openSettings"));
    row->addWidget(m_open);
    connect(m_open, &QAbstractButton::clicked, this, &PermissionInstructionsAssistantView::open);
    setAccessory(accessory);
    if (showsInstructions)
        showInstructions();
}

void PermissionInstructionsAssistantView::showInstructions()
{
    m_showsInstructions = true;
    m_open->hide();
    setMessage(instructions(m_permission, m_reason), true);
}

void PermissionInstructionsAssistantView::open()
{
    const auto opening = m_openSettings ? m_openSettings() : platform::SettingsOpening::showInstructions;
    if (opening == platform::SettingsOpening::showInstructions)
        showInstructions();
}

QString PermissionInstructionsAssistantView::openedMessage(MacPermission permission)
{
    return QStringLiteral("Allow ") + core::title(permission) +
           QStringLiteral(" for Vellumet in the settings that opened, then come back.");
}

QString PermissionInstructionsAssistantView::instructions(MacPermission permission, const QString& reason)
{
    QString todo;
    switch (permission) {
    case MacPermission::accessibility:
        todo = QStringLiteral("Turn on assistive technologies in your desktop’s accessibility settings, then come back.");
        break;
    case MacPermission::inputMonitoring:
        todo = QStringLiteral("Sign in with an X11 session so Vellumet can notice the keys you press.");
        break;
    case MacPermission::microphone:
        // A reason that already asks for a microphone is not asked again.
        todo = reason.contains(QStringLiteral("Connect a microphone"))
            ? QStringLiteral("Then allow Vellumet to use it in your desktop’s sound or privacy settings.")
            : QStringLiteral("Connect a microphone and allow Vellumet to use it in your desktop’s sound or privacy settings.");
        break;
    case MacPermission::speechRecognition:
        todo = QStringLiteral("Allow Vellumet to recognise speech in your desktop’s privacy settings.");
        break;
    case MacPermission::screenRecording:
        todo = QStringLiteral("Sign in with an X11 session, or allow Vellumet to share the screen in your desktop’s privacy settings.");
        break;
    }
    const QString trimmed = reason.trimmed();
    return trimmed.isEmpty() ? todo : trimmed + QLatin1Char(' ') + todo;
}

QString PermissionInstructionsAssistantView::containerLabel(MacPermission permission)
{
    return QStringLiteral("Allow ") + core::title(permission) + QStringLiteral(" for Vellumet");
}

} // namespace vl::permissions
