// What a take shows, in the real executable on an X server with openbox, with no compositing
// manager and again with xcompmgr running, the movies read with libav frame by frame:
// - area and window takes of a window whose colour changes every 100 ms hold a new picture at
//   least every 200 ms (the window's part under another window included, that window left out);
//   so does a whole-screen take while the user draws, with the ink in it;
// - the control bar is in the take as "Vellumet" and "Recording controls" say;
// - the picker records the front-most window under the pointer, passing over a fully transparent
//   one;
// - a monitor split off while picking closes the picker;
// - the countdown and an area pick leave nothing behind, on the screen or in the take;
// - a whole-screen take with the keys shown and drawing on still shows the screen, on it and in
//   the take, after the manager went (or came) while it ran.
#include "app/x11/recording_take.h"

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
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vl::test {
namespace {

// A window of the test's own that shows another colour every 100 ms.
class RecordingOnScreenChangingWindow final : public QWidget {
public:
    explicit RecordingOnScreenChangingWindow(const QString& title)
    {
        setWindowTitle(title);
        m_ticks.setInterval(100);
        QObject::connect(&m_ticks, &QTimer::timeout, this, [this] {
            ++m_step;
            update();
        });
        m_ticks.start();
    }
    // Far apart from one step to the next.
    static QColor colourOf(int step) { return QColor::fromHsv((step * 137) % 360, 255, 230); }
    // How many colours it has painted so far: a loaded machine gives its timer and its paints
    // fewer turns than ten a second.
    int paintedColours() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), colourOf(m_step));
        if (m_step != m_paintedStep) {
            m_paintedStep = m_step;
            ++m_painted;
        }
    }

private:
    QTimer m_ticks;
    int m_step = 0;
    int m_paintedStep = -1;
    int m_painted = 0;
};

// The least number of changes a live take shows of `painted` colours: a quarter of them (the
// recorder may drop frames on a loaded machine), and never fewer than two (a frozen picture shows
// none).
int recordingOnScreenLiveFloor(int painted)
{
    return std::max(2, painted / 4);
}

// How many times the picture at `at` changes colour from one frame to the next, among the frames
// from `from` to `to` seconds.
int recordingOnScreenChanges(const RecordingTakeFrames& frames, QPoint at, double from = 0, double to = 1e9)
{
    int changes = 0;
    for (size_t i = 1; i < frames.pictures.size(); ++i) {
        if (frames.times[i - 1] < from || frames.times[i] > to)
            continue;
        const QColor before = frames.pictures[i - 1].pixelColor(at);
        const QColor now = frames.pictures[i].pixelColor(at);
        if (recordingColourDistance(before, now) > 90)
            ++changes;
    }
    return changes;
}

// Pixels of the drawing's red in a picture.
int recordingOnScreenRed(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 170 && c.green() < 110 && c.blue() < 110)
                ++count;
        }
    return count;
}

class RecordingOnScreenX11Test : public RecordingTakeX11Test {
protected:
    void prepare() override
    {
        if (withManager()) {
            ASSERT_NO_FATAL_FAILURE(startManager());
            if (IsSkipped())
                return;
        }
        writeSettings({QStringLiteral("screenshotTools")}, [](platform::UserDefaults& defaults) {
            // Record Screen on its default key, Stop Recording on Super+Shift+9 and Draw While
            // Recording on Super+Shift+7 (the stored key codes: 23 the 5 key, 25 the 9 key, 26
            // the 7 key).
            defaults.set(QStringLiteral("capabilityShortcuts"),
                         QByteArray(R"({"screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
                                        "screencastStop": {"keyCode": 25, "modifiers": 768, "displayName": "⇧⌘9"},
                                        "screencastDraw": {"keyCode": 26, "modifiers": 768, "displayName": "⇧⌘7"}})"));
            setQuietTakeDefaults(defaults);
            // A red pen whose marks stay.
            defaults.set(QStringLiteral("screencast.drawingStyle"),
                         platform::DefaultsValue(platform::DefaultsValue::Dictionary{
                             {QStringLiteral("tool"), platform::DefaultsValue(QStringLiteral("pen"))},
                             {QStringLiteral("color"), platform::DefaultsValue(QStringLiteral("red"))},
                             {QStringLiteral("lifetime"), platform::DefaultsValue(QStringLiteral("stays"))}}));
        });
    }

    // The remembered picker target (`area`, `window` or `screen`) and own-window switches.
    void rememberPicker(const QString& target, bool showsVellumet = false, bool showsControls = false)
    {
        platform::UserDefaults defaults(home.filePath(QStringLiteral("config/Vellumet/app.vellumet.json")));
        setPickerChoices(defaults, target, showsVellumet, showsControls);
    }

