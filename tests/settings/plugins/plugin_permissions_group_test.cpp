#include "settings/plugins/plugin_permissions_group.h"

#include "settings/widgets/divided_rows.h"
#include "settings/widgets/permission_row.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/fixtures/settings_views_fixture.h"

#include <QTest>

#include <chrono>

using namespace vl::core;
using namespace std::chrono_literals;
using vl::settings::PermissionRow;
using vl::settings::PluginPermissionsGroup;
using vl::settings::SettingsButton;
using vl::settings::SettingsLabel;
using vl::settings::SettingsPalette;
using State = PermissionAuthorizationState;

namespace {

class PluginPermissionsGroupTest : public vl::test::SettingsViewsTest {
protected:
    static std::vector<MacPermission> rowPermissions(const PluginPermissionsGroup& group)
    {
        std::vector<MacPermission> list;
        for (int i = 0; i < group.group()->rows()->rowCount(); ++i)
            list.push_back(static_cast<PermissionRow*>(group.group()->rows()->row(i))->permission());
        return list;
    }
};

TEST_F(PluginPermissionsGroupTest, RequiredRowsFollowThePermissionOrderThenOptionalOnes)
{
    // ScreenGrabs requires screen recording and accessibility (declared in that order) and can use
    // the microphone.
    PluginPermissionsGroup group(*model, Capability::screenshotTools);
    ASSERT_NE(group.group(), nullptr);
    EXPECT_NE(group.findChild<QWidget*>(QStringLiteral("settings.group.Permissions")), nullptr);
    EXPECT_EQ(rowPermissions(group), (std::vector{MacPermission::accessibility, MacPermission::screenRecording,
                                                  MacPermission::microphone}));
    auto* optional = static_cast<PermissionRow*>(group.group()->rows()->row(2));
    EXPECT_TRUE(optional->isOptional());
    auto* label = optional->findChild<vl::settings::SettingsRowLabel*>();
    EXPECT_EQ(label->titleLabel()->text(), QStringLiteral("Microphone (Optional)"));
    EXPECT_EQ(label->subtitleLabel()->text(), QStringLiteral("Records your voice with the screen"));
}

TEST_F(PluginPermissionsGroupTest, OnlyOptionalPermissionsStillMakeAGroup)
{
    makeScene([](auto& descriptors) {
        for (auto& d : descriptors) {
            if (d.capability == Capability::timer)
                d.optionalPermissions = {{MacPermission::speechRecognition, QStringLiteral("Says the time")}};
        }
    });
    PluginPermissionsGroup group(*model, Capability::timer);
    ASSERT_NE(group.group(), nullptr);
    EXPECT_EQ(rowPermissions(group), std::vector{MacPermission::speechRecognition});
}

TEST_F(PluginPermissionsGroupTest, NoPermissionsShowNothingAndNeverRefresh)
{
    QWidget page;
    auto* group = new PluginPermissionsGroup(*model, Capability::timer, &page);
    page.show();
    scheduler.advance(5s);
    EXPECT_EQ(group->group(), nullptr);
    EXPECT_FALSE(group->isVisible());
    EXPECT_EQ(model->refreshCount(), 0);
}

TEST_F(PluginPermissionsGroupTest, RefreshesOnceASecondWhileShownAndNeverAfter)
{
    QWidget page;
    auto* group = new PluginPermissionsGroup(*model, Capability::dictation, &page);
    EXPECT_EQ(model->refreshCount(), 0) << "nothing before the group is on screen";
    page.show();
    EXPECT_EQ(model->refreshCount(), 1) << "at once when shown";
    scheduler.advance(999ms);
    EXPECT_EQ(model->refreshCount(), 1);
    scheduler.advance(1ms);
    EXPECT_EQ(model->refreshCount(), 2);
    scheduler.advance(3s);
    EXPECT_EQ(model->refreshCount(), 5);

    page.hide();
    EXPECT_FALSE(group->isRefreshing());
    scheduler.advance(10s);
    EXPECT_EQ(model->refreshCount(), 5);

    // Back on screen: one task again, not two.
    page.show();
    scheduler.advance(1s);
    EXPECT_EQ(model->refreshCount(), 7);
    delete group;
    scheduler.advance(5s);
    EXPECT_EQ(model->refreshCount(), 7);
}

TEST_F(PluginPermissionsGroupTest, RowsShowStateAndOfferTheirOneAction)
{
    struct Row {
        MacPermission permission;
        State state;
        bool relaunch;
        const char* status;
        const char* button; // "" for none
        vl::platform::SystemColor color;
    };
    using C = vl::platform::SystemColor;
    const Row rows[] = {
        {MacPermission::accessibility, State::required, false, "Required", "Allow…", C::orange},
        {MacPermission::microphone, State::notDetermined, false, "Not Requested", "Allow…", C::orange},
        {MacPermission::speechRecognition, State::granted, false, "Granted", "", C::green},
        {MacPermission::accessibility, State::granted, true, "Restart Required", "Restart", C::green},
        {MacPermission::inputMonitoring, State::denied, false, "Denied", "Allow…", C::orange},
    };
    for (const Row& row : rows) {
        permissions.setState(row.permission, row.state);
        permissions.setWaitsForRelaunch(row.permission, row.relaunch);
        PermissionRow view(permissions, row.permission);
        const QString raw = toString(row.permission);
        auto* status = view.findChild<SettingsLabel*>(QStringLiteral("permission.status.") + raw);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text(), QString::fromUtf8(row.status)) << raw.toStdString();
        EXPECT_EQ(status->textColor(), SettingsPalette::system(row.color, view.palette())) << row.status;
        auto* button = view.findChild<SettingsButton*>(QStringLiteral("permission.button.") + raw);
        if (QString::fromUtf8(row.button).isEmpty()) {
            EXPECT_EQ(button, nullptr) << row.status;
        } else {
            ASSERT_NE(button, nullptr) << row.status;
            EXPECT_EQ(button->text(), QString::fromUtf8(row.button));
        }
        permissions.setWaitsForRelaunch(row.permission, false);
    }
}

