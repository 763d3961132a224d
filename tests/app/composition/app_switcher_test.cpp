// The switcher on every display: writes only what changes, removes the key to turn it off, and
// records failures without raising them.
#include "app/fixtures/app_model_fixture.h"

#include "app/composition/app_switcher.h"

#include <QSignalSpy>

using vl::app::AppSwitcherDisplays;

namespace vl::test {
namespace {

class AppSwitcherTest : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        shell = std::make_unique<foundation::ShellPreferences>(*defaults, std::set<core::Capability>{},
                                                               core::PluginCompatibility{15});
    }

    std::unique_ptr<AppSwitcherDisplays> make()
    {
        return std::make_unique<AppSwitcherDisplays>(
            *dock, *shell, [this](const QString& stage, const std::exception&) { failures.append(stage); });
    }

    std::unique_ptr<foundation::ShellPreferences> shell;
    QStringList failures;
};

TEST_F(AppSwitcherTest, TurningOnWhileTheDockAlreadyHasItWritesNothingButShowsTrue)
{
    auto switcher = make();
    EXPECT_FALSE(switcher->showsOnEveryDisplay());
    dock->values[AppSwitcherDisplays::preferenceKey] = true; // set by hand meanwhile
    QSignalSpy changed(switcher.get(), &AppSwitcherDisplays::showsOnEveryDisplayChanged);

    switcher->setShowsOnEveryDisplay(true);

    EXPECT_TRUE(switcher->showsOnEveryDisplay());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(dock->writes.isEmpty());
    EXPECT_EQ(dock->restarts, 0);
}

TEST_F(AppSwitcherTest, TurningOffRemovesTheKeyAndRestartsTheDock)
{
    dock->values[AppSwitcherDisplays::preferenceKey] = true;
    auto switcher = make();
    ASSERT_TRUE(switcher->showsOnEveryDisplay());

    switcher->setShowsOnEveryDisplay(false);

    EXPECT_EQ(dock->writes, QStringList{QStringLiteral("appswitcher-all-displays=removed")});
    EXPECT_FALSE(dock->values.contains(AppSwitcherDisplays::preferenceKey));
    EXPECT_EQ(dock->restarts, 1);
    EXPECT_FALSE(switcher->showsOnEveryDisplay());
}

TEST_F(AppSwitcherTest, AFailedWriteKeepsTheOldValueAndAFailedRestartKeepsTheNewOne)
{
    auto switcher = make();
    dock->failsWrite = true;
    switcher->setShowsOnEveryDisplay(true);
    EXPECT_FALSE(switcher->showsOnEveryDisplay());
    EXPECT_EQ(dock->restarts, 0);
    EXPECT_EQ(failures, QStringList{QStringLiteral("app-switcher-write")});

    dock->failsWrite = false;
    dock->failsRestart = true;
    switcher->setShowsOnEveryDisplay(true);
    EXPECT_TRUE(switcher->showsOnEveryDisplay());
    EXPECT_EQ(failures, (QStringList{QStringLiteral("app-switcher-write"), QStringLiteral("dock-restart")}));
}

} // namespace
} // namespace vl::test
