// What a whole-screen take shows where the program's own windows are left out of it, and while a
// compositing manager comes or goes, in the real executable on an X server with openbox whose
// desktop is a plain colour (xsetroot, no root pixmap), with no compositing manager and with
// xcompmgr; the movies read with libav frame by frame:
// - the control bar's place shows what lies beneath the bar: the desktop as the screen shows it
//   beside the bar, and a window of the test's own that the user slides under half of it;
// - across the manager's going or coming, every frame shows the desktop and the windows whole:
//   the last whole picture, never a black or half-drawn one.
#include "app/x11/recording_take.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <vector>

namespace vl::test {
namespace {

// The desktop's plain colour, which the root shows where no window lies (no compositing manager).
const QColor kDesktopBeneathRoot(58, 110, 165);

// The share of a picture's pixels within `tolerance` of `colour` (the encoder's rounding).
double desktopBeneathShare(const QImage& picture, QColor colour, int tolerance = 24)
{
    if (picture.isNull())
        return 0;
    qint64 matching = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            matching += recordingColourDistance(picture.pixelColor(x, y), colour) <= tolerance;
    return double(matching) / double(qint64(picture.width()) * picture.height());
}

// The share of a picture's pixels that are black (or nearly).
double desktopBeneathBlack(const QImage& picture)
{
    return desktopBeneathShare(picture, QColor(0, 0, 0), 30);
}

// The frames a test checks: those from half a second on.
std::vector<size_t> desktopBeneathChecked(const RecordingTakeCrops& frames)
{
    std::vector<size_t> checked;
    for (size_t i = 0; i < frames.times.size(); ++i)
        if (frames.times[i] >= 0.5)
            checked.push_back(i);
    return checked;
}

class RecordingDesktopBeneathX11Test : public RecordingTakeX11Test {
protected:
    void prepare() override
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), kDesktopBeneathRoot.name()}), 0)
            << "xsetroot is missing";
        if (withManager()) {
            ASSERT_NO_FATAL_FAILURE(startManager());
        }
        writeSettings({QStringLiteral("screenshotTools")}, [](platform::UserDefaults& defaults) {
            // Record Screen on its default key, Stop Recording on Super+Shift+9 (the stored key
            // codes: 23 the 5 key, 25 the 9 key).
            defaults.set(QStringLiteral("capabilityShortcuts"),
                         QByteArray(R"({"screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
                                        "screencastStop": {"keyCode": 25, "modifiers": 768, "displayName": "⇧⌘9"}})"));
            setQuietTakeDefaults(defaults);
            // A whole-screen take, the program's windows and its controls left out.
            setPickerChoices(defaults, QStringLiteral("screen"), false, false);
        });
    }

    void TearDown() override
    {
        RecordingTakeX11Test::TearDown();
        QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-def")});
    }

    // Super+Shift+5, then Return in the picker; waits until the take records.
    void startTake()
    {
        const int opened = int(log().count(QStringLiteral("screencast picker opened")));
        ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return log().count(QStringLiteral("screencast picker opened")) > opened; },
                                    kTimeoutMs))
            << log().toStdString();
        ASSERT_TRUE(key(QStringLiteral("Return")));
        ASSERT_TRUE(logged(QStringLiteral("screencast started target=display"))) << log().toStdString();
    }

    // Stops the take by its shortcut; the movie, once its take is saved and the review closed.
    QString stopTake()
    {
        if (!key(QStringLiteral("super+shift+9")) || !logged(QStringLiteral("screencast stopped")))
            return {};
        const QString folder = captures() + QLatin1Char('/') + takes().value(0);
        if (!QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/meta.json")); }, kTimeoutMs))
            return {};
        if (reviewInFront() && !saveTheReviewAsItIs())
            return {};
        return folder + QStringLiteral("/video-1.mov");
    }
};

INSTANTIATE_TEST_SUITE_P(Compositing, RecordingDesktopBeneathX11Test, ::testing::Bool(), recordingCompositingName);

