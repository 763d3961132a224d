#include "common/held_decoding_turn.h"
#include "common/hostile_pictures.h"
#include "common/test_support.h"
#include "platform/imaging/image_decoding.h"
#include "platform/imaging/linux/libheif_decoder.h"
#include "platform/imaging/png_scaled_reading.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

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
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable("convert").isEmpty(), "imagemagick", "ImageMagick's convert");
    QTemporaryDir dir;
    const QtImageDecoder decoder(std::make_shared<LibheifDecoder>());
    for (const QString format : {"png", "jpg", "gif", "tiff", "webp", "heic"}) {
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
    EXPECT_FALSE(decoder.decodeScaled(png, 640));
    EXPECT_FALSE(decoder.decode(QByteArray(int(ImageDecoding::largestByteCount + 1), 'x')));
    EXPECT_FALSE(decoder.decode(QByteArray()));
}

// HEIC grids of one small tile repeated: a few kilobytes that describe 105 megapixels, once with
// the container stating that size and once stating a tenth of each side. Each is refused without
// being decoded: the process grows by far less than the 400 MB of the picture. A grid within the
// limit still decodes. In a process of its own, whose growth is its own.
TEST(ImageDecoderTest, HeicGridsBeyondThePixelLimitAreRefusedBeforeDecoding)
{
    VL_REQUIRE_PACKAGE(LibheifDecoder::isAvailable(), "libheif1", "libheif");
    const auto decodeGrids = [] {
        const QtImageDecoder decoder(std::make_shared<LibheifDecoder>());
        const auto fixture = [](const char* name) {
            QFile file(test::fixturePath(QStringLiteral("screengrabs/") + QLatin1String(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray within = fixture("grid-1024.heic");
        const QByteArray stated = fixture("grid-10240.heic");
        const QByteArray understated = fixture("grid-10240-stated-1024.heic");
        const auto decodedWithin = decoder.decode(within);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const bool refused = !decoder.decode(stated) && !decoder.decodeScaled(stated, 256) &&
                             !decoder.decode(understated) && !decoder.decodeScaled(understated, 256);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const long grownMiB = (after.ru_maxrss - before.ru_maxrss) / 1024;
        const bool small = grownMiB < 100;
        std::fprintf(stderr, "within=%dx%d refused=%d grew less than 100 MiB=%d (%ld MiB)\n",
                     decodedWithin ? decodedWithin->image.width() : 0,
                     decodedWithin ? decodedWithin->image.height() : 0, refused, small, grownMiB);
        return decodedWithin && refused && small ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(decodeGrids()), ::testing::ExitedWithCode(0),
                "within=1024x1024 refused=1 grew less than 100 MiB=1");
}

// HEIC grids of tiny tiles, all pointing at one 64 x 64 tile: libheif decodes each tile on its own
// (1,681 tiles took 2 s here, 19,321 took over two minutes, with no way to stop it). A grid of 41 x
// 41 tiles is refused from its boxes as too large, whichever way it is read; one of 40 x 40
// (1,600, the limit) is not.
TEST(ImageDecoderTest, HeicGridsOfTooManyTilesAreRefused)
{
    VL_REQUIRE_PACKAGE(LibheifDecoder::isAvailable(), "libheif1", "libheif");
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable("convert").isEmpty(), "imagemagick", "ImageMagick's convert");
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable("python3").isEmpty(), "python3", "Python 3");
    QTemporaryDir dir;
    const QString tile = dir.filePath("tile.heic");
    QProcess convert;
    convert.start("convert", {"-size", "64x64", "xc:#c82828", tile});
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);
    const auto grid = [&](int tiles) {
        const QString side = QString::number(tiles * 64);
        const QString out = dir.filePath(QStringLiteral("grid-%1.heic").arg(tiles));
        QProcess make;
        make.start("python3", {test::fixturePath(QStringLiteral("screengrabs/make_heic_grid.py")), tile, side, side, side, side, out});
        if (!make.waitForFinished(60000) || make.exitCode() != 0)
            return QString();
        return out;
    };
    const QString refused = grid(41);
    const QString within = grid(40);
    ASSERT_FALSE(refused.isEmpty());
    ASSERT_FALSE(within.isEmpty());
    const QtImageDecoder decoder(std::make_shared<LibheifDecoder>());
    QFile file(refused);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    EXPECT_TRUE(ImageDecoding::isTooLarge(data));
    EXPECT_FALSE(decoder.decode(data));
    EXPECT_FALSE(decoder.decodeScaled(data, 256));
    EXPECT_TRUE(decoder.decodeFile(refused).tooLarge);
    EXPECT_TRUE(decoder.decodeFileScaled(refused, 256).tooLarge);
    QFile other(within);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ImageDecoding::isTooLarge(other.readAll()));
}

