// Owners holding the keystroke display, and the merge of their configurations.
#include "capabilities/keystrokes/model/key_display_holds.h"

#include "support/enum_names.h"

#include <gtest/gtest.h>

using vl::keystrokes::KeyDisplayConfiguration;
using vl::keystrokes::KeyDisplayHolds;
using vl::keystrokes::KeyDisplayOwner;
using Keys = KeyDisplayConfiguration::Keys;

namespace {

const KeyDisplayOwner holdsOwnerA{QStringLiteral("a")};
const KeyDisplayOwner holdsOwnerB{QStringLiteral("b")};

KeyDisplayConfiguration holdsConfigA()
{
    KeyDisplayConfiguration configuration;
    configuration.style = KeyDisplayConfiguration::Style::keycaps;
    configuration.keys = Keys::allKeys;
    configuration.showsClicks = true;
    configuration.displays = std::set<vl::keystrokes::DisplayID>{1};
    configuration.linger = 3;
    configuration.anchor = QRectF(10, 10, 100, 50);
    return configuration;
}

KeyDisplayConfiguration holdsConfigB()
{
    KeyDisplayConfiguration configuration;
    configuration.style = KeyDisplayConfiguration::Style::bezel;
    configuration.position = KeyDisplayConfiguration::Position::bottomRight;
    configuration.keys = Keys::shortcutsOnly;
    configuration.showsClicks = false;
    configuration.linger = 1;
    return configuration;
}

} // namespace

TEST(KeyDisplayHolds, MergesStyleFromTheLastAndTypingOnlyWhenEveryHolderAllowsIt)
{
    KeyDisplayHolds holds;
    EXPECT_TRUE(holds.hold(holdsOwnerA, holdsConfigA(), false));
    EXPECT_TRUE(holds.hold(holdsOwnerB, holdsConfigB(), false));

    const auto effective = holds.effectiveConfiguration();
    ASSERT_TRUE(effective);
    EXPECT_EQ(effective->style, KeyDisplayConfiguration::Style::bezel);
    EXPECT_EQ(effective->position, KeyDisplayConfiguration::Position::bottomRight);
    EXPECT_EQ(effective->linger, 1);
    EXPECT_EQ(effective->keys, Keys::shortcutsOnly);
    EXPECT_FALSE(effective->showsClicks);
    EXPECT_EQ(effective->displays, (std::set<vl::keystrokes::DisplayID>{1}));
    EXPECT_EQ(effective->anchor, QRectF(10, 10, 100, 50));
}

TEST(KeyDisplayHolds, AHolderKeepingWindowsOnScreenDecidesClicksDisplaysAndAnchor)
{
    KeyDisplayHolds holds;
    holds.hold(holdsOwnerA, holdsConfigA(), true);
    KeyDisplayConfiguration b = holdsConfigB();
    b.anchor = QRectF(0, 0, 5, 5);
    holds.hold(holdsOwnerB, b, false);

    const auto effective = holds.effectiveConfiguration();
    ASSERT_TRUE(effective);
    EXPECT_TRUE(effective->showsClicks);
    EXPECT_EQ(effective->displays, (std::set<vl::keystrokes::DisplayID>{1}));
    EXPECT_EQ(effective->anchor, QRectF(10, 10, 100, 50));
    EXPECT_EQ(effective->style, KeyDisplayConfiguration::Style::bezel);
    EXPECT_TRUE(holds.keepsWindowsOnScreen());
}

TEST(KeyDisplayHolds, EveryoneHiddenGivesNoConfigurationAndKeepsNoWindows)
{
    KeyDisplayHolds holds;
    holds.hold(holdsOwnerA, holdsConfigA(), true);
    holds.hold(holdsOwnerB, holdsConfigB(), false);
    EXPECT_TRUE(holds.setHidden(true));
    EXPECT_FALSE(holds.effectiveConfiguration());
    EXPECT_FALSE(holds.keepsWindowsOnScreen());
    EXPECT_TRUE(holds.isHidden(QStringLiteral("a")));
    EXPECT_FALSE(holds.setHidden(true));
    EXPECT_TRUE(holds.visibleHolders().empty());
}

TEST(KeyDisplayHolds, HoldReportsOnlyRealChangesAndNeverChangesHiding)
{
    KeyDisplayHolds holds;
    EXPECT_TRUE(holds.hold(holdsOwnerA, holdsConfigA(), false, true));
    EXPECT_TRUE(holds.isHidden(QStringLiteral("a")));
    // Same configuration and flag: nothing changes, whatever the hidden argument says.
    EXPECT_FALSE(holds.hold(holdsOwnerA, holdsConfigA(), false, false));
    EXPECT_TRUE(holds.isHidden(QStringLiteral("a")));
    // A new configuration updates in place and stays hidden.
    holds.hold(holdsOwnerB, holdsConfigB(), false);
    EXPECT_TRUE(holds.hold(holdsOwnerA, holdsConfigB(), false, false));
    ASSERT_EQ(holds.holders.size(), 2u);
    EXPECT_EQ(holds.holders[0].owner, holdsOwnerA);
    EXPECT_EQ(holds.holders[0].configuration, holdsConfigB());
    EXPECT_TRUE(holds.holders[0].isHidden);
    EXPECT_TRUE(holds.setHidden(false));
    EXPECT_FALSE(holds.isHidden(QStringLiteral("a")));
}

TEST(KeyDisplayHolds, ReleaseAndHidingOnNothing)
{
    KeyDisplayHolds holds;
    EXPECT_FALSE(holds.setHidden(true));
    EXPECT_FALSE(holds.release(QStringLiteral("a")));
    EXPECT_FALSE(holds.isHidden(QStringLiteral("a")));
    holds.hold(holdsOwnerA, holdsConfigA(), false);
    EXPECT_TRUE(holds.release(QStringLiteral("a")));
    EXPECT_TRUE(holds.holders.empty());
}

TEST(KeyDisplayConfiguration, StoredStringsNameTheCasesAndNothingElse)
{
    using vl::support::fromString;
    EXPECT_EQ(fromString<Keys>(u"shortcuts"), Keys::shortcutsOnly);
    EXPECT_EQ(fromString<Keys>(u"all"), Keys::allKeys);
    EXPECT_FALSE(fromString<Keys>(u"shortcutsOnly"));
    EXPECT_EQ(fromString<KeyDisplayConfiguration::Style>(u"bezel"), KeyDisplayConfiguration::Style::bezel);
    EXPECT_EQ(fromString<KeyDisplayConfiguration::Position>(u"bottomCenter"),
              KeyDisplayConfiguration::Position::bottomCenter);
    EXPECT_EQ(fromString<KeyDisplayConfiguration::Size>(u"large"), KeyDisplayConfiguration::Size::large);
    EXPECT_FALSE(fromString<KeyDisplayConfiguration::Size>(u"Large"));
}

TEST(KeyDisplayConfiguration, AnchorsAndDisplaysCompareAsValues)
{
    KeyDisplayConfiguration a;
    KeyDisplayConfiguration b;
    EXPECT_EQ(a, b);
    b.anchor = QRectF(0, 0, 1, 1);
    EXPECT_NE(a, b);
    a.anchor = QRectF(0, 0, 1, 1);
    EXPECT_EQ(a, b);
    a.displays = std::set<vl::keystrokes::DisplayID>{2, 1};
    b.displays = std::set<vl::keystrokes::DisplayID>{1, 2};
    EXPECT_EQ(a, b);
}
