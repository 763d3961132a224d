#include "core/plugin_vocabulary.h"

#include "platform/system_version.h"

#include <gtest/gtest.h>

using namespace vl::core;

TEST(PluginCategoryTest, RawValuesAreExactAndCaseSensitive)
{
    EXPECT_EQ(pluginCategoryFromString(u"Productivity"), PluginCategory::productivity);
    EXPECT_EQ(pluginCategoryFromString(u"Writing"), PluginCategory::writing);
    EXPECT_EQ(pluginCategoryFromString(u"Media"), PluginCategory::media);
    EXPECT_EQ(pluginCategoryFromString(u"productivity"), std::nullopt);
    EXPECT_EQ(pluginCategoryFromString(u"Media "), std::nullopt);
    EXPECT_EQ(toString(PluginCategory::writing), QStringLiteral("Writing"));
}

TEST(PluginTintTest, TenTintsInDeclarationOrderNamedAsTheirCase)
{
    const QStringList expected{"red", "orange", "yellow", "green", "teal", "blue", "indigo", "purple", "pink", "gray"};
    const auto all = vl::support::allCases<PluginTint>();
    ASSERT_EQ(all.size(), 10u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(toString(all[i]), expected[qsizetype(i)]);
        EXPECT_EQ(pluginTintFromString(expected[qsizetype(i)]), all[i]);
    }
    EXPECT_EQ(pluginTintFromString(u"Red"), std::nullopt);
    EXPECT_EQ(pluginTintFromString(u"grey"), std::nullopt);
}

TEST(PluginPublisherTest, DisplayName)
{
    EXPECT_EQ(displayName(PluginPublisher::vellumet), QStringLiteral("Vellumet"));
}

TEST(PluginActionTest, EqualityCoversEveryFieldAndKeywordOrder)
{
    const PluginAction action{"toggleKeystrokes", "Show & Hide Keystrokes", {"keys", "show"}, "key",
                              CapabilityShortcut::keystrokes};
    EXPECT_EQ(action, (PluginAction{"toggleKeystrokes", "Show & Hide Keystrokes", {"keys", "show"}, "key",
                                    CapabilityShortcut::keystrokes}));
    EXPECT_EQ(qHash(action, 3), qHash(PluginAction(action), 3));

    auto reordered = action;
    reordered.keywords = {"show", "keys"};
    EXPECT_NE(action, reordered);
    auto withoutShortcut = action;
    withoutShortcut.shortcut.reset();
    EXPECT_NE(action, withoutShortcut);
    auto otherSymbol = action;
    otherSymbol.systemImage = "keyboard";
    EXPECT_NE(action, otherSymbol);
}

TEST(PluginShortcutTest, EqualityComparesBindingAndDetail)
{
    const PluginShortcut bare{CapabilityShortcut::snippets, "Open Snippets", std::nullopt, std::nullopt, false};
    auto bound = bare;
    bound.defaultBinding = ShortcutBinding{1, 0x100, "⌘S"};
    EXPECT_NE(bare, bound);

    auto detailed = bound;
    detailed.detail = QStringLiteral("Only while recording");
    EXPECT_NE(bound, detailed);
    auto otherDetail = detailed;
    otherDetail.detail = QStringLiteral("Only while recording.");
    EXPECT_NE(detailed, otherDetail);

    auto recording = bare;
    recording.needsRecording = true;
    EXPECT_NE(bare, recording);
    EXPECT_EQ(bound, (PluginShortcut{CapabilityShortcut::snippets, "Open Snippets", ShortcutBinding{1, 0x100, "⌘S"},
                                     std::nullopt, false}));
}

TEST(PluginPermissionUseTest, EqualityCoversAllFields)
{
    const PluginPermissionUse use{MacPermission::microphone, "Dictation hear you", PluginPermissionUse::Order::first};
    EXPECT_EQ(use, (PluginPermissionUse{MacPermission::microphone, "Dictation hear you", PluginPermissionUse::Order::first}));
    EXPECT_NE(use, (PluginPermissionUse{MacPermission::microphone, "Dictation hear you", PluginPermissionUse::Order::last}));
    EXPECT_NE(use, (PluginPermissionUse{MacPermission::speechRecognition, "Dictation hear you", PluginPermissionUse::Order::first}));
    EXPECT_NE((PluginOptionalPermission{MacPermission::microphone, "a"}),
              (PluginOptionalPermission{MacPermission::microphone, "b"}));
}

TEST(PluginCompatibilityTest, RecordingNeedsFifteen)
{
    EXPECT_FALSE(PluginCompatibility{14}.supportsRecording());
    EXPECT_TRUE(PluginCompatibility{15}.supportsRecording());
    EXPECT_TRUE(PluginCompatibility{26}.supportsRecording());
    EXPECT_EQ(PluginCompatibility::recordingRequirementText(), QStringLiteral("Recording needs system version 15"));
}

TEST(PluginCompatibilityTest, CurrentIsReadOncePerProcess)
{
    // Run in a child so the once-per-process value starts unread.
    EXPECT_EXIT(
        {
            vl::platform::overrideMacOSMajorVersion(14);
            const PluginCompatibility first = PluginCompatibility::current();
            vl::platform::overrideMacOSMajorVersion(16);
            const bool stable = PluginCompatibility::current() == first;
            std::exit(first.macOSMajorVersion == 14 && !first.supportsRecording() && stable ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