// A progressive greyscale JPEG of blocks x 4 flat 8 x 8 blocks, encoded here bit by bit (Qt's
// writer never puts restart markers in), with a restart marker after every block of every scan:
// a first DC scan of each block's level halved, an AC scan of end-of-band codes, and last the DC
// refinement, one bit a block padded with ones, so that a block of an odd level makes the byte FF
// and its stuffed zero. Each block's level is levelOf(block), 128 + its DC coefficient / 8.
int restartJpegDc(int block)
{
    // Odd ones (stuffed bytes in the refinement) and even ones, above and below the middle grey.
    constexpr int dcs[] = {255, -256, 8 * 37, -255, 3, -8 * 50, 511, 0};
    return dcs[block % std::size(dcs)];
}

QByteArray restartJpeg(int blocks)
{
    QByteArray out("\xff\xd8", 2);
    const auto segment = [&out](int marker, const QByteArray& body) {
        out += char(0xff);
        out += char(marker);
        out += char((body.size() + 2) >> 8);
        out += char((body.size() + 2) & 0xff);
        out += body;
    };
    segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1')); // every coefficient quantised by 1
    const int width = 8 * blocks;
    const int height = 8 * 4;
    segment(0xc2, QByteArray{"\x08", 1} + char(height >> 8) + char(height & 0xff) + char(width >> 8) +
                      char(width & 0xff) + QByteArray("\x01\x01\x11\x00", 4));
    // DC: the categories 0 to 11, each a code of four bits (category c is the code c). AC: one
    // code, "0", for the end of a band.
    QByteArray dcBits(16, '\0');
    dcBits[3] = 12;
    QByteArray dcValues;
    for (int category = 0; category < 12; ++category)
        dcValues += char(category);
    QByteArray acBits(16, '\0');
    acBits[0] = 1;
    segment(0xc4, QByteArray(1, '\x00') + dcBits + dcValues + QByteArray(1, '\x10') + acBits + QByteArray(1, '\0'));
    segment(0xdd, QByteArray("\x00\x01", 2)); // a restart after every block
    quint32 pending = 0;
    int pendingBits = 0;
    const auto put = [&](quint32 bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            pending = (pending << 1) | ((bits >> i) & 1);
            if (++pendingBits == 8) {
                out += char(pending);
                if (pending == 0xff)
                    out += '\0';
                pending = 0;
                pendingBits = 0;
            }
        }
    };
    const auto scan = [&](const QByteArray& header, const std::function<void(int)>& block) {
        segment(0xda, QByteArray("\x01\x01\x00", 3) + header);
        const int count = blocks * 4;
        for (int b = 0; b < count; ++b) {
            block(b);
            if (pendingBits > 0)
                put(0xff, 8 - pendingBits); // padded with ones to the byte
            if (b + 1 < count) {
                out += char(0xff);
                out += char(0xd0 + b % 8);
            }
        }
    };
    scan(QByteArray("\x00\x00\x01", 3), [&](int b) { // DC first, the level halved
        const int value = restartJpegDc(b) >> 1; // the encoder's arithmetic shift
        int category = 0;
        while ((std::abs(value) >> category) != 0)
            ++category;
        put(quint32(category), 4);
        put(quint32(value >= 0 ? value : value - 1), category);
    });
    scan(QByteArray("\x01\x3f\x00", 3), [&](int) { put(0, 1); }); // AC: every band ends at once
    scan(QByteArray("\x00\x00\x10", 3), [&](int b) { put(quint32(restartJpegDc(b)) & 1, 1); }); // DC refinement
    out += QByteArray("\xff\xd9", 2);
    return out;
}

