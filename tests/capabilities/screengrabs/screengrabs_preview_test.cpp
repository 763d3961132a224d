#include "capabilities/screengrabs/preview/screengrabs_preview.h"

#include "common/gated_image_decoder.h"
#include "common/held_decoding_turn.h"
#include "common/held_image_decoder.h"
#include "common/hostile_pictures.h"
#include "common/test_support.h"
#include "platform/imaging/image_decoding_budget.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

// The window shows at once, while its picture still decodes: a timer on the main thread ticks
// meanwhile, and only its ticks open the decoder's gate. Stepping to a picture that would make the
// decoder work far beyond its size shows that it is too large to open.
TEST_F(ScreengrabsPreviewTest, TheWindowShowsWhileThePictureDecodesAndSaysWhenItIsTooLarge)
{
    auto decoder = std::make_shared<test::GatedImageDecoder>();
    preview = std::make_unique<ScreengrabsPreview>(foundation::FrontAppHandoff::inert(), decoder);
    QFile hostile(dir.filePath("Screenshot from 2026-01-02 03-04-05.jpg"));
    ASSERT_TRUE(hostile.open(QIODevice::WriteOnly));
    hostile.write(test::repeatedScanJpeg(2000, 5000));
    hostile.close();
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks % 5 == 0)
            decoder->gate.release();
    });
    int ticksWhenLoaded = -1;
    QObject::connect(preview.get(), &ScreengrabsPreview::loaded, [&] { ticksWhenLoaded = ticks; });
    timer.start();
    preview->show({dir.filePath("Shot.png"), hostile.fileName()});
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->isLoading());
    ASSERT_TRUE(test::waitUntil([&] { return !preview->isLoading(); }, std::chrono::seconds(30)));
    EXPECT_GE(ticksWhenLoaded, 5) << "the main thread was held while the picture decoded";
    // Qt writes 96 dpi into a PNG: four pixels to three points.
    EXPECT_EQ(preview->image().deviceIndependentSize(), QSizeF(600, 375));
    EXPECT_FALSE(preview->isTooLarge());
    QTest::keyClick(preview.get(), Qt::Key_Right);
    EXPECT_EQ(preview->windowTitle(), "Screenshot from 2026-01-02 03-04-05.jpg");
    ASSERT_TRUE(test::waitUntil([&] { return !preview->isLoading(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(preview->isTooLarge());
    EXPECT_TRUE(preview->image().isNull());
    preview->grab().save(test::screenshotPath("screengrabs-preview-too-large"));
    QTest::keyClick(preview.get(), Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
}

// A picture larger than the screen is brought down before it reaches the window, keeping its size
// in points (Qt writes 96 dpi into a PNG: four pixels to three points).
TEST_F(ScreengrabsPreviewTest, APictureLargerThanTheScreenKeepsItsSizeInPoints)
{
    QImage large(6000, 4000, QImage::Format_RGB32);
    large.fill(QColor(30, 160, 90));
    ASSERT_TRUE(large.save(dir.filePath("Large.png")));
    preview->show({dir.filePath("Large.png")});
    ASSERT_TRUE(test::waitUntil([&] { return !preview->isLoading(); }, std::chrono::seconds(30)));
    const QSize screen = preview->screen()->size() * preview->screen()->devicePixelRatio();
    EXPECT_LE(preview->image().width(), screen.width());
    EXPECT_LE(preview->image().height(), screen.height());
    EXPECT_NEAR(preview->image().deviceIndependentSize().width(), 4500, 2);
    EXPECT_NEAR(preview->image().deviceIndependentSize().height(), 3000, 2);
}

// The program decodes one large picture the user opened at a time. While another holds that turn,
// a large picture in the preview waits and says so; one stepped past gives its turn up without being decoded; the
// one shown decodes once the turn is free, at the screen's size.
TEST_F(ScreengrabsPreviewTest, ALargePictureWaitsForAnotherAndSaysSo)
{
    QStringList files;
    for (const char* name : {"first.tif", "second.tif"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::deflatedTiff(5000, 4000));
        files << file.fileName();
    }
    platform::ImageDecodingBudget& budget = platform::ImageDecodingBudget::shared();
    // Another picture the user opened (the editor's) holds the large turn.
    std::optional<test::HeldDecodingTurn> other(std::in_place, platform::ImageDecodingPurpose::opening);
    ASSERT_TRUE(other->held());
    QSignalSpy waiting(preview.get(), &ScreengrabsPreview::waiting);
    QSignalSpy loaded(preview.get(), &ScreengrabsPreview::loaded);
    preview->show(files);
    ASSERT_TRUE(waiting.wait(30000));
    EXPECT_TRUE(preview->isWaiting());
    EXPECT_TRUE(preview->isLoading());
    preview->grab().save(test::screenshotPath("screengrabs-preview-waiting"));
    preview->step(1);
    ASSERT_TRUE(waiting.wait(30000));
    EXPECT_TRUE(preview->isWaiting());
    const quint64 turnsBefore = budget.largeTurnsGiven();
    other.reset();
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_FALSE(preview->isWaiting());
    ASSERT_FALSE(preview->image().isNull());
    EXPECT_LE(std::max(preview->image().width(), preview->image().height()), 5000);
    EXPECT_EQ(budget.largeTurnsGiven(), turnsBefore + 1) << "the picture stepped past was decoded all the same";
    EXPECT_EQ(loaded.count(), 1);
}

// A thumbnail holding its large turn (as one of a HEIC grid does for seconds) does not hold up a
// large picture in the preview.
TEST_F(ScreengrabsPreviewTest, AThumbnailDecodingNeverHoldsUpThePreview)
{
    QFile file(dir.filePath("large.tif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::deflatedTiff(5000, 4000));
    file.close();
    test::HeldDecodingTurn thumbnail(platform::ImageDecodingPurpose::background);
    ASSERT_TRUE(thumbnail.held());
    QSignalSpy waiting(preview.get(), &ScreengrabsPreview::waiting);
    QSignalSpy loaded(preview.get(), &ScreengrabsPreview::loaded);
    preview->show({file.fileName()});
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(waiting.count(), 0);
    EXPECT_FALSE(preview->image().isNull());
}

// Closing the preview while its picture decodes stops the decoding at its next check: the
// decoder, let go only after the close, gives no picture.
TEST_F(ScreengrabsPreviewTest, AClosedPreviewsDecodingStopsAtItsNextCheck)
{
    QFile file(dir.filePath("large.tif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::deflatedTiff(5000, 4000));
    file.close();
    auto decoder = std::make_shared<test::HeldImageDecoder>(test::HeldImageDecoder::Held::decodeScaled);
    preview = std::make_unique<ScreengrabsPreview>(foundation::FrontAppHandoff::inert(), decoder);
    preview->show({file.fileName()});
    ASSERT_TRUE(decoder->reached.tryAcquire(1, 30000));
    preview->close();
    decoder->gate.release();
    ASSERT_TRUE(platform::ImageDecodingBudget::openingThreads().waitForDone(30000));
    EXPECT_FALSE(decoder->finishedWithPicture) << "the decoding went on to its end";
}

} // namespace
} // namespace vl::screengrabs