TEST_P(RecordingDesktopBeneathX11Test, TheControlBarsPlaceShowsTheDesktopAndTheWindowBeneathIt)
{
    startApplication();
    ASSERT_TRUE(moveTo(QPoint(100, 1000)));
    ASSERT_NO_FATAL_FAILURE(startTake());
    QElapsedTimer take;
    take.start();
    std::optional<QRect> bar;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bar = recordingControlBar(application.processId())).has_value(); },
                                kTimeoutMs))
        << "no control bar while recording";
    // The desktop as the screen shows it, beside the bar.
    const QRect beside(bar->right() + 20, bar->top(), 40, bar->height());
    QColor desktop;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage picture = screenPicture(beside);
            desktop = picture.pixelColor(picture.width() / 2, picture.height() / 2);
            return desktopBeneathShare(picture, desktop, 0) == 1.0;
        },
        kTimeoutMs))
        << "the desktop beside the bar is not of one colour";
    ASSERT_TRUE(record(1.5));
    // A window slid under the bar's left half (the bar stays in front of it).
    const QColor paper(200, 60, 150);
    RecordingStillWindow window(QStringLiteral("Beneath"), paper);
    window.setGeometry(bar->left() - 200, bar->top() - 100, 200 + bar->width() / 2, 300);
    ASSERT_NO_FATAL_FAILURE(showInFront(window));
    const QRect client = *windowGeometry(window.winId());
    const double slidAt = take.elapsed() / 1000.0;
    ASSERT_TRUE(record(1.5));
    saveScreenArea(QRect(0, 0, 1920, 1080), screenshot(QStringLiteral("recording_beneath_screen")));
    const QString movie = stopTake();
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();

    // The bar's box, its part over the window and its part over the bare desktop (a few pixels in
    // from the window's edge, which the encoder blurs).
    const QRect overWindow = bar->intersected(client).adjusted(2, 2, -4, -2);
    const QRect overDesktop = QRect(QPoint(client.right() + 5, bar->top()), bar->bottomRight()).adjusted(0, 2, -2, -2);
    ASSERT_FALSE(overWindow.isEmpty());
    ASSERT_FALSE(overDesktop.isEmpty());
    const RecordingTakeCrops frames = readRecordingTakeCrops(movie, {*bar, overWindow, overDesktop, QRect(0, 0, 1920, 1080)});
    ASSERT_FALSE(frames.times.empty()) << movie.toStdString();
    QStringList black;
    // The share of the whole first frame that is black, where the bar's place is.
    double blackOfFrame = 0;
    QStringList notDesktop;
    QStringList notWindow;
    const std::vector<size_t> checkedFrames = desktopBeneathChecked(frames);
    const int checked = int(checkedFrames.size());
    for (const size_t i : checkedFrames) {
        const double t = frames.times[i];
        if (desktopBeneathBlack(frames.pictures[0][i]) > 0.05) {
            if (black.isEmpty()) {
                frames.pictures[3][i].save(screenshotPath(screenshot(QStringLiteral("recording_beneath_black"))));
                blackOfFrame = desktopBeneathBlack(frames.pictures[3][i]);
            }
            black << QString::number(t, 'f', 2);
        }
        if (desktopBeneathShare(frames.pictures[2][i], desktop) < 0.98)
            notDesktop << QString::number(t, 'f', 2);
        if (t > slidAt + 0.5 && desktopBeneathShare(frames.pictures[1][i], paper) < 0.98)
            notWindow << QString::number(t, 'f', 2);
    }
    frames.pictures[3][frames.times.size() / 2].save(screenshotPath(screenshot(QStringLiteral("recording_beneath_take"))));
    ASSERT_GT(checked, 0);
    EXPECT_TRUE(black.isEmpty()) << "the bar's place is black in " << black.size() << " of " << checked
                                 << " frames, from " << black.value(0).toStdString() << " s (" << blackOfFrame * 100
                                 << " % of that frame black)";
    EXPECT_TRUE(notDesktop.isEmpty()) << "the bar's place is not the desktop (" << desktop.name().toStdString() << ") in "
                                      << notDesktop.size() << " of " << checked << " frames";
    EXPECT_TRUE(notWindow.isEmpty()) << "the bar's place over the window is not the window in " << notWindow.size()
                                     << " frames: " << notWindow.join(u' ').toStdString();
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