// Small files that would make a decoder work far beyond their size: a JPEG whose last scan is
// repeated (also with restart markers, stuffed zero bytes, fill bytes and bytes of nothing where
// libjpeg passes over them: none of the markers without a length is taken for one), a GIF whose
// first or second frame is far larger than its screen, a TIFF one row over the pixel limit.
// Each is refused as too large from its structure, before Qt's reader decodes anything (libjpeg
// warns once a scan about a repeated scan: none is heard); the same kinds within the limits
// decode. The JPEG's own scans are counted from its markers (Qt writes ten).
TEST(ImageDecoderTest, PicturesThatAskForTooMuchWorkAreRefusedBeforeDecoding)
{
    const QByteArray plainJpeg = test::repeatedScanJpeg(400, 0);
    const int ownScans = int(plainJpeg.count(QByteArray("\xff\xda", 2)));
    const QByteArray restart("\xff\xd0", 2);
    ASSERT_GT(ownScans, 1);
    struct Case {
        std::string name;
        QByteArray data;
        bool refused;
    };
    const Case cases[] = {
        {"jpeg as written", plainJpeg, false},
        {"jpeg of 100 scans", test::repeatedScanJpeg(400, ImageDecoding::largestScanCount - ownScans), false},
        {"jpeg of 101 scans", test::repeatedScanJpeg(400, ImageDecoding::largestScanCount + 1 - ownScans), true},
        {"jpeg of 5,000 scans", test::repeatedScanJpeg(2000, 5000), true},
        {"jpeg of 100 scans, a restart marker before each repeat",
         test::repeatedScanJpeg(400, ImageDecoding::largestScanCount - ownScans, restart), false},
        {"jpeg of 101 scans, a restart marker before each repeat",
         test::repeatedScanJpeg(400, ImageDecoding::largestScanCount + 1 - ownScans, restart), true},
        {"jpeg of 5,000 scans, a restart marker before each", test::repeatedScanJpeg(2000, 5000, restart), true},
        {"jpeg of 5,000 scans, a restart marker starting each one's data",
         test::repeatedScanJpeg(2000, 5000, {}, restart), true},
        {"jpeg of 5,000 scans, a fill byte and a restart marker starting each one's data",
         test::repeatedScanJpeg(2000, 5000, {}, QByteArray("\xff", 1) + restart), true},
        {"jpeg of 5,000 scans, a restart marker and a byte of nothing before each",
         test::repeatedScanJpeg(2000, 5000, restart + QByteArray("\x2a", 1)), true},
        {"gif frame of 65535 x 65535 on a screen of 16", test::oversizedFrameGif(16, 65535, 20000), true},
        {"gif frame of 64 on a screen of 64", test::oversizedFrameGif(64, 64, 0), false},
        {"gif second frame of 65535 x 65535 behind one of 16", test::oversizedSecondFrameGif(16, 65535, 20000), true},
        {"gif second frame of 64 behind one of 64", test::oversizedSecondFrameGif(64, 64, 0), false},
        {"tiff of 10,001 x 10,000", test::deflatedTiff(10001, 10000), true},
        {"tiff of 300 x 200", test::deflatedTiff(300, 200), false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // A progressive JPEG with a restart marker after every block and stuffed zero bytes in its
    // scans, its last scan (the DC refinement) repeated: counted scan by scan, restart markers and
    // stuffed bytes passed over, so 100 scans decode and 101 or 3,000 are refused.
    const QByteArray restarts = restartJpeg(16);
    const int restartScans = int(restarts.count(QByteArray("\xff\xda", 2)));
    for (const auto& [name, scans, refused] : {std::tuple{"as written", restartScans, false},
                                               std::tuple{"of 100 scans", ImageDecoding::largestScanCount, false},
                                               std::tuple{"of 101 scans", ImageDecoding::largestScanCount + 1, true},
                                               std::tuple{"of 3,000 scans", 3000, true}}) {
        all.push_back({std::string("progressive jpeg with restarts and stuffed bytes ") + name,
                       test::withRepeatedLastScan(restarts, scans - restartScans), refused});
    }
    // The markers that have no length, each followed by two bytes that a reading taking it for a
    // segment with a length would step over as one of 32 KB, past a thousand scans: passed over,
    // the count stays right (libjpeg passes over them between scans as well).
    for (const int marker : {0x00, 0x01, 0xd0, 0xd1, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7}) {
        const QByteArray before = QByteArray("\xff", 1) + char(marker) + QByteArray("\x7f\xff", 2);
        const std::string hex = QByteArray(1, char(marker)).toHex().toUpper().toStdString();
        all.push_back({"jpeg of 3,000 scans, FF " + hex + " and two bytes of nothing before each",
                       test::repeatedScanJpeg(2000, 3000, before), true});
        all.push_back({"jpeg of 100 scans, FF " + hex + " and two bytes of nothing before each",
                       test::repeatedScanJpeg(400, ImageDecoding::largestScanCount - ownScans, before), false});
    }
    static QAtomicInt decoderWarnings;
    decoderWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString&) {
        if (context.category && QByteArray(context.category).startsWith("qt.gui.imageio"))
            decoderWarnings.ref();
    });
    const QtImageDecoder decoder;
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.isEmpty());
        const int warningsBefore = decoderWarnings.loadRelaxed();
        EXPECT_EQ(!decoder.decode(c.data).has_value(), c.refused);
        EXPECT_EQ(!decoder.decodeScaled(c.data, 256).has_value(), c.refused);
        EXPECT_EQ(ImageDecoding::isTooLarge(c.data), c.refused);
        if (c.refused) {
            EXPECT_EQ(decoderWarnings.loadRelaxed(), warningsBefore) << "the decoder ran";
        }
    }
    qInstallMessageHandler(previous);
    EXPECT_FALSE(ImageDecoding::isTooLarge("not an image"));
}

