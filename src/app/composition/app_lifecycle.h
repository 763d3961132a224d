#pragma once

// AppLifecycle connects the application's launch, activation and deactivation to the root
// model: on the first finished launch it starts the model and installs the shell (the routers,
// the opened-files handler, the status item); on becoming active it refreshes the model; on
// resigning active it gives back the hot keys a shortcut recording held off. The desktop-facing
// decisions of the application delegate live here too: the reopen (a second start without files)
// and handling files the desktop or a second start hands over.
//
// Holds the model weakly: a handler that runs after the model is gone does nothing. Main thread
// only.
#include "app/updates/update_snapshot.h"
#include "app/menubar/status_menu_update_snapshot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QGuiApplication;

namespace vl::platform {
class UserDefaults;
}

namespace vl::app {

class AppModel;
class MainWindowRouter;
class StatusItemController;
struct QuickSearchRouter;

class AppLifecycle : public QObject {
    Q_OBJECT

public:
    using InstallShell = std::function<void(AppModel&)>;

    static inline const QString didClearLegacyNotificationBannersKey =
        QStringLiteral("didClearLegacyNotificationBanners");

    AppLifecycle(AppModel& model, InstallShell installShell, QObject* parent = nullptr);

    // Observes the application's activation, and posts the finished launch to the next turn of
    // the event loop, when the application runs.
    void observe(QGuiApplication& application);

    bool hasLaunched() const { return m_hasLaunched; }

    // Once: starts the model, then installs the shell. Later calls do nothing.
    void didFinishLaunching();
    void didBecomeActive();
    void didResignActive();

    // ---- the shell and the delegate's decisions -------------------------------------------------
    // The production shell: the Quick Search router opens Quick Search, the opened-files router
    // hands files to the model (files that waited are handled at once, in order), the status
    // item follows the menu-bar models, and the main window opens while onboarding is incomplete.
    static void installShell(AppModel& model);
    // Points the status item at the model: Quick Search's entry and shortcut, the update entries,
    // the problem report, the application's quit and the two menu-bar models. Each action holds
    // the model weakly.
    static void installStatusItem(StatusItemController& statusItem, AppModel& model);
    // What the status menu shows of an update snapshot.
    static StatusMenuUpdateSnapshot statusMenuUpdate(const UpdateSnapshot& snapshot);
    // Offers the files to the capability modules; each one nobody took opens in its default
    // application, unless that application is this one (no loop) or there is none.
    static void openFiles(const QList<QUrl>& files, AppModel& model);
    // A reopen: the main window when the main-window router asked for it on this reopen (once),
    // otherwise Quick Search on the next turn of the event loop. True when the window was meant.
    static bool handleReopen(MainWindowRouter& mainWindow, QuickSearchRouter& quickSearch);
    // Once per user: removes the notifications earlier versions delivered and records that.
    static void clearLegacyNotificationsOnce(platform::UserDefaults& defaults, const std::function<void()>& clear);

private:
    QPointer<AppModel> m_model;
    InstallShell m_installShell;
    bool m_hasLaunched = false;
};

} // namespace vl::app