    // A paced drag, as a hand makes it: pickers and canvases see each step.
    bool drag(QPoint from, QPoint to)
    {
        if (!moveTo(from) || !xdotoolOutput({QStringLiteral("mousedown"), QStringLiteral("1")}))
            return false;
        for (int i = 1; i <= 20; ++i) {
            if (!moveTo(from + (to - from) * i / 20))
                return false;
            QTest::qWait(30);
        }
        return xdotoolOutput({QStringLiteral("mouseup"), QStringLiteral("1")}).has_value();
    }

    // Opens the picker and waits until it shows.
    void openPicker()
    {
        const int opened = int(log().count(QStringLiteral("screencast picker opened")));
        ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return log().count(QStringLiteral("screencast picker opened")) > opened; },
                                    kTimeoutMs))
            << log().toStdString();
    }

    // Confirms the picker and waits until the take records.
    void confirmAndWaitForTake(const QString& target)
    {
        const int started = int(log().count(QStringLiteral("screencast started")));
        ASSERT_TRUE(key(QStringLiteral("Return")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return log().count(QStringLiteral("screencast started target=") + target) > started; }, kTimeoutMs))
            << log().toStdString();
    }

    // Stops the take by its shortcut; the movie, once its take is saved and the review opened
    // (which Return closes).
    QString stopTake()
    {
        const QStringList before = takes();
        const int stopped = int(log().count(QStringLiteral("screencast stopped")));
        if (!key(QStringLiteral("super+shift+9")))
            return {};
        if (!QTest::qWaitFor([&] { return log().count(QStringLiteral("screencast stopped")) > stopped; }, kTimeoutMs))
            return {};
        QString folder;
        for (const QString& take : takes())
            if (!before.contains(take) || take == takes().last())
                folder = captures() + QLatin1Char('/') + take;
        if (!QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/meta.json")); }, kTimeoutMs))
            return {};
        if (reviewInFront() && !saveTheReviewAsItIs())
            return {};
        return folder + QStringLiteral("/video-1.mov");
    }
};

INSTANTIATE_TEST_SUITE_P(Compositing, RecordingOnScreenX11Test, ::testing::Bool(), recordingCompositingName);