// The progressive JPEG with restarts above is what it says: every restart marker and stuffed
// zero bytes within its scans, and it decodes to its blocks' levels.
TEST(ImageDecoderTest, AProgressiveJpegWithRestartsAndStuffedBytesDecodes)
{
    const int blocks = 16;
    const QByteArray jpeg = restartJpeg(blocks);
    const qsizetype firstScan = jpeg.indexOf(QByteArray("\xff\xda", 2));
    const QByteArray scans = jpeg.mid(firstScan);
    EXPECT_EQ(scans.count(QByteArray("\xff\xda", 2)), 3);
    EXPECT_GE(scans.count(QByteArray("\xff\x00", 2)), 3 * blocks / 2) << "stuffed zero bytes";
    // One after each block but the last of a scan, D0 to D7 in turn.
    qsizetype restarts = 0;
    for (int marker = 0xd0; marker <= 0xd7; ++marker) {
        const qsizetype count = scans.count(QByteArray(QByteArray("\xff", 1) + char(marker)));
        EXPECT_GE(count, 3) << "restart marker " << marker;
        restarts += count;
    }
    EXPECT_EQ(restarts, 3 * (4 * blocks - 1));
    EXPECT_FALSE(ImageDecoding::isTooLarge(jpeg));
    const auto decoded = QtImageDecoder().decode(jpeg);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->image.size(), QSize(8 * blocks, 32));
    for (int b = 0; b < blocks * 4; ++b) {
        const int x = 8 * (b % blocks);
        const int y = 8 * (b / blocks);
        int total = 0;
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                total += qGray(decoded->image.pixel(x + dx, y + dy));
        const double expected = std::clamp(128.0 + restartJpegDc(b) / 8.0, 0.0, 255.0);
        EXPECT_NEAR(total / 64.0, expected, 1.0) << "block " << b;
    }
}

