#include "app/composition/app_lifecycle.h"

#include "app/composition/app_composition.h"
#include "app/composition/app_model.h"
#include "app/composition/app_preferences.h"
#include "app/composition/application.h"
#include "app/windows/main_window_router.h"
#include "framework/menu_bar_attention.h"
#include "framework/menu_bar_status.h"
#include "app/windows/opened_files_router.h"
#include "framework/quick_search_router.h"
#include "app/menubar/status_item_controller.h"
#include "app/menubar/status_item_icon.h"
#include "app/updates/update_snapshot.h"
#include "app/updates/update_snapshot_publisher.h"

#include "core/capability_shortcut.h"

#include "foundation/global_shortcut_coordinator.h"
#include "foundation/shell_preferences.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "platform/user_defaults.h"
#include "support/log.h"
#include "support/main_thread.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>

namespace vl::app {

namespace {

const support::Log& lifecycleLog()
{
    static const support::Log instance(QStringLiteral("lifecycle"));
    return instance;
}

} // namespace

AppLifecycle::AppLifecycle(AppModel& model, InstallShell installShell, QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_installShell(std::move(installShell))
{
}

void AppLifecycle::observe(QGuiApplication& application)
{
    connect(&application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            didBecomeActive();
        else
            didResignActive();
    });
    QTimer::singleShot(0, this, &AppLifecycle::didFinishLaunching);
}

void AppLifecycle::didFinishLaunching()
{
    support::assertMainThread();
    if (m_hasLaunched || !m_model)
        return;
    m_hasLaunched = true;
    clearLegacyNotificationsOnce(m_model->preferences().defaults(), m_model->parts().composition.clearDeliveredNotifications);
    m_model->start();
    if (m_installShell && m_model)
        m_installShell(*m_model);
    lifecycleLog().notice(QStringLiteral("launch finished"));
}

void AppLifecycle::didBecomeActive()
{
    support::assertMainThread();
    if (!m_model)
        return;
    m_model->refreshForActivation();
    // What was opened in the settings from outside the set-up card and still reads as missing
    // now waits for a relaunch.
    m_model->permissionRelaunch().returnedFromSettings(m_model->permissions());
}

void AppLifecycle::didResignActive()
{
    support::assertMainThread();
    if (!m_model)
        return;
    // Leaving the application ends a shortcut recording: the hot keys work again.
    foundation::GlobalShortcutCoordinator& shortcuts = m_model->shortcuts();
    if (shortcuts.isSuspendedForRecording())
        shortcuts.resumeAfterRecording();
}

void AppLifecycle::installShell(AppModel& model)
{
    QuickSearchRouter::shared().opener = model.hooks().openQuickSearch;

    OpenedFilesRouter& files = OpenedFilesRouter::shared();
    files.opener = [weak = QPointer<AppModel>(&model)](const QList<QUrl>& urls) {
        if (weak)
            openFiles(urls, *weak);
    };
    if (const QList<QUrl> waiting = files.takeWaiting(); !waiting.isEmpty())
        files.opener(waiting);

    // The windows' icon (the About box, the onboarding's welcome, window lists).
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(StatusItemIcon::applicationIcon());

    // Installed even while the desktop has no tray: the icon docks when a tray appears later (a
    // panel that starts after this application does).
    installStatusItem(StatusItemController::shared(), model);
    StatusItemController::shared().install();
    // The status item follows both menu-bar models from now on.
    QPointer<StatusItemController> statusItem(&StatusItemController::shared());
    const auto refresh = [statusItem] {
        if (statusItem)
            statusItem->refresh();
    };
    model.menuBarAttention().onChange = refresh;
    model.menuBarStatus().onChange = refresh;
    StatusItemController::shared().refresh();

    if (!model.shell().didCompleteOnboarding())
        MainWindowRouter::shared().open();
}

StatusMenuUpdateSnapshot AppLifecycle::statusMenuUpdate(const UpdateSnapshot& snapshot)
{
    StatusMenuUpdateSnapshot shown;
    shown.canCheck = snapshot.canCheck;
    shown.canRestart = snapshot.canRestart;
    shown.statusNamesAnUpdate = snapshot.status.announcesUpdate();
    shown.knownUpdate = snapshot.knownUpdate;
    shown.statusText = snapshot.statusText();
    return shown;
}

void AppLifecycle::installStatusItem(StatusItemController& statusItem, AppModel& model)
{
    const QPointer<AppModel> weak(&model);
    statusItem.quickSearchIsVisible = [weak] { return weak && weak->isQuickSearchShowing(); };
    statusItem.setQuickSearchVisible = [weak](bool visible) {
        if (weak)
            weak->setQuickSearchVisible(visible);
    };
    statusItem.quickSearchShortcut = [weak]() -> std::optional<core::ShortcutBinding> {
        return weak ? weak->capabilityBinding(core::CapabilityShortcut::quickSearch) : std::nullopt;
    };
    statusItem.updateSnapshot = [weak] {
        return weak ? statusMenuUpdate(weak->updates().snapshot()) : StatusMenuUpdateSnapshot();
    };
    statusItem.checkForUpdatesAction = [weak] {
        if (!weak)
            return;
        AppUpdates& updates = weak->updates();
        if (updates.snapshot().canRestart && updates.reminder().requestRestart)
            updates.reminder().requestRestart();
        else
            updates.updater().checkForUpdates();
    };
    statusItem.restartToUpdateAction = [weak] {
        if (weak)
            weak->updates().updater().restartToUpdate();
    };
    statusItem.reportProblemAction = [weak] {
        if (weak)
            weak->presentProblemReport();
    };
    if (auto* application = qobject_cast<VellumetApplication*>(QCoreApplication::instance()))
        statusItem.quitAction = [application] { application->quitHandling().requestQuit(); };
    statusItem.attention = &model.menuBarAttention();
    statusItem.status = &model.menuBarStatus();
}

void AppLifecycle::openFiles(const QList<QUrl>& files, AppModel& model)
{
    const QList<QUrl> remaining = model.capabilities().openFiles(files, model.makeContext());
    const AppComposition& record = model.parts().composition;
    for (const QUrl& file : remaining) {
        const std::optional<QString> application =
            record.defaultApplication ? record.defaultApplication(file) : std::nullopt;
        if (!application || *application == AppComposition::desktopFileIdentifier)
            continue;
        if (record.openWithDefaultApplication)
            record.openWithDefaultApplication(file);
    }
}

bool AppLifecycle::handleReopen(MainWindowRouter& mainWindow, QuickSearchRouter& quickSearch)
{
    const bool opensWindow = std::exchange(mainWindow.opensWindowOnNextReopen, false);
    if (opensWindow) {
        if (mainWindow.opener) {
            mainWindow.opener();
            if (mainWindow.activate)
                mainWindow.activate();
        }
        return true;
    }
    // After the reopen itself has been handled.
    QTimer::singleShot(0, &mainWindow, [&quickSearch] { quickSearch.open(); });
    return false;
}

void AppLifecycle::clearLegacyNotificationsOnce(platform::UserDefaults& defaults, const std::function<void()>& clear)
{
    if (defaults.boolValue(didClearLegacyNotificationBannersKey))
        return;
    if (clear)
        clear();
    defaults.set(didClearLegacyNotificationBannersKey, true);
}

} // namespace vl::app
