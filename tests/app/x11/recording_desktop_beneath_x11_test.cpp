// What a whole-screen take shows where the program's own windows are left out of it, and while a
// compositing manager comes or goes, in the real executable on an X server with openbox whose
// desktop is a plain colour (xsetroot, no root pixmap), with no compositing manager and with
// xcompmgr; the movies read with libav frame by frame:
// - the control bar's place shows what lies beneath the bar: the desktop as the screen shows it
//   beside the bar, and a window of the test's own that the user slides under half of it;
// - across the manager's going or coming, every frame shows the desktop and the windows whole:
//   the last whole picture, never a black or half-drawn one.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"
#include "core/capability.h"
#include "foundation/preference_migrations.h"
#include "platform/media/linux/libav_frame_reader.h"
#include "platform/user_defaults.h"
#include "support/enum_names.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vl::test {
namespace {

// The desktop's plain colour, which the root shows where no window lies (no compositing manager).
const QColor kDesktopBeneathRoot(58, 110, 165);

// A window of one still colour.
class DesktopBeneathWindow final : public QWidget {
public:
    DesktopBeneathWindow(const QString& title, QColor colour)
        : m_colour(colour)
    {
        setWindowTitle(title);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

int desktopBeneathDistance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The share of a picture's pixels within `tolerance` of `colour` (the encoder's rounding).
double desktopBeneathShare(const QImage& picture, QColor colour, int tolerance = 24)
{
    if (picture.isNull())
        return 0;
    qint64 matching = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            matching += desktopBeneathDistance(picture.pixelColor(x, y), colour) <= tolerance;
    return double(matching) / double(qint64(picture.width()) * picture.height());
}

// The share of a picture's pixels that are black (or nearly).
double desktopBeneathBlack(const QImage& picture)
{
    return desktopBeneathShare(picture, QColor(0, 0, 0), 30);
}

// The frames of a movie, each once, with their times: the parts `crops` of each.
struct DesktopBeneathFrames {
    std::vector<std::vector<QImage>> pictures; // [crop][frame]
    std::vector<double> times;
    double duration = 0;
};

DesktopBeneathFrames desktopBeneathRead(const QString& movie, const std::vector<QRect>& crops)
{
    DesktopBeneathFrames frames;
    frames.pictures.resize(crops.size());
    std::unique_ptr<platform::FrameReader> reader;
    try {
        reader = platform::openLibavFrameReader(movie);
    } catch (...) {
        return frames;
    }
    frames.duration = reader->duration();
    double last = -1;
    for (double t = 0; t <= frames.duration + 0.05; t += 1.0 / 120) {
        const std::optional<QImage> picture = reader->frameAt(t);
        if (!picture || reader->lastFrameTime() <= last)
            continue;
        last = reader->lastFrameTime();
        for (size_t i = 0; i < crops.size(); ++i)
            frames.pictures[i].push_back(picture->copy(crops[i]));
        frames.times.push_back(last);
    }
    return frames;
}

// Where the program's control bar lies while it records: its only window of a bar's shape.
std::optional<QRect> desktopBeneathControlBar(qint64 pid)
{
    const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                      QString::number(pid)});
    if (!found)
        return std::nullopt;
    for (const QString& line : found->split(u'\n', Qt::SkipEmptyParts))
        if (const auto frame = windowGeometry(line.trimmed().toULongLong());
            frame && frame->height() >= 24 && frame->height() <= 80 && frame->width() >= 150 && frame->width() <= 700)
            return frame;
    return std::nullopt;
}

