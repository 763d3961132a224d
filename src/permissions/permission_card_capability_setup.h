#pragma once

// The card that offers to set up a capability which needs the permissions named in the offer:
// the offer's instruction, and a prominent button titled with the offer's button title (used
// verbatim). Dictation's offer and the paste offer are drawn the same way.
#include "permissions/permission_card.h"
#include "permissions/permission_setup_flow_assistant.h"

class QAbstractButton;

namespace vl::permissions {

class CapabilitySetupAssistantView final : public PermissionAssistantCard {
    Q_OBJECT

public:
    CapabilitySetupAssistantView(CapabilitySetupOffer offer, std::function<void()> continueSetup,
                                 std::function<void()> dismiss, QWidget* parent = nullptr);

    const CapabilitySetupOffer& offer() const { return m_offer; }
    QAbstractButton* continueButton() const { return m_continue; }

    // "Close " + capability + " setup".
    static QString closeLabel(const CapabilitySetupOffer& offer);
    // capability + " needs " + permission names.
    static QString containerLabel(const CapabilitySetupOffer& offer);

private:
    CapabilitySetupOffer m_offer;
    QAbstractButton* m_continue;
};

} // namespace vl::permissions
