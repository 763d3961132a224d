#include "framework/widgets/clear_all_button.h"

#include "platform/ui/system_color.h"
#include "platform/ui/system_symbol.h"
#include "support/main_thread.h"

#include <QHideEvent>
#include <QMessageBox>

namespace vl::app {

ClearAllButton::ClearAllButton(QString confirmationTitle, QString confirmationMessage, bool disabled,
                               std::function<void(bool)> confirmationPresentationChanged, std::function<void()> clear,
                               QWidget* parent)
    : QPushButton(QStringLiteral("Clear All"), parent)
    , m_title(std::move(confirmationTitle))
    , m_message(std::move(confirmationMessage))
    , m_presentationChanged(std::move(confirmationPresentationChanged))
    , m_clear(std::move(clear))
{
    support::assertMainThread();
    setObjectName(QStringLiteral("clearAll"));
    setIcon(platform::SystemSymbol::icon(
        QStringLiteral("trash"), platform::systemColor(platform::SystemColor::red, palette())));
    setEnabled(!disabled);
    connect(this, &QPushButton::clicked, this, &ClearAllButton::present);
}

ClearAllButton::~ClearAllButton()
{
    dismissWithoutReply();
}

void ClearAllButton::present()
{
    if (!isEnabled() || m_showsConfirmation)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, m_title, m_message, QMessageBox::NoButton, window());
    alert->setObjectName(QStringLiteral("clearAll.confirmation"));
    alert->setText(m_title);
    alert->setInformativeText(m_message);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = alert->addButton(QStringLiteral("Clear All"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("clearAll.confirm"));
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("clearAll.cancel"));
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    QPointer<ClearAllButton> self(this);
    connect(alert, &QMessageBox::buttonClicked, this, [self, confirm](QAbstractButton* button) {
        if (!self)
            return;
        // The alert closes either way; only "Clear All" empties the list.
        self->m_alert = nullptr;
        self->setShowsConfirmation(false);
        if (button == confirm && self->m_clear)
            self->m_clear();
    });
    connect(alert, &QDialog::rejected, this, [self] {
        // Closed without a button (Escape or the window's close box): the same as Cancel.
        if (self && self->m_showsConfirmation) {
            self->m_alert = nullptr;
            self->setShowsConfirmation(false);
        }
    });
    m_alert = alert;
    setShowsConfirmation(true);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

void ClearAllButton::setShowsConfirmation(bool shows)
{
    if (shows == m_showsConfirmation)
        return;
    m_showsConfirmation = shows;
    if (m_presentationChanged)
        m_presentationChanged(shows);
}

void ClearAllButton::dismissWithoutReply()
{
    if (!m_showsConfirmation)
        return;
    if (QMessageBox* alert = m_alert) {
        m_alert = nullptr;
        alert->disconnect(this);
        alert->close();
    }
    m_showsConfirmation = false;
    if (m_presentationChanged)
        m_presentationChanged(false);
}

void ClearAllButton::hideEvent(QHideEvent* event)
{
    QPushButton::hideEvent(event);
    // The tab or the panel went away with the alert up: the alert goes with it.
    if (!event->spontaneous())
        dismissWithoutReply();
}

} // namespace vl::app
