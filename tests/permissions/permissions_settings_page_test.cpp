// The Permissions page over the real permission layer (simulated system, coordinator, relaunch
// prompt, set-up flow and settings adapter): its rows, their states and buttons, the request in
// flight, and its once-a-second refresh.
#include "permissions/permission_assistant_scene.h"
#include "permissions/permissions_settings_page.h"
#include "permissions/permissions_settings_page_button.h"
#include "settings/widgets/permission_row.h"
#include "settings/plugins/plugin_preference_store.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"
#include "settings/fixtures/simulated_settings_app_model.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vl::core::MacPermission;
using vl::permissions::PermissionsView;
using vl::platform::PrivacyAccess;
using vl::settings::PermissionRow;

namespace {

class PermissionsViewTest : public ::testing::Test {
protected:
    vl::test::PermissionScene scene;
    vl::settings::PluginPreferenceStore store{*scene.defaults};
    vl::settings::SimulatedSettingsAppModel model{store, *scene.shell, *scene.states, scene.scheduler};

    static PermissionRow* row(const PermissionsView& page, MacPermission permission)
    {
        for (PermissionRow* row : page.rows()) {
            if (row->permission() == permission)
                return row;
        }
        return nullptr;
    }
    static QAbstractButton* button(const PermissionsView& page, MacPermission permission)
    {
        return page.findChild<QAbstractButton*>(QStringLiteral("permission.button.") + toString(permission));
    }
    static QString status(const PermissionsView& page, MacPermission permission)
    {
        return page.findChild<QLabel*>(QStringLiteral("permission.status.") + toString(permission))->text();
    }
};

TEST_F(PermissionsViewTest, OneRowPerPermissionInTheFixedOrder)
{
    PermissionsView page(model);
    EXPECT_EQ(page.navigationTitle(), QStringLiteral("Permissions"));
    std::vector<MacPermission> order;
    for (PermissionRow* row : page.rows()) {
        order.push_back(row->permission());
        EXPECT_FALSE(row->isOptional());
    }
    EXPECT_EQ(order, (std::vector{MacPermission::accessibility, MacPermission::inputMonitoring, MacPermission::microphone,
                                  MacPermission::speechRecognition, MacPermission::screenRecording}));
}

TEST_F(PermissionsViewTest, AFreshSystemShowsRequiredAndNotRequestedWithTheirButtons)
{
    PermissionsView page(model);
    EXPECT_EQ(status(page, MacPermission::accessibility), QStringLiteral("Required"));
    EXPECT_EQ(status(page, MacPermission::microphone), QStringLiteral("Not Requested"));
    QAbstractButton* accessibility = button(page, MacPermission::accessibility);
    ASSERT_NE(accessibility, nullptr);
    EXPECT_EQ(accessibility->text(), QStringLiteral("Allow…"));
    EXPECT_EQ(accessibility->accessibleDescription(), QStringLiteral("Opens Settings for Accessibility."));
    EXPECT_EQ(row(page, MacPermission::accessibility)->statusColor(),
              vl::settings::SettingsPalette::system(vl::platform::SystemColor::orange, page.palette()));
}

TEST_F(PermissionsViewTest, AllowingTheMicrophoneAsksTheSystemAndDisablesEveryAllowWhileItIsPending)
{
    PermissionsView page(model);
    page.show();
    QTest::mouseClick(button(page, MacPermission::microphone), Qt::LeftButton);
    // The set-up flow's recover runs on the main loop.
    for (int i = 0; i < 5 && !scene.system.pendingRequest(); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(scene.system.pendingRequest(), vl::platform::PrivacyPermission::microphone);
    for (MacPermission permission : allCasesOf(MacPermission{})) {
        if (QAbstractButton* allow = button(page, permission)) {
            EXPECT_FALSE(allow->isEnabled()) << toString(permission).toStdString();
        }
    }
    scene.system.answer(true);
    for (int i = 0; i < 5 && scene.coordinator->activeRequest(); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(status(page, MacPermission::microphone), QStringLiteral("Granted"));
    vl::test::PermissionScene::settle();
    EXPECT_EQ(button(page, MacPermission::microphone), nullptr);
    EXPECT_TRUE(button(page, MacPermission::accessibility)->isEnabled());
}

TEST_F(PermissionsViewTest, APermissionWaitingForARelaunchOffersARestartThatStaysEnabled)
{
    PermissionsView page(model);
    page.show();
    // Accessibility opened from this page, still missing when the user comes back.
    scene.relaunch->advisor().noteSettingsOpened(MacPermission::accessibility);
    scene.relaunch->returnedFromSettings(*scene.coordinator);
    ASSERT_TRUE(scene.relaunch->requiresRelaunch(MacPermission::accessibility));
    EXPECT_EQ(status(page, MacPermission::accessibility), QStringLiteral("Restart Required"));
    QAbstractButton* restart = button(page, MacPermission::accessibility);
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->text(), QStringLiteral("Restart"));

    // Another permission's request in flight disables "Allow…" but never "Restart".
    auto request = scene.coordinator->request(MacPermission::speechRecognition);
    ASSERT_TRUE(scene.coordinator->activeRequest().has_value());
    EXPECT_TRUE(restart->isEnabled());
    EXPECT_FALSE(button(page, MacPermission::screenRecording)->isEnabled());
    QTest::mouseClick(restart, Qt::LeftButton);
    EXPECT_EQ(scene.relaunches, 1);
    scene.system.answer(false);
}

TEST_F(PermissionsViewTest, RefreshesOnceASecondOnlyWhileOnScreen)
{
    PermissionsView page(model);
    scene.scheduler.advance(3s);
    EXPECT_EQ(model.refreshCount(), 0);
    page.show();
    EXPECT_EQ(model.refreshCount(), 1);
    scene.scheduler.advance(1s);
    scene.scheduler.advance(1s);
    EXPECT_EQ(model.refreshCount(), 3);
    page.hide();
    EXPECT_FALSE(page.isRefreshing());
    scene.scheduler.advance(5s);
    EXPECT_EQ(model.refreshCount(), 3);
}

TEST_F(PermissionsViewTest, OpenPermissionsAsksForThePermissionsSection)
{
    std::vector<QString> opened;
    vl::permissions::OpenPermissionsButton open([&](const vl::core::SettingsSection& section) {
        opened.push_back(section.launchToken);
    });
    EXPECT_EQ(open.text(), QStringLiteral("Open Permissions…"));
    QTest::mouseClick(&open, Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("permissions")});
}

} // namespace