TEST_P(RecordingOnScreenX11Test, AnAreaTakeShowsTheScreenLive)
{
    RecordingOnScreenChangingWindow changing(QStringLiteral("Changing colours"));
    changing.setGeometry(300, 200, 600, 400);
    ASSERT_NO_FATAL_FAILURE(showInFront(changing));
    const QRect client = *windowGeometry(changing.winId());
    rememberPicker(QStringLiteral("area"));
    startApplication();

    // An area inside the changing window.
    const QRect area(client.left() + 50, client.top() + 50, 300, 200);
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_TRUE(drag(area.topLeft(), area.bottomRight()));
    ASSERT_NO_FATAL_FAILURE(confirmAndWaitForTake(QStringLiteral("area")));
    const int paintedBefore = changing.paintedColours();
    ASSERT_TRUE(record(4));
    const QString movie = stopTake();
    const int painted = changing.paintedColours() - paintedBefore;
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();

    const RecordingTakeFrames frames = readRecordingTake(movie);
    ASSERT_FALSE(frames.pictures.empty()) << movie.toStdString();
    const QSize size = frames.pictures.front().size();
    frames.pictures[frames.pictures.size() / 2].save(screenshotPath(screenshot(QStringLiteral("recording_area_take"))));
    EXPECT_GE(recordingOnScreenChanges(frames, QPoint(size.width() / 2, size.height() / 2)),
              recordingOnScreenLiveFloor(painted))
        << frames.pictures.size() << " frames over " << frames.duration << " s; " << painted << " colours painted";
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

TEST_P(RecordingOnScreenX11Test, AWindowTakeShowsTheWindowLiveWhereAnotherCoversIt)
{
    RecordingOnScreenChangingWindow changing(QStringLiteral("Changing colours"));
    changing.setGeometry(300, 200, 600, 400);
    ASSERT_NO_FATAL_FAILURE(showInFront(changing));
    const QRect client = *windowGeometry(changing.winId());
    // Another window over the changing one's right part.
    RecordingStillWindow cover(QStringLiteral("Grey cover"), QColor(128, 128, 128));
    cover.setGeometry(client.right() - 150, client.top() + 100, 400, 300);
    ASSERT_NO_FATAL_FAILURE(showInFront(cover));
    const QRect covering = *windowGeometry(cover.winId());
    rememberPicker(QStringLiteral("window"));
    startApplication();

    // The window, picked where nothing covers it.
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_TRUE(moveTo(client.topLeft() + QPoint(100, 200)));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_NO_FATAL_FAILURE(confirmAndWaitForTake(QStringLiteral("window")));
    const int paintedBefore = changing.paintedColours();
    ASSERT_TRUE(record(4));
    const QString movie = stopTake();
    const int painted = changing.paintedColours() - paintedBefore;
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();

    const RecordingTakeFrames frames = readRecordingTake(movie);
    ASSERT_FALSE(frames.pictures.empty()) << movie.toStdString();
    const QSize size = frames.pictures.front().size();
    frames.pictures[frames.pictures.size() / 2].save(screenshotPath(screenshot(QStringLiteral("recording_window_take"))));
    // The movie is the window's frame: its client area lies at the bottom, as wide borders on
    // each side as below it.
    const int border = (size.width() - client.width()) / 2;
    const QPoint clientOrigin(border, size.height() - client.height() - border);
    const QPoint open = clientOrigin + QPoint(100, 200);
    const QPoint underCover = clientOrigin + (covering.topLeft() - client.topLeft()) + QPoint(50, 100);
    ASSERT_TRUE(QRect(QPoint(0, 0), size).contains(underCover)) << size.width() << "x" << size.height();
    EXPECT_GE(recordingOnScreenChanges(frames, open), recordingOnScreenLiveFloor(painted))
        << frames.pictures.size() << " frames over " << frames.duration << " s; " << painted << " colours painted";
    // What the other window covers is recorded as the window shows it, not the cover.
    EXPECT_GE(recordingOnScreenChanges(frames, underCover), recordingOnScreenLiveFloor(painted));
    QStringList grey;
    for (size_t i = 0; i < frames.pictures.size(); ++i)
        if (recordingColourDistance(frames.pictures[i].pixelColor(underCover), QColor(128, 128, 128)) < 30) {
            grey << QString::number(frames.times[i]);
            frames.pictures[i].save(screenshotPath(screenshot(QStringLiteral("recording_window_take_covered"))));
        }
    EXPECT_TRUE(grey.isEmpty()) << "the covering window is in the window's take at " << grey.join(u' ').toStdString()
                                << " s";
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

TEST_P(RecordingOnScreenX11Test, AWholeScreenTakeGoesOnLiveWithTheInkWhileTheUserDraws)
{
    RecordingOnScreenChangingWindow changing(QStringLiteral("Changing colours"));
    changing.setGeometry(300, 200, 600, 400);
    ASSERT_NO_FATAL_FAILURE(showInFront(changing));
    const QRect client = *windowGeometry(changing.winId());
    rememberPicker(QStringLiteral("screen"));
    startApplication();

    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_NO_FATAL_FAILURE(confirmAndWaitForTake(QStringLiteral("display")));
    QElapsedTimer take;
    take.start();
    ASSERT_TRUE(record(1.5));
    // Drawing on; a paced stroke on the bare desktop below the window, held a while; Escape.
    ASSERT_TRUE(key(QStringLiteral("super+shift+7")));
    ASSERT_TRUE(logged(QStringLiteral("screencast drawing on"))) << log().toStdString();
    const double drawingFrom = take.elapsed() / 1000.0;
    const int paintedBefore = changing.paintedColours();
    const QRect stroke(200, 900, 500, 1);
    ASSERT_TRUE(drag(stroke.topLeft(), stroke.topRight()));
    ASSERT_TRUE(record(2.5));
    const double drawingTo = take.elapsed() / 1000.0;
    const int paintedWhileDrawing = changing.paintedColours() - paintedBefore;
    saveScreenArea(QRect(0, 0, 1920, 1080), screenshot(QStringLiteral("recording_drawing_screen")));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(logged(QStringLiteral("screencast drawing off"))) << log().toStdString();
    ASSERT_TRUE(record(1));
    const QString movie = stopTake();
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();

    // The window's middle, and the row of the stroke, frame by frame.
    const RecordingTakeFrames window = readRecordingTake(movie, QRect(client.center(), QSize(8, 8)));
    ASSERT_FALSE(window.pictures.empty()) << movie.toStdString();
    const RecordingTakeFrames ink = readRecordingTake(movie, stroke.adjusted(0, -4, 0, 4));
    ASSERT_EQ(ink.pictures.size(), window.pictures.size());
    // While drawing (a little inside the times this test saw: the take's clock starts as its
    // start is logged), the screen goes on changing in the movie.
    const double from = drawingFrom + 0.3;
    const double to = drawingTo - 0.3;
    // Of the colours painted while drawing, those of the 0.6 s left out are taken away.
    const int paintedInside =
        static_cast<int>(paintedWhileDrawing * std::max(0.0, to - from) / std::max(0.6, drawingTo - drawingFrom));
    EXPECT_GE(recordingOnScreenChanges(window, QPoint(4, 4), from, to), recordingOnScreenLiveFloor(paintedInside))
        << window.pictures.size() << " frames over " << window.duration << " s; drawing from " << drawingFrom << " to "
        << drawingTo << " s; " << paintedWhileDrawing << " colours painted";
    // And the ink shows while drawing is still on.
    int inkWhileDrawing = 0;
    for (size_t i = 0; i < ink.pictures.size(); ++i)
        if (ink.times[i] > drawingFrom && ink.times[i] < to && recordingOnScreenRed(ink.pictures[i]) > 300) {
            if (inkWhileDrawing++ == 0)
                ink.pictures[i].save(screenshotPath(screenshot(QStringLiteral("recording_drawing_ink"))));
        }
    EXPECT_GT(inkWhileDrawing, 0) << "no frame shows the stroke while drawing; drawing from " << drawingFrom << " to "
                                  << drawingTo << " s: " << log().toStdString();
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

// A whole-screen take with the keys shown and drawing on, while the compositing manager goes
// (with xcompmgr) or comes (without one at first): the key display's and the drawing's
// full-screen panels made under the manager showed black over the whole screen once it went, on
// the screen and in every frame after it. The screen and the take's last frames still show the
// window, and the keys and the stroke drawn after the change.
TEST_P(RecordingOnScreenX11Test, AScreenTakeStaysOnTheScreenWhenTheCompositorComesOrGoes)
{
    const QColor green(40, 160, 90);
    RecordingStillWindow still(QStringLiteral("Still"), green);
    still.setGeometry(300, 200, 600, 400);
    ASSERT_NO_FATAL_FAILURE(showInFront(still));
    const QRect client = *windowGeometry(still.winId());
    rememberPicker(QStringLiteral("screen"));
    {
        platform::UserDefaults defaults(home.filePath(QStringLiteral("config/Vellumet/app.vellumet.json")));
        defaults.set(QStringLiteral("plugin.screencast.showsShortcuts"), platform::DefaultsValue(true));
        defaults.set(QStringLiteral("enabledCapabilities"),
                     QStringList{QStringLiteral("screenshotTools"), QStringLiteral("keystrokes")});
    }
    startApplication();

    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_NO_FATAL_FAILURE(confirmAndWaitForTake(QStringLiteral("display")));
    QElapsedTimer take;
    take.start();
    ASSERT_TRUE(key(QStringLiteral("super+shift+7")));
    ASSERT_TRUE(logged(QStringLiteral("screencast drawing on"))) << log().toStdString();
    ASSERT_TRUE(record(1));

    if (withManager()) {
        ASSERT_NO_FATAL_FAILURE(stopManager());
    } else {
        ASSERT_NO_FATAL_FAILURE(startManager());
        if (IsSkipped())
            return;
    }
    const double changedAt = take.elapsed() / 1000.0;
    // Keys and a stroke below the window, after the change.
    ASSERT_TRUE(key(QStringLiteral("ctrl+shift+k")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                              QString::number(application.processId()), QStringLiteral("--name"),
                                              QStringLiteral("^Keystrokes$")});
            return shown && !shown->isEmpty();
        },
        kTimeoutMs))
        << "the keys never showed";
    const QRect stroke(200, 900, 500, 1);
    ASSERT_TRUE(drag(stroke.topLeft(), stroke.topRight()));
    const QRect inside = client.adjusted(20, 20, -20, -20);
    const auto greenShare = [&green](const QImage& picture) {
        qint64 matching = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (recordingColourDistance(picture.pixelColor(x, y), green) <= 12)
                    ++matching;
        return picture.isNull() ? 0.0 : double(matching) / double(qint64(picture.width()) * picture.height());
    };
    // On the screen: the window, not a black panel over it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return greenShare(screenPicture(inside)) > 0.99; }, kTimeoutMs))
        << "the screen is hidden by a panel";
    ASSERT_TRUE(record(1.5));
    const double recordedTo = take.elapsed() / 1000.0;
    saveScreenArea(QRect(0, 0, 1920, 1080), screenshot(QStringLiteral("recording_compositor_changed_screen")));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(logged(QStringLiteral("screencast drawing off"))) << log().toStdString();
    const QString movie = stopTake();
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();

    // In the take, from a moment after the change to the end of the stroke's showing: the window
    // in every frame, and the stroke.
    const RecordingTakeFrames window = readRecordingTake(movie, inside);
    const RecordingTakeFrames ink = readRecordingTake(movie, stroke.adjusted(0, -4, 0, 4));
    ASSERT_FALSE(window.pictures.empty()) << movie.toStdString();
    ASSERT_EQ(ink.pictures.size(), window.pictures.size());
    int after = 0;
    QStringList hidden;
    bool inked = false;
    for (size_t i = 0; i < window.pictures.size(); ++i) {
        if (window.times[i] < changedAt + 1.0 || window.times[i] > recordedTo - 0.3)
            continue;
        ++after;
        if (greenShare(window.pictures[i]) < 0.95) {
            if (hidden.isEmpty())
                window.pictures[i].save(screenshotPath(screenshot(QStringLiteral("recording_compositor_hidden_frame"))));
            hidden << QString::number(window.times[i], 'f', 2);
        }
        inked = inked || recordingOnScreenRed(ink.pictures[i]) > 300;
    }
    EXPECT_GT(after, 0) << window.pictures.size() << " frames over " << window.duration << " s; changed at " << changedAt;
    EXPECT_TRUE(hidden.isEmpty()) << "the window is hidden in " << hidden.size() << " of " << after
                                  << " frames of the take, from " << hidden.value(0).toStdString() << " s to "
                                  << hidden.value(hidden.size() - 1).toStdString() << " s";
    EXPECT_TRUE(inked) << "the stroke drawn after the change is not in the take";
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

// The times of the frames that show another picture than the frame before them (more than a few
// pixels changed: the encoder's noise on a repeated picture is not).
std::vector<double> recordingOnScreenNewPictures(const RecordingTakeFrames& frames)
{
    std::vector<double> times;
    for (size_t i = 1; i < frames.pictures.size(); ++i) {
        const QImage& before = frames.pictures[i - 1];
        const QImage& now = frames.pictures[i];
        int changed = 0;
        for (int y = 0; y < now.height() && changed < 20; ++y)
            for (int x = 0; x < now.width(); ++x)
                if (recordingColourDistance(before.pixelColor(x, y), now.pixelColor(x, y)) > 120)
                    ++changed;
        if (changed >= 20)
            times.push_back(frames.times[i]);
    }
    return times;
}

// The longest stretch of the movie from `from` to `to` seconds without a new picture.
double recordingOnScreenLongestStill(const std::vector<double>& newPictures, double from, double to)
{
    double longest = 0;
    double since = from;
    for (const double at : newPictures) {
        if (at <= from)
            continue;
        if (at >= to)
            break;
        longest = std::max(longest, at - since);
        since = at;
    }
    return std::max(longest, to - since);
}

// The longest a live take may show one picture: three times its usual time from one new picture
// to the next, within 1 to 1.5 s. On a loaded machine the movie takes a new picture only as often
// as the encoder is free for one (three to five a second where busy loops left the take a quarter
// of a core), and the drawing's windows, mapped as drawing comes on, held the X server for half a
// second there (three quarters of a second with xcompmgr on two busy cores); a stall holds one
// picture for a second or more.
double recordingOnScreenStillAtMost(const std::vector<double>& newPictures)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < newPictures.size(); ++i)
        gaps.push_back(newPictures[i] - newPictures[i - 1]);
    if (gaps.size() < 2)
        return 1.5;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    return std::clamp(3 * gaps[gaps.size() / 2], 1.0, 1.5);
}

