#include "permissions/permission_card_capability_setup.h"

#include "settings/widgets/settings_button.h"

#include <QHBoxLayout>

namespace vl::permissions {

CapabilitySetupAssistantView::CapabilitySetupAssistantView(CapabilitySetupOffer offer,
                                                           std::function<void()> continueSetup,
                                                           std::function<void()> dismiss, QWidget* parent)
    : PermissionAssistantCard(offer.instruction, false, closeLabel(offer), std::move(dismiss), parent)
    , m_offer(std::move(offer))
{
    setObjectName(QStringLiteral("permission.assistant.offer"));
    setAccessibleName(containerLabel(m_offer));

    auto* accessory = new QWidget;
    auto* row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 28, 0); // clear of the close button
    row->setSpacing(0);
    row->addStretch(1);
    auto* button = new settings::SettingsButton(m_offer.buttonTitle, true, accessory);
    button->setObjectName(QStringLiteral("permission.assistant.continue"));
    button->setFocusPolicy(Qt::NoFocus);
    m_continue = button;
    row->addWidget(button);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(continueSetup)] {
        if (action)
            action();
    });
    setAccessory(accessory);
}

QString CapabilitySetupAssistantView::closeLabel(const CapabilitySetupOffer& offer)
{
    return QStringLiteral("Close ") + offer.capability + QStringLiteral(" setup");
}

QString CapabilitySetupAssistantView::containerLabel(const CapabilitySetupOffer& offer)
{
    return offer.capability + QStringLiteral(" needs ") + offer.permissionNames;
}

} // namespace vl::permissions
