#include "permissions/permission_assistant_panel.h"

#include <QVBoxLayout>

namespace vl::permissions {

PermissionAssistantPanel::PermissionAssistantPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("permission.assistant.panel"));
    setWindowTitle(QStringLiteral("Vellumet"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false); // closing the helper never ends the program
    setFixedSize(contentSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PermissionAssistantPanel::setCard(QWidget* card)
{
    if (m_card) {
        layout()->removeWidget(m_card);
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = card;
    if (card) {
        card->setParent(this);
        card->setFixedSize(contentSize);
        layout()->addWidget(card);
        layout()->setAlignment(card, Qt::AlignCenter);
        card->show();
    }
}

} // namespace vl::permissions