// A real PNG of 10,001 x 10,000 grey pixels (118 KB: zlib's deflate of its 100 MB of rows, made
// with Python's zlib), one row over the pixel limit: the thumbnail reader, which averages rows as
// they are read and so would need little memory for it, refuses it before reading a row, as does
// every path to a thumbnail.
TEST(ImageDecoderTest, ThumbnailsOfAPngBeyondThePixelLimitAreRefused)
{
    QFile file(test::fixturePath(QStringLiteral("screengrabs/grey-10001x10000.png")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    EXPECT_EQ(readPngScaled(data, 256, ImageDecoding::largestPixelCount).outcome, PngScaledRead::Outcome::failed);
    const QtImageDecoder decoder;
    EXPECT_FALSE(decoder.decodeScaled(data, 256));
    EXPECT_FALSE(decoder.decode(data));
}

// A picture of smooth colour with a partly transparent band, in the given format.
QImage decoderTestPicture(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = y < size.height() / 4 ? 255 * x / size.width() : 255;
            image.setPixel(x, y, qRgba(255 * x / size.width(), 255 * y / size.height(), 128, alpha));
        }
    return image.convertToFormat(format, Qt::ThresholdDither);
}

QByteArray decoderTestPng(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Mean difference of a channel between two premultiplied images of one size (an area average
// and Qt's smooth scaling weigh the pixels at a hard edge differently).
double decoderTestDifference(const QImage& a, const QImage& b)
{
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                     std::abs(qAlpha(p) - qAlpha(q));
        }
    return total / (4.0 * a.width() * a.height());
}

TEST(ImageDecoderTest, ScaledReadsMatchTheWholePictureScaled)
{
    struct Case {
        const char* name;
        QSize size;
        QImage::Format format;
        int maxPixelSize;
        QSize expected;
    };
    const Case cases[] = {
        {"rgb 3:1", {1920, 1080}, QImage::Format_RGB32, 640, {640, 360}},
        {"rgba", {1200, 900}, QImage::Format_ARGB32, 400, {400, 300}},
        {"palette", {900, 600}, QImage::Format_Indexed8, 640, {640, 426}},
        {"grey", {700, 1400}, QImage::Format_Grayscale8, 640, {320, 640}},
        {"16 bits", {1000, 500}, QImage::Format_RGBA64, 333, {333, 166}},
        {"grey 16 bits", {800, 300}, QImage::Format_Grayscale16, 640, {640, 240}},
        {"already small", {300, 200}, QImage::Format_ARGB32, 640, {300, 200}},
        {"one row", {5000, 1}, QImage::Format_RGB32, 640, {640, 1}},
    };
    const QtImageDecoder decoder;
    for (const Case& c : cases) {
        const QByteArray png = decoderTestPng(decoderTestPicture(c.size, c.format));
        const auto whole = decoder.decode(png);
        ASSERT_TRUE(whole) << c.name;
        const QImage expected = whole->image.scaled(c.expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto scaled = decoder.decodeScaled(png, c.maxPixelSize);
        ASSERT_TRUE(scaled) << c.name;
        EXPECT_EQ(scaled->size(), c.expected) << c.name;
        EXPECT_EQ(scaled->format(), QImage::Format_ARGB32_Premultiplied) << c.name;
        if (c.size == c.expected) {
            EXPECT_EQ(*scaled, whole->image) << c.name;
        } else if (c.size.height() > 1) {
            EXPECT_LE(decoderTestDifference(*scaled, expected), 1.5) << c.name;
        }
    }
}

TEST(ImageDecoderTest, ScaledReadsAverageEveryPixelOfTheirArea)
{
    // 3 × 3 blocks of one black and eight white pixels, and a transparent one beside opaque red.
    QImage opaque(6, 3, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    opaque.setPixel(0, 0, qRgb(0, 0, 0));
    opaque.setPixel(4, 1, qRgb(0, 0, 0));
    QImage clear(2, 1, QImage::Format_ARGB32);
    clear.setPixel(0, 0, qRgba(0, 0, 0, 0));
    clear.setPixel(1, 0, qRgba(255, 0, 0, 255));
    const QtImageDecoder decoder;
    const auto grey = decoder.decodeScaled(decoderTestPng(opaque), 2);
    ASSERT_TRUE(grey);
    ASSERT_EQ(grey->size(), QSize(2, 1));
    EXPECT_EQ(grey->pixel(0, 0), qRgb(227, 227, 227)); // 8 × 255 / 9
    EXPECT_EQ(grey->pixel(1, 0), qRgb(227, 227, 227));
    const auto half = decoder.decodeScaled(decoderTestPng(clear), 1);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->pixel(0, 0), qRgba(128, 0, 0, 128)); // red at half cover, premultiplied
}

TEST(ImageDecoderTest, ScaledReadsRefuseDamagedPicturesAndTakeTheGeneralPathOtherwise)
{
    const QtImageDecoder decoder;
    const QByteArray png = decoderTestPng(decoderTestPicture({800, 600}, QImage::Format_RGB32));
    EXPECT_FALSE(decoder.decodeScaled(png.left(png.size() / 2), 640)) << "cut short";
    EXPECT_FALSE(decoder.decodeScaled(png, 0));
    EXPECT_FALSE(decoder.decodeScaled("not a picture", 640));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    decoderTestPicture({1600, 1200}, QImage::Format_RGB32).save(&buffer, "JPEG", 90);
    const auto fromJpeg = decoder.decodeScaled(jpeg, 640);
    ASSERT_TRUE(fromJpeg);
    EXPECT_EQ(fromJpeg->size(), QSize(640, 480));
    EXPECT_EQ(fromJpeg->format(), QImage::Format_ARGB32_Premultiplied);
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable("convert").isEmpty(), "imagemagick", "ImageMagick's convert");
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.png");
    const QString interlaced = dir.filePath("interlaced.png");
    decoderTestPicture({800, 600}, QImage::Format_RGB32).save(plain);
    QProcess convert;
    convert.start("convert", {plain, "-interlace", "PNG", interlaced});
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);
    QFile file(interlaced);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto fromInterlaced = decoder.decodeScaled(file.readAll(), 640);
    ASSERT_TRUE(fromInterlaced);
    EXPECT_EQ(fromInterlaced->size(), QSize(640, 480));
}

// A HEIC picture brought down for the preview, area-averaged straight from libheif's pixels,
// matches the whole picture decoded and scaled.
TEST(ImageDecoderTest, ScaledHeicMatchesTheWholePictureScaled)
{
    VL_REQUIRE_PACKAGE(LibheifDecoder::isAvailable(), "libheif1", "libheif");
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable("convert").isEmpty(), "imagemagick", "ImageMagick's convert");
    QTemporaryDir dir;
    const QString png = dir.filePath("picture.png");
    const QString heic = dir.filePath("picture.heic");
    ASSERT_TRUE(decoderTestPicture({1200, 800}, QImage::Format_RGB32).save(png));
    QProcess convert;
    convert.start("convert", {png, heic});
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);
    QFile file(heic);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const QtImageDecoder decoder(std::make_shared<LibheifDecoder>());
    const auto whole = decoder.decode(data);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->image.size(), QSize(1200, 800));
    const auto scaled = decoder.decodeScaled(data, 300);
    ASSERT_TRUE(scaled);
    ASSERT_EQ(scaled->size(), QSize(300, 200));
    EXPECT_EQ(scaled->format(), QImage::Format_ARGB32_Premultiplied);
    const QImage expected = whole->image.scaled(scaled->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(decoderTestDifference(*scaled, expected), 2.0);
}

