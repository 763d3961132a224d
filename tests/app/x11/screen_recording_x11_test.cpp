// Screen recording in the real executable on an X server with openbox, trayer's tray and a sound
// server of the test's own with a microphone, as a user records: with ScreenGrabs on, Pause &
// Resume Recording bound to Super+Shift+8 and Draw While Recording to Super+Shift+7,
// Super+Shift+5 opens the picker, Return takes the whole screen, the countdown runs and the take
// records while a voice speaks into the microphone; the shortcuts pressed show on the screen while
// it records, and their display goes with the take. The user draws a red stroke, ends drawing with
// Esc, clicks the desktop ("Highlight clicks" is on), pauses (the tray menu offers Resume Recording), resumes, and stops from the tray menu. The
// take's folder in the captures folder holds the movie and meta.json; the movie carries H.264
// video of the screen's size, the computer's sound in stereo and the microphone in mono, the
// voice audible on the microphone's track; it lasts as long as the take recorded, pause left out;
// its frames show the stroke and a ring at the click. The recordings library lists the take. The take opens in front in
// the "Edit Recording" window, where Return saves it as it is: the window goes and meta.json holds
// the review.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace vl::test {
namespace {

constexpr const char* recordingGoForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

// Where the stroke is drawn (root coordinates): a row across the middle of the screen.
constexpr int kStrokeY = 500;
constexpr int kStrokeFromX = 600;
constexpr int kStrokeToX = 1000;

// Where the user clicks on the bare desktop while recording (root coordinates).
constexpr QPoint kClickAt(300, 800);

// The square up and to the left of the click where the ring's arc passes and the pointer's arrow,
// which hangs down and to the right of its tip, never reaches; the desktop is black there.
const QRect kRingCorner(kClickAt.x() - 30, kClickAt.y() - 30, 23, 23);

// Light pixels in a picture of that square.
int ringPixels(const QImage& picture)
{
    return countPixels(picture, [](const QColor& c) { return c.red() > 110 && c.green() > 110 && c.blue() > 110; });
}

// Pixels of the drawing's red along the stroke's row (± 3 rows) of a picture of the whole screen.
int redOnStrokeRow(const QImage& picture)
{
    return countPixels(
        picture, [](const QColor& c) { return c.red() > 170 && c.green() < 110 && c.blue() < 110; },
        QRect(QPoint(kStrokeFromX, kStrokeY - 3), QPoint(kStrokeToX, kStrokeY + 3)));
}

// Where the key display's keycaps sit on the 1920x1080 screen (at its bottom, centred), where the
// desktop is black otherwise.
const QRect kKeycaps(840, 965, 240, 40);

// Light keycap pixels there in a picture of the whole screen.
int keycapPixels(const QImage& picture)
{
    return countPixels(picture, [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; },
                       kKeycaps);
}

class ScreenRecordingX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        startSoundServerWithMicrophone();
        if (HasFatalFailure())
            return;
        // The program says when it hands a click's ring to the capture: the test waits for that.
        environment.insert(QStringLiteral("VL_LOG_DEBUG"), QStringLiteral("1"));
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("screenshotTools")},
                      [](platform::UserDefaults& defaults) {
                          // Record Screen on its default key, Draw While Recording on Super+Shift+7
                          // and Pause & Resume Recording on Super+Shift+8 (the key codes are the
                          // stored ones: 23 is the 5 key, 26 the 7 key, 28 the 8 key).
                          defaults.set(QStringLiteral("capabilityShortcuts"),
                                       QByteArray(R"({"screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
                                                      "screencastDraw": {"keyCode": 26, "modifiers": 768, "displayName": "⇧⌘7"},
                                                      "screencastPause": {"keyCode": 28, "modifiers": 768, "displayName": "⇧⌘8"}})"));
                          // "Highlight clicks" on: a ring where the user clicks.
                          defaults.set(QStringLiteral("plugin.screencast.highlightsClicks"), platform::DefaultsValue(true));
                          // A red pen whose marks stay, so that every frame after the stroke has it.
                          defaults.set(QStringLiteral("screencast.drawingStyle"),
                                       platform::DefaultsValue(platform::DefaultsValue::Dictionary{
                                           {QStringLiteral("tool"), platform::DefaultsValue(QStringLiteral("pen"))},
                                           {QStringLiteral("color"), platform::DefaultsValue(QStringLiteral("red"))},
                                           {QStringLiteral("lifetime"), platform::DefaultsValue(QStringLiteral("stays"))}}));
                      });
        // The desktop's tray, where the program's icon and its menu are.
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                              QStringLiteral("right"), QStringLiteral("--widthtype"),
                                              QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("32")});
        VL_REQUIRE_PACKAGE(tray.waitForStarted(5000), "trayer", "trayer, the desktop panel that hosts the tray,");
    }

    void TearDown() override
    {
        stopProcess(voice);
        stopProcess(tray);
        DesktopTest::TearDown();
    }




    // ffprobe's streams of a movie.
    QJsonArray streams(const QString& movie)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                                QStringLiteral("-of"), QStringLiteral("json"), movie});
        if (!probe.waitForFinished(kTimeoutMs) || probe.exitCode() != 0)
            return {};
        return QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
    }

    // The overall RMS level (dB) of one audio stream of a movie, as ffmpeg's astats measures it.
    std::optional<double> rmsLevel(const QString& movie, int streamIndex)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-i"), movie,
                                                QStringLiteral("-map"), QStringLiteral("0:%1").arg(streamIndex),
                                                QStringLiteral("-af"), QStringLiteral("astats=measure_perchannel=none"),
                                                QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return std::nullopt;
        const QString output = QString::fromUtf8(ffmpeg.readAllStandardError());
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("RMS level dB: (-?[0-9.]+|-inf)")).match(output);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1) == QStringLiteral("-inf") ? -std::numeric_limits<double>::infinity()
                                                            : match.captured(1).toDouble();
    }

    // The movie's frames through an ffmpeg video filter (a rate, a crop), as pictures.
    QList<QImage> frames(const QString& movie, const QString& filter, const QString& name)
    {
        const QString folder = home.filePath(name);
        QDir().mkpath(folder);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie,
                                                QStringLiteral("-vf"), filter, folder + QStringLiteral("/frame-%04d.png")});
        QList<QImage> pictures;
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
            return pictures;
        for (const QString& file : QDir(folder).entryList({QStringLiteral("frame-*.png")}, QDir::Files, QDir::Name))
            pictures << QImage(folder + QLatin1Char('/') + file);
        return pictures;
    }

    // The tray's panel, which holds only the program's icon.
    std::optional<QRect> trayIcon()
    {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                          QStringLiteral("trayer")});
        if (!found)
            return std::nullopt;
        for (const QString& line : found->split(u'\n', Qt::SkipEmptyParts))
            if (const auto frame = windowGeometry(line.trimmed().toULongLong()); frame && frame->width() >= 16)
                return frame;
        return std::nullopt;
    }

    // Opens the tray icon's menu and waits until it shows the word `word`; where that word lies.
    std::optional<QRect> openTrayMenuShowing(const QString& word)
    {
        const std::optional<QRect> icon = trayIcon();
        if (!icon)
            return std::nullopt;
        const QPoint centre = icon->center();
        if (!xdotoolOutput({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                            QStringLiteral("click"), QStringLiteral("3")}))
            return std::nullopt;
        // The menu opens below the icon, at the screen's top right.
        const QRect area(1920 - 560, 0, 560, 520);
        std::optional<QRect> at;
        if (!QTest::qWaitFor(
                [&] {
                    for (const ScreenLine& found : screenWords(area))
                        if (found.text == word)
                            at = found.frame;
                    return at.has_value();
                },
                kTimeoutMs))
            return std::nullopt;
        return at;
    }

    // Waits until the tray menu, which showed the word `word`, has closed.
    bool trayMenuGone(const QString& word)
    {
        const QRect area(1920 - 560, 0, 560, 520);
        return QTest::qWaitFor(
            [&] {
                for (const ScreenLine& found : screenWords(area))
                    if (found.text == word)
                        return false;
                return true;
            },
            kTimeoutMs);
    }

    QProcess tray;
    QProcess voice;
};

