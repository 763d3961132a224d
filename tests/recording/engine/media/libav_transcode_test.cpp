#include "media_probe.h"

#include "platform/media/edit_transcoding.h"
#include "platform/media/linux/libav_frame_reader.h"
#include "platform/media/linux/libav_sample_copier.h"
#include "platform/media/linux/libav_transcode.h"

#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

using vl::platform::CopiedSample;
using vl::platform::LibavSampleCopier;
using vl::platform::LibavTranscode;
using vl::platform::MediaError;

// Packets of the listed streams in order; the read numbered `failAt` (1-based) fails.
class CopierFakeReader final : public vl::platform::SampleCopyReader {
public:
    explicit CopierFakeReader(std::vector<int> streams) : streams(std::move(streams)) {}
    bool read(AVPacket* packet) override
    {
        ++reads;
        if (reads == failAt) {
            readFailed = true;
            return false;
        }
        if (next >= streams.size())
            return false;
        packet->stream_index = streams[next];
        packet->pts = int64_t(next++);
        return true;
    }
    bool failed() const override { return readFailed; }
    void cancelReading() override { ++cancels; }

    std::vector<int> streams;
    size_t next = 0;
    int reads = 0;
    int failAt = -1;
    bool readFailed = false;
    int cancels = 0;
};

class CopierFakeWriter final : public vl::platform::SampleCopyWriter {
public:
    bool isWriting() const override { return writing; }
    void cancelWriting() override
    {
        ++cancels;
        writing = false;
    }
    std::atomic<bool> writing = true;
    int cancels = 0;
};

// One sample per packet, stamped with the packet's number; the append numbered `refuseAt` fails.
class CopierFakePair final : public vl::platform::SampleCopyPair {
public:
    explicit CopierFakePair(int stream) : stream(stream), frame(av_frame_alloc()) {}
    ~CopierFakePair() override { av_frame_free(&frame); }
    int sourceStream() const override { return stream; }
    bool decode(const AVPacket* packet, const std::function<bool(const CopiedSample&)>& take) override
    {
        if (!packet)
            return true;
        take(CopiedSample{frame, double(packet->pts)});
        return true;
    }
    bool append(const CopiedSample& sample) override
    {
        ++appends;
        appended.push_back(sample.time);
        return appends != refuseAt;
    }
    bool markFinished() override
    {
        ++finishes;
        return true;
    }
    int stream;
    AVFrame* frame;
    int appends = 0;
    int refuseAt = -1;
    int finishes = 0;
    std::vector<double> appended;
};

