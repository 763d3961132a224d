#include "core/capability_catalog.h"
#include "core/capability_descriptor.h"
#include "core/capability_fixture.h"

#include <gtest/gtest.h>

using namespace vl::core;
using Placement = CapabilityTab::Placement;
using Order = PluginPermissionUse::Order;

namespace {

PluginPreference preference(const QString& key, const QString& group,
                            PluginPreference::Placement placement = PluginPreference::Placement::inGroup)
{
    PluginPreference p;
    p.key = key;
    p.title = key;
    p.group = group;
    p.placement = placement;
    return p;
}

QStringList keysOf(const std::vector<PluginPreference>& preferences)
{
    QStringList keys;
    for (const auto& p : preferences)
        keys.append(p.key);
    return keys;
}

CapabilityDescriptor withUses(Capability capability, std::vector<PluginPermissionUse> uses)
{
    CapabilityDescriptor d;
    d.capability = capability;
    d.title = toString(capability);
    d.permissionUses = std::move(uses);
    return d;
}

class CatalogUser : public ::testing::Test {
protected:
    void TearDown() override { CapabilityCatalog::resetForTesting(); }
    static void registerOnly(std::vector<CapabilityDescriptor> list)
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(std::move(list));
    }
};

} // namespace

TEST(CapabilityTabPlacementTest, PositionsByNumberThenAfterTheOthers)
{
    EXPECT_TRUE(Placement::at(-5) < Placement::at(0));
    EXPECT_FALSE(Placement::at(0) < Placement::at(-5));
    EXPECT_FALSE(Placement::at(2) < Placement::at(2));
    EXPECT_TRUE(Placement::at(1000) < Placement::afterTheOthers());
    EXPECT_FALSE(Placement::afterTheOthers() < Placement::at(-1000));
    EXPECT_FALSE(Placement::afterTheOthers() < Placement::afterTheOthers());
    EXPECT_EQ(Placement::afterTheOthers(), Placement::afterTheOthers());
    EXPECT_EQ(Placement::at(3), Placement::at(3));
    EXPECT_NE(Placement::at(3), Placement::at(4));
    EXPECT_NE(Placement::at(0), Placement::afterTheOthers());
    EXPECT_TRUE(Placement::afterTheOthers().isAfterTheOthers());
}

TEST(CapabilityTabPlacementTest, HashAgreesWithEqualityAndSeparatesTheCases)
{
    EXPECT_EQ(qHash(Placement::at(7), 11), qHash(Placement::at(7), 11));
    EXPECT_EQ(qHash(Placement::afterTheOthers(), 11), qHash(Placement::afterTheOthers(), 11));
    // The discriminator keeps position 1 apart from afterTheOthers, whose discriminator is 1.
    EXPECT_NE(qHash(Placement::at(1), 0), qHash(Placement::afterTheOthers(), 0));
    EXPECT_NE(qHash(Placement::at(0), 0), qHash(Placement::afterTheOthers(), 0));
}

TEST(CapabilitySettingsPageTest, DisableExplanationForTheRunningSystem)
{
    CapabilitySettingsPage both{SettingsSection(QStringLiteral("screenshotTools")), "s", "with recording",
                                "without recording"};
    EXPECT_EQ(both.currentDisableExplanation(14), QStringLiteral("without recording"));
    EXPECT_EQ(both.currentDisableExplanation(15), QStringLiteral("with recording"));
    EXPECT_EQ(both.currentDisableExplanation(16), QStringLiteral("with recording"));

    CapabilitySettingsPage onlyOne{SettingsSection(QStringLiteral("dictation")), "s", "only", std::nullopt};
    EXPECT_EQ(onlyOne.currentDisableExplanation(14), QStringLiteral("only"));
    CapabilitySettingsPage none{SettingsSection(QStringLiteral("timer")), "s", std::nullopt, "without recording"};
    EXPECT_EQ(none.currentDisableExplanation(15), std::nullopt);
}

TEST(ApplicationCriticalOperationTest, AbsentReasonIsADifferentValue)
{
    const ApplicationCriticalOperation dictating{"dictationInProgress", QStringLiteral("Dictation is still in progress.")};
    const ApplicationCriticalOperation silent{"dictationInProgress", std::nullopt};
    EXPECT_NE(dictating, silent);
    EXPECT_NE(silent, (ApplicationCriticalOperation{"dictationInProgress", QString()}));
    EXPECT_EQ(qHash(dictating, 5), qHash(ApplicationCriticalOperation(dictating), 5));
    EXPECT_NE(qHash(dictating, 0), qHash(silent, 0));
    EXPECT_NE(qHash(silent, 0), qHash(ApplicationCriticalOperation{"dictationInProgress", QString()}, 0));
}

TEST(CapabilityDescriptorTest, ShortcutIDsInDeclarationOrder)
{
    const auto list = vl::test::fixtureDescriptors();
    const CapabilityDescriptor& dictation = list[3];
    ASSERT_EQ(dictation.capability, Capability::dictation);
    EXPECT_EQ(dictation.shortcutIDs(),
              (std::vector<CapabilityShortcut>{CapabilityShortcut::dictation, CapabilityShortcut::cancelDictation}));
    EXPECT_TRUE(list[4].shortcutIDs().empty());
    EXPECT_EQ(dictation.id(), Capability::dictation);
}