TEST_F(ScreenRecordingX11Test, RecordScreenWritesATakeOfTheWholeScreen)
{
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(recordingGoForward)));
    startApplication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayIcon().has_value(); }, kTimeoutMs)) << "the tray shows no icon";
    ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker opened"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker confirmed target=display"))) << log().toStdString();
    // The countdown, then the take, with the microphone and the computer's sound.
    ASSERT_TRUE(logged(QStringLiteral("screencast started target=display displays=1 microphone=true systemAudio=true")))
        << log().toStdString();
    QElapsedTimer take;
    take.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return takes().size() == 1; }, kTimeoutMs)) << log().toStdString();
    const QString folder = captures() + QLatin1Char('/') + takes().first();

    // A voice into the microphone, as long as the take lasts.
    QProcessEnvironment voiceEnvironment = QProcessEnvironment::systemEnvironment();
    voiceEnvironment.insert(QStringLiteral("PULSE_SERVER"), environment.value(QStringLiteral("PULSE_SERVER")));
    voice.setProcessEnvironment(voiceEnvironment);
    voice.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                       QStringLiteral("while :; do pacat --raw --format=s16le --rate=16000 --channels=1 "
                                                      "-d micsink %1 || exit 1; done")
                                           .arg(QString::fromLatin1(recordingGoForward))});
    ASSERT_TRUE(voice.waitForStarted(5000));

    // Drawing on by its shortcut; a paced red stroke that the screen shows; Esc ends drawing.
    ASSERT_TRUE(key(QStringLiteral("super+shift+7")));
    ASSERT_TRUE(logged(QStringLiteral("screencast drawing on"))) << log().toStdString();
    // The take shows the shortcuts pressed during it ("Show shortcuts" is on): the key display's
    // panel is on the recorded screen while the take runs.
    ASSERT_TRUE(QTest::qWaitFor([] { return visibleWindowNamed(QStringLiteral("Keystrokes")).has_value(); }, kTimeoutMs))
        << "no key display while recording";
    saveScreenArea(QRect(480, 780, 960, 300), QStringLiteral("screen_recording_shortcut"));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(kStrokeFromX),
                               QString::number(kStrokeY), QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int x = kStrokeFromX + 10; x <= kStrokeToX; x += 10)
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                                   QString::number(kStrokeY)}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return redOnStrokeRow(QGuiApplication::primaryScreen()->grabWindow(0).toImage()) > 300; }, kTimeoutMs))
        << "the stroke never showed";
    saveScreenArea(QRect(0, 0, 1920, 1080), QStringLiteral("screen_recording_stroke"));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(logged(QStringLiteral("screencast drawing off"))) << log().toStdString();
    // A click on the bare desktop: a ring there in the take. The user records on while it fades:
    // two more fragments of the movie are written after the program handed the ring to the
    // capture, so that frames made while it showed are in the take (the main thread of a loaded
    // machine takes a click seconds late, and a pause before then leaves the ring out).
    const QString firstMovie = folder + QStringLiteral("/video-1.mov");
    const auto fragmentWritten = [&] {
        const qint64 before = QFileInfo(firstMovie).size();
        return QTest::qWaitFor([&] { return QFileInfo(firstMovie).size() > before; }, kTimeoutMs);
    };
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(kClickAt.x()),
                               QString::number(kClickAt.y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(logged(QStringLiteral("screencast click ring shown x=%1 y=%2").arg(kClickAt.x()).arg(kClickAt.y())))
        << log().toStdString();
    ASSERT_TRUE(fragmentWritten() && fragmentWritten()) << log().toStdString();

    // Paused by its shortcut: the tray menu offers to resume; resumed by the shortcut again.
    ASSERT_TRUE(key(QStringLiteral("super+shift+8")));
    ASSERT_TRUE(logged(QStringLiteral("screencast paused"))) << log().toStdString();
    QElapsedTimer pause;
    pause.start();
    ASSERT_TRUE(openTrayMenuShowing(QStringLiteral("Resume")).has_value())
        << "the tray menu offers no Resume Recording while paused";
    saveScreenArea(QRect(1920 - 560, 0, 560, 520), QStringLiteral("screen_recording_tray_paused"));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    // The open menu holds the keyboard: the shortcut reaches the program only once it has gone.
    ASSERT_TRUE(trayMenuGone(QStringLiteral("Resume"))) << "the tray menu stayed after Escape";
    ASSERT_TRUE(key(QStringLiteral("super+shift+8")));
    ASSERT_TRUE(logged(QStringLiteral("screencast resumed"))) << log().toStdString();
    const double paused = pause.elapsed() / 1000.0;
    // The movie's first fragment after the pause (two seconds of footage) is on disk.
    ASSERT_TRUE(fragmentWritten()) << log().toStdString();

    // Stop Recording from the tray menu.
    const std::optional<QRect> stopItem = openTrayMenuShowing(QStringLiteral("Stop"));
    ASSERT_TRUE(stopItem.has_value()) << "the tray menu offers no Stop Recording";
    saveScreenArea(QRect(1920 - 560, 0, 560, 520), QStringLiteral("screen_recording_tray_menu"));
    const double recorded = take.elapsed() / 1000.0 - paused;
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(stopItem->center().x()),
                               QString::number(stopItem->center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(logged(QStringLiteral("screencast stopped displays=1"))) << log().toStdString();
    // The stop came between the click and the line that says so: the take lasted at least until the
    // click and at most until the line was read.
    const double recordedByStop = take.elapsed() / 1000.0 - paused;
    stopProcess(voice);
    // The take's hold on the key display ends with it (Keystrokes itself is off).
    EXPECT_TRUE(QTest::qWaitFor([] { return !visibleWindowNamed(QStringLiteral("Keystrokes")).has_value(); }, kTimeoutMs))
        << "the key display stayed after the take";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/meta.json")); }, kTimeoutMs))
        << log().toStdString();

    ASSERT_TRUE(saveTheReviewAsItIs()) << log().toStdString();
    const auto readMeta = [&] {
        QFile file(folder + QStringLiteral("/meta.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return readMeta().contains(QStringLiteral("review")); }, kTimeoutMs))
        << log().toStdString();

    const QJsonObject meta = readMeta();
    EXPECT_EQ(meta.value(QStringLiteral("target")).toString(), QStringLiteral("display"));
    // As long as the take recorded, the pause left out (within what the test's reading of the log
    // can tell: each line is read a moment after it was written).
    EXPECT_GE(meta.value(QStringLiteral("duration")).toDouble(), recorded - 0.4)
        << "paused " << paused << " s; " << QJsonDocument(meta).toJson().toStdString();
    EXPECT_LE(meta.value(QStringLiteral("duration")).toDouble(), recordedByStop + 0.4)
        << "paused " << paused << " s; " << QJsonDocument(meta).toJson().toStdString();
    const QJsonArray videos = meta.value(QStringLiteral("videos")).toArray();
    ASSERT_EQ(videos.size(), 1) << QJsonDocument(meta).toJson().toStdString();
    const QString movie = folder + QLatin1Char('/') + videos.first().toObject().value(QStringLiteral("file")).toString();

    QSize size;
    QString videoCodec;
    std::optional<int> microphone;
    std::optional<int> computer;
    for (const QJsonValue& stream : streams(movie)) {
        const QJsonObject s = stream.toObject();
        const QString type = s.value(QStringLiteral("codec_type")).toString();
        if (type == QStringLiteral("video")) {
            videoCodec = s.value(QStringLiteral("codec_name")).toString();
            size = QSize(s.value(QStringLiteral("width")).toInt(), s.value(QStringLiteral("height")).toInt());
        } else if (type == QStringLiteral("audio") && s.value(QStringLiteral("codec_name")).toString() == QStringLiteral("aac")
                   && s.value(QStringLiteral("sample_rate")).toString() == QStringLiteral("48000")) {
            (s.value(QStringLiteral("channels")).toInt() == 1 ? microphone : computer) = s.value(QStringLiteral("index")).toInt();
        }
    }
    EXPECT_EQ(videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(size, QSize(1920, 1080)) << "the whole screen";
    ASSERT_TRUE(computer.has_value()) << "no stereo track of the computer's sound";
    ASSERT_TRUE(microphone.has_value()) << "no mono track of the microphone";
    // The voice is on the microphone's track: speech, far above the silence of a dead source.
    const std::optional<double> voiceLevel = rmsLevel(movie, *microphone);
    ASSERT_TRUE(voiceLevel.has_value());
    EXPECT_GT(*voiceLevel, -40.0) << "the microphone's track is silent";
    EXPECT_LT(*voiceLevel, -3.0);

    // The frames show the stroke.
    const QList<QImage> pictures = frames(movie, QStringLiteral("fps=4"), QStringLiteral("frames"));
    ASSERT_FALSE(pictures.isEmpty());
    int withStroke = 0;
    for (const QImage& picture : pictures)
        if (redOnStrokeRow(picture) > 300)
            ++withStroke;
    EXPECT_GT(withStroke, 0) << pictures.size() << " frames";
    // The shortcuts' keycaps are in the movie, although the capture leaves the program's windows out.
    EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(), [](const QImage& p) { return keycapPixels(p) > 2000; }))
        << "no frame of " << pictures.size() << " shows the shortcuts pressed";
    // The ring lasts half a second: every frame's corner by the click.
    const QList<QImage> corners = frames(movie,
                                         QStringLiteral("crop=%1:%2:%3:%4")
                                             .arg(kRingCorner.width())
                                             .arg(kRingCorner.height())
                                             .arg(kRingCorner.x())
                                             .arg(kRingCorner.y()),
                                         QStringLiteral("corners"));
    ASSERT_FALSE(corners.isEmpty());
    EXPECT_TRUE(std::any_of(corners.begin(), corners.end(), [](const QImage& p) { return ringPixels(p) > 4; }))
        << "no frame of " << corners.size() << " shows the ring at the click: " << log().toStdString();
    if (!pictures.isEmpty())
        pictures.back().save(screenshotPath(QStringLiteral("screen_recording_last_frame")));

    // The recordings library lists the take.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile index(home.filePath(QStringLiteral("data/Vellumet/screengrabs/recordings.json")));
            if (!index.open(QIODevice::ReadOnly))
                return false;
            for (const QJsonValue& entry : QJsonDocument::fromJson(index.readAll()).object().value(QStringLiteral("recordings")).toArray())
                if (QFileInfo(entry.toObject().value(QStringLiteral("folder")).toString()).canonicalFilePath() ==
                    QFileInfo(folder).canonicalFilePath())
                    return true;
            return false;
        },
        kTimeoutMs))
        << log().toStdString();
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

} // namespace
} // namespace vl::test
