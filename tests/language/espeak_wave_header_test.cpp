// eSpeak's speech as a WAV file that libav reads back whole: 22,050 Hz mono 16-bit, with the
// duration the render reported (the header's data size counts bytes, not frames).
#include "common/libav_probe.h"
#include "common/test_support.h"
#include "language/espeak_speech_renderer.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::test {
namespace {

TEST(EspeakWaveHeaderTest, LibavReadsTheRenderedRateChannelsAndDuration)
{
    language::EspeakSpeechRenderer renderer;
    const auto voices = renderer.voices();
    const auto english = std::find_if(voices.begin(), voices.end(),
                                      [](const auto& voice) { return voice.identifier == QStringLiteral("gmw/en"); });
    ASSERT_NE(english, voices.end());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("spoken.wav"));
    std::optional<language::SpeechRenderOutcome> outcome;
    renderer.render(QStringLiteral("The quick brown fox jumps over the lazy dog."), english->identifier, path,
                    [&](const language::SpeechRenderOutcome& done) { outcome = done; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, std::chrono::milliseconds(30000)));
    ASSERT_TRUE(outcome->duration) << outcome->error.toStdString();
    const qint64 frames = qRound64(*outcome->duration * 22050);
    EXPECT_EQ(QFileInfo(path).size(), 44 + frames * 2);

    const auto probe = probeAudioWithLibav(path);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->codec, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(probe->sampleRate, 22050);
    EXPECT_EQ(probe->channels, 1);
    EXPECT_EQ(probe->bitRate, 22050 * 2 * 8);
    EXPECT_EQ(probe->frames, frames);
    EXPECT_NEAR(probe->seconds, *outcome->duration, 1.0 / 22050);
}

} // namespace
} // namespace vl::test
