// The dictation engine in the real executable on an X server with a real window manager: started
// over what an earlier run and earlier versions left behind (a recording cut short with zeroed
// WAVE sizes, a retired model folder, a removal cut short, a retired engine setting), the program
// marks the recording interrupted with its real length, repairs its header, removes both folders,
// moves the setting to the on-device recogniser and says so once in its log. The hot key to
// inserted text belongs to the Dictation interface.
#include "app/x11/desktop_test.h"
#include "platform/audio/wav_file_writer.h"
#include "platform/user_defaults.h"
#include "speech/dictation/dictation_recording_record.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>

namespace vl::test {
namespace {

class DictationStartTest : public DesktopTest {};

void dictationFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(DictationStartTest, StartingOverWhatWasLeftBehindPutsItRight)
{
    const QString dictation = home.filePath(QStringLiteral("data/Vellumet/dictation"));
    const QString recording = dictation + QStringLiteral("/recordings/1740821412");
    speech::DictationRecordingMetadata record;
    record.id = QStringLiteral("1740821412");
    record.datetime = QDateTime::fromSecsSinceEpoch(1740821412, Qt::UTC);
    record.languageSelected = QStringLiteral("en-US");
    record.audioFile = QStringLiteral("output.wav");
    record.appVersion = QStringLiteral("0.0.9");
    record.state = speech::DictationRecordingState::recording;
    dictationFile(recording + QStringLiteral("/meta.json"), record.encoded());
    {
        platform::WavFileWriter writer(recording + QStringLiteral("/output.wav"), {16000, 1, platform::AudioSampleType::int16});
        writer.append(QByteArray(2 * 16000 * 2 + 1, '\x01')); // two seconds and a stray byte
    }
    QFile wav(recording + QStringLiteral("/output.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadWrite));
    wav.seek(4);
    wav.write(QByteArray(4, '\0'));
    wav.seek(40);
    wav.write(QByteArray(4, '\0'));
    wav.close();
    dictationFile(dictation + QStringLiteral("/models/whisperTurboCompressed/ggml-model.bin"), "lmgg");
    dictationFile(dictation + QStringLiteral("/models/.whisperMediumEnglish.removing/ggml-model.bin"), "lmgg");
    writeSettings({}, [](platform::UserDefaults& defaults) {
        defaults.set(QStringLiteral("dictationTranscriptionEngine"), QStringLiteral("whisperTurboCompressed"));
    });

    startApplication();

    QFile meta(recording + QStringLiteral("/meta.json"));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const auto recovered = speech::DictationRecordingMetadata::decode(meta.readAll());
    EXPECT_EQ(recovered.state, speech::DictationRecordingState::interrupted);
    EXPECT_DOUBLE_EQ(recovered.duration, 2.0);
    EXPECT_EQ(recovered.transcriptionError, QStringLiteral("Recording was interrupted before transcription finished."));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 40), 64000u) << "whole frames only";
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 4), 64036u);
    EXPECT_FALSE(QFileInfo::exists(dictation + QStringLiteral("/models/whisperTurboCompressed")));
    EXPECT_FALSE(QFileInfo::exists(dictation + QStringLiteral("/models/.whisperMediumEnglish.removing")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            platform::UserDefaults defaults(home.filePath(QStringLiteral("config/Vellumet/app.vellumet.json")));
            return defaults.string(QStringLiteral("dictationTranscriptionEngine")) == QStringLiteral("appleSpeech");
        },
        10000));
    const QString log = QString::fromStdString(errors());
    EXPECT_EQ(log.count(QStringLiteral("retired dictation models removed=1 ms=")), 1) << log.toStdString();
}

} // namespace vl::test