// A HEIC picture always takes a large turn (only libheif learns the size it decodes to, and a grid
// of a few kilobytes can take 600 MiB), whichever way it is decoded: opened or made into a
// thumbnail from its file, or decoded from its bytes, while a decoding of the same purpose holds
// the turn, it waits, and decodes once the turn is free, taking that one turn.
TEST(ImageDecoderTest, AHeicPictureWaitsForTheLargeTurn)
{
    VL_REQUIRE_PACKAGE(LibheifDecoder::isAvailable(), "libheif1", "libheif");
    const QString grid = test::fixturePath(QStringLiteral("screengrabs/grid-1024.heic"));
    QFile file(grid);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const auto decoder = std::make_shared<const QtImageDecoder>(std::make_shared<LibheifDecoder>());
    ImageDecodingBudget& budget = ImageDecodingBudget::shared();
    using Decodes = std::function<std::optional<QImage>(const QtImageDecoder&)>;
    const auto fromFile = [grid](ImageDecodingPurpose purpose, int maxPixelSize) -> Decodes {
        return [grid, purpose, maxPixelSize](const QtImageDecoder& decoder) -> std::optional<QImage> {
            ImageDecodingTurn turn;
            turn.purpose = purpose;
            const DecodedImageFile decoded =
                maxPixelSize > 0 ? decoder.decodeFileScaled(grid, maxPixelSize, turn) : decoder.decodeFile(grid, turn);
            return decoded.decoded ? std::optional<QImage>(decoded.decoded->image) : std::nullopt;
        };
    };
    struct Case {
        const char* name;
        ImageDecodingPurpose purpose;
        Decodes decodes;
        QSize size;
    };
    const Case cases[] = {
        {"opened", ImageDecodingPurpose::opening, fromFile(ImageDecodingPurpose::opening, 0), {1024, 1024}},
        {"opened smaller", ImageDecodingPurpose::opening, fromFile(ImageDecodingPurpose::opening, 512), {512, 512}},
        {"a thumbnail", ImageDecodingPurpose::background, fromFile(ImageDecodingPurpose::background, 512), {512, 512}},
        {"a thumbnail of the whole", ImageDecodingPurpose::background, fromFile(ImageDecodingPurpose::background, 0),
         {1024, 1024}},
        {"its bytes", ImageDecodingPurpose::background,
         [data](const QtImageDecoder& decoder) -> std::optional<QImage> {
             const auto decoded = decoder.decode(data);
             return decoded ? std::optional<QImage>(decoded->image) : std::nullopt;
         },
         {1024, 1024}},
        {"its bytes smaller", ImageDecodingPurpose::background,
         [data](const QtImageDecoder& decoder) { return decoder.decodeScaled(data, 512); }, {512, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::HeldDecodingTurn> other(std::in_place, c.purpose);
        ASSERT_TRUE(other->held());
        const quint64 turnsBefore = budget.largeTurnsGiven();
        // What the decoding uses it holds itself, so a failed check below leaves nothing behind.
        QFuture<std::optional<QImage>> decoding =
            QtConcurrent::run([decoder, decodes = c.decodes] { return decodes(*decoder); });
        const auto ended = qScopeGuard([&] {
            other.reset();
            EXPECT_TRUE(test::waitUntil([&] { return decoding.isFinished(); }, std::chrono::seconds(60)))
                << "the HEIC picture never decoded";
        });
        ASSERT_TRUE(test::waitUntil([&] { return budget.waitingForLargeTurn() == 1; }, std::chrono::seconds(30)))
            << "the HEIC picture did not wait for the turn";
        EXPECT_FALSE(decoding.isFinished());
        other.reset();
        ASSERT_TRUE(test::waitUntil([&] { return decoding.isFinished(); }, std::chrono::seconds(60)));
        const std::optional<QImage> decoded = decoding.result();
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), c.size);
        EXPECT_EQ(budget.largeTurnsGiven(), turnsBefore + 1) << "the picture's own turn, and no other";
        EXPECT_EQ(budget.waitingForLargeTurn(), 0);
    }
}