TEST_F(PluginPermissionsGroupTest, AllowIsDisabledWhileARequestIsInFlightButRestartIsNot)
{
    permissions.setState(MacPermission::accessibility, State::granted);
    permissions.setWaitsForRelaunch(MacPermission::accessibility, true);
    PermissionRow restart(permissions, MacPermission::accessibility);
    PermissionRow allow(permissions, MacPermission::screenRecording);
    restart.show();
    allow.show();
    EXPECT_EQ(allow.button()->accessibleDescription(), QStringLiteral("Opens Settings for Screen Recording."));
    EXPECT_EQ(allow.button()->accessibleName(), QStringLiteral("Allow Screen Recording"));

    permissions.setRequestInFlight(true);
    EXPECT_FALSE(allow.button()->isEnabled());
    EXPECT_TRUE(restart.button()->isEnabled());
    QTest::mouseClick(restart.button(), Qt::LeftButton);
    EXPECT_EQ(permissions.restarts(), 1);

    permissions.setRequestInFlight(false);
    QTest::mouseClick(allow.button(), Qt::LeftButton);
    EXPECT_EQ(permissions.recoveries(), std::vector{MacPermission::screenRecording});
}

TEST_F(PluginPermissionsGroupTest, OptionalRowsAreSecondaryUntilGrantedAndAnAllowCallbackReplacesRecovery)
{
    int allowed = 0;
    PermissionRow optional(permissions, MacPermission::microphone, QStringLiteral("Records your voice"));
    EXPECT_EQ(optional.statusText(), QStringLiteral("Not Granted"));
    EXPECT_EQ(optional.statusLabel()->textColor(), SettingsPalette::secondary(optional.palette()));
    permissions.setState(MacPermission::microphone, State::granted);
    EXPECT_EQ(optional.statusText(), QStringLiteral("Granted"));
    EXPECT_EQ(optional.button(), nullptr);

    PermissionRow step(permissions, MacPermission::inputMonitoring, std::nullopt, QStringLiteral("Lets Snippets expand"),
                       [&] { ++allowed; });
    step.show();
    QTest::mouseClick(step.button(), Qt::LeftButton);
    EXPECT_EQ(allowed, 1);
    EXPECT_TRUE(permissions.recoveries().empty());
}

TEST_F(PluginPermissionsGroupTest, ARowWhoseProviderWentFirstKeepsWhatItShowedThroughAPaletteChange)
{
    auto provider = std::make_unique<vl::settings::SimulatedPermissionState>();
    provider->setState(MacPermission::accessibility, State::granted);
    QWidget page;
    auto* row = new PermissionRow(*provider, MacPermission::accessibility, std::nullopt, std::nullopt, {}, &page);
    page.show();
    provider.reset();

    // A palette change reads the status colour again (a window kept after its model ended sees one
    // when the desktop switches between light and dark).
    QPalette dark = page.palette();
    dark.setColor(QPalette::Window, Qt::black);
    page.setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(row->statusText(), QStringLiteral("Granted"));
    EXPECT_EQ(row->statusLabel()->textColor(), SettingsPalette::system(vl::platform::SystemColor::green, row->palette()));
}

} // namespace
