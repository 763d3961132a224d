#include "permissions/permission_assistant_panel.h"

#include "platform/overlay/desktop_compositing.h"

#include <QVBoxLayout>

#include <algorithm>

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
        // As wide as the panel and as tall as its text needs: a long reason must not push the
        // card's title out at the top.
        const int width = contentSize.width();
        const int wanted = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
        const int height = std::max(contentSize.height(), wanted);
        card->setFixedSize(width, height);
        setFixedSize(width, height);
        layout()->addWidget(card);
        layout()->setAlignment(card, Qt::AlignCenter);
        card->show();
    }
    // Without a compositor the panel is opaque: cut to the card, never a black rectangle.
    platform::cutToDrawingWithoutCompositor(*this);
}

} // namespace vl::permissions
