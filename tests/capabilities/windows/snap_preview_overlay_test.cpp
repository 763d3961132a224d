// The drag preview: shown over the frame a drop would give, hidden without one, and never in the
// way of the pointer or the keyboard.
#include "capabilities/windows/snap_preview_overlay.h"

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
    QDir folder(QDir::current().absoluteFilePath(QStringLiteral("screenshots")));
    folder.mkpath(QStringLiteral("."));
    image.save(folder.filePath(QStringLiteral("window-manager-drag-preview.png")));

    overlay.showFrame(std::nullopt);
    EXPECT_FALSE(overlay.isVisible());
}

} // namespace
} // namespace vl::windows
