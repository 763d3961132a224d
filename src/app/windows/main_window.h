#pragma once

// The application's one window, "main": the settings window. It hosts the settings root view
// over the application model, closes on Escape when nothing else wants the key, fills its screen
// the first time, and carries the application's commands: "Settings…" (Ctrl+,), "Report a
// Problem…" and "Quit Vellumet" (Ctrl+Q), which asks first while something critical runs.
//
// The window installs the main-window router's opener when it is made, so the router can open
// or bring it forward at any time; closing it hides it and leaves the application running.
//
// Main thread only.
#include "core/mac_permission.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class QAction;

namespace vl::settings {
class SettingsRootView;
}

namespace vl::app {

class AppModel;
class AppOnboardingModel;
class MainWindowRouter;
class MainWindowSettingsModel;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 1240;
    static constexpr int defaultHeight = 944;

    // `quit` is the application's quit (with its confirmation); `router` receives the opener.
    MainWindow(AppModel& model, std::function<void()> quit, MainWindowRouter& router, QWidget* parent = nullptr);
    ~MainWindow() override;

    settings::SettingsRootView& settingsRoot() const { return *m_root; }
    QAction* settingsAction() const { return m_settingsAction; }
    QAction* quitAction() const { return m_quitAction; }
    QAction* reportProblemAction() const { return m_reportProblemAction; }

    // Shows the window (again) and brings it to the front.
    void open();

    // The restart alert, shown over the window while the relaunch prompt asks about a permission;
    // none otherwise. Its "Not Now" drops the question, its "Restart Vellumet" restarts (which a
    // running critical operation may refuse: the alert then stays).
    QMessageBox* restartAlert() const { return m_restartAlert; }
    static QString restartAlertMessage(core::MacPermission permission);

protected:
    // The window never keeps the keyboard while a window it owns blocks it (the onboarding): the
    // window manager may give it the focus last, after the blocking window asked for it.
    void changeEvent(QEvent* event) override;

private:
    // The visible window-modal child that blocks this window; none.
    QWidget* blockingWindow() const;
    void updateRestartAlert();

    QPointer<AppModel> m_model;
    QPointer<MainWindowRouter> m_router;
    MainWindowSettingsModel* m_settingsModel = nullptr;
    AppOnboardingModel* m_onboardingModel = nullptr;
    QPointer<QMessageBox> m_restartAlert;
    settings::SettingsRootView* m_root = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_reportProblemAction = nullptr;
};

} // namespace vl::app
