#include "core/capability.h"
#include "core/capability_coding.h"
#include "core/capability_shortcut.h"
#include "core/capability_shortcut_coding.h"
#include "core/mac_permission.h"
#include "core/quick_search_tab.h"
#include "core/settings_section.h"

#include <gtest/gtest.h>

using namespace vl::core;
using vl::support::DecodingError;

TEST(CapabilityTest, RawValuesRoundTripAndAreCaseSensitive)
{
    for (Capability c : vl::support::allCases<Capability>())
        EXPECT_EQ(capabilityFromString(toString(c)), c);
    EXPECT_EQ(vl::support::allCases<Capability>().size(), 11u);
    EXPECT_EQ(capabilityFromString(u"QuickSearch"), std::nullopt);
    EXPECT_EQ(capabilityFromString(u""), std::nullopt);
    EXPECT_EQ(toString(Capability::screenshotTools), QStringLiteral("screenshotTools"));
}

TEST(CapabilityTest, DecodingUnknownTextIsDataCorrupted)
{
    EXPECT_EQ(vl::support::decodeValue<Capability>(QJsonValue(QStringLiteral("timer"))), Capability::timer);
    try {
        vl::support::decodeValue<Capability>(QJsonValue(QStringLiteral("Timer")));
        FAIL() << "expected a decoding error";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.category(), DecodingError::Category::dataCorrupted);
    }
}

TEST(CapabilityShortcutTest, ScreenshotAreaRawValue)
{
    EXPECT_EQ(toString(CapabilityShortcut::screenshotAreaAndEdit), QStringLiteral("screenshotArea"));
    EXPECT_EQ(capabilityShortcutFromString(u"screenshotArea"), CapabilityShortcut::screenshotAreaAndEdit);
    EXPECT_EQ(capabilityShortcutFromString(u"screenshotAreaAndEdit"), std::nullopt);
    EXPECT_EQ(capabilityShortcutFromString(u"ScreenshotArea"), std::nullopt);
    const auto all = vl::support::allCases<CapabilityShortcut>();
    EXPECT_EQ(all.size(), 17u);
    EXPECT_EQ(all.front(), CapabilityShortcut::quickSearch);
    EXPECT_EQ(all.back(), CapabilityShortcut::screencastDraw);
    EXPECT_EQ(vl::support::encode(CapabilityShortcut::screenshotAreaAndEdit), QJsonValue(QStringLiteral("screenshotArea")));
    EXPECT_THROW(vl::support::decodeValue<CapabilityShortcut>(QJsonValue(QStringLiteral("screenshotAreaAndEdit"))),
                 DecodingError);
}

TEST(MacPermissionTest, CaseOrderAndRawValues)
{
    const auto all = vl::support::allCases<MacPermission>();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front(), MacPermission::accessibility);
    EXPECT_EQ(all.back(), MacPermission::screenRecording);
    EXPECT_EQ(macPermissionFromString(u"inputMonitoring"), MacPermission::inputMonitoring);
    EXPECT_EQ(macPermissionFromString(u"Microphone"), std::nullopt);
}

TEST(SettingsSectionTest, IdentityIsTheExactLaunchToken)
{
    EXPECT_EQ(SettingsSection::permissions(), SettingsSection(QStringLiteral("permissions")));
    EXPECT_NE(SettingsSection::permissions(), SettingsSection(QStringLiteral("Permissions")));
    EXPECT_EQ(qHash(SettingsSection::permissions()), qHash(SettingsSection(QStringLiteral("permissions"))));
    ASSERT_EQ(SettingsSection::launchTokenSections().size(), 5u);
    EXPECT_EQ(SettingsSection::launchTokenSections().back(), SettingsSection::account());
    EXPECT_EQ(SettingsSection::updateAvailable().shellTitle, QStringLiteral("Update Available"));
}

TEST(QuickSearchTabTest, RawValuesAreCaseSensitive)
{
    EXPECT_EQ(QuickSearchTab::search(), QuickSearchTab{QStringLiteral("search")});
    EXPECT_NE(QuickSearchTab::search(), QuickSearchTab{QStringLiteral("Search")});
}
