// The dictation engine in the real executable on an X server with a real window manager: started
// over what an earlier run and earlier versions left behind (a recording cut short with zeroed
// WAVE sizes, a retired model folder, a removal cut short, a retired engine setting), the program
// marks the recording interrupted with its real length, repairs its header, removes both folders,
// moves the setting to the on-device recogniser and says so once in its log. The hot key to
// inserted text belongs to the Dictation interface.
#include "app/x11/desktop_test.h"
#include "common/test_support.h"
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

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <tesseract/baseapi.h>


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
// - Super+Alt+Space starts a recording (its folder appears) and shows the recording overlay at the
//   top centre of the screen; "go forward ten meters" spoken into the pipe and a second of
//   silence; Super+Alt+Space again shows "Transcribing" in the overlay, then the text field prints
//   the words and the clipboard holds what it held before;
// - Escape during another recording ends it and leaves no entry and no folder;
// - the panel's Dictation tab lists the dictation first, "Transcribed"; Space plays it ("Pause"
//   shows and the sound server gets a stream); its Translate panel shows the Spanish.
// Pictures of the screen go to the build's screenshots folder.
namespace vl::test {
namespace {

// From the second press to the words in the text field: transcribing is the processor's work
// (about 3 s on a quiet machine), several times longer on a loaded one.
constexpr int kDictationTranscribedMs = 60000;

// A word read off the screen and where it lies, in screen coordinates.
struct DictationScreenWord {
    QString text;
    QRect box;
};

QImage dictationGrab(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage() : QImage();
}

// The words tesseract reads in a picture of `area`: twice the size, black on white (light text on a
// dark ground is turned over first).
std::vector<DictationScreenWord> dictationWordsIn(const QImage& image, const QRect& area, bool lightOnDark = false)
{
    if (image.isNull())
        return {};
    QImage larger = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < larger.height(); ++y) {
        uchar* line = larger.scanLine(y);
        for (int x = 0; x < larger.width(); ++x) {
            const bool ink = lightOnDark ? line[x] > 140 : line[x] < 200;
            line[x] = ink ? 0 : 255;
        }
    }
    // Made once: starting tesseract costs far more than reading a picture.
    static tesseract::TessBaseAPI api;
    static const bool ready = api.Init(nullptr, "eng") == 0;
    if (!ready)
        return {};
    api.SetImage(larger.constBits(), larger.width(), larger.height(), 1, int(larger.bytesPerLine()));
    api.SetSourceResolution(144);
    if (api.Recognize(nullptr) != 0)
        return {};
    std::vector<DictationScreenWord> words;
    std::unique_ptr<tesseract::ResultIterator> word(api.GetIterator());
    if (!word)
        return words;
    do {
        if (word->Empty(tesseract::RIL_WORD))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        word->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
        std::unique_ptr<char[]> text(word->GetUTF8Text(tesseract::RIL_WORD));
        if (text)
            words.push_back({QString::fromUtf8(text.get()).trimmed(),
                             QRect(area.x() + left / 2, area.y() + top / 2, (right - left) / 2, (bottom - top) / 2)});
    } while (word->Next(tesseract::RIL_WORD));
    api.Clear();
    return words;
}

QString dictationJoined(const std::vector<DictationScreenWord>& words)
{
    QStringList texts;
    for (const auto& word : words)
        texts << word.text;
    return texts.join(QLatin1Char(' '));
}

class DictationX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        ASSERT_NO_FATAL_FAILURE(startSoundServer(fifo()));
        // The panel opens on the Dictation tab.
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("dictation"), QStringLiteral("translation")},
                      [](platform::UserDefaults& defaults) {
                          defaults.set(QStringLiteral("quickSearchTabOrder"),
                                       QStringList{QStringLiteral("dictation"), QStringLiteral("search")});
                          defaults.set(QStringLiteral("plugin.translation.myLanguage"), QStringLiteral("en"));
                          defaults.set(QStringLiteral("plugin.translation.otherLanguage"), QStringLiteral("es"));
                      });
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
            writeToPipe(fifo(), bytes);
            done = true;
        });
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, limitMs);
        if (!finished)
            feeder.detach();
        else
            feeder.join();
        return finished;
    }

    // The program's visible window at the top centre of the screen: the recording overlay.
    std::optional<QRect> overlayFrame()
    {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                          QString::number(application.processId())});
        if (!found)
            return std::nullopt;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        for (const QString& line : found->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qulonglong id = line.trimmed().toULongLong(&ok);
            const auto frame = ok ? windowGeometry(id) : std::nullopt;
            if (frame && frame->top() <= 2 && frame->height() < 200 && frame->width() >= 200
                && std::abs(frame->center().x() - screen.center().x()) <= 2)
                return frame;
        }
        return std::nullopt;
    }

    // Clipboard text as another program reads it.
    static std::optional<QString> clipboardText()
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        if (!xclip.waitForFinished(5000) || xclip.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    // Waits until the words read in `area` hold `wanted`; the last picture goes to the screenshots.
    bool screenShows(const QRect& area, const QString& wanted, const QString& name, std::vector<DictationScreenWord>* seen)
    {
        return QTest::qWaitFor(
            [&] {
                const QImage image = dictationGrab(area);
                image.save(screenshotPath(name));
                *seen = dictationWordsIn(image, area);
                return dictationJoined(*seen).contains(wanted, Qt::CaseInsensitive);
            },
            kTimeoutMs);
    }

    QStringList recordingFolders() const
    {
        return QDir(home.filePath(QStringLiteral("data/Vellumet/dictation/recordings")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

};

// The sound server starts after the program, as some sessions bring it up: the program sees the
// microphone when the hot key asks for it, and records from it.
class DictationLateMicrophoneX11Test : public DictationX11Test {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("dictation")});
        ASSERT_NO_FATAL_FAILURE(startTarget(QStringLiteral("Dictation target")));
        // Where the server will be, as the session says; nothing answers there yet.
        environment.insert(QStringLiteral("PULSE_SERVER"),
                           QStringLiteral("unix:") + QDir(home.path()).filePath(QStringLiteral("pulse.sock")));
        startApplication();
    }
};

} // namespace

