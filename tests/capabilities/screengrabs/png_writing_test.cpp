#include "capabilities/screengrabs/capture/x11_screenshot_runner.h"
#include "capabilities/screengrabs/editor/screenshot_annotation_renderer.h"
#include "capabilities/screengrabs/watcher/screenshot_directory_reader.h"
#include "platform/imaging/image_decoding.h"
#include "platform/imaging/png_writing.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vl::platform {
namespace {

// Pixels a screen would not give: every channel and alpha value, so a wrong byte order, a lost
// alpha or a rounding in the premultiplied conversion shows.
QImage pngWritingNoise(QSize size, QImage::Format format, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate();
    }
    return image.convertToFormat(format);
}

QImage pngWritingRead(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

QByteArray pngWritingQt(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    return writer.write(image) ? bytes : QByteArray();
}

// IHDR's colour type: 2 RGB, 6 RGBA.
int pngWritingColourType(const QByteArray& data)
{
    return data.size() > 25 ? uchar(data[25]) : -1;
}

QStringList pngWritingChunks(const QByteArray& data)
{
    QStringList types;
    qsizetype at = 8;
    while (at + 8 <= data.size()) {
        const quint32 length = (quint32(uchar(data[at])) << 24) | (quint32(uchar(data[at + 1])) << 16) |
                               (quint32(uchar(data[at + 2])) << 8) | quint32(uchar(data[at + 3]));
        types << QString::fromLatin1(data.mid(at + 4, 4));
        at += 12 + qsizetype(length);
    }
    return types;
}

TEST(PngWriting, ReadsBackAsTheSamePixelsAsQtsOwnWriterGives)
{
    struct Case {
        QImage::Format format;
        QSize size;
        int colourType;
    };
    const Case cases[] = {
        {QImage::Format_RGB32, {1, 1}, 2},
        {QImage::Format_RGB32, {333, 211}, 2},
        {QImage::Format_ARGB32, {7, 3}, 6},
        {QImage::Format_ARGB32, {1, 97}, 6},
        {QImage::Format_ARGB32_Premultiplied, {257, 1}, 6},
        {QImage::Format_ARGB32_Premultiplied, {129, 65}, 6},
        // Formats pictures seldom come in: converted, as Qt would read them back.
        {QImage::Format_RGB888, {5, 9}, 2},
        {QImage::Format_RGBA8888, {9, 5}, 6},
    };
    quint32 seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << ", " << c.size.width() << "x"
                                        << c.size.height());
        const QImage image = pngWritingNoise(c.size, c.format, seed++);
        const auto data = encodePng(image);
        ASSERT_TRUE(data);
        EXPECT_EQ(pngWritingColourType(*data), c.colourType);
        const QImage back = pngWritingRead(*data);
        ASSERT_EQ(back.size(), c.size);
        EXPECT_EQ(back.convertToFormat(c.format), image);
        const QImage qtBack = pngWritingRead(pngWritingQt(image));
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), qtBack.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(PngWriting, KeepsTheResolutionTheTextAndTheColourSpace)
{
    QImage image = pngWritingNoise({40, 30}, QImage::Format_ARGB32_Premultiplied, 7);
    image.setDotsPerMeterX(5669);
    image.setDotsPerMeterY(5669);
    image.setText(QStringLiteral("Software"), QStringLiteral("Vellumet"));
    image.setText(QStringLiteral("Title"), QStringLiteral("Überblick ✓ 概要"));
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto data = encodePng(image);
    ASSERT_TRUE(data);

    const QStringList chunks = pngWritingChunks(*data);
    ASSERT_FALSE(chunks.isEmpty());
    EXPECT_EQ(chunks.front(), QStringLiteral("IHDR"));
    EXPECT_EQ(chunks.back(), QStringLiteral("IEND"));
    // Everything but the pixels comes before them: readers look for the text in the first bytes.
    const qsizetype pixels = chunks.indexOf(QStringLiteral("IDAT"));
    for (const QString& type : {QStringLiteral("pHYs"), QStringLiteral("tEXt"), QStringLiteral("iTXt"),
                                QStringLiteral("iCCP")}) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(chunks.count(type), 1);
        EXPECT_LT(chunks.indexOf(type), pixels);
    }

    QBuffer buffer;
    buffer.setData(*data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QImage back = reader.read();
    EXPECT_EQ(back.dotsPerMeterX(), 5669);
    EXPECT_EQ(back.dotsPerMeterY(), 5669);
    EXPECT_EQ(back.text(QStringLiteral("Software")), QStringLiteral("Vellumet"));
    EXPECT_EQ(back.text(QStringLiteral("Title")), QStringLiteral("Überblick ✓ 概要"));
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(QtImageDecoder::pngResolution(*data), std::optional<double>(144));

    // The folder watcher's own reader finds the Software text in the file.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("shot.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*data);
    file.close();
    EXPECT_EQ(screengrabs::FileSystemScreenshotDirectoryReader::pngSoftware(file.fileName()),
              std::optional<QString>(QStringLiteral("Vellumet")));
}