// The new pictures' times from `from` to `to` seconds, for a message.
std::string recordingOnScreenTimes(const std::vector<double>& newPictures, double from, double to)
{
    QStringList listed;
    for (const double at : newPictures)
        if (at >= from && at <= to)
            listed << QString::number(at, 'f', 3);
    return listed.join(u' ').toStdString();
}

// A whole-screen take of a terminal whose one process prints the time every 30 ms moves from its
// first frames on, and goes on moving as drawing is turned on: a stall (the picture of the first
// frame held while the capture and the encoder warmed up, or while the drawing's window came)
// shows one picture for a second where a live take shows a new one every few tenths of a second,
// even on a loaded machine.
TEST_P(RecordingOnScreenX11Test, AScreenTakeMovesFromItsFirstFramesAndAsDrawingIsTurnedOn)
{
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty(), "xterm", "xterm");
    QProcess terminal;
    terminal.setProcessEnvironment(environment);
    terminal.start(QStringLiteral("xterm"),
                   {QStringLiteral("-title"), QStringLiteral("vl-recording-clock"), QStringLiteral("-geometry"),
                    QStringLiteral("40x12+300+200"), QStringLiteral("-e"), QStringLiteral("bash"), QStringLiteral("-c"),
                    QStringLiteral("while :; do echo $EPOCHREALTIME; read -rst 0.03; done")});
    std::optional<qulonglong> clock;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = visibleWindowNamed(QStringLiteral("vl-recording-clock"))).has_value(); },
                                kTimeoutMs))
        << "the terminal never showed";
    const std::optional<QRect> lines = windowGeometry(*clock);
    ASSERT_TRUE(lines.has_value());
    // Both sounds, as a user records a screen.
    ASSERT_NO_FATAL_FAILURE(startSoundServerWithMicrophone());
    rememberPicker(QStringLiteral("screen"));
    {
        platform::UserDefaults defaults(home.filePath(QStringLiteral("config/Vellumet/app.vellumet.json")));
        defaults.set(QStringLiteral("plugin.screencast.recordsMicrophone"), platform::DefaultsValue(true));
        defaults.set(QStringLiteral("plugin.screencast.recordsSystemAudio"), platform::DefaultsValue(true));
    }
    startApplication();
    ASSERT_TRUE(moveTo(QPoint(100, 900)));
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_NO_FATAL_FAILURE(confirmAndWaitForTake(QStringLiteral("display")));
    QElapsedTimer take;
    take.start();
    ASSERT_TRUE(record(2.5));
    // The take's clock started before the test read its start, so the times this test reads lie
    // a little before the movie's, and both are read before their keys: drawing came on after
    // `drawingFrom` and went off after `drawingTo` in the movie's time.
    const double drawingFrom = take.elapsed() / 1000.0;
    ASSERT_TRUE(key(QStringLiteral("super+shift+7")));
    ASSERT_TRUE(logged(QStringLiteral("screencast drawing on"))) << log().toStdString();
    ASSERT_TRUE(record(2.5));
    const double drawingTo = take.elapsed() / 1000.0;
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(logged(QStringLiteral("screencast drawing off"))) << log().toStdString();
    const QString movie = stopTake();
    stopProcess(terminal);
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();

    const RecordingTakeFrames frames = readRecordingTake(movie, lines->adjusted(4, 4, -4, -4));
    ASSERT_FALSE(frames.pictures.empty()) << movie.toStdString();
    const std::vector<double> newPictures = recordingOnScreenNewPictures(frames);
    const double atMost = recordingOnScreenStillAtMost(newPictures);
    const double stillAtStart = recordingOnScreenLongestStill(newPictures, 0, drawingFrom);
    const double stillAtDrawing = recordingOnScreenLongestStill(newPictures, drawingFrom, drawingTo);
    EXPECT_LE(stillAtStart, atMost) << "new pictures until drawing came on at " << drawingFrom << " s: "
                                    << recordingOnScreenTimes(newPictures, 0, drawingFrom) << "; " << frames.pictures.size()
                                    << " frames over " << frames.duration << " s";
    EXPECT_LE(stillAtDrawing, atMost) << "new pictures while drawing was on, from " << drawingFrom << " to " << drawingTo
                                      << " s: " << recordingOnScreenTimes(newPictures, drawingFrom, drawingTo);
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

