#pragma once

// The set-up page of one plugin in the onboarding: its header; a group with a permission row per
// permission the plugin requires (its own sentence as subtitle; "Allow…" starts the step-by-step
// permission set-up for the plugin), a row per bound shortcut when it has at least two, the try
// row of its guide (blocked while a required permission is outstanding, also one that waits for a
// relaunch), what the try produced ("onboarding.result") and, while a clashing application runs,
// its row; then the guide's notes.
//
// When shown it refreshes the conflict detector; while shown it refreshes the application model as
// on activation at once and then once a second, which keeps the rows, the blocking text and the
// result current while the user allows permissions outside the program. Leaving the page stops it.
#include "core/capability.h"
#include "core/mac_permission.h"
#include "onboarding/first_launch_guide.h"
#include "support/scheduler.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vl::settings {
class SettingsGroup;
class SettingsRowLabel;
} // namespace vl::settings

namespace vl::onboarding {

class OnboardingAppModel;
class OnboardingTryRow;

class OnboardingSetUp final : public QWidget {
    Q_OBJECT

public:
    OnboardingSetUp(OnboardingAppModel& model, core::Capability capability, QWidget* parent = nullptr);
    ~OnboardingSetUp() override;

    core::Capability capability() const { return m_capability; }
    // Null without a guide.
    OnboardingTryRow* tryRow() const { return m_tryRow; }
    // Null while the guide reports nothing.
    settings::SettingsRowLabel* resultRow() const { return m_result; }
    bool isRefreshing() const { return m_refreshing; }

    // The guide's shortcuts, or else the plugin's shortcuts that have no detail, are available
    // and are bound, with their bindings' names.
    static std::vector<FirstLaunchGuide::Shortcut> shortcutList(OnboardingAppModel& model,
                                                                core::Capability capability,
                                                                const FirstLaunchGuide* guide);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString dynamicKey() const;
    void update();
    void rebuildGroup();
    void tick();
    void stop();

    OnboardingAppModel& m_model;
    core::Capability m_capability;
    std::shared_ptr<const FirstLaunchGuide> m_guide;
    settings::SettingsGroup* m_group;
    OnboardingTryRow* m_tryRow = nullptr;
    settings::SettingsRowLabel* m_result = nullptr;
    QString m_dynamicKey;
    bool m_rebuildPending = false;
    bool m_didAppear = false;
    bool m_refreshing = false;
    support::ScheduledCall m_next;
};

} // namespace vl::onboarding
