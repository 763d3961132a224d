#pragma once

#include "core/capability.h"

#include <QObject>

#include <set>

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::settings {

class SettingsAppModel;

// What the sidebar reads of the application model beyond what the pages read. The application
// model implements it (with SettingsRootModel); until it exists tests and previews stand in.
// Main thread only.
class SettingsSidebarModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // What the plugin pages read and do: turning plugins on and off, opening addresses.
    virtual SettingsAppModel& appModel() const = 0;
    // The stored enabled plugins, the folding of the Plugins section, the running system.
    virtual foundation::ShellPreferences& shellPreferences() const = 0;
    // The outstanding permissions of these plugins: the application model's permission readiness
    // for them, counted (required and not granted, or granted and waiting for a relaunch).
    virtual int outstandingPermissionCount(const std::set<core::Capability>& capabilities) const = 0;
    // An update is in view: the update snapshot can restart, knows an update, or its status is
    // available, downloading, downloaded, ready to restart or deferred.
    virtual bool isUpdateInView() const = 0;
    // The badge number the plugin's module reports under the current capability context; 0 when
    // no module is registered for it.
    virtual int settingsBadgeCount(core::Capability capability) const = 0;

Q_SIGNALS:
    // A permission state, relaunch need or module badge changed.
    void attentionChanged();
    void updateInViewChanged();
};

} // namespace vl::settings
