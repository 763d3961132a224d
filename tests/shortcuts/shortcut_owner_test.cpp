#include "shortcuts/os_log_shortcut_decode_reporter.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_owner.h"
#include "shortcuts/shortcuts_test_support.h"

#include "core/capability_fixture.h"
#include "support/coding.h"

#include <gtest/gtest.h>

namespace vl::shortcuts {
namespace {

using core::CapabilityShortcut;

class ShortcutOwnerTest : public ::testing::Test {
protected:
    void SetUp() override { test::registerFixtureCatalog(); }
};

TEST_F(ShortcutOwnerTest, IdentifiersAndOrder)
{
    const auto& all = ShortcutOwner::allOwners();
    ASSERT_EQ(all.size(), 17u + 30u);
    EXPECT_EQ(all.front().id(), QStringLiteral("capability.quickSearch"));
    EXPECT_EQ(all[6].id(), QStringLiteral("capability.screenshotArea"));
    EXPECT_EQ(all[17].id(), QStringLiteral("window.left"));
    EXPECT_EQ(all.back().id(), QStringLiteral("window.lastThreeFourths"));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    for (const ShortcutOwner& owner : all)
        EXPECT_EQ(ShortcutOwner::fromId(owner.id()), owner) << owner.id().toStdString();
    for (const char* text : {"window.Left", "capability.screenshotAreaAndEdit", "quickSearch", "window."})
        EXPECT_FALSE(ShortcutOwner::fromId(QString::fromUtf8(text))) << text;
}

TEST_F(ShortcutOwnerTest, TitlesNameTheDeclaringCapability)
{
    const auto quickSearch = ShortcutOwner::capability(CapabilityShortcut::quickSearch);
    const auto upperLeft = ShortcutOwner::window(WindowAction::upperLeft);
    EXPECT_EQ(quickSearch.fullTitle(), QStringLiteral("Quick Search › Open Quick Search"));
    EXPECT_EQ(upperLeft.fullTitle(), QStringLiteral("Window Manager › Top Left"));
    EXPECT_EQ(upperLeft.spokenTitle(), QStringLiteral("Top Left in Window Manager"));
    EXPECT_EQ(ShortcutOwner::capability(CapabilityShortcut::cancelDictation).spokenTitle(),
              QStringLiteral("Cancel Dictation in Dictation"));
}

TEST_F(ShortcutOwnerTest, OwnerUsingComparesKeysOnlyAndPrefersCapabilities)
{
    const ShortcutBindingMap capabilities{{QStringLiteral("snippets"), test::binding(32, 0x1800, "other name")}};
    const ShortcutBindingMap windows{{QStringLiteral("upperLeft"), test::binding(32, 0x1800, "⌃⌥U")},
                                     {QStringLiteral("left"), test::binding(123, 0x1900, "⌃⌥⌘←")}};
    EXPECT_EQ(ShortcutBindings::ownerUsing(32, 0x1800, std::nullopt, capabilities, windows),
              ShortcutOwner::capability(CapabilityShortcut::snippets));
    EXPECT_EQ(ShortcutBindings::ownerUsing(32, 0x1800, ShortcutOwner::capability(CapabilityShortcut::snippets),
                                           capabilities, windows),
              ShortcutOwner::window(WindowAction::upperLeft));
    // The only user left out: nobody.
    EXPECT_FALSE(ShortcutBindings::ownerUsing(123, 0x1900, ShortcutOwner::window(WindowAction::left), capabilities,
                                              windows));
    // Same key, other modifiers.
    EXPECT_FALSE(ShortcutBindings::ownerUsing(123, 0x1800, std::nullopt, capabilities, windows));
}

TEST(OSLogShortcutDecodeReporterTest, WritesOneErrorLinePerReport)
{
    support::ScopedLogCapture capture;
    OSLogShortcutDecodeReporter reporter;
    reporter.report(ShortcutDecodeStage::screencastFold, ShortcutDecodeCategory::valueNotFound);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].category, QStringLiteral("preferences"));
    EXPECT_EQ(records[0].level, support::LogLevel::error);
    EXPECT_EQ(records[0].message, QStringLiteral("shortcuts not decoded stage=screencastFold category=valueNotFound"));
}

TEST(OSLogShortcutDecodeReporterTest, CategoryOfAnError)
{
    using C = support::DecodingError::Category;
    const std::pair<C, ShortcutDecodeCategory> rows[] = {{C::dataCorrupted, ShortcutDecodeCategory::dataCorrupted},
                                                         {C::keyNotFound, ShortcutDecodeCategory::keyNotFound},
                                                         {C::typeMismatch, ShortcutDecodeCategory::typeMismatch},
                                                         {C::valueNotFound, ShortcutDecodeCategory::valueNotFound}};
    for (const auto& [category, expected] : rows)
        EXPECT_EQ(OSLogShortcutDecodeReporter::category(support::DecodingError(category, {}, {})), expected);
    EXPECT_EQ(OSLogShortcutDecodeReporter::category(std::runtime_error("x")), ShortcutDecodeCategory::other);
}

} // namespace
} // namespace vl::shortcuts
