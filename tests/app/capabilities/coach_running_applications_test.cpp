// The Shortcut Coach as its factory assembles it, made while it is off (as the settings window
// makes it for its page): it does not list the running applications, whose list reads every
// process of the user on the main thread, until it is turned on; from then on it lists them at the
// start and at every change, to look up the browsers' versions ahead.
#include "capabilities/coach/composition/shortcut_coach_composition.h"

#include "app/composition/capability_table.h"
#include "app/fixtures/built_in_capabilities_profile.h"
#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "platform/workspace/workspace.h"
#include "support/clock.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::app {
namespace {

// A desktop without applications that counts how often its running applications are listed.
class CountingWorkspace final : public platform::Workspace {
public:
    std::optional<platform::RunningApplication> frontmostApplication() const override { return std::nullopt; }
    std::optional<platform::WorkspaceWindow> activeWindow() const override { return std::nullopt; }
    QList<platform::RunningApplication> runningApplications() const override
    {
        ++listings;
        return {};
    }
    QList<platform::WorkspaceWindow> windows() const override { return {}; }
    bool activate(platform::ProcessId) override { return false; }
    bool activateWindow(platform::WindowId) override { return false; }

    mutable int listings = 0;
};

class CoachRunningApplicationsTest : public ::testing::Test, protected BuiltInCapabilitiesProfile {
protected:
    foundation::ShellPreferences shell{defaults, {core::Capability::quickSearch}, core::PluginCompatibility{15}};
    support::ManualScheduler scheduler;
    support::SystemClock clock;
    CountingWorkspace workspace;

    std::shared_ptr<coach::ShortcutCoachModule> makeModule()
    {
        coach::ShortcutCoachServices services;
        services.bundleIdentifier = QStringLiteral("app.vellumet.tests");
        services.workspace = &workspace;
        services.shell = &shell;
        services.scheduler = &scheduler;
        services.clock = &clock;
        services.historyLocation = coach::JSONEventPersistence::Location{
            folder.filePath(QStringLiteral("events.json")), folder.filePath(QStringLiteral("copies"))};
        return coach::makeShortcutCoachModule(std::move(services));
    }
};

TEST_F(CoachRunningApplicationsTest, ACoachThatIsOffListsNoRunningApplicationsUntilItIsTurnedOn)
{
    const auto module = makeModule();
    QCoreApplication::processEvents();
    Q_EMIT workspace.runningApplicationsChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(workspace.listings, 0) << "listed while the coach is off";

    shell.setEnabled(core::Capability::keyboardShortcutter, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(workspace.listings, 1) << "the browsers already running are looked up once the coach is on";

    Q_EMIT workspace.runningApplicationsChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(workspace.listings, 2) << "a change while the coach is on is looked at";

    shell.setEnabled(core::Capability::keyboardShortcutter, false);
    Q_EMIT workspace.runningApplicationsChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(workspace.listings, 2) << "listed after the coach was turned off";
}

} // namespace
} // namespace vl::app
