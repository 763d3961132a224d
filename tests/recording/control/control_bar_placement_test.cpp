#include "recording/control/control_bar_placement.h"

#include "platform/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using platform::DefaultsValue;

class ControlBarPlacementTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ControlBarPlacement placement{defaults};
    // A 1920x1080 display whose visible frame leaves 30 points at the bottom to a panel.
    ControlBarDisplay display{QStringLiteral("display-1"), QRectF(0, 30, 1920, 1050)};
    QSizeF size{400, 42};
};

TEST_F(ControlBarPlacementTest, DefaultSpotAndAnAreaThatCoversIt)
{
    EXPECT_EQ(placement.origin(display, size, std::nullopt), QPointF(760, 190));
    // An area over the default spot: the bar sits 12 points above its top.
    EXPECT_EQ(placement.origin(display, size, QRectF(600, 100, 700, 300)), QPointF(760, 412));
    // Near the top the lifted bar would not fit: it stays over the area.
    EXPECT_EQ(placement.origin(display, size, QRectF(600, 100, 700, 950)), QPointF(760, 190));
}

TEST_F(ControlBarPlacementTest, RememberedOffsetsAndMalformedEntries)
{
    placement.remember(QPointF(100, 500), display);
    EXPECT_EQ(placement.storedOffset(display), QPointF(100, 470));
    // The visible frame grew: the same offset from its corner, clamped inside.
    const ControlBarDisplay smaller{display.key, QRectF(0, 30, 300, 400)};
    EXPECT_EQ(placement.origin(smaller, size, std::nullopt), QPointF(0, 388));

    struct Case {
        DefaultsValue::Array entry;
    } malformed[] = {
        {{DefaultsValue(QStringLiteral("10")), DefaultsValue(QStringLiteral("20"))}},
        {{DefaultsValue(10.0)}},
        {{DefaultsValue(10.0), DefaultsValue(20.0), DefaultsValue(30.0)}},
        {{DefaultsValue(std::numeric_limits<double>::infinity()), DefaultsValue(1.0)}},
    };
    for (const auto& c : malformed) {
        defaults.set(ControlBarPlacement::key, DefaultsValue(DefaultsValue::Dictionary{{display.key, DefaultsValue(c.entry)}}));
        EXPECT_FALSE(placement.storedOffset(display));
        EXPECT_EQ(placement.origin(display, size, std::nullopt), QPointF(760, 190));
    }
}

TEST_F(ControlBarPlacementTest, ClampAndTheDisplayHoldingABar)
{
    EXPECT_EQ(ControlBarPlacement::clamp(QPointF(-50, 2000), size, display.visibleFrame), QPointF(0, 1038));
    EXPECT_EQ(ControlBarPlacement::clamp(QPointF(5, 5), QSizeF(3000, 10), display.visibleFrame), QPointF(0, 30));
    EXPECT_EQ(ControlBarPlacement::clamp(QPointF(5, 5), size, QRectF()), QPointF(5, 5));

    const QList<ControlBarDisplay> two{{QStringLiteral("a"), QRectF(0, 0, 100, 100)}, {QStringLiteral("b"), QRectF(100, 0, 100, 100)}};
    EXPECT_EQ(ControlBarPlacement::display(QRectF(80, 10, 60, 20), two)->key, QStringLiteral("b"));
    // The centre in neither (a gap between them): the larger overlap, the earlier on a tie.
    const QList<ControlBarDisplay> gap{{QStringLiteral("a"), QRectF(0, 0, 100, 100)}, {QStringLiteral("b"), QRectF(110, 0, 100, 100)}};
    EXPECT_EQ(ControlBarPlacement::display(QRectF(95, 10, 20, 20), gap)->key, QStringLiteral("a"));
    EXPECT_FALSE(ControlBarPlacement::display(QRectF(500, 500, 10, 10), gap));
    EXPECT_EQ(ControlBarPlacement::displayKey(3), QStringLiteral("display-3"));
    EXPECT_EQ(ControlBarPlacement::displayKey(3, QStringLiteral("ABC")), QStringLiteral("ABC"));
}

} // namespace
} // namespace vl::recording
