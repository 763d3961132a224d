#include "app/main_window.h"

#include "app/app_model.h"
#include "app/app_preferences.h"
#include "app/main_window_router.h"
#include "app/main_window_settings_model.h"
#include "app/own_window_key_claims.h"

#include "settings/settings_navigation_history.h"
#include "settings/settings_root_view.h"
#include "settings/settings_window_sizing.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace vl::app {

MainWindow::MainWindow(AppModel& model, std::function<void()> quit, MainWindowRouter& router, QWidget* parent)
    : QMainWindow(parent)
    , m_model(&model)
    , m_router(&router)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Vellumet"));

    m_settingsModel = new MainWindowSettingsModel(model, this);
    m_root = new settings::SettingsRootView(*m_settingsModel, {}, this);
    m_root->setMinimumSize(settings::SettingsRootView::minimumWindowSize);
    setCentralWidget(m_root);
    resize(defaultWidth, defaultHeight);

    settings::SettingsEscapeCloser::Claims claims;
    claims.isKeyClaimed = [](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        const auto code = OwnWindowKeyClaims::macKeyCode(event);
        return code && static_cast<bool>(
                   OwnWindowKeyClaims::shared().claimingHandler(*code, OwnWindowKeyClaims::modifiers(event)));
    };
    new settings::SettingsEscapeCloser(this, claims);
    new settings::SettingsWindowFiller(model.shell(), true, model.reportsSettingsFrame(), model.scheduler(), this);

    QMenu* application = menuBar()->addMenu(QStringLiteral("&Vellumet"));
    m_settingsAction = application->addAction(QStringLiteral("Settings…"));
    m_settingsAction->setObjectName(QStringLiteral("main.settings"));
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(m_settingsAction, &QAction::triggered, this, [this] {
        // Opens the window without a section, through the router like every other opener.
        if (m_router)
            m_router->open();
    });
    application->addSeparator();
    m_quitAction = application->addAction(QStringLiteral("Quit Vellumet"));
    m_quitAction->setObjectName(QStringLiteral("main.quit"));
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quitAction, &QAction::triggered, this, [quit = std::move(quit)] {
        if (quit)
            quit();
    });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    m_reportProblemAction = help->addAction(QStringLiteral("Report a Problem…"));
    m_reportProblemAction->setObjectName(QStringLiteral("main.reportProblem"));
    // The problem-report window joins with its own subsystem; until then there is nothing to show.
    m_reportProblemAction->setEnabled(false);

    router.opener = [window = QPointer<MainWindow>(this)] {
        if (window)
            window->open();
    };
}

MainWindow::~MainWindow()
{
    // The opener must not outlive the window it opens.
    if (m_router)
        m_router->opener = nullptr;
}

void MainWindow::open()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

} // namespace vl::app
