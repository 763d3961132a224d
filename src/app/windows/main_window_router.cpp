#include "app/windows/main_window_router.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QWidget>

namespace vl::app {

namespace {

void startExecutableAgain()
{
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

} // namespace

void MainWindowRouter::activateApplicationWindows()
{
    QWidget* blocking = QApplication::activeModalWidget();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != blocking && widget->isVisible() && widget->isWindow() && !(widget->windowFlags() & Qt::Popup)) {
            widget->raise();
            widget->activateWindow();
        }
    }
    // The window that blocks the others goes over them and takes the keyboard; raising a window
    // it blocks must never leave it behind.
    if (blocking && blocking->isVisible()) {
        blocking->raise();
        blocking->activateWindow();
    }
}

MainWindowRouter& MainWindowRouter::shared()
{
    static MainWindowRouter* const instance = new MainWindowRouter();
    return *instance;
}

MainWindowRouter::MainWindowRouter(Reopen reopen, QObject* parent)
    : QObject(parent)
    , activate(&MainWindowRouter::activateApplicationWindows)
    , openWithoutWindow([](MainWindowRouter& router) { router.relaunch(); })
    , m_reopen(reopen ? std::move(reopen) : Reopen(startExecutableAgain))
{
}

bool MainWindowRouter::open(const std::optional<core::SettingsSection>& section)
{
    requestedSection = section;
    bool asked = false;
    if (opener) {
        opener();
        if (activate)
            activate();
        asked = true;
    } else if (openWithoutWindow) {
        openWithoutWindow(*this);
        asked = true;
    }
    if (section)
        Q_EMIT settingsSectionRequested();
    return asked;
}

void MainWindowRouter::relaunch()
{
    opensWindowOnNextReopen = true;
    m_reopen();
}

} // namespace vl::app
