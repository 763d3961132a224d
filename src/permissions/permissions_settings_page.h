#pragma once

// The Permissions page of the settings window: one permission row per permission, in the fixed
// permission order (Accessibility, Key and Pointer Reading, Microphone, Speech Recognition, Screen
// Recording), each showing its state and the one action that moves it on. While the page is on
// screen it refreshes the application model as on activation, at once and then once a second, so
// a permission allowed outside the program shows up without any action; it stops when the page
// leaves the screen.
#include "core/mac_permission.h"
#include "settings/window/settings_page.h"
#include "support/scheduler.h"

#include <vector>

namespace vl::settings {
class PermissionRow;
class SettingsAppModel;
class SettingsGroup;
} // namespace vl::settings

namespace vl::permissions {

class PermissionsView final : public settings::SettingsPage {
    Q_OBJECT

public:
    // The model must outlive the page.
    explicit PermissionsView(settings::SettingsAppModel& model, QWidget* parent = nullptr);
    ~PermissionsView() override;

    const std::vector<settings::PermissionRow*>& rows() const { return m_rows; }
    bool isRefreshing() const { return m_refreshing; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void stop();

    settings::SettingsAppModel& m_model;
    std::vector<settings::PermissionRow*> m_rows;
    bool m_refreshing = false;
    support::ScheduledCall m_next;
};

} // namespace vl::permissions
