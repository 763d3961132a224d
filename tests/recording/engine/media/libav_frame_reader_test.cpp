#include "media_probe.h"

#include "platform/media/linux/libav_media_system.h"

#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Red for 1.5 s, then blue for 1.5 s, 10 frames a second, a key frame every 10 frames.
// `bFrames`: pictures stored out of their order (x264's default), or each after the last.
QString redThenBlueMovie(const QTemporaryDir& dir, bool bFrames = true)
{
    const QString file = dir.filePath(bFrames ? "red-blue.mp4" : "red-blue-in-order.mp4");
    const int code = vl::recording::test::runFfmpeg(
        {"-f", "lavfi", "-i", "color=c=red:s=160x120:r=10:d=1.5", "-f", "lavfi", "-i", "color=c=blue:s=160x120:r=10:d=1.5",
         "-filter_complex", "[0][1]concat=n=2:v=1:a=0,format=yuv420p", "-c:v", "libx264", "-g", "10", "-bf",
         bFrames ? "3" : "0", file});
    return code == 0 ? file : QString();
}

bool isReddish(const QImage& image)
{
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return c.red() > 200 && c.blue() < 60;
}

bool isBluish(const QImage& image)
{
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return c.blue() > 200 && c.red() < 60;
}

TEST(LibavFrameReader, LastFrameAtOrBeforeTimeSeekingBackAndScaling)
{
    QTemporaryDir dir;
    for (const bool bFrames : {true, false}) {
        SCOPED_TRACE(bFrames ? "B-frames" : "pictures in order");
        const QString file = redThenBlueMovie(dir, bFrames);
        ASSERT_FALSE(file.isEmpty());
        vl::platform::LibavMediaSystem media;
        auto reader = media.openFrameReader(file);
        EXPECT_EQ(reader->size(), QSize(160, 120));
        EXPECT_NEAR(reader->duration(), 3.0, 0.11);
        EXPECT_NEAR(reader->frameRate(), 10, 0.01);

        struct Case {
            double at;
            bool red;
            double frameTime;
        };
        // Forward (just after a frame's time, just before the next one's, on the next one's), then
        // back (a seek), then past both ends.
        const Case cases[] = {{0.0, true, 0.0}, {1.25, true, 1.2}, {1.41, true, 1.4}, {1.49, true, 1.4},
                              {1.5, false, 1.5}, {2.05, false, 2.0},
                              {1.0, true, 1.0}, {-1.0, true, 0.0}, {99.0, false, 2.9}};
        for (const Case& c : cases) {
            const auto image = reader->frameAt(c.at);
            ASSERT_TRUE(image) << c.at;
            EXPECT_EQ(c.red ? isReddish(*image) : isBluish(*image), true) << c.at;
            EXPECT_NEAR(reader->lastFrameTime(), c.frameTime, 0.001) << c.at;
        }
        const auto small = reader->frameAt(0.5, QSize(80, 80));
        ASSERT_TRUE(small);
        EXPECT_EQ(small->size(), QSize(80, 60));
        EXPECT_EQ(small->format(), QImage::Format_RGB32);
    }
}

// Widths whose rows of pixels are not a whole number of the converter's blocks (a take of a
// window 820 wide): every column of the frame comes from the movie, the last ones too.
TEST(LibavFrameReader, EveryColumnOfAnOddWidthFrameIsThePictures)
{
    QTemporaryDir dir;
    for (const int width : {820, 822, 826, 160}) {
        SCOPED_TRACE(width);
        const QString file = dir.filePath(QStringLiteral("green-%1.mp4").arg(width));
        ASSERT_EQ(vl::recording::test::runFfmpeg({"-f", "lavfi", "-i",
                                                  QStringLiteral("color=c=0x30C060:s=%1x240:r=10:d=0.5").arg(width),
                                                  "-vf", "format=yuv420p", "-c:v", "libx264", file}),
                  0);
        vl::platform::LibavMediaSystem media;
        auto reader = media.openFrameReader(file);
        const auto image = reader->frameAt(0.2);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->size(), QSize(width, 240));
        // One colour throughout, as in the middle of the picture.
        const QColor middle = image->pixelColor(width / 2, 120);
        EXPECT_GT(middle.green(), 150) << middle.name().toStdString();
        int wrong = 0;
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                const QColor c = image->pixelColor(x, y);
                if (std::abs(c.red() - middle.red()) > 6 || std::abs(c.green() - middle.green()) > 6
                    || std::abs(c.blue() - middle.blue()) > 6)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "the right edge: " << image->pixelColor(width - 1, 120).name().toStdString();
    }
}

TEST(LibavFrameReader, FilesWithoutVideoAreRefused)
{
    QTemporaryDir dir;
    ASSERT_EQ(vl::recording::test::runFfmpeg({"-f", "lavfi", "-i", "sine=d=1", dir.filePath("tone.m4a")}), 0);
    vl::platform::LibavMediaSystem media;
    EXPECT_THROW(media.openFrameReader(dir.filePath("tone.m4a")), vl::platform::MediaError);
    EXPECT_THROW(media.openFrameReader(dir.filePath("missing.mov")), vl::platform::MediaError);
}

} // namespace
