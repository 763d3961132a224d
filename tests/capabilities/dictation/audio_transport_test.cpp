// The audio transport's texts and the waveform's levels read from real WAVE files.
#include "capabilities/dictation/tab/audio_transport_view.h"

#include "common/test_support.h"
#include "platform/audio/linux/libav_audio_file_reader.h"
#include "platform/audio/wav_file_writer.h"
#include "speech/speech_test_support.h"

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vl::dictation::readWaveformLevels;

// 16-bit mono at 16 kHz: `frames` samples made by `sample`.
void writeSamples(const QString& path, int frames, const std::function<float(int)>& sample)
{
    vl::platform::WavFileWriter writer(path, {16000, 1, vl::platform::AudioSampleType::int16});
    QByteArray bytes;
    for (int i = 0; i < frames; ++i) {
        const auto value = qint16(std::lround(std::clamp(sample(i), -1.0f, 1.0f) * 32767));
        bytes.append(reinterpret_cast<const char*>(&value), 2);
    }
    writer.append(bytes);
    writer.finish();
}

// Sun audio (".au"): big-endian 16-bit PCM, `channels` interleaved; not a WAVE file.
void writeDictationSunAudio(const QString& path, int frames, int channels, const std::function<float(int frame, int channel)>& sample)
{
    QByteArray bytes(24, '\0');
    qToBigEndian<quint32>(0x2e736e64, bytes.data());           // ".snd"
    qToBigEndian<quint32>(24, bytes.data() + 4);               // where the samples start
    qToBigEndian<quint32>(quint32(frames * channels * 2), bytes.data() + 8);
    qToBigEndian<quint32>(3, bytes.data() + 12);               // 16-bit linear PCM
    qToBigEndian<quint32>(48000, bytes.data() + 16);
    qToBigEndian<quint32>(quint32(channels), bytes.data() + 20);
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < channels; ++channel) {
            char at[2];
            qToBigEndian<qint16>(qint16(std::lround(std::clamp(sample(i, channel), -1.0f, 1.0f) * 32767)), at);
            bytes.append(at, 2);
        }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(AudioTransportTextTest, RateLabelsAndDurations)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QStringList labels{QStringLiteral("0.50×"), QStringLiteral("0.75×"), QStringLiteral("1×"),
                             QStringLiteral("1.25×"), QStringLiteral("1.50×"), QStringLiteral("2×")};
    for (size_t i = 0; i < vl::dictation::transportRates.size(); ++i)
        EXPECT_EQ(vl::dictation::transportRateLabel(vl::dictation::transportRates[i], english), labels[qsizetype(i)]);
    EXPECT_EQ(vl::dictation::transportRateLabel(1.5f, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1,50×"));

    const struct {
        double seconds;
        const char* text;
    } durations[] = {{0, "0:00"}, {5, "0:05"}, {65, "1:05"}, {4500, "75:00"}, {-1, "0:00"}, {NAN, "0:00"}, {INFINITY, "0:00"}};
    for (const auto& c : durations)
        EXPECT_EQ(vl::dictation::transportDurationText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(AudioTransportTextTest, ProgressFillsABarOnceItReachesItsEnd)
{
    EXPECT_EQ(vl::dictation::RecordingWaveform::filledBars(0, 64), 0);
    EXPECT_EQ(vl::dictation::RecordingWaveform::filledBars(0.5, 64), 32);
    EXPECT_EQ(vl::dictation::RecordingWaveform::filledBars(1, 64), 64);
    EXPECT_EQ(vl::dictation::RecordingWaveform::filledBars(1.0 / 64 - 1e-9, 64), 0);
}

class WaveformLevelsTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    QTemporaryDir folder;
};

TEST_F(WaveformLevelsTest, ARampReadsRisingLevelsNormalisedToOne)
{
    // Ten seconds whose loudness grows from 0 to 1: the first bucket is raised to 0.1, the last is 1.
    const int frames = 160000;
    writeSamples(path(QStringLiteral("ramp.wav")), frames, [&](int i) { return float(i) / frames * ((i % 2) ? 1 : -1); });
    const auto levels = readWaveformLevels(path(QStringLiteral("ramp.wav")), 64);
    ASSERT_EQ(levels.size(), 64u);
    EXPECT_DOUBLE_EQ(levels.front(), 0.1);
    EXPECT_DOUBLE_EQ(levels.back(), 1.0);
    for (size_t i = 8; i < levels.size(); ++i)
        EXPECT_GE(levels[i], levels[i - 1]) << i;
    EXPECT_NEAR(levels[32], 32.0 / 63, 0.02);
}

TEST_F(WaveformLevelsTest, ShortSilentUnreadableAndOneBucket)
{
    writeSamples(path(QStringLiteral("short.wav")), 1000, [](int i) { return 0.3f * float(std::sin(i * 0.1)); });
    writeSamples(path(QStringLiteral("silent.wav")), 50000, [](int) { return 0.0f; });
    QFile junk(path(QStringLiteral("junk.wav")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not audio");
    junk.close();
    writeSamples(path(QStringLiteral("empty.wav")), 0, [](int) { return 0.0f; });
    // One bucket reads the start: loud there, silent after.
    writeSamples(path(QStringLiteral("start.wav")), 100000, [](int i) { return i < 2048 ? 0.5f : 0.0f; });

    const vl::platform::WavAudioFileReader wave;
    const vl::platform::LibavAudioFileReader libav;
    const std::vector<double> flat(64, 0.22);
    const struct {
        const char* name;
        const char* file;
        int n;
        std::vector<double> expected;
    } cases[] = {
        {"shorter than a window: every bucket reads the start, normalised to 1", "short.wav", 64, std::vector<double>(64, 1.0)},
        {"silent", "silent.wav", 64, std::vector<double>(64, 0.12)},
        {"not audio", "junk.wav", 64, flat},
        {"missing", "missing.wav", 64, flat},
        {"no frames", "empty.wav", 3, {0.22, 0.22, 0.22}},
        {"one bucket reads the start", "start.wav", 1, {1.0}},
        {"no buckets", "start.wav", 0, {}},
    };
    for (const vl::platform::AudioFileReading* reader : {static_cast<const vl::platform::AudioFileReading*>(&wave),
                                                         static_cast<const vl::platform::AudioFileReading*>(&libav)})
        for (const auto& c : cases)
            EXPECT_EQ(readWaveformLevels(path(QString::fromUtf8(c.file)), c.n, *reader), c.expected)
                << c.name << (reader == &libav ? " (libav)" : " (WAVE)");
}

TEST_F(WaveformLevelsTest, ARecordingInAnotherFormatReadsItsLevelsThroughLibav)
{
    // Two seconds of 48 kHz stereo Sun audio, loud in its first half on the first channel only; the
    // second channel is loud throughout and must not count.
    const int frames = 96000;
    writeDictationSunAudio(path(QStringLiteral("halves.au")), frames, 2,
                  [&](int i, int channel) { return channel == 1 ? 0.9f : (i < frames / 2 ? 0.6f : 0.06f); });
    const vl::platform::LibavAudioFileReader libav;
    const auto info = libav.info(path(QStringLiteral("halves.au")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->frames, frames);
    const auto levels = readWaveformLevels(path(QStringLiteral("halves.au")), 64, libav);
    ASSERT_EQ(levels.size(), 64u);
    for (size_t i = 0; i < 31; ++i)
        EXPECT_NEAR(levels[i], 1.0, 1e-3) << i;
    for (size_t i = 33; i < 64; ++i)
        EXPECT_NEAR(levels[i], 0.1, 1e-3) << i;
    // The WAVE-only reading saw nothing in it.
    EXPECT_EQ(readWaveformLevels(path(QStringLiteral("halves.au")), 64, vl::platform::WavAudioFileReader()),
              std::vector<double>(64, 0.22));
}

TEST_F(WaveformLevelsTest, OnlyTheLoadOfTheShownFileStoresItsLevels)
{
    // A long loud file, then at once a silent one: whichever load ends last, the bars are the
    // silent file's.
    writeSamples(path(QStringLiteral("loud.wav")), 800000, [](int i) { return (i % 7) / 7.0f; });
    writeSamples(path(QStringLiteral("quiet.wav")), 1000, [](int) { return 0.0f; });
    vl::dictation::RecordingWaveform waveform;
    QSignalSpy loaded(&waveform, &vl::dictation::RecordingWaveform::samplesLoaded);
    waveform.setAudioURL(path(QStringLiteral("loud.wav")));
    waveform.setAudioURL(path(QStringLiteral("quiet.wav")));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(waveform.samples(), std::vector<double>(64, 0.12));
    // No file: the bars stay.
    waveform.setAudioURL(std::nullopt);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(waveform.samples(), std::vector<double>(64, 0.12));
}

TEST_F(WaveformLevelsTest, TheTransportDisablesItsControlsWithoutAudioAndLoadsTheWaveform)
{
    writeSamples(path(QStringLiteral("ramp.wav")), 64000, [](int i) { return float(i % 100) / 100; });
    int toggles = 0;
    std::vector<float> rates;
    vl::dictation::AudioTransportView view([&] { ++toggles; }, [&](float rate) { rates.push_back(rate); });
    view.resize(520, 52);
    EXPECT_FALSE(view.playButton()->isEnabled());
    EXPECT_FALSE(view.rateMenu()->isEnabled());
    EXPECT_EQ(view.waveform()->samples(), std::vector<double>(64, 0.22));

    QSignalSpy loaded(view.waveform(), &vl::dictation::RecordingWaveform::samplesLoaded);
    view.update({.isPlaying = true, .progress = 0.5, .duration = 65, .playbackRate = 1.5f, .hasAudio = true,
                 .audioURL = path(QStringLiteral("ramp.wav"))});
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_NE(view.waveform()->samples(), std::vector<double>(64, 0.22));
    EXPECT_EQ(view.playButton()->accessibleName(), QStringLiteral("Pause recording"));
    EXPECT_EQ(view.rateMenu()->currentText(), vl::dictation::transportRateLabel(1.5f));
    view.playButton()->click();
    EXPECT_EQ(toggles, 1);
    view.rateMenu()->activated(5);
    EXPECT_EQ(rates, std::vector<float>{2.0f});
    view.grab().save(vl::test::screenshotPath(QStringLiteral("dictation-transport")));
}

} // namespace