// The manager goes (with xcompmgr at first) or comes (without it) while a whole-screen take
// records a still window on the plain desktop: the screen itself may show the desktop black, the
// windows missing or the program's translucent windows black for a few moments, and the take
// holds the last whole picture over them. Every frame shows the window whole and the desktop
// beside it as one of the two desktops the screen shows, before and after.
TEST_P(RecordingDesktopBeneathX11Test, EveryFrameIsWholeWhileTheManagerComesOrGoes)
{
    const QColor green(40, 160, 90);
    RecordingStillWindow still(QStringLiteral("Still"), green);
    still.setGeometry(300, 200, 600, 400);
    ASSERT_NO_FATAL_FAILURE(showInFront(still));
    const QRect client = *windowGeometry(still.winId());
    const QRect bare(1300, 300, 300, 300);
    startApplication();
    ASSERT_TRUE(moveTo(QPoint(100, 1000)));
    const QColor desktopBefore = screenPicture(bare).pixelColor(150, 150);
    ASSERT_NO_FATAL_FAILURE(startTake());
    QElapsedTimer take;
    take.start();
    ASSERT_TRUE(record(1.5));
    const double changedFrom = take.elapsed() / 1000.0;
    if (withManager()) {
        ASSERT_NO_FATAL_FAILURE(stopManager());
    } else {
        ASSERT_NO_FATAL_FAILURE(startManager());
    }
    const double changedTo = take.elapsed() / 1000.0;
    // The desktop the screen shows after the change: the root's own colour without a manager,
    // what the manager paints with one.
    QColor desktopAfter;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage picture = screenPicture(bare);
            desktopAfter = picture.pixelColor(150, 150);
            return desktopBeneathShare(picture, desktopAfter, 0) == 1.0
                && (withManager() ? desktopAfter == kDesktopBeneathRoot
                                  : desktopAfter != kDesktopBeneathRoot && desktopAfter != QColor(Qt::black));
        },
        kTimeoutMs))
        << "the desktop never showed as it does " << (withManager() ? "without" : "with") << " the manager";
    ASSERT_TRUE(record(1.5));
    const QString movie = stopTake();
    ASSERT_FALSE(movie.isEmpty()) << log().toStdString();

    const QRect inside = client.adjusted(20, 20, -20, -20);
    const RecordingTakeCrops frames = readRecordingTakeCrops(movie, {inside, bare, QRect(0, 0, 1920, 1080)});
    ASSERT_FALSE(frames.times.empty()) << movie.toStdString();
    QStringList broken;
    const std::vector<size_t> checkedFrames = desktopBeneathChecked(frames);
    const int checked = int(checkedFrames.size());
    for (const size_t i : checkedFrames) {
        const double t = frames.times[i];
        const double window = desktopBeneathShare(frames.pictures[0][i], green);
        const double desktop = std::max(desktopBeneathShare(frames.pictures[1][i], desktopBefore),
                                        desktopBeneathShare(frames.pictures[1][i], desktopAfter));
        if (window < 0.95 || desktop < 0.95) {
            if (broken.isEmpty())
                frames.pictures[2][i].save(screenshotPath(screenshot(QStringLiteral("recording_manager_change_broken"))));
            broken << QStringLiteral("%1 s (window %2, desktop %3, black %4)")
                          .arg(t, 0, 'f', 2)
                          .arg(window, 0, 'f', 2)
                          .arg(desktop, 0, 'f', 2)
                          .arg(desktopBeneathBlack(frames.pictures[2][i]), 0, 'f', 3);
        }
    }
    ASSERT_GT(checked, 0);
    EXPECT_TRUE(broken.isEmpty()) << broken.size() << " of " << checked << " frames are not whole; the manager changed from "
                                  << changedFrom << " s to " << changedTo << " s: " << broken.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

} // namespace
} // namespace vl::test
