#include "common/test_support.h"
#include "platform/imaging/image_decoding.h"
#include "platform/imaging/linux/libheif_decoder.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace vl::platform {
namespace {

QByteArray decoderTestConvert(const QTemporaryDir& dir, const QString& format)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const QString png = dir.filePath("in.png");
    image.save(png);
    const QString out = dir.filePath("out." + format);
    QProcess convert;
    convert.start("convert", {png, out});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return {};
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ImageDecoderTest, LibheifLoadsOnlyWithTheFirstHeicImage)
{
    // In a process of its own (the test program started again for this test alone): another test
    // of this run may have decoded a HEIC image already.
    const auto firstImages = [] {
        // Nothing at start maps libheif: the program does not link it.
        const bool atStart = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_NOLOAD) != nullptr;
        const QtImageDecoder decoder(std::make_shared<LibheifDecoder>());
        const bool decoded = bool(decoder.decode(test::solidPng(4, 4, Qt::red)));
        // A PNG does not load it.
        const bool afterPng = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_NOLOAD) != nullptr;
        std::fprintf(stderr, "libheif at start=%d png decoded=%d libheif after png=%d\n", atStart, decoded, afterPng);
        return !atStart && decoded && !afterPng ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(firstImages()), ::testing::ExitedWithCode(0),
                "libheif at start=0 png decoded=1 libheif after png=0");
}

TEST(ImageDecoderTest, ReadsTheFormatsOfTheImageFormatPlugins)
{
    QTemporaryDir dir;
    const QtImageDecoder decoder(std::make_shared<LibheifDecoder>());
    for (const QString format : {"png", "jpg", "gif", "tiff", "webp", "heic"}) {
        if (QStandardPaths::findExecutable("convert").isEmpty())
            GTEST_SKIP() << "imagemagick is not installed";
        const QByteArray data = decoderTestConvert(dir, format);
        ASSERT_FALSE(data.isEmpty()) << format.toStdString();
        const auto decoded = decoder.decode(data);
        ASSERT_TRUE(decoded) << format.toStdString();
        EXPECT_EQ(decoded->image.size(), QSize(64, 48)) << format.toStdString();
        const QColor middle = decoded->image.pixelColor(32, 24);
        EXPECT_NEAR(middle.red(), 200, 12) << format.toStdString();
        EXPECT_EQ(decoded->image.format(), QImage::Format_ARGB32_Premultiplied);
    }
}

TEST(ImageDecoderTest, OversizedImagesAreRefusedBeforeDecoding)
{
    const QtImageDecoder decoder;
    // A PNG header claiming 20000 x 20000 pixels (400 megapixels).
    QImage small(1, 1, QImage::Format_RGB32);
    QByteArray png = test::solidPng(1, 1, Qt::red);
    const qsizetype ihdr = png.indexOf("IHDR");
    ASSERT_GT(ihdr, 0);
    for (int i = 0; i < 2; ++i) {
        const quint32 side = 20000;
        for (int b = 0; b < 4; ++b)
            png[ihdr + 4 + i * 4 + b] = char((side >> (24 - 8 * b)) & 0xff);
    }
    EXPECT_FALSE(decoder.decode(png));
    EXPECT_FALSE(decoder.decode(QByteArray(int(ImageDecoding::largestByteCount + 1), 'x')));
    EXPECT_FALSE(decoder.decode(QByteArray()));
}

} // namespace
} // namespace vl::platform
