// The audio transport's texts and the waveform's levels read from real WAVE files.
#include "capabilities/dictation/tab/audio_transport_view.h"

#include "common/test_support.h"
#include "platform/audio/wav_file_writer.h"
#include "speech/speech_test_support.h"

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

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
    for (const double level : readWaveformLevels(path(QStringLiteral("short.wav")), 64))
        EXPECT_DOUBLE_EQ(level, 1.0);

    writeSamples(path(QStringLiteral("silent.wav")), 50000, [](int) { return 0.0f; });
    for (const double level : readWaveformLevels(path(QStringLiteral("silent.wav")), 64))
        EXPECT_DOUBLE_EQ(level, 0.12);

    QFile junk(path(QStringLiteral("junk.wav")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not audio");
    junk.close();
    for (const QString& name : {QStringLiteral("junk.wav"), QStringLiteral("missing.wav")})
        for (const double level : readWaveformLevels(path(name), 64))
            EXPECT_DOUBLE_EQ(level, 0.22);

    writeSamples(path(QStringLiteral("empty.wav")), 0, [](int) { return 0.0f; });
    EXPECT_EQ(readWaveformLevels(path(QStringLiteral("empty.wav")), 3), (std::vector<double>{0.22, 0.22, 0.22}));

    // One bucket reads the start: loud there, silent after.
    writeSamples(path(QStringLiteral("start.wav")), 100000, [](int i) { return i < 2048 ? 0.5f : 0.0f; });
    EXPECT_EQ(readWaveformLevels(path(QStringLiteral("start.wav")), 1), std::vector<double>{1.0});
    EXPECT_TRUE(readWaveformLevels(path(QStringLiteral("start.wav")), 0).empty());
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