TEST(LibavSampleCopier, EndsAndStopsTable)
{
    struct Case {
        const char* name;
        int failReadAt;
        int refuseAt;      // of pair 1's appends
        int cancelAfter;   // packets read
        int stopWritingAt; // of pair 0's appends
        bool stopping;
        int reads;
    };
    // Six packets: streams 0, 1, 0, 1, 0, 1.
    const Case cases[] = {
        {"to the end", -1, -1, -1, -1, false, 7},
        {"refused append", -1, 2, -1, -1, true, 4},
        {"cancelled", -1, -1, 3, -1, true, 3},
        {"failed read", 3, -1, -1, -1, true, 3},
        {"writer stopped writing", -1, -1, -1, 2, true, 3},
    };
    for (const Case& c : cases) {
        auto reader = std::make_shared<CopierFakeReader>(std::vector<int>{0, 1, 0, 1, 0, 1});
        reader->failAt = c.failReadAt;
        auto writer = std::make_shared<CopierFakeWriter>();
        auto first = std::make_shared<CopierFakePair>(0);
        auto second = std::make_shared<CopierFakePair>(1);
        second->refuseAt = c.refuseAt;
        std::atomic<int> completions = 0;
        std::vector<std::pair<int, double>> observed;
        int firstPairSamples = 0;
        LibavSampleCopier copier(reader, writer, {first, second}, QStringLiteral("test.copy"),
                                 [&] { return c.cancelAfter >= 0 && reader->reads >= c.cancelAfter; });
        copier.start(
            [&](int pair, const CopiedSample& sample) {
                observed.push_back({pair, sample.time});
                if (pair == 0 && ++firstPairSamples == c.stopWritingAt)
                    writer->writing = false;
            },
            [&] { ++completions; });
        copier.wait();
        EXPECT_EQ(completions.load(), 1) << c.name;
        EXPECT_EQ(copier.stopping(), c.stopping) << c.name;
        EXPECT_EQ(reader->reads, c.reads) << c.name;
        EXPECT_EQ(copier.finished(), (std::vector<bool>{true, true})) << c.name;
        // Reading and writing are cancelled once, and only when the copy stopped.
        EXPECT_EQ(reader->cancels, c.stopping ? 1 : 0) << c.name;
        EXPECT_EQ(writer->cancels, c.stopping && c.stopWritingAt < 0 ? 1 : 0) << c.name;
        EXPECT_EQ(first->finishes, c.stopping ? 0 : 1) << c.name;
        EXPECT_EQ(second->finishes, c.stopping ? 0 : 1) << c.name;
        if (!c.stopping) {
            // Decode order, each sample seen before its pair appends it.
            EXPECT_EQ(observed, (std::vector<std::pair<int, double>>{{0, 0}, {1, 1}, {0, 2}, {1, 3}, {0, 4}, {1, 5}}));
            EXPECT_EQ(first->appended, (std::vector<double>{0, 2, 4}));
            EXPECT_EQ(second->appended, (std::vector<double>{1, 3, 5}));
        }
    }
}

TEST(LibavSampleCopier, WithoutPairsCompletesAtOnceReadingNothing)
{
    auto reader = std::make_shared<CopierFakeReader>(std::vector<int>{0, 0});
    auto writer = std::make_shared<CopierFakeWriter>();
    LibavSampleCopier copier(reader, writer, {}, QStringLiteral("test.copy"), {});
    int completions = 0;
    copier.start({}, [&] { ++completions; });
    EXPECT_EQ(completions, 1); // before start returned, on the caller's thread
    copier.wait();
    EXPECT_EQ(reader->reads, 0);
    EXPECT_FALSE(copier.stopping());
}

// A pair over several source tracks, and a pair that renumbers the packet it copies (as a
// pass-through for its output does): each packet reaches the pairs of its own source track only.
class CopierStreamsPair final : public vl::platform::SampleCopyPair {
public:
    CopierStreamsPair(std::vector<int> streams, int renumberTo) : streams(std::move(streams)), renumberTo(renumberTo) {}
    int sourceStream() const override { return streams.front(); }
    bool takesStream(int stream) const override { return std::find(streams.begin(), streams.end(), stream) != streams.end(); }
    bool decode(const AVPacket* packet, const std::function<bool(const CopiedSample&)>& take) override
    {
        if (!packet)
            return true;
        take(CopiedSample{nullptr, double(packet->pts), packet});
        return true;
    }
    bool append(const CopiedSample& sample) override
    {
        appended.push_back({sample.packet->stream_index, sample.time});
        if (renumberTo >= 0)
            const_cast<AVPacket*>(sample.packet)->stream_index = renumberTo;
        return true;
    }
    bool markFinished() override { return true; }
    std::vector<int> streams;
    int renumberTo;
    std::vector<std::pair<int, double>> appended;
};

