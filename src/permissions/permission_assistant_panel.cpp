#include "permissions/permission_assistant_panel.h"

#include "platform/overlay/desktop_compositing.h"

#include <QEvent>
#include <QMetaObject>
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
    // Cut again when a compositing manager comes or goes while it shows.
    platform::followCompositingWithCut(*this);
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
        layout()->addWidget(card);
        layout()->setAlignment(card, Qt::AlignCenter);
        card->show();
        // Its text may change while it shows (the instructions in place of a short message).
        card->installEventFilter(this);
    }
    fitCard();
}

void PermissionAssistantPanel::fitCard()
{
    m_fitPending = false;
    if (m_card) {
        // As wide as the panel and as tall as its text needs: a long reason must not push the
        // card's title out at the top.
        const int width = contentSize.width();
        const int wanted = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
        const int height = std::max(contentSize.height(), wanted);
        if (m_card->size() != QSize(width, height))
            m_card->setFixedSize(width, height);
        if (size() != QSize(width, height))
            setFixedSize(width, height);
        layout()->activate();
    }
    // Without a compositor the panel is opaque: cut to the card, never a black rectangle.
    platform::cutToDrawingWithoutCompositor(*this);
}

bool PermissionAssistantPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Fitted once the card's own layout has settled, on the next turn.
    if (watched == m_card && event->type() == QEvent::LayoutRequest && !m_fitPending) {
        m_fitPending = true;
        QMetaObject::invokeMethod(this, [self = QPointer<PermissionAssistantPanel>(this)] {
            if (self && self->m_fitPending)
                self->fitCard();
        }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl::permissions