// A thumbnail gives way to what the user opens only where it holds none of Qt's locks. Qt's
// readers choose their handler under one lock for the whole program, peeking at the data as they
// do: a thumbnail that paused there while an opening decoded kept every other reader from
// choosing one, the opening's too, which then never ended, nor the thumbnail's pause. Here the
// thumbnail pauses (it asks whether it is still wanted at each look of its pause) while an
// opening holds its turn, and another reader must still choose its handler meanwhile.
TEST(ImageDecoderTest, AThumbnailGivingWayToAnOpeningLeavesQtsReadersFree)
{
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("thumbnail.tif"));
    ASSERT_TRUE(test::writeDeflatedTiff(tiff, 300, 200));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(decoderTestPicture({40, 30}, QImage::Format_RGB32).save(&buffer, "PNG"));
    }
    std::optional<test::HeldDecodingTurn> opening(std::in_place, ImageDecodingPurpose::opening);
    ASSERT_TRUE(opening->held());
    const auto looks = std::make_shared<std::atomic<int>>(0);
    std::promise<bool> thumbnailDone;
    std::future<bool> thumbnailDecoded = thumbnailDone.get_future();
    std::thread thumbnail([tiff, looks, done = std::move(thumbnailDone)]() mutable {
        ImageDecodingTurn turn;
        turn.purpose = ImageDecodingPurpose::background;
        turn.cancelled = [looks] {
            ++*looks;
            return false;
        };
        done.set_value(QtImageDecoder().decodeFileScaled(tiff, 100, turn).decoded.has_value());
    });
    // Whatever fails below, the opening goes and the thumbnail ends.
    const auto ended = qScopeGuard([&] {
        opening.reset();
        thumbnail.join();
    });
    // Its reads look too, in a burst, and its pause looks again every 50 ms for as long as it
    // lasts: looks that keep coming once the burst is over, while a picture of a few kilobytes
    // stays undecoded, are the pause's.
    ASSERT_TRUE(test::waitUntil([&] { return looks->load() > 0; }, std::chrono::seconds(30)))
        << "the thumbnail never started";
    const int burst = looks->load() + 20;
    ASSERT_TRUE(test::waitUntil([&] { return looks->load() > burst; }, std::chrono::seconds(30)))
        << "the thumbnail never paused for the opening";
    EXPECT_EQ(thumbnailDecoded.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the thumbnail did not give way to the opening";
    auto probe = std::async(std::launch::async, [png]() mutable {
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadOnly);
        return QImageReader(&buffer).size();
    });
    const bool chosen = probe.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    opening.reset();
    EXPECT_TRUE(chosen) << "another reader could not choose its handler while the thumbnail paused";
    EXPECT_EQ(probe.get(), QSize(40, 30));
    ASSERT_EQ(thumbnailDecoded.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the thumbnail never went on once the opening ended";
    EXPECT_TRUE(thumbnailDecoded.get());
}