TEST(LibavSampleCopier, APairOverSeveralTracksTakesEachOfTheirPacketsOnce)
{
    // Streams 2, 0, 1, 2, 1: the pass-through of stream 2 renumbers its packets to 0, which the
    // mixing pair over 0 and 1 must not then take.
    auto reader = std::make_shared<CopierFakeReader>(std::vector<int>{2, 0, 1, 2, 1});
    auto writer = std::make_shared<CopierFakeWriter>();
    auto copy = std::make_shared<CopierStreamsPair>(std::vector<int>{2}, 0);
    auto mix = std::make_shared<CopierStreamsPair>(std::vector<int>{0, 1}, -1);
    LibavSampleCopier copier(reader, writer, {copy, mix}, QStringLiteral("test.copy"), {});
    copier.start({}, {});
    copier.wait();
    EXPECT_FALSE(copier.stopping());
    EXPECT_EQ(copy->appended, (std::vector<std::pair<int, double>>{{2, 0}, {2, 3}}));
    EXPECT_EQ(mix->appended, (std::vector<std::pair<int, double>>{{0, 1}, {1, 2}, {1, 4}}));
}

// Two seconds of a moving test picture at 30 fps with a stereo tone and a mono tone of 0.5.
QString transcodeSourceMovie(const QTemporaryDir& dir)
{
    const QString file = dir.filePath("source.mov");
    QString output;
    const int code = vl::recording::test::runFfmpeg(
        {"-hide_banner", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=2", "-f", "lavfi", "-i",
         "sine=f=440:r=48000:d=2,pan=stereo|c0=c0|c1=c0", "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*660*t):s=48000:d=2",
         "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30", "-c:a", "aac",
         file},
        &output);
    EXPECT_EQ(code, 0) << output.toStdString();
    return code == 0 ? file : QString();
}

QJsonObject transcodeStream(const QJsonObject& probe, int index)
{
    return probe.value("streams").toArray().at(index).toObject();
}