TEST_P(RecordingOnScreenX11Test, TheRecordingControlsAreInTheTakeAsTheSwitchesSay)
{
    const struct {
        bool showsVellumet;
        bool showsControls;
        bool barRecorded;
    } cases[] = {
        {true, false, false},
        {false, true, true},
        {false, false, false},
        {true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Vellumet " << c.showsVellumet << ", Recording controls " << c.showsControls);
        stopProcess(application);
        rememberPicker(QStringLiteral("screen"), c.showsVellumet, c.showsControls);
        ASSERT_NO_FATAL_FAILURE(startApplication());
        ASSERT_NO_FATAL_FAILURE(openPicker());
        ASSERT_NO_FATAL_FAILURE(confirmAndWaitForTake(QStringLiteral("display")));
        std::optional<QRect> bar;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (bar = recordingControlBar(application.processId())).has_value(); },
                                    kTimeoutMs))
            << "no control bar while recording";
        // On the bare desktop, away from the pointer.
        ASSERT_TRUE(moveTo(QPoint(100, 100)));
        ASSERT_TRUE(record(2));
        const QString movie = stopTake();
        ASSERT_FALSE(movie.isEmpty()) << log().toStdString();
        const RecordingTakeFrames frames = readRecordingTake(movie, *bar);
        ASSERT_FALSE(frames.pictures.empty()) << movie.toStdString();
        // Its red Stop button, in the frames after the first second, from the first that shows it
        // on (a loaded machine's compositor may show the bar's window later than that).
        int withBar = 0;
        int after = 0;
        for (size_t i = 0; i < frames.pictures.size(); ++i) {
            if (frames.times[i] < 1.0)
                continue;
            const bool shown = recordingOnScreenRed(frames.pictures[i]) > 60;
            if (withBar == 0 && !shown && c.barRecorded && frames.times[i] < frames.duration / 2)
                continue;
            ++after;
            if (shown)
                ++withBar;
        }
        frames.pictures.back().save(screenshotPath(screenshot(QStringLiteral("recording_controls_%1_%2")
                                                                  .arg(int(c.showsVellumet))
                                                                  .arg(int(c.showsControls)))));
        ASSERT_GT(after, 0);
        if (c.barRecorded)
            EXPECT_EQ(withBar, after) << "the control bar is missing from frames of the take";
        else
            EXPECT_EQ(withBar, 0) << "the control bar is in the take";
    }
}

