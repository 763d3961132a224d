#include "app/install/move_to_applications.h"

#include "platform/installation/linux/linux_application_installation.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace vl::app {

using Kind = ApplicationsMovePlan::Action::Kind;

ApplicationsMovePrompt::Alert ApplicationsMovePrompt::alert(const ApplicationsMovePlan& plan)
{
    Alert alert;
    switch (plan.action.kind) {
    case Kind::cannotInstall:
        alert.message = QStringLiteral("Drag Vellumet into your Applications folder");
        alert.informativeText = QStringLiteral(
            "This computer account can't add Vellumet to Applications or replace the copy there. Ask an administrator to "
            "drag Vellumet into Applications, then open it from there.");
        alert.buttons = {QStringLiteral("OK")};
        return alert;
    case Kind::openInstalled:
        alert.message = QStringLiteral("Vellumet is already in your Applications folder");
        alert.informativeText =
            QStringLiteral("Open that copy instead. It's the one that installs updates and keeps your permissions.");
        alert.buttons = {QStringLiteral("Open Vellumet"), QStringLiteral("Not Now")};
        break;
    case Kind::install:
        alert.message = QStringLiteral("Move Vellumet to your Applications folder?");
        alert.informativeText = QStringLiteral(
            "Vellumet needs to run from Applications to install updates and keep the permissions you give it.");
        if (plan.action.replacingOlder)
            alert.informativeText += QStringLiteral(" This replaces the older Vellumet there.");
        if (plan.trashesSource)
            alert.informativeText += QStringLiteral(" The copy in Downloads goes to the Trash.");
        alert.buttons = {QStringLiteral("Move to Applications"), QStringLiteral("Not Now")};
        break;
    }
    alert.showsApplicationIcon = true;
    if (plan.diskImage)
        alert.checkBox = moveDiskImageToTrash;
    return alert;
}

std::optional<ApplicationsMovePrompt::Alert> ApplicationsMovePrompt::outcomeAlert(ApplicationsMoveOutcome outcome)
{
    const QStringList ok{QStringLiteral("OK")};
    switch (outcome) {
    case ApplicationsMoveOutcome::moved: return std::nullopt;
    case ApplicationsMoveOutcome::stillOpen:
        return Alert{QStringLiteral("Quit the open Vellumet first"),
                     QStringLiteral("The Vellumet that's already open didn't quit. Quit it, then open this copy again."),
                     ok, std::nullopt, false};
    case ApplicationsMoveOutcome::couldNotMove:
        return Alert{QStringLiteral("Vellumet couldn't move itself"),
                     QStringLiteral("Drag Vellumet into your Applications folder, then open it from there."), ok,
                     std::nullopt, false};
    case ApplicationsMoveOutcome::relaunchFailed:
        return Alert{QStringLiteral("Vellumet is in your Applications folder"),
                     QStringLiteral("Open Vellumet from Applications."), ok, std::nullopt, false};
    }
    return std::nullopt;
}

ApplicationsMovePrompt::Result ApplicationsMovePrompt::present(const ApplicationsMovePlan& plan,
                                                               const QString& runningVersion, Presenting& presenter,
                                                               const std::function<ApplicationsMoveSteps()>& makeSteps)
{
    presenter.activate();
    const Alert question = alert(plan);
    const Answer answer = presenter.ask(question);
    if (plan.action.kind == Kind::cannotInstall || answer.button != 0)
        return {};
    const bool movesIn = plan.action.kind == Kind::install;
    if (movesIn)
        presenter.showMovingPanel();
    const bool trashesDiskImage = question.checkBox.has_value() && answer.checkBoxTicked;
    const ApplicationsMoveOutcome outcome = ApplicationsMoveSteps::run(plan, runningVersion, trashesDiskImage, makeSteps());
    if (movesIn)
        presenter.hideMovingPanel();
    if (const auto failure = outcomeAlert(outcome))
        presenter.ask(*failure);
    return {exitStatus(outcome)};
}

ApplicationsMovePrompt::Result ApplicationsMovePrompt::offer(bool isApplicationProcess,
                                                             platform::ApplicationInstallation& installation,
                                                             Presenting& presenter,
                                                             const std::function<ApplicationsMoveSteps()>& makeSteps)
{
    if (!isApplicationProcess)
        return {};
    QString runningVersion;
    const auto plan = ApplicationsMovePlan::decide(installation, &runningVersion);
    if (!plan)
        return {};
    return present(*plan, runningVersion, presenter, makeSteps);
}

// ---- production ---------------------------------------------------------------------------------

class ApplicationsMovePrompt::MovingPanel : public QDialog {
public:
    MovingPanel()
    {
        setWindowTitle(QStringLiteral("Vellumet"));
        setObjectName(QStringLiteral("moveToApplications.movingPanel"));
        setFixedSize(300, 76);
        setWindowFlag(Qt::WindowStaysOnTopHint);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(10);
        auto* spinner = new QProgressBar(this);
        spinner->setRange(0, 0); // busy: moves on its own
        spinner->setTextVisible(false);
        spinner->setMaximumHeight(8);
        column->addWidget(spinner);
        column->addWidget(new QLabel(QStringLiteral("Moving Vellumet to Applications…"), this));
    }
};

namespace {

class MessageBoxPresenter final : public ApplicationsMovePrompt::Presenting {
public:
    void activate() override
    {
        if (QWidget* window = QApplication::activeWindow())
            window->activateWindow();
    }

    ApplicationsMovePrompt::Answer ask(const ApplicationsMovePrompt::Alert& alert) override
    {
        QMessageBox box;
        box.setText(alert.message);
        box.setInformativeText(alert.informativeText);
        if (alert.showsApplicationIcon)
            box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        QList<QPushButton*> buttons;
        for (const QString& title : alert.buttons)
            buttons << box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (!buttons.isEmpty())
            box.setDefaultButton(buttons.front());
        QCheckBox* check = nullptr;
        if (alert.checkBox) {
            check = new QCheckBox(*alert.checkBox);
            check->setChecked(true);
            box.setCheckBox(check);
        }
        box.exec();
        return {int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()))), check && check->isChecked()};
    }

    void showMovingPanel() override
    {
        m_panel = std::make_unique<ApplicationsMovePrompt::MovingPanel>();
        m_panel->show();
        m_panel->raise();
        m_panel->activateWindow();
        // Let the panel reach the screen before the blocking work begins.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void hideMovingPanel() override { m_panel.reset(); }

private:
    std::unique_ptr<ApplicationsMovePrompt::MovingPanel> m_panel;
};

} // namespace

std::unique_ptr<ApplicationsMovePrompt::Presenting> ApplicationsMovePrompt::makeMessageBoxPresenter()
{
    return std::make_unique<MessageBoxPresenter>();
}

void ApplicationsMovePrompt::offerIfNeeded(bool isApplicationProcess)
{
    if (!isApplicationProcess)
        return;
    platform::LinuxApplicationInstallation installation;
    const auto presenter = makeMessageBoxPresenter();
    const Result result = offer(isApplicationProcess, installation, *presenter,
                                [&installation] { return ApplicationsMoveSteps::live(installation); });
    if (result.exitStatus)
        std::exit(*result.exitStatus);
}

} // namespace vl::app
