#pragma once

// The one floating assistant panel of the permission set-up: it shows one card at a time and
// decides which card view a presentation gets. The panel is made on the first presentation and
// kept for reuse; every present replaces the card in place; close() hides it.
//
// Cards by presentation: enableSwitch — the switch card (nothing at all for accessibility and
// input monitoring, which have no switch); systemSettingsFollowUp — the follow-up card;
// dictationSetup and pasteSetup — the capability offer card; applicationDrag — on this desktop the
// instructions card (there is no privacy list to drag the application into).
//
// When the coordinator reports that a permission's settings could not be opened here, the card
// about that permission (and any later one) shows the written instructions instead.
//
// The panel sits centred at the bottom of the screen under the pointer, 34 points above the
// bottom of its available area, in front of every application without activating this one.
//
// Main thread only.
#include "core/mac_permission.h"
#include "permissions/permission_assistant_panel.h"
#include "permissions/permission_setup_flow_assistant.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <optional>
#include <set>

class QScreen;

namespace vl::core {
class SystemSettingsPage;
}

class QTimer;

namespace vl::permissions {

class PermissionCoordinator;

class PermissionDragAssistantController final : public QObject, public PermissionSetupFlowAssistant {
    Q_OBJECT

public:
    // Points between the bottom of the screen's available area and the panel.
    static constexpr int bottomMargin = 34;

    // The coordinator (which must outlive the controller) gives the instructions card its reason
    // and its settings opening; without one the instructions card has only its written text.
    explicit PermissionDragAssistantController(PermissionCoordinator* coordinator = nullptr, QObject* parent = nullptr);
    ~PermissionDragAssistantController() override;

    std::optional<Presentation> presentation() const override { return m_presentation; }
    void present(const CapabilitySetupOffer& offer, const Presentation& presentation,
                 std::function<void()> continueAction) override;
    void presentEnableSwitch(core::MacPermission permission) override;
    void presentFollowUp(core::MacPermission permission, std::function<void()> openSettings,
                         std::function<void()> restart) override;
    void presentApplicationDrag(core::MacPermission permission) override;
    void close() override;

    // Puts the panel at the bottom of the screen under the pointer; leaves it where it is when
    // there is no screen.
    void placePanel();

    // Null before the first presentation.
    PermissionAssistantPanel* panel() const { return m_panel; }
    // The card shown now; null while hidden.
    QWidget* card() const;

    // Where a panel of `size` goes on a screen with this available area: centred horizontally,
    // `bottomMargin` above the area's bottom edge.
    static QPoint panelOrigin(const QRect& availableGeometry, QSize size);
    // The first screen containing the pointer, else the primary screen, else the first screen.
    static QScreen* screenUnderPointer(QPoint pointer);

    // Where the pointer is; QCursor::pos() unless a test set another source.
    void setPointerSource(std::function<QPoint()> source) { m_pointer = std::move(source); }

    // How long a card that only tells what to do (the switch to turn on, the instructions) shows
    // before it closes by itself; the capability's setup offer and the restart question stay
    // until they are answered.
    static constexpr std::chrono::milliseconds defaultNoticeDuration{60000};
    void setNoticeDuration(std::chrono::milliseconds duration) { m_noticeDuration = duration; }

Q_SIGNALS:
    void presentationChanged();

private:
    void show(const Presentation& presentation, QWidget* card, bool closesByItself = false);
    QWidget* makeInstructionsCard(core::MacPermission permission, bool showsInstructions);
    void settingsCouldNotOpen(const core::SystemSettingsPage& page);

    QPointer<PermissionCoordinator> m_coordinator;
    QPointer<PermissionAssistantPanel> m_panel;
    std::optional<Presentation> m_presentation;
    // Permissions whose settings this desktop could not open: their cards show instructions.
    std::set<core::MacPermission> m_needsInstructions;
    std::function<QPoint()> m_pointer;
    std::chrono::milliseconds m_noticeDuration = defaultNoticeDuration;
    QTimer* m_closeTimer = nullptr;
};

} // namespace vl::permissions
