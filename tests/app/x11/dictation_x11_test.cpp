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
#include <QElapsedTimer>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <thread>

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

// Dictation as a new user tries it, in the real executable on an X server with openbox's stock
// configuration, a PulseAudio server whose default source is a pipe, Dictation and Translation
// on, and the text-field window holding the keyboard:
// - Super+Alt+Space starts a recording (its folder appears); "go forward ten meters" spoken into
//   the pipe and a second of silence; Super+Alt+Space again transcribes it and the text field
//   prints the words;
// - Escape during another recording ends it and leaves no entry and no folder.
namespace vl::test {
namespace {

class DictationX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        ASSERT_NO_FATAL_FAILURE(startSoundServer(fifo()));
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("dictation"), QStringLiteral("translation")});
        ASSERT_NO_FATAL_FAILURE(startTarget(QStringLiteral("Dictation target")));
        startApplication();
    }

    QString fifo() const { return QDir(home.path()).filePath(QStringLiteral("mic.fifo")); }

    // A PulseAudio server of the test's own whose default source reads the pipe `fifo()`.
    // Writes into the pipe on a thread of its own (a full pipe blocks its writer), waiting at most
    // `limitMs` for the sound server to take it all.
    bool speak(const QByteArray& bytes, int limitMs = 30000)
    {
        std::atomic<bool> done{false};
        std::thread feeder([&] {
            const int descriptor = ::open(QFile::encodeName(fifo()).constData(), O_WRONLY | O_CLOEXEC);
            if (descriptor >= 0) {
                qsizetype at = 0;
                while (at < bytes.size()) {
                    const ssize_t written = ::write(descriptor, bytes.constData() + at, size_t(bytes.size() - at));
                    if (written <= 0)
                        break;
                    at += written;
                }
                ::close(descriptor);
            }
            done = true;
        });
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, limitMs);
        if (!finished)
            feeder.detach();
        else
            feeder.join();
        return finished;
    }

    QStringList recordingFolders() const
    {
        return QDir(home.filePath(QStringLiteral("data/Vellumet/dictation/recordings")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

};

} // namespace

TEST_F(DictationX11Test, TheHotKeyRecordsTranscribesAndTypesIntoTheFrontWindow)
{
    QFile raw(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray speech = raw.readAll() + QByteArray(32000, '\0'); // and a second of silence
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, 10000));

    QElapsedTimer clock;
    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordingFolders().size() == 1; }, 10000))
        << "no recording started: " << errors();
    ASSERT_TRUE(speak(speech)) << "the sound server never read the pipe";
    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    clock.start();
    ASSERT_TRUE(targetPrinted(QStringLiteral("go forward ten meters")))
        << "the text field shows: " << targetText().toStdString() << "\n" << errors();
    std::cout << "second press to text in the text field: " << clock.elapsed() << " ms" << std::endl;
    const QString id = recordingFolders().value(0);
    QFile meta(home.filePath(QStringLiteral("data/Vellumet/dictation/recordings/%1/meta.json").arg(id)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return meta.exists(); }, 5000));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const auto record = speech::DictationRecordingMetadata::decode(meta.readAll());
    EXPECT_EQ(record.state, speech::DictationRecordingState::completed);
    EXPECT_EQ(record.result, QStringLiteral("go forward ten meters"));

    // Escape during another recording ends it: no entry and no folder are left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, 10000));
    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordingFolders().size() == 2; }, 10000)) << errors();
    speak(QByteArray(16000, '\0'));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return recordingFolders() == QStringList{id}; }, 10000))
        << recordingFolders().join(QLatin1Char(' ')).toStdString() << "\n" << errors();
}

} // namespace vl::test
