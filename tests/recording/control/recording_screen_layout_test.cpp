#include "recording/control/recording_screen_layout.h"

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

RecordingScreen layoutScreen(quint32 id, QRectF frame, QString name = {}, std::optional<QString> uuid = {})
{
    return RecordingScreen{id, frame, 1, std::move(name), std::move(uuid)};
}

// Two side-by-side 1920x1080 screens, the second higher by 100.
RecordingScreenLayout sideBySide()
{
    return RecordingScreenLayout{{layoutScreen(1, {0, 0, 1920, 1080}, QStringLiteral("DP-1"), QStringLiteral("A")),
                                  layoutScreen(2, {1920, 100, 1920, 1080}, {}, QStringLiteral("B"))}};
}

TEST(RecordingScreenLayoutTest, PointsOnEdgesBelongAsTheLayoutSays)
{
    const auto layout = sideBySide();
    struct Case {
        QPointF point;
        std::optional<quint32> screen;
    } cases[] = {
        {{1920, 500}, 2},      // shared vertical edge: the right-hand screen
        {{1919.5, 500}, 1},
        {{100, 0}, std::nullopt}, // bottom edge: no screen
        {{100, 1080}, 1},      // top edge belongs
        {{3840, 500}, std::nullopt}, // right edge does not
        {{2000, 100}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto screen = layout.screenAt(c.point);
        EXPECT_EQ(screen ? std::optional<quint32>(screen->id) : std::nullopt, c.screen) << c.point.x() << "," << c.point.y();
    }
}

TEST(RecordingScreenLayoutTest, ScreenForRectTakesTheLargerPartAndTheFirstOnATie)
{
    const auto layout = sideBySide();
    EXPECT_EQ(layout.screenForRect({1800, 200, 400, 100})->id, 2u);
    EXPECT_EQ(layout.screenForRect({1820, 200, 200, 100})->id, 1u); // even split: the first listed
    EXPECT_FALSE(layout.screenForRect({3840, 200, 100, 100}));      // touches along an edge only
    EXPECT_FALSE(layout.screenForRect({0, -100, 100, 100}));        // touches the bottom edge only
}

TEST(RecordingScreenLayoutTest, PrimaryHeightOrderNumbersAndNames)
{
    RecordingScreenLayout noOrigin{{layoutScreen(5, {100, 0, 800, 600}), layoutScreen(6, {900, 0, 1024, 768})}};
    EXPECT_EQ(noOrigin.primaryHeight(), 600);
    EXPECT_EQ(RecordingScreenLayout{}.primaryHeight(), 0);

    // Stacked with the same minX: the upper one is number 1.
    RecordingScreenLayout stacked{{layoutScreen(1, {0, 0, 1920, 1080}), layoutScreen(2, {0, 1080, 1920, 1080})}};
    EXPECT_EQ(stacked.sortedScreens().first().id, 2u);
    EXPECT_EQ(stacked.screenNumber(stacked.screens[0]), 2);
    EXPECT_EQ(stacked.displayName(stacked.screens[0]), QStringLiteral("Screen 2"));
    EXPECT_EQ(stacked.screenNumber(layoutScreen(9, {})), 1);
    EXPECT_EQ(sideBySide().displayName(sideBySide().screens[0]), QStringLiteral("DP-1"));
    EXPECT_EQ(sideBySide().screenWithUUID(QStringLiteral("B"))->id, 2u);
    EXPECT_FALSE(sideBySide().screenWithUUID(QStringLiteral("C")));
}

TEST(RecordingScreenLayoutTest, TopLeftFramesMeetTheYUpSpace)
{
    // Qt's form: the primary at (0,0), a second 768-high screen to its right aligned at the top.
    const auto layout = RecordingScreenLayout::fromTopLeft(
        {layoutScreen(1, {0, 0, 1920, 1080}), layoutScreen(2, {1920, 0, 1024, 768})});
    EXPECT_EQ(layout.screens[1].frame, QRectF(1920, 312, 1024, 768));
    EXPECT_EQ(layout.fromTopLeft(QRectF(10, 20, 100, 50)), QRectF(10, 1010, 100, 50));
    EXPECT_EQ(layout.toTopLeft(layout.fromTopLeft(QRectF(10, 20, 100, 50))), QRectF(10, 20, 100, 50));
    EXPECT_EQ(layout.pointToTopLeft(QPointF(5, 1080)), QPointF(5, 0));
}

} // namespace
} // namespace vl::recording