TEST(PngWriting, WithoutTextOnlyTheResolutionPrecedesThePixels)
{
    // Qt gives every image a resolution (96 dpi unless set) and its writer stores it.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const auto data = encodePng(image);
    ASSERT_TRUE(data);
    EXPECT_EQ(pngWritingChunks(*data), (QStringList{"IHDR", "pHYs", "IDAT", "IEND"}));
    EXPECT_EQ(pngWritingChunks(*data), pngWritingChunks(pngWritingQt(image)));
    EXPECT_EQ(QtImageDecoder::pngResolution(*data), QtImageDecoder::pngResolution(pngWritingQt(image)));
    // A resolution given to the writer stands in for the image's own.
    const auto given = encodePng(image, 3937);
    ASSERT_TRUE(given);
    EXPECT_EQ(pngWritingRead(*given).dotsPerMeterX(), 3937);
    EXPECT_EQ(pngWritingRead(*given).dotsPerMeterY(), 3937);
    EXPECT_FALSE(encodePng(QImage()));
}

TEST(PngWriting, TheFlattenedPictureCarriesItsDensity)
{
    struct Case {
        double density;
        int dotsPerMeter;
        double dpi;
    };
    for (const Case c : {Case{1, 2835, 72}, Case{2, 5670, 144}, Case{1.5, 4253, 108}}) {
        SCOPED_TRACE(c.density);
        const QImage image = pngWritingNoise({30, 20}, QImage::Format_ARGB32_Premultiplied, 11);
        const auto data = screengrabs::ScreenshotAnnotationRenderer::pngData(image, c.density);
        ASSERT_TRUE(data);
        EXPECT_EQ(pngWritingColourType(*data), 6);
        const QImage back = pngWritingRead(*data);
        EXPECT_EQ(back.dotsPerMeterX(), c.dotsPerMeter);
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied), image);
        EXPECT_NEAR(QtImageDecoder::pngResolution(*data).value_or(0), c.dpi, 0.1);
    }
}

// Sets or clears the immutable flag, which holds even the superuser back from adding entries.
bool pngWritingImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

class PngWritingFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("shots")); }
    QString shot() const { return folder() + QStringLiteral("/Screenshot 2026-01-02 at 03.04.05.png"); }
    QStringList entries() const { return QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }
};

TEST_F(PngWritingFileTest, AScreenshotIsWrittenAt72DpiAndReadsBack)
{
    const QImage image = pngWritingNoise({191, 67}, QImage::Format_RGB32, 3);
    ASSERT_EQ(screengrabs::X11ScreenshotRunner::writePng(image, shot()), 0);
    EXPECT_EQ(entries(), QStringList{QFileInfo(shot()).fileName()});
    QImageReader reader(shot());
    const QImage back = reader.read();
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
    EXPECT_EQ(back.dotsPerMeterX(), 2835);
    QFile file(shot());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(pngWritingColourType(file.readAll()), 2);
}

TEST_F(PngWritingFileTest, AFailedWriteLeavesNoFileBehind)
{
    const QImage image = pngWritingNoise({300, 200}, QImage::Format_RGB32, 5);
    // An existing screenshot is never replaced.
    {
        QFile existing(shot());
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
    }
    EXPECT_EQ(screengrabs::X11ScreenshotRunner::writePng(image, shot()), EEXIST);
    QFile kept(shot());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    EXPECT_EQ(entries().size(), 1);
    ASSERT_TRUE(QFile::remove(shot()));

    // A folder that cannot be written.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
    const bool superuser = ::geteuid() == 0;
    if (superuser && !pngWritingImmutable(folder(), true)) {
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "the superuser writes any folder, and this one cannot be made immutable";
    }
    const int refused = screengrabs::X11ScreenshotRunner::writePng(image, shot());
    if (superuser)
        pngWritingImmutable(folder(), false);
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(refused == EACCES || refused == EPERM) << refused;
    EXPECT_TRUE(entries().isEmpty()) << entries().join(u',').toStdString();

    // The disk refuses more bytes midway (a file size limit stands in for a full disk).
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int full = screengrabs::X11ScreenshotRunner::writePng(image, shot());
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(full, EFBIG);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(u',').toStdString();
}

} // namespace
} // namespace vl::platform