class RecordingDesktopBeneathX11Test : public DesktopTest, public ::testing::WithParamInterface<bool> {
protected:
    bool withManager() const { return GetParam(); }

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
            QStringList known;
            for (const core::Capability capability : support::allCases<core::Capability>())
                known << core::toString(capability);
            defaults.set(foundation::PreferencesMigrations::knownCapabilitiesKey, known);
            defaults.set(QStringLiteral("plugin.screencast.countdown"), platform::DefaultsValue(QStringLiteral("0")));
            defaults.set(QStringLiteral("plugin.screencast.recordsMicrophone"), platform::DefaultsValue(false));
            defaults.set(QStringLiteral("plugin.screencast.recordsSystemAudio"), platform::DefaultsValue(false));
            defaults.set(QStringLiteral("plugin.screencast.showsShortcuts"), platform::DefaultsValue(false));
            defaults.set(QStringLiteral("plugin.screencast.savesInputTrack"), platform::DefaultsValue(false));
            // A whole-screen take, the program's windows and its controls left out.
            defaults.set(QStringLiteral("screencast.pickerChoices"),
                         platform::DefaultsValue(platform::DefaultsValue::Dictionary{
                             {QStringLiteral("target"), platform::DefaultsValue(QStringLiteral("screen"))},
                             {QStringLiteral("showsVellumet"), platform::DefaultsValue(false)},
                             {QStringLiteral("showsControls"), platform::DefaultsValue(false)}}));
        });
    }

    void TearDown() override
    {
        DesktopTest::TearDown();
        stopProcess(compositor);
        QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-def")});
    }

    static bool managerRuns()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c)
            return false;
        const QByteArray name("_NET_WM_CM_S0");
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(name.size()), name.constData()), nullptr);
        if (!atom)
            return false;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        return owned;
    }

    void startManager()
    {
        compositor.start(QStringLiteral("xcompmgr"), {});
        VL_REQUIRE_PACKAGE(compositor.waitForStarted(5000), "xcompmgr", "xcompmgr, a compositing manager,");
        ASSERT_TRUE(QTest::qWaitFor([] { return managerRuns(); }, kTimeoutMs)) << "xcompmgr never took the screen";
    }

    void stopManager()
    {
        stopProcess(compositor);
        ASSERT_TRUE(QTest::qWaitFor([] { return !managerRuns(); }, kTimeoutMs)) << "xcompmgr's selection stayed";
    }

    bool moveTo(QPoint at)
    {
        if (!xdotoolOutput({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}))
            return false;
        const QString expected = QStringLiteral("x:%1 y:%2 ").arg(at.x()).arg(at.y());
        return QTest::qWaitFor(
            [&] {
                const auto where = xdotoolOutput({QStringLiteral("getmouselocation")});
                return where && where->startsWith(expected);
            },
            kTimeoutMs);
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

    static bool record(double seconds)
    {
        QElapsedTimer running;
        running.start();
        return QTest::qWaitFor([&] { return running.elapsed() >= qint64(seconds * 1000); }, int(seconds * 1000) + 5000);
    }

    QString screenshot(const QString& name) const
    {
        return name + (withManager() ? QStringLiteral("_xcompmgr") : QStringLiteral("_plain"));
    }

    QProcess compositor;
};

INSTANTIATE_TEST_SUITE_P(Compositing, RecordingDesktopBeneathX11Test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithXcompmgr") : std::string("WithoutCompositor");
                         });

TEST_P(RecordingDesktopBeneathX11Test, TheControlBarsPlaceShowsTheDesktopAndTheWindowBeneathIt)
{
    startApplication();
    ASSERT_TRUE(moveTo(QPoint(100, 1000)));
    ASSERT_NO_FATAL_FAILURE(startTake());
    QElapsedTimer take;
    take.start();
    std::optional<QRect> bar;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bar = desktopBeneathControlBar(application.processId())).has_value(); },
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
    DesktopBeneathWindow window(QStringLiteral("Beneath"), paper);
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
    const DesktopBeneathFrames frames = desktopBeneathRead(movie, {*bar, overWindow, overDesktop, QRect(0, 0, 1920, 1080)});
    ASSERT_FALSE(frames.times.empty()) << movie.toStdString();
    QStringList black;
    // The share of the whole first frame that is black, where the bar's place is.
    double blackOfFrame = 0;
    QStringList notDesktop;
    QStringList notWindow;
    int checked = 0;
    for (size_t i = 0; i < frames.times.size(); ++i) {
        const double t = frames.times[i];
        if (t < 0.5)
            continue;
        ++checked;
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
    DesktopBeneathWindow still(QStringLiteral("Still"), green);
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
    const DesktopBeneathFrames frames = desktopBeneathRead(movie, {inside, bare, QRect(0, 0, 1920, 1080)});
    ASSERT_FALSE(frames.times.empty()) << movie.toStdString();
    QStringList broken;
    int checked = 0;
    for (size_t i = 0; i < frames.times.size(); ++i) {
        const double t = frames.times[i];
        if (t < 0.5)
            continue;
        ++checked;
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