TEST_F(DictationX11Test, TheHotKeyRecordsTranscribesAndTypesIntoTheFrontWindow)
{
    QFile raw(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray speech = raw.readAll() + QByteArray(32000, '\0'); // and a second of silence
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, 10000));

    // What the clipboard held before stays there.
    const QString before = QStringLiteral("held before dictating");
    ASSERT_TRUE(copyWithXclip(before.toUtf8()));
    ASSERT_EQ(clipboardText(), before);
    ASSERT_FALSE(overlayFrame()) << "an overlay shows before any recording";

    QElapsedTimer clock;
    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordingFolders().size() == 1; }, 10000))
        << "no recording started: " << errors();
    std::optional<QRect> overlay;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (overlay = overlayFrame()).has_value(); }, 10000))
        << "no recording overlay at the top centre: " << errors();
    if (overlay)
        saveScreenArea(overlay->adjusted(-40, 0, 40, 20), QStringLiteral("dictation_x11_overlay_recording"));
    ASSERT_TRUE(speak(speech)) << "the sound server never read the pipe";
    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    clock.start();
    // Pictures of the overlay while it transcribes, read once the text has arrived.
    std::vector<QImage> pictures;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect top = overlay ? QRect(screen.center().x() - 350, 0, 700, overlay->height() + 20) : QRect();
    QElapsedTimer sincePicture;
    const bool printed = QTest::qWaitFor(
        [&] {
            if (top.isValid() && pictures.size() < 60 && (!sincePicture.isValid() || sincePicture.elapsed() >= 100)) {
                pictures.push_back(dictationGrab(top));
                sincePicture.restart();
            }
            return targetText().contains(QStringLiteral("go forward ten meters"));
        },
        kDictationTranscribedMs);
    const qint64 toText = clock.elapsed();
    ASSERT_TRUE(printed) << "the text field shows: " << targetText().toStdString() << "\n" << errors();
    std::cout << "second press to text in the text field: " << toText << " ms" << std::endl;
    bool transcribingShown = false;
    for (const QImage& picture : pictures) {
        if (dictationJoined(dictationWordsIn(picture, top, true)).contains(QStringLiteral("Transcribing"))) {
            picture.save(screenshotPath(QStringLiteral("dictation_x11_overlay_transcribing")));
            transcribingShown = true;
            break;
        }
    }
    EXPECT_TRUE(transcribingShown) << pictures.size() << " pictures of the overlay, none reads Transcribing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardText() == before; }, kTimeoutMs))
        << "the clipboard holds: " << clipboardText().value_or(QStringLiteral("(nothing)")).toStdString();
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

    // The panel's Dictation tab lists it first, transcribed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, 10000));
    ASSERT_TRUE(openPanel()) << "the panel never took the keyboard: " << errors();
    const auto panel = activeWindowFrame();
    ASSERT_TRUE(panel.has_value());
    std::vector<DictationScreenWord> seen;
    EXPECT_TRUE(screenShows(*panel, QStringLiteral("Transcribed"), QStringLiteral("dictation_x11_tab"), &seen))
        << dictationJoined(seen).toStdString() << "\n" << errors();
    const QString shown = dictationJoined(seen);
    EXPECT_TRUE(shown.contains(QStringLiteral("go forward ten meters"))) << shown.toStdString();

    // Space plays it: Pause shows and the sound server gets a stream, both while the few seconds
    // of the recording play.
    ASSERT_NO_FATAL_FAILURE(followSoundEvents());
    ASSERT_TRUE(key(QStringLiteral("space")));
    bool pauseShown = false;
    bool streamSeen = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (!streamSeen)
                streamSeen = soundEvent(QStringLiteral("'new' on sink-input"), 0);
            if (!pauseShown) {
                const QImage image = dictationGrab(*panel);
                const auto words = dictationWordsIn(image, *panel);
                if (dictationJoined(words).contains(QStringLiteral("Pause"))) {
                    image.save(screenshotPath(QStringLiteral("dictation_x11_playing")));
                    pauseShown = true;
                    seen = words;
                }
            }
            return pauseShown && streamSeen;
        },
        kTimeoutMs))
        << (pauseShown ? "" : "Pause never showed; ") << (streamSeen ? "" : "nothing plays into the sink; ") << errors();

    // Its Translate panel shows the Spanish.
    const auto translate = std::find_if(seen.begin(), seen.end(), [&](const DictationScreenWord& word) {
        return word.text == QStringLiteral("Translate") && word.box.left() > panel->left() + 330;
    });
    ASSERT_NE(translate, seen.end()) << "no Translate button read in: " << dictationJoined(seen).toStdString();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(translate->box.center().x()),
                               QString::number(translate->box.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(screenShows(*panel, QStringLiteral("Translate to"), QStringLiteral("dictation_x11_translate_open"), &seen))
        << dictationJoined(seen).toStdString() << "\n" << errors();
    // The Translate button of the panel, right of "Translate to" and its menu.
    const auto to = std::find_if(seen.begin(), seen.end(), [](const DictationScreenWord& word) { return word.text == QStringLiteral("to"); });
    ASSERT_NE(to, seen.end());
    // (Its grey title reads poorly: part of the word will do.)
    const auto go = std::find_if(seen.begin(), seen.end(), [&](const DictationScreenWord& word) {
        return word.text.contains(QStringLiteral("nslat")) && std::abs(word.box.center().y() - to->box.center().y()) < 10
            && word.box.left() > to->box.right() + 40;
    });
    ASSERT_NE(go, seen.end()) << dictationJoined(seen).toStdString();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(go->box.center().x()),
                               QString::number(go->box.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(screenShows(*panel, QStringLiteral("diez metros"), QStringLiteral("dictation_x11_translated"), &seen))
        << dictationJoined(seen).toStdString() << "\n" << errors();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
}

TEST_F(DictationLateMicrophoneX11Test, AMicrophoneThatArrivesLaterIsUsed)
{
    QFile raw(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray speech = raw.readAll() + QByteArray(32000, '\0');
    // The program runs without a sound server; the hot key finds no microphone and records nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow() || targetHasKeyboard(); }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs));
    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    EXPECT_FALSE(QTest::qWaitFor([&] { return !recordingFolders().empty(); }, 3000)) << "a recording without a microphone";
    key(QStringLiteral("Escape"));

    // The sound server comes up with its microphone; the hot key now records and types.
    ASSERT_NO_FATAL_FAILURE(startSoundServer(fifo()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs));
    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordingFolders().size() == 1; }, kTimeoutMs))
        << "no recording started once the microphone was there: " << errors();
    ASSERT_TRUE(speak(speech)) << "the sound server never read the pipe";
    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return targetText().contains(QStringLiteral("go forward ten meters")); },
                                kDictationTranscribedMs))
        << "the text field shows: " << targetText().toStdString() << "\n" << errors();
}

} // namespace vl::test
