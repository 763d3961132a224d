#pragma once

// The "Permissions" group of a plugin's page: a row per permission the plugin requires (in the
// fixed permission order) and per permission it can use optionally (in declaration order, marked
// optional with the plugin's reason). While the group is on screen it refreshes the application
// model as on activation at once and then once a second, and stops when it leaves the screen. A
// plugin that needs and can use no permission shows nothing and never refreshes.
#include "core/capability.h"
#include "support/scheduler.h"

#include <QWidget>

namespace vl::settings {

class PermissionRow;
class SettingsAppModel;
class SettingsGroup;

class PluginPermissionsGroup : public QWidget {
    Q_OBJECT

public:
    PluginPermissionsGroup(SettingsAppModel& model, core::Capability capability, QWidget* parent = nullptr);
    ~PluginPermissionsGroup() override;

    // Null when the plugin has no permission to show.
    SettingsGroup* group() const { return m_group; }
    bool isRefreshing() const { return m_refreshing; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void stop();

    SettingsAppModel& m_model;
    SettingsGroup* m_group = nullptr;
    bool m_refreshing = false;
    support::ScheduledCall m_next;
};

} // namespace vl::settings
