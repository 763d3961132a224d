#include "app/composition/app_sync.h"

#include "app/composition/capability_table.h"
#include "app/composition/app_composition.h"
#include "app/composition/app_preferences.h"
#include "foundation/shell_preferences.h"
#include "settings/plugins/plugin_preference_store.h"
#include "sync/settings_sync_collection.h"
#include "sync/shortcuts_sync_collection.h"
#include "platform/bundle_info.h"
#include "platform/secrets/linux/libsecret_secret_store.h"
#include "platform/timers/linux/logind_wake_events.h"
#include "platform/user_defaults.h"
#include "support/clock.h"
#include "support/qt_scheduler.h"
#include "sync/couch/couch_sync_cloud.h"
#include "sync/sync_engine.h"
#include "sync/sync_service.h"
#include "sync/sync_settings_groups.h"
#include "sync/sync_store.h"

namespace vl::app {

namespace {

struct SyncParts {
    platform::LibsecretSecretStore secrets;
    support::SystemClock clock;
    // The service's own timers: a record's scheduler may be replaced after it is made.
    support::QtScheduler scheduler;
};

SyncParts& syncParts()
{
    static SyncParts parts;
    return parts;
}

QString signInMessage(sync::CouchSyncCloud::SignInResult result)
{
    using Result = sync::CouchSyncCloud::SignInResult;
    switch (result) {
    case Result::signedIn:
        return {};
    case Result::addressRefused:
        return QStringLiteral("Use an https address. Plain http is only for a server on this computer.");
    case Result::wrongCredentials:
        return QStringLiteral("The user name or password is not right.");
    case Result::passphraseMismatch:
        return QStringLiteral("That passphrase does not match the data on your sync server.");
    case Result::unreachable:
        return QStringLiteral("Can't reach your sync server. Try again in a moment.");
    case Result::keyringFailed:
        return QStringLiteral("Sync needs the desktop's keyring.");
    }
    return {};
}

// A free coroutine, so that nothing it uses lives in a closure that may go first.
QCoro::Task<QString> signInWith(QPointer<sync::CouchSyncCloud> cloud, QString address, QString user, QString password,
                                QString passphrase)
{
    if (!cloud)
        co_return signInMessage(sync::CouchSyncCloud::SignInResult::unreachable);
    sync::CouchSyncCloud::SignInResult result;
    result = co_await cloud->signIn(address, user, password, passphrase);
    co_return signInMessage(result);
}

} // namespace

void makeAppSync(AppComposition& record, bool reachesDesktop)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (reachesDesktop) {
        sync::CouchSyncCloud::Options options;
        options.defaults = &defaults;
        options.secrets = &syncParts().secrets;
        record.syncCloud = std::make_shared<sync::CouchSyncCloud>(options);
    } else {
        record.syncCloud = std::make_shared<sync::UnavailableSyncCloud>();
    }
    sync::SyncEngine::Parts parts;
    if (record.preferences) {
        AppPreferences* preferences = record.preferences.get();
        auto settings = std::make_shared<sync::SettingsSyncCollection>(
            preferences->defaults(), builtInCapabilityDescriptors(),
            preferences->shell().compatibility().macOSMajorVersion, [preferences] {
                preferences->shell().reload();
                preferences->plugins().reload();
            });
        auto shortcuts = std::make_shared<sync::ShortcutsSyncCollection>(preferences->bindings());
        parts.collections = {settings.get(), shortcuts.get()};
        parts.owned = {settings, shortcuts};
    }
    parts.cloud = record.syncCloud;
    parts.store = std::make_shared<sync::SyncStore>(defaults);
    parts.build = platform::BundleInfo::main().build().value_or(QString());
    if (reachesDesktop)
        parts.deviceName = &sync::SyncService::localDeviceName;
    else
        parts.deviceName = []() -> QCoro::Task<QString> { co_return QStringLiteral("This computer"); };
    auto engine = std::make_shared<sync::SyncEngine>(std::move(parts));
    engine->startOver();
    // Wakes come from logind on the desktop; elsewhere a source that never hears one. The service
    // owns it, so it lives exactly as long as what it calls.
    platform::SystemWakeEvents* wakes = reachesDesktop ? new platform::LogindWakeEvents() : new platform::SystemWakeEvents();
    record.syncService = std::make_shared<sync::SyncService>(
        engine, sync::SyncService::Seams{&syncParts().scheduler, &syncParts().clock, &defaults, wakes});
    wakes->setParent(record.syncService.get());
    record.syncService->loadInitialValues();
}

QWidget* makeAppSyncSettingsGroups(AppComposition& record)
{
    if (!record.syncService)
        return nullptr;
    sync::SyncSettingsGroups::Options options;
    if (auto* couch = dynamic_cast<sync::CouchSyncCloud*>(record.syncCloud.get())) {
        options.address = couch->serverAddress();
        options.user = couch->serverUser();
        options.unavailableNote = QStringLiteral("Sync needs the desktop's keyring.");
        QPointer<sync::CouchSyncCloud> cloud(couch);
        options.signIn = [cloud](QString address, QString user, QString password, QString passphrase) {
            return signInWith(cloud, std::move(address), std::move(user), std::move(password), std::move(passphrase));
        };
        options.passphraseMismatch = [cloud] { return cloud && cloud->passphraseMismatch(); };
        options.signedInTo = [cloud]() -> std::optional<std::pair<QString, QString>> {
            if (!cloud)
                return std::nullopt;
            return std::pair(cloud->serverAddress(), cloud->serverUser());
        };
    }
    return new sync::SyncSettingsGroups(*record.syncService, std::move(options));
}

} // namespace vl::app