TEST(CapabilityDescriptorTest, LetsTextSearchesUsesThenManifestOnlyUses)
{
    CapabilityDescriptor d = withUses(Capability::dictation,
                                      {{MacPermission::microphone, "Dictation hear you", Order::inCatalogOrder},
                                       {MacPermission::microphone, "Dictation listen twice", Order::first}});
    d.manifestOnlyPermissionUses = {{MacPermission::microphone, "never read", Order::first},
                                    {MacPermission::screenRecording, "Dictation see the screen", Order::last}};
    EXPECT_EQ(d.letsText(MacPermission::microphone), QStringLiteral("Dictation hear you"));
    EXPECT_EQ(d.letsText(MacPermission::screenRecording), QStringLiteral("Dictation see the screen"));
    EXPECT_EQ(d.letsText(MacPermission::accessibility), std::nullopt);
    EXPECT_EQ(d.permissionSentence(MacPermission::microphone), QStringLiteral("Lets Dictation hear you."));
    EXPECT_EQ(d.permissionSentence(MacPermission::screenRecording), QStringLiteral("Lets Dictation see the screen."));
    EXPECT_EQ(d.permissionSentence(MacPermission::accessibility), std::nullopt);
}

TEST(CapabilityDescriptorTest, PreferenceGroupsInOrderOfFirstMember)
{
    CapabilityDescriptor d;
    d.preferences = {preference("one", "A"), preference("two", "B"), preference("three", "A")};
    const auto groups = d.preferenceGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, QStringLiteral("A"));
    EXPECT_EQ(keysOf(groups[0].second), (QStringList{"one", "three"}));
    EXPECT_EQ(groups[1].first, QStringLiteral("B"));
    EXPECT_EQ(keysOf(groups[1].second), (QStringList{"two"}));
    EXPECT_TRUE(d.topPreferences().empty());
}

TEST(CapabilityDescriptorTest, TopPreferencesStayOutOfTheGroups)
{
    CapabilityDescriptor d;
    d.preferences = {preference("top1", "A", PluginPreference::Placement::top), preference("x", "a"),
                     preference("y", "A"), preference("top2", "B", PluginPreference::Placement::top)};
    EXPECT_EQ(keysOf(d.topPreferences()), (QStringList{"top1", "top2"}));
    const auto groups = d.preferenceGroups();
    ASSERT_EQ(groups.size(), 2u); // group titles compare exactly: "a" and "A" are two groups
    EXPECT_EQ(groups[0].first, QStringLiteral("a"));
    EXPECT_EQ(groups[1].first, QStringLiteral("A"));
    EXPECT_EQ(keysOf(groups[1].second), (QStringList{"y"}));

    CapabilityDescriptor onlyTop;
    onlyTop.preferences = {preference("top", "A", PluginPreference::Placement::top)};
    EXPECT_TRUE(onlyTop.preferenceGroups().empty());
}

TEST(CapabilityDescriptorTest, DefaultSetHoldsTheSevenOriginalCapabilities)
{
    EXPECT_EQ(defaultCapabilitySet(),
              (std::set<Capability>{Capability::quickSearch, Capability::clipboardHistory, Capability::screenshotTools,
                                    Capability::dictation, Capability::windowManagement,
                                    Capability::keyboardShortcutter, Capability::snippets}));
}

using UsesSummaryTest = CatalogUser;

TEST_F(UsesSummaryTest, OrdersFirstThenCatalogOrderThenLast)
{
    vl::test::registerFixtureCatalog();
    EXPECT_EQ(usesSummary(MacPermission::accessibility),
              QStringLiteral("Lets Quick Search paste into the front app, Clipboard History paste items, Dictation "
                             "type into the front app, Window Manager move and resize windows, Snippets replace the "
                             "keyword, ScreenGrabs find window edges, and Shortcut Coach read menu shortcuts."));
    // Manifest-only uses (ScreenGrabs' microphone) take no part.
    EXPECT_EQ(usesSummary(MacPermission::microphone), QStringLiteral("Lets Dictation hear your voice."));
    EXPECT_EQ(usesSummary(MacPermission::inputMonitoring),
              QStringLiteral("Lets Shortcut Coach notice the keys you press, Snippets expand keywords as you type, "
                             "and Keystrokes show the keys you press."));
}

TEST_F(UsesSummaryTest, LastOfTheFirstCapabilityFollowsTheLastCapability)
{
    registerOnly({withUses(Capability::quickSearch, {{MacPermission::accessibility, "A", Order::last}}),
                  withUses(Capability::clipboardHistory, {{MacPermission::accessibility, "B", Order::first}}),
                  withUses(Capability::keystrokes, {{MacPermission::accessibility, "C", Order::inCatalogOrder},
                                                    {MacPermission::microphone, "M", Order::last}})});
    EXPECT_EQ(usesSummary(MacPermission::accessibility), QStringLiteral("Lets B, C, and A."));
    EXPECT_EQ(usesSummary(MacPermission::microphone), QStringLiteral("Lets M."));
    EXPECT_EQ(usesSummary(MacPermission::screenRecording), QString(""));
}

TEST_F(UsesSummaryTest, TwoUsesJoinWithAnd)
{
    registerOnly({withUses(Capability::timer, {{MacPermission::microphone, "Timers beep", Order::inCatalogOrder}}),
                  withUses(Capability::snippets, {{MacPermission::microphone, "Snippets listen", Order::inCatalogOrder}})});
    EXPECT_EQ(usesSummary(MacPermission::microphone), QStringLiteral("Lets Timers beep, and Snippets listen."));
}

TEST(UsesSummaryDeathTest, StopsBeforeRegistration)
{
    CapabilityCatalog::resetForTesting();
    EXPECT_DEATH(usesSummary(MacPermission::accessibility), "read before registration");
}
