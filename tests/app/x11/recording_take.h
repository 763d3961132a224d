// What the desktop tests of screen recordings share: a fixture run with and without a compositing
// manager, the settings of a quiet take, windows of one colour, the control bar's place, and a
// take's movie read with libav frame by frame.
#pragma once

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
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::test {

// A window of one still colour.
class RecordingStillWindow final : public QWidget {
public:
    RecordingStillWindow(const QString& title, QColor colour)
        : m_colour(colour)
    {
        setWindowTitle(title);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

inline int recordingColourDistance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The frames of a movie, each once, with their times: the parts `crops` of each.
struct RecordingTakeCrops {
    std::vector<std::vector<QImage>> pictures; // [crop][frame]
    std::vector<double> times;
    double duration = 0;
};

// Every frame of the movie, cut to each of `crops` (the whole frame for an empty crop); none when
// the movie does not open.
inline RecordingTakeCrops readRecordingTakeCrops(const QString& movie, const std::vector<QRect>& crops)
{
    RecordingTakeCrops frames;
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
            frames.pictures[i].push_back(crops[i].isEmpty() ? *picture : picture->copy(crops[i]));
        frames.times.push_back(last);
    }
    return frames;
}

// The frames of a movie, each once, with their times.
struct RecordingTakeFrames {
    std::vector<QImage> pictures;
    std::vector<double> times;
    double duration = 0;
};

// Every frame of the movie (its part `crop`, all of it when empty).
inline RecordingTakeFrames readRecordingTake(const QString& movie, const QRect& crop = {})
{
    RecordingTakeCrops crops = readRecordingTakeCrops(movie, {crop});
    return {std::move(crops.pictures.front()), std::move(crops.times), crops.duration};
}

// Where the program's control bar lies while it records: its only window of a bar's shape.
inline std::optional<QRect> recordingControlBar(qint64 pid)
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

// Whether a compositing manager holds the screen's _NET_WM_CM_S0 selection.
inline bool compositingManagerRuns()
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
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

// A take with nothing but the picture: every capability known, so that none is turned on as new at
// launch; no countdown, no sound, no keys shown and no input track.
inline void setQuietTakeDefaults(platform::UserDefaults& defaults)
{
    QStringList known;
    for (const core::Capability capability : support::allCases<core::Capability>())
        known << core::toString(capability);
    defaults.set(foundation::PreferencesMigrations::knownCapabilitiesKey, known);
    defaults.set(QStringLiteral("plugin.screencast.countdown"), platform::DefaultsValue(QStringLiteral("0")));
    defaults.set(QStringLiteral("plugin.screencast.recordsMicrophone"), platform::DefaultsValue(false));
    defaults.set(QStringLiteral("plugin.screencast.recordsSystemAudio"), platform::DefaultsValue(false));
    defaults.set(QStringLiteral("plugin.screencast.showsShortcuts"), platform::DefaultsValue(false));
    defaults.set(QStringLiteral("plugin.screencast.savesInputTrack"), platform::DefaultsValue(false));
}

// The remembered picker target (`area`, `window` or `screen`) and own-window switches.
inline void setPickerChoices(platform::UserDefaults& defaults, const QString& target, bool showsVellumet,
                             bool showsControls)
{
    defaults.set(QStringLiteral("screencast.pickerChoices"),
                 platform::DefaultsValue(platform::DefaultsValue::Dictionary{
                     {QStringLiteral("target"), platform::DefaultsValue(target)},
                     {QStringLiteral("showsVellumet"), platform::DefaultsValue(showsVellumet)},
                     {QStringLiteral("showsControls"), platform::DefaultsValue(showsControls)}}));
}

// A recording test run twice: with xcompmgr running from the start (the parameter true) and
// without a compositing manager.
class RecordingTakeX11Test : public DesktopTest, public ::testing::WithParamInterface<bool> {
protected:
    bool withManager() const { return GetParam(); }

    void TearDown() override
    {
        DesktopTest::TearDown();
        stopProcess(compositor);
    }

    // Starts xcompmgr and waits until it holds the screen (skips the test without it: the caller
    // returns when IsSkipped()).
    void startManager()
    {
        compositor.start(QStringLiteral("xcompmgr"), {});
        VL_REQUIRE_PACKAGE(compositor.waitForStarted(5000), "xcompmgr", "xcompmgr, a compositing manager,");
        ASSERT_TRUE(QTest::qWaitFor([] { return compositingManagerRuns(); }, kTimeoutMs)) << "xcompmgr never took the screen";
    }

    void stopManager()
    {
        stopProcess(compositor);
        ASSERT_TRUE(QTest::qWaitFor([] { return !compositingManagerRuns(); }, kTimeoutMs)) << "xcompmgr's selection stayed";
    }

    // Moves the pointer and waits until the server has it there.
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

    // Lets the take run `seconds` while this process's windows go on changing.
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

inline std::string recordingCompositingName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? std::string("WithXcompmgr") : std::string("WithoutCompositor");
}

} // namespace vl::test
