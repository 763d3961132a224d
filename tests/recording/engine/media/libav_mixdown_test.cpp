// The mixdown through the sample copier on movies ffmpeg makes: the video copied packet for
// packet, every audio track mixed at equal volume into one stereo AAC track as long as the longest,
// the index first; a cancellation in the middle of the copy leaves no file.
#include "media_probe.h"

#include "platform/media/linux/libav_media_system.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using vl::platform::LibavMediaSystem;
using vl::platform::MediaError;


// The RMS level (dB) of an audio stream over its first `seconds`.
double mixdownLevel(const QString& file, const QString& stream, double seconds)
{
    QString output;
    vl::recording::test::runFfmpeg({"-t", QString::number(seconds), "-i", file, "-map", stream, "-af", "astats=measure_perchannel=none",
                                    "-f", "null", "-"},
                                   &output);
    const auto match = QRegularExpression(QStringLiteral("RMS level dB: (-?[0-9.]+)")).match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : 1000.0;
}

QJsonObject mixdownStream(const QJsonObject& probe, const QString& type)
{
    for (const QJsonValue& value : probe.value("streams").toArray()) {
        if (value.toObject().value("codec_type").toString() == type)
            return value.toObject();
    }
    return {};
}

TEST(LibavMixdown, EachSourceGivesItsCopiedVideoAndOneStereoMix)
{
    struct Case {
        const char* name;
        // The lavfi audio inputs: each becomes one audio track of the source.
        QStringList audio;
        // The mix's expected length (the longest track) and its level over the first 1.5 s
        // against the first track's own level there.
        double mixSeconds;
        double levelBelowFirst;
    };
    const Case cases[] = {
        {"one mono track at 44.1 kHz plays at its own level on both sides",
         {"aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=2.5"}, 2.5, 0.0},
        {"a mono tone and a stereo silence mix 6 dB below the tone",
         {"aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=2", "aevalsrc=0|0:s=48000:d=2"}, 2.0, 6.02},
        {"a short mono tone and a longer stereo silence: the mix lasts as the longer",
         {"aevalsrc=0.5*sin(2*PI*440*t):s=16000:d=1.6", "aevalsrc=0|0:s=48000:d=3.2"}, 3.2, 6.02},
        {"no audio: the video alone", {}, 0, 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString source = dir.filePath("video-1.mov");
        QStringList arguments{"-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=3"};
        for (const QString& audio : c.audio)
            arguments += {"-f", "lavfi", "-i", audio};
        for (int i = 0; i <= c.audio.size(); ++i)
            arguments += {"-map", QString::number(i)};
        arguments += {"-c:v", "libx264", "-c:a", "aac", "-b:a", "192k", source};
        ASSERT_EQ(vl::recording::test::runFfmpeg(arguments), 0) << c.name;
        const QString mixdown = dir.filePath("video-1-mixdown.mp4");
        LibavMediaSystem().mixDown(source, mixdown, [] { return false; });

        const QJsonObject probe = vl::recording::test::probeMovie(mixdown);
        ASSERT_EQ(probe.value("streams").toArray().size(), c.audio.isEmpty() ? 1 : 2) << c.name;
        // Each listing is an ffmpeg run of its own (half a CPU second of start-up): one per file.
        // Size and hash of each packet: the video is copied, byte for byte.
        const QStringList copied = vl::recording::test::copiedPackets(mixdown, "0:v:0", 4);
        EXPECT_EQ(copied, vl::recording::test::copiedPackets(source, "0:v:0", 4)) << c.name;
        EXPECT_EQ(copied.size(), 90) << c.name;
        const QStringList atoms = vl::recording::test::topLevelAtoms(mixdown);
        EXPECT_LT(atoms.indexOf("moov"), atoms.indexOf("mdat")) << c.name << " " << atoms.join(',').toStdString();
        if (c.audio.isEmpty())
            continue;
        const QJsonObject audio = mixdownStream(probe, "audio");
        EXPECT_EQ(audio.value("codec_name").toString(), "aac") << c.name;
        EXPECT_EQ(audio.value("channels").toInt(), 2) << c.name;
        EXPECT_EQ(audio.value("sample_rate").toString(), "48000") << c.name;
        EXPECT_NEAR(audio.value("duration").toString().toDouble(), c.mixSeconds, 0.05) << c.name;
        const double first = mixdownLevel(source, "0:a:0", 1.5);
        EXPECT_NEAR(first - mixdownLevel(mixdown, "0:a:0", 1.5), c.levelBelowFirst, 0.5) << c.name;
    }
}

TEST(LibavMixdown, ACancellationInTheMiddleOfTheCopyLeavesNoFile)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("video-1.mov");
    ASSERT_EQ(vl::recording::test::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=3", "-f", "lavfi", "-i",
                                              "aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=3", "-f", "lavfi", "-i",
                                              "aevalsrc=0.1|0.1:s=48000:d=3", "-map", "0", "-map", "1", "-map", "2",
                                              "-c:v", "libx264", "-c:a", "aac", source}),
              0);
    const QString mixdown = dir.filePath("video-1-mixdown.mp4");
    // Asked before every packet: the copy is well under way at the 60th question.
    std::atomic<int> asked = 0;
    try {
        LibavMediaSystem().mixDown(source, mixdown, [&asked] { return ++asked > 60; });
        ADD_FAILURE() << "the mixdown ran to its end";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::cancelled);
    }
    EXPECT_GT(asked.load(), 60);
    EXPECT_FALSE(QFile::exists(mixdown));
}

} // namespace
