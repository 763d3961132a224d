#include "capabilities/screengrabs/preview/screengrabs_preview.h"

#include "common/test_support.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

class ScreengrabsPreviewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::optional<platform::ProcessId> front = 77;
    bool active = true;
    QList<platform::ProcessId> activated;
    std::unique_ptr<ScreengrabsPreview> preview;

    void SetUp() override
    {
        foundation::FrontAppHandoff handoff;
        handoff.otherAppInFront = [this] { return front; };
        handoff.vellumetIsActive = [this] { return active; };
        handoff.activate = [this](platform::ProcessId pid) { activated << pid; };
        preview = std::make_unique<ScreengrabsPreview>(handoff, nullptr);
        QImage image(800, 500, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(70, 120, 190));
        painter.fillRect(QRect(100, 100, 300, 200), QColor(240, 200, 80));
        painter.end();
        image.save(dir.filePath("Shot.png"));
        QFile movie(dir.filePath("display-1.mov"));
        movie.open(QIODevice::WriteOnly);
        movie.write("not decoded here");
    }
};

TEST_F(ScreengrabsPreviewTest, ShowsStepsAndClosesGivingTheKeyboardBack)
{
    preview->show(QStringList{});
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(preview->previousApp());
    preview->show({dir.filePath("Shot.png"), dir.filePath("display-1.mov")});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
    EXPECT_EQ(preview->previousApp(), 77);
    preview->grab().save(test::screenshotPath("screengrabs-preview"));
    QTest::keyClick(preview.get(), Qt::Key_Right);
    EXPECT_EQ(preview->currentIndex(), 1);
    preview->grab().save(test::screenshotPath("screengrabs-preview-movie"));
    QTest::keyClick(preview.get(), Qt::Key_Right);
    EXPECT_EQ(preview->currentIndex(), 1);
    QTest::keyClick(preview.get(), Qt::Key_Left);
    EXPECT_EQ(preview->currentIndex(), 0);
    // A second show while open keeps the first remembered application.
    front.reset(); // this program is in front now
    preview->show({dir.filePath("Shot.png")});
    EXPECT_EQ(preview->previousApp(), 77);
    QTest::keyClick(preview.get(), Qt::Key_Space);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(preview->files().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !activated.isEmpty(); }));
    EXPECT_EQ(activated, QList<platform::ProcessId>{77});
}

TEST_F(ScreengrabsPreviewTest, FromOurOwnWindowNothingIsRememberedOrActivated)
{
    front.reset();
    preview->show({dir.filePath("Shot.png")});
    EXPECT_FALSE(preview->previousApp());
    QTest::keyClick(preview.get(), Qt::Key_Escape);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(activated.isEmpty());
}

} // namespace
} // namespace vl::screengrabs