// A picture given up while it decodes stops at the next check of its decoder: the reads of Qt's
// readers, the rows of the PNG thumbnail reader, the steps around libheif. The caller's
// cancellation turns true at its second question, once the decoding is under way: nothing is
// decoded, and the file is reported given up.
TEST(ImageDecoderTest, APictureGivenUpStopsAtTheNextCheckOfItsDecoding)
{
    VL_REQUIRE_PACKAGE(LibheifDecoder::isAvailable(), "libheif1", "libheif");
    QTemporaryDir dir;
    QImage picture = decoderTestPicture({1600, 1200}, QImage::Format_RGB32);
    const auto encoded = [&](const char* format) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format);
        return data;
    };
    QFile heic(test::fixturePath(QStringLiteral("screengrabs/grid-1024.heic")));
    ASSERT_TRUE(heic.open(QIODevice::ReadOnly));
    struct Case {
        const char* name;
        QByteArray data;
        int maxPixelSize; // 0: whole
    };
    const Case cases[] = {
        {"picture.png", encoded("PNG"), 0},
        {"picture.png", encoded("PNG"), 400},
        {"picture.jpg", encoded("JPEG"), 0},
        {"picture.jpg", test::repeatedScanJpeg(1600, 0), 400},
        {"picture.tif", test::deflatedTiff(1600, 1200), 0},
        {"picture.gif", test::oversizedFrameGif(64, 64, 0), 0},
        {"picture.heic", heic.readAll(), 0},
    };
    const QtImageDecoder decoder(std::make_shared<LibheifDecoder>());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.maxPixelSize));
        QFile file(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.data);
        file.close();
        for (const auto purpose : {ImageDecodingPurpose::opening, ImageDecodingPurpose::background}) {
            const auto wanted = std::make_shared<std::atomic<int>>(0);
            ImageDecodingTurn turn;
            turn.purpose = purpose;
            turn.cancelled = [wanted] { return ++*wanted > 1; };
            const DecodedImageFile given = c.maxPixelSize > 0 ? decoder.decodeFileScaled(file.fileName(), c.maxPixelSize, turn)
                                                               : decoder.decodeFile(file.fileName(), turn);
            EXPECT_FALSE(given.decoded);
            EXPECT_TRUE(given.givenUp);
            const DecodedImageFile kept = c.maxPixelSize > 0 ? decoder.decodeFileScaled(file.fileName(), c.maxPixelSize)
                                                              : decoder.decodeFile(file.fileName());
            EXPECT_TRUE(kept.decoded) << "the same picture, wanted, decodes";
        }
    }
}

} // namespace
} // namespace vl::platform
