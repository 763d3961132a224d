#include "platform/speech/linux/pocketsphinx_recognizer.h"

#include "platform/audio/linux/libav_audio_file_reader.h"
#include "platform/audio/wav_file_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace vl::platform;

namespace {

const QString goForwardRaw = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

QList<RecognitionResult> recogniseFile(PocketSphinxRecognizer& recognizer, const QString& file)
{
    std::promise<void> done;
    QList<RecognitionResult> results;
    std::mutex mutex;
    auto task = recognizer.recognize("en-US", file, [&](std::optional<RecognitionResult> result, std::optional<QString> error) {
        bool finished = false;
        {
            std::lock_guard lock(mutex);
            EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
            if (result)
                results << *result;
            finished = !result || result->isFinal;
        }
        // Told only once the lock is let go: the waiting test then ends, and its mutex with it.
        if (finished)
            done.set_value();
    });
    done.get_future().wait();
    return results;
}

} // namespace

TEST(PocketSphinxRecognizerTest, RecognisesTheTestRecordingWithWordTimes)
{
    QFile raw(goForwardRaw);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly)) << "pocketsphinx-testdata is installed";
    QTemporaryDir folder;
    const QString wav = folder.filePath("goforward.wav");
    {
        WavFileWriter writer(wav, {16000, 1, AudioSampleType::int16});
        writer.append(raw.readAll());
    }
    LibavAudioFileReader reader;
    PocketSphinxRecognizer recognizer("/usr/share/pocketsphinx/model", std::chrono::seconds(300), &reader);
    EXPECT_EQ(recognizer.supportedLocales(), QStringList{"en-US"});
    EXPECT_TRUE(recognizer.supportsOnDeviceRecognition("en-US"));
    EXPECT_FALSE(recognizer.supportsOnDeviceRecognition("fr-FR"));
    const auto results = recogniseFile(recognizer, wav);
    ASSERT_FALSE(results.isEmpty());
    const RecognitionResult& final = results.last();
    EXPECT_TRUE(final.isFinal);
    QStringList words;
    bool timed = false;
    for (const auto& result : results) {
        if (!result.segments.isEmpty()) {
            timed = true;
            for (const auto& segment : result.segments)
                words << segment.word;
            for (qsizetype i = 1; i < result.segments.size(); ++i)
                EXPECT_GE(result.segments[i].timestamp, result.segments[i - 1].timestamp + result.segments[i - 1].duration - 0.011);
            EXPECT_GT(result.segments.first().timestamp, 0.0);
            EXPECT_LT(result.segments.last().timestamp + result.segments.last().duration, 89160.0 / 32000.0 + 0.01);
        }
    }
    EXPECT_TRUE(timed);
    EXPECT_EQ(words.join(' '), "go forward ten meters");
    EXPECT_TRUE(recognizer.isDecoderLoaded());

    // A second file starts its word times again from its own start.
    const auto again = recogniseFile(recognizer, wav);
    QList<RecognizedSegment> firstSegments;
    for (const auto& result : again)
        firstSegments += result.segments;
    ASSERT_FALSE(firstSegments.isEmpty());
    EXPECT_LT(firstSegments.first().timestamp, 1.0);
}

TEST(PocketSphinxRecognizerTest, AnUnreadableFileIsAnError)
{
    QTemporaryDir folder;
    QFile junk(folder.filePath("junk.wav"));
    junk.open(QIODevice::WriteOnly);
    junk.write("not audio at all");
    junk.close();
    LibavAudioFileReader reader;
    PocketSphinxRecognizer recognizer("/usr/share/pocketsphinx/model", std::chrono::seconds(300), &reader);
    std::promise<std::optional<QString>> outcome;
    auto task = recognizer.recognize("en-US", junk.fileName(), [&](std::optional<RecognitionResult>, std::optional<QString> error) {
        outcome.set_value(error);
    });
    EXPECT_TRUE(outcome.get_future().get().has_value());
}
