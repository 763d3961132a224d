#pragma once

// Sync in the application: the cloud (the user's own CouchDB-compatible server where the desktop
// is reached, none otherwise), its store over the application's defaults, the engine and the
// service, and the Account page's sync groups over them.
#include <QWidget>

#include <memory>

namespace vl::sync {
class SyncCollection;
}

namespace vl::app {

struct AppComposition;

// Fills the record's syncCloud and syncService. `reachesDesktop` false gives the inert cloud.
void makeAppSync(AppComposition& record, bool reachesDesktop);
// The Account page's sync groups; null when the record has no sync service.
QWidget* makeAppSyncSettingsGroups(AppComposition& record);

} // namespace vl::app
