// Which displays a content is drawn on.
#include "capabilities/keystrokes/model/key_display_content.h"

#include <gtest/gtest.h>

using vl::keystrokes::DisplayID;
using vl::keystrokes::KeyDisplayContent;
using vl::keystrokes::KeyDisplayScreen;
using vl::keystrokes::KeystrokeTimeline;

namespace {

// Two screens side by side: 1 on the left, 2 on the right.
std::vector<KeyDisplayScreen> contentScreens()
{
    return {{1, QRectF(0, 0, 1000, 800), QRectF(0, 30, 1000, 770)},
            {2, QRectF(1000, 0, 1000, 800), QRectF(1000, 0, 1000, 800)}};
}

KeystrokeTimeline::Entry contentEntry()
{
    return {1, {QStringLiteral("Ctrl"), QStringLiteral("C")}, QStringLiteral("Ctrl+C"), std::nullopt, 1, false,
            QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)};
}

KeystrokeTimeline::Click contentClick(QPointF at)
{
    return {2, at, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)};
}

} // namespace

TEST(KeyDisplayContentTargeting, EntriesGoToTheConfiguredDisplaysOrElseThePointersDisplay)
{
    KeyDisplayContent content;
    content.entries = {contentEntry()};
    EXPECT_EQ(content.targetDisplays(contentScreens()), std::set<DisplayID>{});
    content.pointerDisplay = 2;
    EXPECT_EQ(content.targetDisplays(contentScreens()), std::set<DisplayID>{2});
    content.configuration.displays = std::set<DisplayID>{1, 9};
    EXPECT_EQ(content.targetDisplays(contentScreens()), std::set<DisplayID>{1});
}

TEST(KeyDisplayContentTargeting, ClicksAloneBringUpOnlyTheirOwnDisplays)
{
    KeyDisplayContent content;
    content.pointerDisplay = 1;
    content.clicks = {contentClick(QPointF(1500, 100))};
    EXPECT_EQ(content.targetDisplays(contentScreens()), std::set<DisplayID>{2});
    // A click outside every screen adds nothing.
    content.clicks = {contentClick(QPointF(-50, -50))};
    EXPECT_EQ(content.targetDisplays(contentScreens()), std::set<DisplayID>{});
    // A click on a display that is not configured adds nothing either.
    content.clicks = {contentClick(QPointF(1500, 100))};
    content.configuration.displays = std::set<DisplayID>{1};
    EXPECT_EQ(content.targetDisplays(contentScreens()), std::set<DisplayID>{});
}

TEST(KeyDisplayContentTargeting, KeptWindowsCoverTheConfiguredScreensThatExist)
{
    KeyDisplayContent content;
    content.keepsWindowsOnScreen = true;
    EXPECT_EQ(content.targetDisplays(contentScreens()), (std::set<DisplayID>{1, 2}));
    content.configuration.displays = std::set<DisplayID>{7};
    EXPECT_EQ(content.targetDisplays(contentScreens()), std::set<DisplayID>{});
}

TEST(KeyDisplayScreens, DisplayAtFindsTheFirstScreenContainingThePoint)
{
    EXPECT_EQ(KeyDisplayScreen::displayAt(contentScreens(), QPointF(10, 10)), DisplayID(1));
    EXPECT_EQ(KeyDisplayScreen::displayAt(contentScreens(), QPointF(1999, 799)), DisplayID(2));
    EXPECT_FALSE(KeyDisplayScreen::displayAt(contentScreens(), QPointF(2100, 10)));
}

TEST(KeyDisplayScreens, TheOffscreenDesktopListsItsScreenWithAStableNumber)
{
    const std::vector<KeyDisplayScreen> screens = KeyDisplayScreen::all();
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens.front().display, 0u);
    EXPECT_EQ(KeyDisplayScreen::all().front().display, screens.front().display);
    EXPECT_FALSE(screens.front().frame.isEmpty());
}