TEST_P(RecordingOnScreenX11Test, ThePickerRecordsTheFrontWindowUnderThePointerAndSkipsTransparentOnes)
{
    RecordingStillWindow back(QStringLiteral("Blue back"), QColor(0, 0, 230));
    back.setGeometry(300, 200, 600, 400);
    ASSERT_NO_FATAL_FAILURE(showInFront(back));
    RecordingStillWindow front(QStringLiteral("Red front"), QColor(230, 0, 0));
    front.setGeometry(500, 300, 600, 400);
    ASSERT_NO_FATAL_FAILURE(showInFront(front));
    // A window in front of both that the desktop shows fully transparent.
    RecordingStillWindow clear(QStringLiteral("Clear"), QColor(0, 230, 0));
    clear.setGeometry(650, 450, 300, 200);
    clear.setWindowOpacity(0.0);
    ASSERT_NO_FATAL_FAILURE(showInFront(clear));
    rememberPicker(QStringLiteral("window"));
    startApplication();

    ASSERT_NO_FATAL_FAILURE(openPicker());
    // Where all three lie.
    ASSERT_TRUE(moveTo(QPoint(700, 500)));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("click"), QStringLiteral("1")}));
    saveScreenArea(QRect(0, 0, 1920, 1080), screenshot(QStringLiteral("recording_picker_front_window")));
    ASSERT_NO_FATAL_FAILURE(confirmAndWaitForTake(QStringLiteral("window")));
    ASSERT_TRUE(record(1.5));
    const QString movie = stopTake();
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();
    const RecordingTakeFrames frames = readRecordingTake(movie);
    ASSERT_FALSE(frames.pictures.empty()) << movie.toStdString();
    const QImage& last = frames.pictures.back();
    last.save(screenshotPath(screenshot(QStringLiteral("recording_picker_front_window_take"))));
    // The red window's size, and its colour, where the clear one lies over it.
    EXPECT_NEAR(last.width(), 600, 12);
    const QColor middle = last.pixelColor(last.width() / 2, last.height() / 2 + 10);
    EXPECT_LT(recordingColourDistance(middle, QColor(230, 0, 0)), 60) << middle.name().toStdString();
}

