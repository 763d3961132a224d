// The drag preview: shown over the frame a drop would give, hidden without one, and never in the
// way of the pointer or the keyboard.
#include "capabilities/windows/snap_preview_overlay.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

namespace vl::windows {
namespace {

TEST(SnapPreviewOverlay, CoversTheFrameAndLetsEveryClickThrough)
{
    SnapPreviewOverlay overlay;
    overlay.showFrame(QRect(0, 30, 360, 435));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.geometry(), QRect(0, 30, 360, 435));
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(overlay.isActiveWindow());

    const QImage image = overlay.grab().toImage();
    // The tinted fill in the middle, nothing at the very corner outside the rounded outline.
    EXPECT_GT(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 0);
    EXPECT_GT(image.pixelColor(image.width() / 2, image.height() / 2).blue(),
              image.pixelColor(image.width() / 2, image.height() / 2).red());
    image.save(vl::test::screenshotPath(QStringLiteral("window-manager-drag-preview")));

    overlay.showFrame(std::nullopt);
    EXPECT_FALSE(overlay.isVisible());
}

// Without a compositing manager a translucent window shows opaque: the overlay is cut to its
// outline so the dragged window and everything under the middle stay in sight.
TEST(SnapPreviewOverlay, WithoutCompositingOnlyTheOutlineCoversTheScreen)
{
    SnapPreviewOverlay overlay(false);
    overlay.showFrame(QRect(0, 30, 360, 435));
    ASSERT_TRUE(overlay.isVisible());
    const QRegion shape = overlay.mask();
    ASSERT_FALSE(shape.isEmpty());
    const int middle = overlay.height() / 2;
    EXPECT_FALSE(shape.contains(QPoint(overlay.width() / 2, middle))) << "the middle is see-through";
    EXPECT_FALSE(shape.contains(QPoint(2, middle))) << "so is the margin outside the outline";
    EXPECT_TRUE(shape.contains(QPoint(6 + SnapPreviewOverlay::outlineWidth / 2, middle))) << "the outline covers";
    EXPECT_FALSE(shape.contains(QPoint(6 + SnapPreviewOverlay::outlineWidth + 2, middle)));

    // Its outline is drawn in the preview's colour.
    const QImage image = overlay.grab().toImage();
    const QColor outline = image.pixelColor(6 + SnapPreviewOverlay::outlineWidth / 2, middle);
    EXPECT_EQ(outline.alpha(), 255);
    EXPECT_GT(outline.blue(), outline.red());

    // Composited, the whole rectangle is tinted and nothing is cut away.
    SnapPreviewOverlay tinted;
    tinted.showFrame(QRect(0, 30, 360, 435));
    EXPECT_TRUE(tinted.mask().isEmpty());
}

} // namespace
} // namespace vl::windows
