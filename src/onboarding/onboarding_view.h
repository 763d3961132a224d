#pragma once

// The first-run onboarding, shown as a sheet over the settings window until it is finished (and
// again when the user runs set-up again from the Setup page): a 620 by 600 pane with the page of
// the current step above a footer bar of Close (reruns only; Escape), the position caption on
// set-up steps ("onboarding.caption"), Skip (set-up steps), Back (all but welcome and ready) and
// the prominent Continue ("Set Up n Plugin(s)" when choosing, "Done" at the end; Return).
//
// When first shown it loads the saved position (or begins a new run) through the application
// model and from then on records every change of position. Continue applies the plugin choices on
// the choose-plugins step; at the end it finishes the first run (and closes the main window) or
// ends the rerun. Back, Skip, Continue and Close stop a permission set-up that is running. Every
// change of step builds a fresh page, so entering a step runs its appearance work again.
#include "onboarding/onboarding_flow.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vl::settings {
class SettingsPage;
}

namespace vl::onboarding {

class OnboardingAppModel;

class OnboardingView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize viewSize{620, 600};

    // `dismissMainWindow` closes the main window when the first run is done. The model must
    // outlive the view.
    OnboardingView(OnboardingAppModel& model, std::function<void()> dismissMainWindow, QWidget* parent = nullptr);

    const OnboardingFlow& flow() const { return m_flow; }
    bool didStart() const { return m_didStart; }
    // Loads the flow through the application model; only the first call does anything. Runs when
    // the view is first shown.
    void start();

    // The footer's actions.
    void continueAction();
    void backAction();
    void skipAction();
    void closeAction();

    // "Done" on ready; "Set Up n Plugin" / "Set Up n Plugins" on choosePlugins with n chosen;
    // "Continue" otherwise.
    static QString continueTitle(const OnboardingFlow& flow);
    // False only on the Quick Search step while the Spotlight takeover reports a problem.
    bool canContinue() const;

    settings::SettingsPage* page() const { return m_page; }
    // The current step's page content.
    QWidget* stepContent() const { return m_content; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* skipButton() const { return m_skip; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* continueButton() const { return m_continue; }
    QLabel* caption() const { return m_caption; }

    QSize sizeHint() const override { return viewSize; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setFlow(const OnboardingFlow& flow);
    void stopPermissionSetup();
    void rebuildPage();
    QWidget* makeStepContent();
    void updateFooter();

    OnboardingAppModel& m_model;
    std::function<void()> m_dismissMainWindow;
    OnboardingFlow m_flow;
    bool m_didStart = false;

    QVBoxLayout* m_pageHolder;
    QPointer<settings::SettingsPage> m_page;
    QPointer<QWidget> m_content;
    QAbstractButton* m_close;
    QLabel* m_caption;
    QAbstractButton* m_skip;
    QAbstractButton* m_back;
    QAbstractButton* m_continue;
};

} // namespace vl::onboarding