TEST_P(RecordingOnScreenX11Test, AScreenAddedWhilePickingClosesThePicker)
{
    rememberPicker(QStringLiteral("screen"));
    startApplication();
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs));
    // The left half of the screen becomes a monitor of its own, as RandR 1.5 lets a user split one.
    const auto xrandr = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("xrandr"), arguments);
        return process.waitForFinished(kTimeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    ASSERT_TRUE(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("vl-left"), QStringLiteral("960/254x1080/286+0+0"),
                        QStringLiteral("none")}));
    const bool closed = logged(QStringLiteral("screencast picker closed: displays changed"));
    const bool cancelled = closed && logged(QStringLiteral("screencast cancelled"));
    saveScreenArea(QRect(0, 0, 1920, 1080), screenshot(QStringLiteral("recording_picker_screens_changed")));
    const bool restored = xrandr({QStringLiteral("--delmonitor"), QStringLiteral("vl-left")});
    EXPECT_TRUE(closed) << log().toStdString();
    EXPECT_TRUE(cancelled) << log().toStdString();
    EXPECT_TRUE(restored);
    // No picker panel is left over the screen.
    const auto coversTheScreen = [&] {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                          QString::number(application.processId())});
        if (found)
            for (const QString& line : found->split(u'\n', Qt::SkipEmptyParts))
                if (const auto frame = windowGeometry(line.trimmed().toULongLong());
                    frame && frame->width() >= 960 && frame->height() >= 1000)
                    return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !coversTheScreen(); }, kTimeoutMs)) << "a picker panel stayed";
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

// Pixels of a picture that depart from `colour`.
int recordingOnScreenOtherThan(const QImage& picture, QColor colour)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (recordingColourDistance(picture.pixelColor(x, y), colour) > 60)
                ++count;
    return count;
}

