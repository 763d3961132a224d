#pragma once

// The Shortcut Coach page of the settings window: the on/off control, the set-up group that says
// what is missing (or that a restart finishes it), whether the coach works now with "Try Again"
// when it lost its connection, a sample hint, the legend of keyboard symbols, and the way to the
// history in Quick Search.
//
// Main thread only.
#include "core/permission_readiness_snapshot.h"
#include "core/settings_section.h"
#include "settings/window/settings_page.h"

#include <QStringList>

#include <functional>

class QLabel;

namespace vl::settings {
class SettingsAppModel;
class SettingsButton;
class SettingsGroup;
} // namespace vl::settings

namespace vl::coach {

class ShortcutCoachModule;

struct ShortcutCoachSettingsServices {
    settings::SettingsAppModel* model = nullptr;
    ShortcutCoachModule* coach = nullptr;
    // The readiness of the capability's required permissions.
    std::function<core::PermissionReadinessSnapshot()> readiness;
    // A permission of the capability was granted but waits for a restart.
    std::function<bool()> restartPending;
    std::function<void()> restart;
    std::function<void(const core::SettingsSection&)> openSection;
    // Opens Quick Search on the Hotkeys tab.
    std::function<void()> openHistory;
    // The desktop-wide accessibility switch, and turning it on.
    std::function<bool()> accessibilityEnabled;
    std::function<bool()> enableAccessibility;
};

class ShortcutCoachSettingsView final : public settings::SettingsPage {
    Q_OBJECT
public:
    enum class Status { off, setupNeeded, ready, reconnect, accessibilityOff };

    explicit ShortcutCoachSettingsView(ShortcutCoachSettingsServices services, QWidget* parent = nullptr);

    Status status() const;
    static QString statusText(Status status);
    // What the page says while the desktop's accessibility switch is off.
    static QString switchOffText();
    // The keys of the legend, as this desktop writes them.
    static QStringList legendKeys();

    // Read by tests and screenshots.
    QLabel* statusLabel() const { return m_statusText; }
    settings::SettingsButton* testButton() const { return m_test; }
    settings::SettingsButton* tryAgainButton() const { return m_tryAgain; }
    settings::SettingsGroup* restartGroup() const { return m_restartGroup; }
    settings::SettingsGroup* setupGroup() const { return m_setupGroup; }

    void refresh();

private:
    bool isOn() const;

    ShortcutCoachSettingsServices m_services;
    settings::SettingsGroup* m_restartGroup = nullptr;
    settings::SettingsGroup* m_setupGroup = nullptr;
    QWidget* m_switchRow = nullptr;
    QLabel* m_missingText = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    settings::SettingsButton* m_tryAgain = nullptr;
    settings::SettingsButton* m_test = nullptr;
};

} // namespace vl::coach
