// The frame reader's first read far into a movie: it seeks to the key frame before the time rather
// than decode everything from the start. Shown on a movie whose second second is damaged: the
// decoder complains about those packets only when it is made to read them.
#include "media_probe.h"

#include "platform/media/linux/libav_media_system.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::atomic<int> seekTestDecoderErrors = 0;

void countSeekTestErrors(void* context, int level, const char* format, va_list arguments)
{
    if (level <= AV_LOG_ERROR)
        ++seekTestDecoderErrors;
    (void)context;
    (void)format;
    (void)arguments;
}

// Counts libav's error messages while it lives.
class SeekTestErrorCount {
public:
    SeekTestErrorCount()
    {
        seekTestDecoderErrors = 0;
        av_log_set_callback(countSeekTestErrors);
    }
    ~SeekTestErrorCount() { av_log_set_callback(av_log_default_callback); }
    int errors() const { return seekTestDecoderErrors; }
};

// Positions and sizes of the video packets whose times lie in [from, to).
QList<std::pair<qint64, qint64>> seekTestPackets(const QString& file, double from, double to)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,pos,size",
                                            "-print_format", "json", file});
    if (!probe.waitForFinished(60000))
        return {};
    QList<std::pair<qint64, qint64>> packets;
    for (const QJsonValue& packet : QJsonDocument::fromJson(probe.readAllStandardOutput()).object()[QStringLiteral("packets")].toArray()) {
        const double t = packet[QStringLiteral("pts_time")].toString().toDouble();
        if (t >= from && t < to)
            packets.append({packet[QStringLiteral("pos")].toString().toLongLong(), packet[QStringLiteral("size")].toString().toLongLong()});
    }
    return packets;
}

} // namespace

TEST(LibavFrameReaderSeek, FirstReadFarIntoTheMovieSeeksToItsKeyFrame)
{
    QTemporaryDir dir;
    const QString clean = dir.filePath("clean.mov");
    // 8 s at 30 frames a second, a key frame every second.
    ASSERT_EQ(vl::recording::test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=8", "-c:v",
                                              "libx264", "-preset", "ultrafast", "-g", "30", "-bf", "0", "-pix_fmt",
                                              "yuv420p", clean}),
              0);
    const QString damaged = dir.filePath("damaged.mov");
    ASSERT_TRUE(QFile::copy(clean, damaged));
    const auto packets = seekTestPackets(damaged, 1.0, 2.0);
    ASSERT_EQ(packets.size(), 30);
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        for (const auto& [position, size] : packets) {
            ASSERT_TRUE(file.seek(position));
            file.write(QByteArray(int(size), char(0xff)));
        }
    }
    vl::platform::LibavMediaSystem media;
    const auto expected = media.openFrameReader(clean)->frameAt(5.5);
    ASSERT_TRUE(expected);

    struct Case {
        const char* name;
        double at;
        bool readsTheDamage;
    };
    const Case cases[] = {
        {"far in: a seek", 5.5, false},
        {"near the start: decoded from it", 2.5, true},
    };
    for (const Case& c : cases) {
        SeekTestErrorCount count;
        auto reader = media.openFrameReader(damaged);
        const auto image = reader->frameAt(c.at);
        ASSERT_TRUE(image) << c.name;
        EXPECT_NEAR(reader->lastFrameTime(), c.at, 1.0 / 30 + 1e-6) << c.name;
        EXPECT_EQ(count.errors() > 0, c.readsTheDamage) << c.name << ": " << count.errors() << " errors";
        if (c.at == 5.5) {
            EXPECT_EQ(*image, *expected) << c.name;
        }
    }
    {
        // frameNear on a fresh reader: the key frame at 5 s, nothing before it decoded.
        SeekTestErrorCount count;
        auto reader = media.openFrameReader(damaged);
        ASSERT_TRUE(reader->frameNear(5.2, 0.5));
        EXPECT_NEAR(reader->lastFrameTime(), 5.0, 1e-6);
        EXPECT_EQ(count.errors(), 0);
    }
}

// Our own movies are read without probing them: a fragmented movie then states its start only
// once a packet is read. A fresh reader's first read far in, and reads in order from the start,
// land on the same frames whatever the layout and first time of the movie.
TEST(LibavFrameReaderSeek, FragmentedMoviesAreReadAtTheirTimes)
{
    QTemporaryDir dir;
    struct Layout {
        const char* name;
        QStringList options;
    };
    const QStringList fragmented{"-f", "mov", "-movflags", "frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "2000000"};
    const Layout layouts[] = {
        {"plain", {}},
        {"fragmented", fragmented},
        {"fragmented, starting at 1.5 s", QStringList{"-output_ts_offset", "1.5"} + fragmented},
    };
    vl::platform::LibavMediaSystem media;
    for (const Layout& layout : layouts) {
        const QString movie = dir.filePath(QString::fromLatin1(layout.name).replace(QLatin1Char(' '), QLatin1Char('_')) + ".mov");
        ASSERT_EQ(vl::recording::test::runFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=5", "-c:v",
                                                             "libx264", "-preset", "ultrafast", "-g", "30", "-bf", "0", "-pix_fmt",
                                                             "yuv420p"}
                                                 + layout.options + QStringList{movie}),
                  0)
            << layout.name;
        auto inOrder = media.openFrameReader(movie);
        EXPECT_NEAR(inOrder->duration(), 5.0, 0.05) << layout.name;
        for (const double at : {0.2, 2.5, 4.4}) {
            const auto expected = inOrder->frameAt(at);
            ASSERT_TRUE(expected) << layout.name << " " << at;
            EXPECT_NEAR(inOrder->lastFrameTime(), at, 1.0 / 30 + 1e-6) << layout.name << " " << at;
            auto fresh = media.openFrameReader(movie);
            const auto image = fresh->frameAt(at);
            ASSERT_TRUE(image) << layout.name << " " << at;
            EXPECT_DOUBLE_EQ(fresh->lastFrameTime(), inOrder->lastFrameTime()) << layout.name << " " << at;
            EXPECT_TRUE(*image == *expected) << layout.name << " " << at;
        }
    }
}
