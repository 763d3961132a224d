#include "foundation/image_preview.h"

#include "common/held_decoding_turn.h"
#include "common/hostile_pictures.h"
#include "common/test_support.h"
#include "platform/imaging/image_decoding_budget.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <optional>

using vl::foundation::imagePixelSize;
using vl::foundation::imageThumbnail;
using vl::foundation::readImageThumbnail;

namespace {

// Qt's JPEG writer rotates the pixels instead of tagging them, so the orientation tag goes in by
// hand: an Exif segment right after the start marker whose one entry is Orientation.
void writeJpegWithOrientation(const QImage& image, quint16 orientation, const QString& file)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG", 95));
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8); // big-endian TIFF header, first directory at 8
    exif += QByteArray("\0\x01", 2);                // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, one value
    exif += char(orientation >> 8);
    exif += char(orientation & 0xff);
    exif += QByteArray("\0\0\0\0\0\0", 6); // padding, no next directory
    QByteArray segment("\xff\xe1", 2);
    const int length = int(exif.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += exif;
    jpeg.insert(2, segment);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(jpeg);
}

class ImagePreviewTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QString writeImage(const QString& name, QSize size, QColor color = Qt::blue) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString file = path(name);
        EXPECT_TRUE(image.save(file));
        return file;
    }

    QTemporaryDir dir;
};

TEST_F(ImagePreviewTest, AThumbnailKeepsTheAspectWithinTheLargestSize)
{
    const QString photo = writeImage(QStringLiteral("photo.png"), QSize(4000, 3000));
    const auto thumbnail = QCoro::waitFor(imageThumbnail(photo, 512));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(512, 384));

    const QString tall = writeImage(QStringLiteral("tall.png"), QSize(300, 1200));
    EXPECT_EQ(QCoro::waitFor(imageThumbnail(tall, 100))->size(), QSize(25, 100));
}

TEST_F(ImagePreviewTest, ASmallImageKeepsItsSize)
{
    const QString small = writeImage(QStringLiteral("small.png"), QSize(100, 50));
    const auto thumbnail = QCoro::waitFor(imageThumbnail(small, 512));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(100, 50));
}

TEST_F(ImagePreviewTest, AJpegWithAnOrientationTagComesOutUpright)
{
    // Stored 400 × 200, left half red, tagged "rotate 90° clockwise to view".
    QImage stored(400, 200, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    const QString file = path(QStringLiteral("rotated.jpg"));
    writeJpegWithOrientation(stored, 6, file);

    const auto thumbnail = QCoro::waitFor(imageThumbnail(file, 100));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(50, 100));
    // The stored left half is the upper half once upright.
    const QColor top = thumbnail->pixelColor(25, 10);
    const QColor bottom = thumbnail->pixelColor(25, 90);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);

    // The pixel size is the stored one.
    EXPECT_EQ(imagePixelSize(file), QStringLiteral("400 × 200"));
}

TEST_F(ImagePreviewTest, ThePixelSizeAsText)
{
    EXPECT_EQ(imagePixelSize(writeImage(QStringLiteral("screen.png"), QSize(1920, 1080))),
              QString::fromUtf8("1920 \xC3\x97 1080"));
    EXPECT_EQ(imagePixelSize(writeImage(QStringLiteral("one.png"), QSize(1, 1))), QStringLiteral("1 × 1"));
}

TEST_F(ImagePreviewTest, NotAnImageOrNoFileGivesNothing)
{
    const QString text = path(QStringLiteral("notes.png")); // the name says image, the content does not
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some text, not pixels\n");
    file.close();
    const QString missing = path(QStringLiteral("missing.png"));
    const QString folder = dir.path();

    for (const QString& candidate : {text, missing, folder}) {
        SCOPED_TRACE(candidate.toStdString());
        EXPECT_EQ(QCoro::waitFor(imageThumbnail(candidate, 64)), std::nullopt);
        EXPECT_EQ(imagePixelSize(candidate), std::nullopt);
    }
}

// Pictures that would keep a decoder busy far beyond their size (a JPEG whose last scan follows
// itself 5,000 times, a GIF frame of 65,535 x 65,535 on a screen of 16) give no preview, under the
// limits of every picture the program reads; the same kinds within them do.
TEST_F(ImagePreviewTest, PicturesThatAskForTooMuchWorkGiveNothing)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool refused;
    };
    const Case cases[] = {
        {"scans.jpg", vl::test::repeatedScanJpeg(2000, 5000), true},
        {"frame.gif", vl::test::oversizedFrameGif(16, 65535, 20000), true},
        {"plain.jpg", vl::test::repeatedScanJpeg(300, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.data);
        file.close();
        EXPECT_EQ(!readImageThumbnail(file.fileName(), 64).has_value(), c.refused);
    }
}

// A thumbnail keeps to the program's one budget for decoding as background work: a large picture
// waits while another thumbnail holds the large turn, and while a picture the user opened decodes,
// and takes the turn itself once it is free; a small one goes at once.
TEST_F(ImagePreviewTest, ALargePictureWaitsForTheProgramsLargeTurn)
{
    QFile large(path(QStringLiteral("large.tif")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(vl::test::deflatedTiff(5000, 4000));
    large.close();
    const QString small = writeImage(QStringLiteral("small.png"), QSize(300, 200));
    vl::platform::ImageDecodingBudget& budget = vl::platform::ImageDecodingBudget::shared();
    for (const auto holder : {vl::platform::ImageDecodingPurpose::background, vl::platform::ImageDecodingPurpose::opening}) {
        SCOPED_TRACE(holder == vl::platform::ImageDecodingPurpose::opening ? "an opening holds the turn"
                                                                            : "another thumbnail holds the turn");
        // Another decoding of the program, on a thread of its own, holds the large turn.
        std::optional<vl::test::HeldDecodingTurn> other(std::in_place, holder);
        ASSERT_TRUE(other->held());
        const quint64 turnsBefore = budget.largeTurnsGiven();
        QFuture<std::optional<QImage>> waiting =
            QtConcurrent::run([file = large.fileName()] { return readImageThumbnail(file, 256); });
        ASSERT_TRUE(vl::test::waitUntil([&] { return budget.waitingForLargeTurn() == 1; }, std::chrono::seconds(30)))
            << "the large picture did not wait for the turn";
        EXPECT_TRUE(readImageThumbnail(small, 64)) << "the small picture waited";
        EXPECT_FALSE(waiting.isFinished());
        other.reset();
        ASSERT_TRUE(vl::test::waitUntil([&] { return waiting.isFinished(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(waiting.result());
        EXPECT_EQ(waiting.result()->size(), QSize(256, 205));
        EXPECT_EQ(budget.largeTurnsGiven(), turnsBefore + 1);
    }
}

TEST(ImagePreviewDeathTest, ALargestSizeMustBePositive)
{
    EXPECT_DEATH(readImageThumbnail(QStringLiteral("/nonexistent.png"), 0), "positive");
}

} // namespace
