#pragma once

// The button with which a Quick Search tab empties its whole list (clipboard history, dictation
// history, screenshots, Shortcut Coach history, recent items). "Clear All" with the trash symbol
// first asks in an alert ("Clear All" destructive, "Cancel"); while the alert is up the panel is
// told through `confirmationPresentationChanged(true)` so that it neither closes nor takes the
// keyboard, and told false when the alert goes away, also when the button itself goes away
// (the tab or the panel closed) while the alert is up, exactly once.
//
// The alert is window-modal and never blocks the caller. The caller may style the button itself
// and changes `disabled` through QWidget::setDisabled.
// Main thread only.
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace vl::app {

class ClearAllButton : public QPushButton {
    Q_OBJECT

public:
    ClearAllButton(QString confirmationTitle, QString confirmationMessage, bool disabled,
                   std::function<void(bool)> confirmationPresentationChanged, std::function<void()> clear,
                   QWidget* parent = nullptr);
    ~ClearAllButton() override;

    bool showsConfirmation() const { return m_showsConfirmation; }
    // The alert while it is up; null otherwise.
    QMessageBox* confirmation() const { return m_alert; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void present();
    void setShowsConfirmation(bool shows);
    void dismissWithoutReply();

    QString m_title;
    QString m_message;
    std::function<void(bool)> m_presentationChanged;
    std::function<void()> m_clear;
    bool m_showsConfirmation = false;
    QPointer<QMessageBox> m_alert;
};

} // namespace vl::app
