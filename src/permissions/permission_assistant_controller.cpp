#include "permissions/permission_assistant_controller.h"

#include "core/system_settings_page.h"
#include "permissions/permission_assistant_panel.h"
#include "permissions/permission_card_capability_setup.h"
#include "permissions/permission_card_follow_up.h"
#include "permissions/permission_card_instructions.h"
#include "permissions/permission_card_switch.h"
#include "permissions/permission_coordinator.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace vl::permissions {

using core::MacPermission;

PermissionDragAssistantController::PermissionDragAssistantController(PermissionCoordinator* coordinator,
                                                                     QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
{
    if (coordinator) {
        connect(coordinator, &PermissionCoordinator::settingsInstructionsNeeded, this,
                &PermissionDragAssistantController::settingsCouldNotOpen);
    }
}

PermissionDragAssistantController::~PermissionDragAssistantController()
{
    // The panel is a window of its own, not a child: it goes with its controller.
    delete m_panel.data();
}

void PermissionDragAssistantController::present(const CapabilitySetupOffer& offer, const Presentation& presentation,
                                                std::function<void()> continueAction)
{
    QPointer<PermissionDragAssistantController> self(this);
    auto* card = new CapabilitySetupAssistantView(
        offer,
        [self, action = std::move(continueAction)] {
            if (self)
                self->close();
            if (action)
                action();
        },
        [self] {
            if (self)
                self->close();
        });
    show(presentation, card);
}

void PermissionDragAssistantController::presentEnableSwitch(MacPermission permission)
{
    // These two have no switch of their own: the user puts the application into their list.
    if (permission == MacPermission::accessibility || permission == MacPermission::inputMonitoring)
        return;
    if (m_needsInstructions.count(permission)) {
        show(Presentation::enableSwitch(permission), makeInstructionsCard(permission, true), true);
        return;
    }
    QPointer<PermissionDragAssistantController> self(this);
    show(Presentation::enableSwitch(permission), new PermissionSwitchAssistantView(permission, [self] {
             if (self)
                 self->close();
         }), true);
}

void PermissionDragAssistantController::presentFollowUp(MacPermission permission, std::function<void()> openSettings,
                                                        std::function<void()> restart)
{
    QPointer<PermissionDragAssistantController> self(this);
    auto* card = new PermissionFollowUpAssistantView(
        permission,
        [self, action = std::move(openSettings)] {
            if (self)
                self->close();
            if (action)
                action();
        },
        // The restart may be refused while a critical operation runs, so the card stays.
        [action = std::move(restart)] {
            if (action)
                action();
        },
        [self] {
            if (self)
                self->close();
        });
    show(Presentation::systemSettingsFollowUp(permission), card);
}

void PermissionDragAssistantController::presentApplicationDrag(MacPermission permission)
{
    show(Presentation::applicationDrag(permission),
         makeInstructionsCard(permission, m_needsInstructions.count(permission) > 0), true);
}

void PermissionDragAssistantController::close()
{
    if (m_closeTimer)
        m_closeTimer->stop();
    if (m_panel)
        m_panel->hide();
    if (!m_presentation)
        return;
    m_presentation.reset();
    Q_EMIT presentationChanged();
}

QWidget* PermissionDragAssistantController::card() const
{
    return m_presentation && m_panel ? m_panel->card() : nullptr;
}

void PermissionDragAssistantController::show(const Presentation& presentation, QWidget* card, bool closesByItself)
{
    if (!m_closeTimer) {
        m_closeTimer = new QTimer(this);
        m_closeTimer->setSingleShot(true);
        connect(m_closeTimer, &QTimer::timeout, this, &PermissionDragAssistantController::close);
    }
    m_closeTimer->stop();
    if (closesByItself)
        m_closeTimer->start(m_noticeDuration);
    m_presentation = presentation;
    if (!m_panel)
        m_panel = new PermissionAssistantPanel;
    m_panel->setCard(card);
    placePanel();
    // In front of every application, without activating this one.
    m_panel->show();
    m_panel->raise();
    Q_EMIT presentationChanged();
}

QWidget* PermissionDragAssistantController::makeInstructionsCard(MacPermission permission, bool showsInstructions)
{
    QPointer<PermissionDragAssistantController> self(this);
    const QString reason = m_coordinator ? m_coordinator->reason(permission) : QString();
    return new PermissionInstructionsAssistantView(
        permission, reason,
        [self, permission]() -> platform::SettingsOpening {
            if (!self || !self->m_coordinator)
                return platform::SettingsOpening::showInstructions;
            const auto opening = self->m_coordinator->openSettings(permission);
            if (opening == platform::SettingsOpening::opened)
                self->m_needsInstructions.erase(permission);
            return opening;
        },
        [self] {
            if (self)
                self->close();
        },
        showsInstructions);
}

void PermissionDragAssistantController::settingsCouldNotOpen(const core::SystemSettingsPage& page)
{
    const std::optional<MacPermission> permission = page.permission();
    if (page.kind() != core::SystemSettingsPage::Kind::privacy || !permission)
        return;
    m_needsInstructions.insert(*permission);
    if (!m_presentation || m_presentation->permission != permission)
        return;
    if (auto* instructions = qobject_cast<PermissionInstructionsAssistantView*>(card())) {
        instructions->showInstructions();
        return;
    }
    // A switch or follow-up card about a settings page that did not open: the instructions
    // replace it, while the presentation stays what the set-up flow asked for.
    show(*m_presentation, makeInstructionsCard(*permission, true));
}

void PermissionDragAssistantController::placePanel()
{
    if (!m_panel)
        return;
    const QPoint pointer = m_pointer ? m_pointer() : QCursor::pos();
    QScreen* screen = screenUnderPointer(pointer);
    if (!screen)
        return;
    m_panel->move(panelOrigin(screen->availableGeometry(), m_panel->size()));
}

QPoint PermissionDragAssistantController::panelOrigin(const QRect& availableGeometry, QSize size)
{
    return QPoint(availableGeometry.x() + (availableGeometry.width() - size.width()) / 2,
                  availableGeometry.y() + availableGeometry.height() - bottomMargin - size.height());
}

QScreen* PermissionDragAssistantController::screenUnderPointer(QPoint pointer)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen->geometry().contains(pointer))
            return screen;
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    return screens.isEmpty() ? nullptr : screens.first();
}

} // namespace vl::permissions