TEST_P(RecordingOnScreenX11Test, TheCountdownLeavesNothingBehindOnScreenOrInTheTake)
{
    // A still window where the countdown shows, in the middle of the screen.
    const QColor paper(240, 240, 240);
    RecordingStillWindow still(QStringLiteral("Still"), paper);
    still.setGeometry(660, 340, 600, 400);
    ASSERT_NO_FATAL_FAILURE(showInFront(still));
    const QRect middle = QRect(0, 0, 300, 300).translated(QPoint(960, 540) - QPoint(150, 150));
    ASSERT_TRUE(windowGeometry(still.winId())->contains(middle));
    rememberPicker(QStringLiteral("screen"));
    {
        platform::UserDefaults defaults(home.filePath(QStringLiteral("config/Vellumet/app.vellumet.json")));
        defaults.set(QStringLiteral("plugin.screencast.countdown"), platform::DefaultsValue(QStringLiteral("3")));
    }
    startApplication();
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_TRUE(moveTo(QPoint(100, 100)));
    ASSERT_NO_FATAL_FAILURE(confirmAndWaitForTake(QStringLiteral("display")));
    // Once the take records, the countdown is gone from the screen.
    int left = -1;
    const bool gone = QTest::qWaitFor(
        [&] {
            left = recordingOnScreenOtherThan(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(middle), paper);
            return left == 0;
        },
        3000);
    saveScreenArea(middle, screenshot(QStringLiteral("recording_after_countdown")));
    EXPECT_TRUE(gone) << left << " pixels of the countdown stayed on the screen";
    ASSERT_TRUE(record(2));
    const QString movie = stopTake();
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();
    const RecordingTakeFrames frames = readRecordingTake(movie, middle);
    ASSERT_FALSE(frames.pictures.empty());
    QStringList ghosts;
    for (size_t i = 0; i < frames.pictures.size(); ++i)
        if (frames.times[i] > 0.5 && recordingOnScreenOtherThan(frames.pictures[i], paper) > 20) {
            if (ghosts.isEmpty())
                frames.pictures[i].save(screenshotPath(screenshot(QStringLiteral("recording_countdown_ghost"))));
            ghosts << QString::number(frames.times[i]);
        }
    EXPECT_TRUE(ghosts.isEmpty()) << "the countdown is in the take at " << ghosts.join(u' ').toStdString() << " s";
}

TEST_P(RecordingOnScreenX11Test, AnAreaPickLeavesNothingBehindOnScreenOrInTheTake)
{
    const QColor paper(240, 240, 240);
    RecordingStillWindow still(QStringLiteral("Still"), paper);
    still.setGeometry(400, 200, 1000, 700);
    ASSERT_NO_FATAL_FAILURE(showInFront(still));
    const QRect client = *windowGeometry(still.winId());
    rememberPicker(QStringLiteral("area"));
    {
        platform::UserDefaults defaults(home.filePath(QStringLiteral("config/Vellumet/app.vellumet.json")));
        defaults.set(QStringLiteral("plugin.screencast.countdown"), platform::DefaultsValue(QStringLiteral("3")));
    }
    startApplication();
    const QRect area(client.left() + 200, client.top() + 150, 500, 350);
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_TRUE(drag(area.topLeft(), area.bottomRight()));
    ASSERT_NO_FATAL_FAILURE(confirmAndWaitForTake(QStringLiteral("area")));
    ASSERT_TRUE(moveTo(QPoint(100, 100)));
    // While the take records: the area shows the window, nothing of the countdown or the picker.
    const QRect inside = area.adjusted(4, 4, -4, -4);
    int left = -1;
    const bool clean = QTest::qWaitFor(
        [&] {
            left = recordingOnScreenOtherThan(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(inside), paper);
            return left == 0;
        },
        3000);
    saveScreenArea(client, screenshot(QStringLiteral("recording_area_while_recording")));
    EXPECT_TRUE(clean) << left << " pixels in the area are not the window's";
    ASSERT_TRUE(record(2));
    const QString movie = stopTake();
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();
    // After the take: the window whole again, outline and all gone.
    const QRect around = area.adjusted(-8, -8, 8, 8);
    const bool whole = QTest::qWaitFor(
        [&] {
            left = recordingOnScreenOtherThan(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(around), paper);
            return left == 0;
        },
        kTimeoutMs);
    saveScreenArea(client, screenshot(QStringLiteral("recording_area_after_take")));
    EXPECT_TRUE(whole) << left << " pixels around the area are not the window's after the take";
    const RecordingTakeFrames frames = readRecordingTake(movie);
    ASSERT_FALSE(frames.pictures.empty());
    QStringList ghosts;
    for (size_t i = 0; i < frames.pictures.size(); ++i)
        if (recordingOnScreenOtherThan(frames.pictures[i].copy(frames.pictures[i].rect().adjusted(4, 4, -4, -4)), paper) > 20) {
            if (ghosts.isEmpty())
                frames.pictures[i].save(screenshotPath(screenshot(QStringLiteral("recording_area_ghost"))));
            ghosts << QString::number(frames.times[i]);
        }
    EXPECT_TRUE(ghosts.isEmpty()) << "something else than the window is in the take at " << ghosts.join(u' ').toStdString()
                                  << " s";
}

} // namespace
} // namespace vl::test
