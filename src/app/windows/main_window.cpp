#include "app/windows/main_window.h"

#include "app/composition/app_model.h"
#include "app/composition/app_sync.h"
#include "app/composition/app_onboarding_model.h"
#include "app/pages/account_page.h"
#include "app/composition/app_preferences.h"
#include "app/pages/change_log_page.h"
#include "app/windows/main_window_router.h"
#include "app/windows/main_window_settings_model.h"
#include "framework/own_window_key_claims.h"
#include "app/pages/shell_page_models.h"

#include "core/permission_model.h"
#include "foundation/product_paths.h"
#include "onboarding/onboarding_view.h"
#include "onboarding/setup_settings_view.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permissions_settings_page.h"
#include "settings/sidebar/settings_navigation_history.h"
#include "settings/window/settings_root_view.h"
#include "settings/window/settings_window_sizing.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace vl::app {

MainWindow::MainWindow(AppModel& model, std::function<void()> quit, MainWindowRouter& router, QWidget* parent)
    : QMainWindow(parent)
    , m_model(&model)
    , m_router(&router)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Vellumet"));

    m_settingsModel = new MainWindowSettingsModel(model, this);
    m_onboardingModel = new AppOnboardingModel(model, this);
    settings::SettingsRootView::PageFactories pages;
    pages.insert(core::SettingsSection::setup(), [onboarding = m_onboardingModel](const core::SettingsSection&) {
        return static_cast<QWidget*>(new onboarding::SetupSettingsView(*onboarding));
    });
    pages.insert(core::SettingsSection::permissions(), [settings = m_settingsModel](const core::SettingsSection&) {
        return static_cast<QWidget*>(new permissions::PermissionsView(settings->appModel()));
    });
    auto* changelog = new AppChangelogUpdatesModel(model.updates(), this);
    pages.insert(core::SettingsSection::changelog(), [changelog, weak = QPointer<AppModel>(&model)](const core::SettingsSection&) {
        return static_cast<QWidget*>(new ChangelogSettingsView(*changelog, [weak](const QUrl& address) {
            if (weak)
                weak->openURL(address);
        }));
    });
    auto* account = new AppAccountPageModel(
        model.appSwitcher(), model.shell(), model.crashReporting(),
        [weak = QPointer<AppModel>(&model)](const QUrl& file) {
            if (weak)
                weak->showInFinder(file);
        },
        foundation::ProductPaths::current().vellumetFolder,
        [weak = QPointer<AppModel>(&model)] {
            if (weak)
                weak->presentProblemReport();
        },
        this);
    account->setSyncSettingsGroups([weak = QPointer<AppModel>(&model)]() -> QWidget* {
        return weak ? makeAppSyncSettingsGroups(weak->composition()) : nullptr;
    });
    pages.insert(core::SettingsSection::account(), [account](const core::SettingsSection&) {
        return static_cast<QWidget*>(new AccountView(*account));
    });
    m_root = new settings::SettingsRootView(*m_settingsModel, std::move(pages), this);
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
    auto* filler = new settings::SettingsWindowFiller(model.shell(), true, model.reportsSettingsFrame(), model.scheduler(), this);
    // Behind the onboarding of a first start the window keeps its own size: it fills the screen
    // the first time it is shown once the onboarding is done.
    filler->setFillAllowed([shell = &model.shell()] { return shell->didCompleteOnboarding(); });
    // The onboarding shows over the settings while it is not complete or runs again; finishing the
    // first run closes the window.
    m_root->setOnboardingSheetFactory([this] {
        return static_cast<QWidget*>(new onboarding::OnboardingView(*m_onboardingModel, [window = QPointer<MainWindow>(this)] {
            if (window)
                window->close();
        }));
    });
    connect(&model.permissionRelaunch(), &permissions::PermissionRelaunchPrompt::promptPermissionChanged, this,
            &MainWindow::updateRestartAlert);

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
    connect(m_reportProblemAction, &QAction::triggered, this, [this] {
        if (m_model)
            m_model->presentProblemReport();
    });

    router.opener = [window = QPointer<MainWindow>(this)] {
        if (window)
            window->open();
    };
    // A window built for a restart question that is already asked shows it at once.
    if (model.permissionRelaunch().promptPermission())
        updateRestartAlert();
}

MainWindow::~MainWindow()
{
    // The opener must not outlive the window it opens.
    if (m_router)
        m_router->opener = nullptr;
}

QString MainWindow::restartAlertMessage(core::MacPermission permission)
{
    // The permission is the subject: on Linux no one system grants it.
    return core::title(permission)
        + QStringLiteral(" isn’t available to this running copy of Vellumet yet. Restart now to finish setup.");
}

void MainWindow::updateRestartAlert()
{
    if (!m_model)
        return;
    permissions::PermissionRelaunchPrompt& relaunch = m_model->permissionRelaunch();
    const std::optional<core::MacPermission> permission = relaunch.promptPermission();
    if (!permission) {
        if (m_restartAlert)
            m_restartAlert->close();
        return;
    }
    if (!m_restartAlert) {
        auto* alert = new QMessageBox(this);
        alert->setObjectName(QStringLiteral("main.restartAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setIcon(QMessageBox::Information);
        alert->setText(QStringLiteral("Restart Vellumet to finish setup"));
        QPushButton* later = alert->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
        later->setObjectName(QStringLiteral("main.restartAlert.notNow"));
        QPushButton* restart = alert->addButton(QStringLiteral("Restart Vellumet"), QMessageBox::AcceptRole);
        restart->setObjectName(QStringLiteral("main.restartAlert.restart"));
        alert->setDefaultButton(restart);
        alert->setEscapeButton(later);
        connect(later, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->permissionRelaunch().setPromptPermission(std::nullopt);
        });
        connect(restart, &QPushButton::clicked, this, [this] {
            // A refused restart (a recording runs, say) said why in a notice; the question stays.
            if (m_model && !m_model->permissionRelaunch().restart())
                QTimer::singleShot(0, this, &MainWindow::updateRestartAlert);
        });
        m_restartAlert = alert;
    }
    m_restartAlert->setInformativeText(restartAlertMessage(*permission));
    if (!m_restartAlert->isVisible()) {
        open();
        m_restartAlert->open();
    }
}

void MainWindow::open()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    // The onboarding over the window blocks it: it, not the window it blocks, goes in front with
    // the keyboard.
    if (QWidget* blocking = blockingWindow()) {
        blocking->raise();
        blocking->activateWindow();
    }
}

QWidget* MainWindow::blockingWindow() const
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == this || !modal->isVisible() || !modal->parentWidget() || modal->parentWidget()->window() != this)
        return nullptr;
    return modal;
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // Handed on once the activation has settled; the blocking window may have gone by then.
    QTimer::singleShot(0, this, [window = QPointer<MainWindow>(this)] {
        if (!window || !window->isActiveWindow())
            return;
        if (QWidget* blocking = window->blockingWindow()) {
            blocking->raise();
            blocking->activateWindow();
        }
    });
}

} // namespace vl::app