TEST(LibavTranscode, ReencodesThroughTheCompositionWithProgress)
{
    QTemporaryDir dir;
    const QString source = transcodeSourceMovie(dir);
    ASSERT_FALSE(source.isEmpty());
    struct Case {
        const char* name;
        double duration;
    };
    // The copied length, under and over the movie's, and none.
    const Case cases[] = {{"whole", 2.0}, {"shorter", 1.0}, {"none", 0.0}};
    for (const Case& c : cases) {
        const QString destination = dir.filePath(QStringLiteral("out-%1.mp4").arg(c.name));
        std::vector<double> reports;
        std::mutex reportsLock;
        std::atomic<int> composed = 0;
        LibavTranscode transcode(source, destination, c.duration, QStringLiteral("test.transcode"), {}, [&](double f) {
            std::lock_guard lock(reportsLock);
            reports.push_back(f);
        });
        vl::platform::TranscodeVideoSettings video;
        video.size = QSize(320, 180);
        video.bitRate = 500000;
        video.composition = [&](const QImage& frame, double) {
            ++composed;
            QImage edited = frame;
            QPainter painter(&edited);
            painter.fillRect(QRect(0, 0, frame.width() / 2, frame.height() / 2), Qt::red);
            return edited;
        };
        transcode.addVideoPair(0, video);
        transcode.addAudioPair(0, {2, 44100, 128000});
        transcode.addAudioPair(1, {1, 48000, 64000});
        EXPECT_THROW(transcode.addAudioPair(2, {}), MediaError) << c.name;
        transcode.run();

        const QJsonObject probe = vl::recording::test::probeMovie(destination);
        ASSERT_EQ(probe.value("streams").toArray().size(), 3) << c.name;
        const QJsonObject v = transcodeStream(probe, 0);
        EXPECT_EQ(v.value("codec_name").toString(), "h264") << c.name;
        EXPECT_EQ(v.value("width").toInt(), 320) << c.name;
        EXPECT_EQ(v.value("height").toInt(), 180) << c.name;
        EXPECT_EQ(v.value("color_space").toString(), "bt709") << c.name;
        EXPECT_NEAR(v.value("nb_frames").toString().toInt(), 60, 1) << c.name;
        EXPECT_EQ(composed.load(), 60) << c.name;
        const QJsonObject stereo = transcodeStream(probe, 1);
        const QJsonObject mono = transcodeStream(probe, 2);
        EXPECT_EQ(mono.value("codec_name").toString(), "aac") << c.name;
        EXPECT_EQ(mono.value("channels").toInt(), 1) << c.name;
        EXPECT_EQ(stereo.value("channels").toInt(), 2) << c.name;
        EXPECT_EQ(stereo.value("sample_rate").toString(), "44100") << c.name;
        EXPECT_NEAR(probe.value("format").toObject().value("duration").toString().toDouble(), 2.0, 0.1) << c.name;
        EXPECT_NEAR(vl::recording::test::meanVolume(destination, "a:1"), -9.03, 1.0) << c.name;

        auto reader = vl::platform::openLibavFrameReader(destination);
        const auto frame = reader->frameAt(1.0);
        ASSERT_TRUE(frame) << c.name;
        const QColor corner = frame->pixelColor(40, 40);
        EXPECT_GT(corner.red(), 200) << c.name << corner.name().toStdString();
        EXPECT_LT(corner.green(), 60) << c.name;

        // Forward only, in steps of at least one per cent, the first at 0, 1.0 at most once.
        if (c.duration <= 0) {
            EXPECT_TRUE(reports.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(reports.empty()) << c.name;
        EXPECT_EQ(reports.front(), 0.0) << c.name;
        for (size_t i = 1; i < reports.size(); ++i)
            EXPECT_GE(reports[i] - reports[i - 1], 0.01 - 1e-12) << c.name;
        EXPECT_LE(reports.back(), 1.0) << c.name;
        EXPECT_GT(reports.back(), c.duration < 2 ? 0.999 : 0.95) << c.name;
        EXPECT_LE(std::count(reports.begin(), reports.end(), 1.0), 1) << c.name;
    }
}

TEST(LibavTranscode, CancellationAndFailuresLeaveNoFile)
{
    QTemporaryDir dir;
    const QString source = transcodeSourceMovie(dir);
    ASSERT_FALSE(source.isEmpty());
    const QString destination = dir.filePath("cancelled.mov");
    std::atomic<bool> cancel = false;
    LibavTranscode transcode(source, destination, 2.0, QStringLiteral("test.transcode"), [&] { return cancel.load(); },
                             [&](double f) {
                                 if (f >= 0.3)
                                     cancel = true;
                             });
    transcode.addVideoPair(0, {QSize(320, 180), 30, 500000, QStringLiteral("ultrafast"), {}});
    try {
        transcode.run();
        ADD_FAILURE() << "a cancelled transcode finished";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::cancelled);
    }
    EXPECT_FALSE(QFile::exists(destination));

    // A writer that cannot start fails with the file system's own error.
    LibavTranscode nowhere(source, dir.filePath("missing/out.mov"), 2.0, QStringLiteral("test.transcode"), {}, {});
    nowhere.addVideoPair(0, {QSize(320, 180), 30, 500000, QStringLiteral("ultrafast"), {}});
    try {
        nowhere.run();
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const vl::platform::MediaFileError& error) {
        EXPECT_EQ(error.systemError(), ENOENT);
    }

    // Odd sizes and a missing track are refused before anything runs.
    LibavTranscode odd(source, dir.filePath("odd.mov"), 2.0, QStringLiteral("test.transcode"), {}, {});
    EXPECT_THROW(odd.addVideoPair(0, {QSize(321, 180), 30, 500000, QStringLiteral("ultrafast"), {}}), MediaError);
    EXPECT_THROW(odd.addVideoPair(1, {QSize(320, 180), 30, 500000, QStringLiteral("ultrafast"), {}}), MediaError);
    EXPECT_THROW(LibavTranscode(dir.filePath("absent.mov"), dir.filePath("x.mov"), 1, QStringLiteral("t"), {}, {}),
                 MediaError);
}

} // namespace
