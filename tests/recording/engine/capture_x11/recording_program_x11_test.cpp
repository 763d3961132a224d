// The recorder end to end through vl_recording_x11_tests: a simulated take on an X server of its
// own (1280×720, openbox, a private sound server) with a pause, a click and Ctrl+C, judged by
// ffprobe, the sound's level, the input track, the transcript and the screen-change scan; a
// discarded take; a take of the real screen and sound on this test's X server, where the
// program's own window is left out (the green beneath it recorded) and a click shows its ring; and
// a take with Chromium in front on a local page, whose address the take's context keeps.
#include "recording/engine/media/media_probe.h"

#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/media/linux/libav_frame_reader.h"
#include "recording/engine/context/recording_page_address.h"
#include "recording/engine/model/take_folder.h"
#include "recording/engine/scan/screen_scan.h"

#include "common/test_support.h"
#include "local_page_chromium.h"
#include "platform/capture/host_clock.h"
#include "platform/capture/linux/capture_desktop.h"
#include "platform/capture/linux/pulse_test_server.h"

#include <algorithm>
#include <chrono>
#include <vector>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

constexpr const char* programGoForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

// The test program as a child process; its lines are waited on, never the clock.
class ProgramRun {
public:
    explicit ProgramRun(const QProcessEnvironment& environment) { m_process.setProcessEnvironment(environment); }
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    void start(const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(VL_RECORDING_PROGRAM), arguments);
    }
    // The first line starting with `prefix` (its rest), or none by the deadline or the program's end.
    std::optional<QString> waitForLine(const QString& prefix, int milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines.append(line);
                if (line.startsWith(prefix))
                    return line.mid(prefix.size()).trimmed();
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            QTest::qWait(20);
        }
    }
    bool finish(int milliseconds)
    {
        m_process.waitForFinished(milliseconds);
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    QString exitDescription() const
    {
        if (m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::CrashExit)
            return QStringLiteral("crashed (%1)").arg(m_process.errorString());
        return QStringLiteral("state %1, status %2, code %3")
            .arg(int(m_process.state()))
            .arg(int(m_process.exitStatus()))
            .arg(m_process.exitCode());
    }
    // Lets a take started with --stop-when-told stop.
    void tellToStop()
    {
        m_process.write("stop\n");
        m_process.waitForBytesWritten(5000);
    }
    // What the program said, and how it ended when it has; when it still runs (a line that never
    // came), where its threads are and whether its X server answers.
    QString transcriptOfRun()
    {
        QString transcript = m_lines.join('\n') + '\n' + QString::fromUtf8(m_process.readAllStandardError()).right(4000);
        if (m_process.state() == QProcess::NotRunning)
            transcript += QStringLiteral("\nthe program ended: ") + exitDescription();
        else
            transcript += QStringLiteral("\nthe program still runs:") + threadsOfRun() + xServerOfRun();
        return transcript;
    }

private:
    // Each thread's name and state, what the kernel waits on for it, and (with gdb) its stack.
    QString threadsOfRun() const
    {
        const qint64 pid = m_process.processId();
        QString said;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const auto read = [&](const QString& name) {
                QFile file(tasks.filePath(thread + QLatin1Char('/') + name));
                return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
            };
            const QString stat = read(QStringLiteral("stat"));
            const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
            said += QStringLiteral("\n  %1 %2 wchan %3")
                        .arg(stat.left(close + 1))
                        .arg(stat.mid(close + 2, 1))
                        .arg(read(QStringLiteral("wchan")));
        }
        if (!QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty()) {
            QProcess gdb;
            gdb.start(QStringLiteral("gdb"), {"-batch", "-p", QString::number(pid), "-ex", "thread apply all bt 12"});
            gdb.waitForFinished(60000);
            said += QStringLiteral("\n") + QString::fromLocal8Bit(gdb.readAllStandardOutput()).right(12000);
        }
        return said;
    }
    // How long the program's X server took to answer a question, if it did within 10 s.
    QString xServerOfRun() const
    {
        QProcess xprop;
        xprop.setProcessEnvironment(m_process.processEnvironment());
        const QDeadlineTimer deadline(10000);
        xprop.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
        const bool answered = xprop.waitForFinished(10000) && xprop.exitCode() == 0;
        if (xprop.state() != QProcess::NotRunning) {
            xprop.kill();
            xprop.waitForFinished(5000);
        }
        return answered ? QStringLiteral("\nits X server answered in %1 ms: %2")
                              .arg(10000 - deadline.remainingTime())
                              .arg(QString::fromLatin1(xprop.readAllStandardOutput()).trimmed())
                        : QStringLiteral("\nits X server did not answer in 10 s");
    }

    QProcess m_process;
    QStringList m_lines;
};

// An Xvfb of the given size on a free display, with openbox managing it.
class ProgramDisplay {
public:
    ~ProgramDisplay()
    {
        for (QProcess* process : {&m_windowManager, &m_server}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000))
                    process->kill();
                process->waitForFinished(10000);
            }
        }
    }
    bool start(QSize size)
    {
        m_server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0",
                                                QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                                                "-nolisten", "tcp"});
        const QDeadlineTimer deadline(30000);
        QByteArray number;
        while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return false;
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("DISPLAY", m_name);
        m_environment.insert("QT_QPA_PLATFORM", "xcb");
        m_environment.insert("XDG_RUNTIME_DIR", m_runtime.path());
        m_windowManager.setProcessEnvironment(m_environment);
        m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
        // openbox manages the screen once it has set its check window on the root.
        while (!deadline.hasExpired()) {
            QProcess xprop;
            xprop.setProcessEnvironment(m_environment);
            xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            xprop.waitForFinished(5000);
            if (xprop.readAllStandardOutput().contains("window id"))
                return true;
            if (m_windowManager.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(50);
        }
        return false;
    }
    QProcessEnvironment environment() const { return m_environment; }
    // Why start() failed: what the server and the window manager said, and how they ended.
    std::string failure()
    {
        QString said;
        for (QProcess* process : {&m_server, &m_windowManager}) {
            said += process->program() + QStringLiteral(" ")
                    + (process->state() == QProcess::NotRunning ? QStringLiteral("ended with %1").arg(process->exitCode())
                                                                 : QStringLiteral("running"))
                    + QStringLiteral(": ") + QString::fromLocal8Bit(process->readAllStandardError()).right(1000)
                    + QStringLiteral("\n");
        }
        return QString(m_name + QStringLiteral(" ") + said).toStdString();
    }
    bool xdotool(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start("xdotool", arguments);
        return process.waitForFinished(20000) && process.exitCode() == 0;
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
    QProcessEnvironment m_environment;
};

// A connection of its own to the X server of DISPLAY, read or written by a thread of its own that
// runs until stop(). The class over it stops it in its own destructor: the thread uses its members.
class ProgramServerThread {
public:
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_connection)
            xcb_disconnect(std::exchange(m_connection, nullptr));
    }

protected:
    ~ProgramServerThread() = default;

    xcb_connection_t* m_connection = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
};

// How often the screen of DISPLAY changed, by the X server's own word: every change it reports on
// the root (its own connection, on a thread of its own) is put into the 1/30 s interval of its
// server timestamp. A starved test process reads the reports late but counts them as they came,
// so the count is the screen's, not this process's share of the machine.
class ProgramScreenChanges : public ProgramServerThread {
public:
    ~ProgramScreenChanges() { stop(); }
    bool start()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return false;
        xcb_damage_query_version_reply_t* version =
            xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr);
        if (!version)
            return false;
        free(version);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Every rectangle drawn, each reported with its time: nothing to acknowledge, nothing missed.
        xcb_damage_create(m_connection, xcb_generate_id(m_connection), root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_connection);
        const uint8_t notify = damage->first_event + XCB_DAMAGE_NOTIFY;
        m_thread = std::thread([this, notify] {
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            while (!m_stop) {
                ::poll(&descriptor, 1, 50);
                while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                    if ((event->response_type & 0x7f) == notify) {
                        const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                        std::lock_guard lock(m_mutex);
                        if (m_counting)
                            m_intervals.insert(qint64(damaged->timestamp) * 30 / 1000);
                    }
                    free(event);
                }
                if (xcb_connection_has_error(m_connection))
                    break;
            }
        });
        return true;
    }
    // From now on (to the server's time of the reports read from now) changes count.
    void count(bool counting)
    {
        std::lock_guard lock(m_mutex);
        m_counting = counting;
    }
    // The changes per second over the counted span: intervals with a change, over the span's
    // intervals from the first to the last counted.
    double perSecond() const
    {
        std::lock_guard lock(m_mutex);
        if (m_intervals.size() < 2)
            return 0;
        const double span = double(*m_intervals.rbegin() - *m_intervals.begin() + 1);
        return 30.0 * double(m_intervals.size()) / span;
    }

private:
    mutable std::mutex m_mutex;
    bool m_counting = false;
    std::set<qint64> m_intervals;
};

// Moves a window back and forth along a slanting line from a thread of its own, on an X connection
// of its own: the test's event loop, which a loaded machine leaves waiting while the recorder
// encodes beside it, takes no part. Where the window is asked to be is a function of the time
// since the mover began (200 pixels a second across 800, then back), so a turn the machine gives
// late jumps to where the window should be by then. Each place is kept with when it was asked for
// and when the X server was seen to have the window there, so that a frame of a take is judged
// against what the screen really showed about its time.
class ProgramWindowMover : public ProgramServerThread {
public:
    struct Place {
        // Host times: the move was sent, and the server had the window there by then (infinite
        // when it was never seen there).
        double asked = 0;
        double shown = std::numeric_limits<double>::infinity();
        // The window's origin on the root (where it was asked to be, when never seen there).
        QPoint at;
    };

    ~ProgramWindowMover() { stop(); }
    bool start(xcb_window_t window)
    {
        m_window = window;
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry)
            return false;
        m_size = QSize(geometry->width, geometry->height);
        free(geometry);
        const std::optional<QPoint> first = origin();
        if (!first)
            return false;
        const double now = vl::platform::hostTimeNow();
        m_places.append({now, now, *first});
        m_thread = std::thread([this] { run(); });
        return true;
    }
    // The mover runs: the server has shown the window at a place the mover asked for.
    bool waitUntilMoved(int milliseconds) const
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            {
                std::lock_guard lock(m_mutex);
                if (m_places.size() >= 2 && std::isfinite(m_places.last().shown))
                    return true;
            }
            QTest::qWait(20);
        }
        return false;
    }
    QSize size() const { return m_size; }
    // The origins the window may have had on screen at some moment from `from` to `to` (host
    // times): the place the server was last seen to show by `from`, and every place asked for
    // after it up to `to`. As a rectangle of origins.
    QRect originsBetween(double from, double to) const
    {
        std::lock_guard lock(m_mutex);
        qsizetype first = 0;
        for (qsizetype i = 0; i < m_places.size(); ++i) {
            if (m_places[i].shown <= from)
                first = i;
        }
        QRect origins(m_places[first].at, QSize(1, 1));
        for (qsizetype i = first + 1; i < m_places.size() && m_places[i].asked <= to; ++i)
            origins |= QRect(m_places[i].at, QSize(1, 1));
        return origins;
    }
    // The places, relative to `zero` (host time), for a failure's message.
    std::string describe(double zero) const
    {
        std::lock_guard lock(m_mutex);
        QString said = QStringLiteral("%1 places (asked..shown: x,y):").arg(m_places.size());
        for (const Place& place : m_places)
            said += QStringLiteral(" %1..%2:%3,%4")
                        .arg(place.asked - zero, 0, 'f', 2)
                        .arg(place.shown - zero, 0, 'f', 2)
                        .arg(place.at.x())
                        .arg(place.at.y());
        return said.toStdString();
    }

private:
    static QPoint placeAt(double seconds)
    {
        constexpr double speed = 200;
        constexpr double span = 800;
        const double run = std::fmod(seconds * speed, 2 * span);
        const int along = int(run < span ? run : 2 * span - run);
        return QPoint(100 + along, 100 + along / 8);
    }
    std::optional<QPoint> origin() const
    {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, m_window, m_root, 0, 0), nullptr);
        if (!reply)
            return std::nullopt;
        const QPoint at(reply->dst_x, reply->dst_y);
        free(reply);
        return at;
    }
    void run()
    {
        const double began = vl::platform::hostTimeNow();
        QPoint asked(-1, -1);
        // Where the window shows relative to where it is asked to be (the window manager's frame).
        QPoint offset;
        QPoint seenLast = m_places.first().at;
        while (!m_stop) {
            const double now = vl::platform::hostTimeNow();
            const QPoint wanted = placeAt(now - began);
            if (wanted != asked) {
                asked = wanted;
                const uint32_t values[] = {uint32_t(wanted.x()), uint32_t(wanted.y())};
                xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
                xcb_flush(m_connection);
                Place place{now, std::numeric_limits<double>::infinity(), wanted + offset};
                // The window manager places it: seen once the server has it somewhere new.
                while (!m_stop && vl::platform::hostTimeNow() < now + 2) {
                    const std::optional<QPoint> at = origin();
                    if (!at)
                        return;
                    if (*at != seenLast) {
                        place.shown = vl::platform::hostTimeNow();
                        place.at = seenLast = *at;
                        offset = *at - wanted;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                std::lock_guard lock(m_mutex);
                m_places.append(place);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }

    xcb_window_t m_window = 0;
    xcb_window_t m_root = 0;
    QSize m_size;
    mutable std::mutex m_mutex;
    QList<Place> m_places;
};

QJsonObject programStream(const QJsonObject& probe, const QString& type, int nth)
{
    int seen = 0;
    for (const QJsonValue& value : probe.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type").toString() == type && seen++ == nth)
            return stream;
    }
    return {};
}

// Frames of the first video track, counted by decoding (a fragmented movie's header has no count).
int programFrameCount(const QString& movie)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames", "-of", "default=nokey=1:noprint_wrappers=1", movie});
    probe.waitForFinished(120000);
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toInt();
}

// The presentation times (seconds) of the first video track's frames.
QList<double> programFrameTimes(const QString& movie)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0", movie});
    probe.waitForFinished(120000);
    QList<double> times;
    for (const QString& line : QString::fromLatin1(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        times.append(line.trimmed().remove(',').toDouble());
    return times;
}

// When the picture of each of a movie's frames (at `frameTimes`, from the take's first frame on)
// may have been taken, host times, from what its writer was handed: the frame shows the picture of
// the last frame handed on for a turn at or before its time (the movie's container may place it a
// little early, by the sound encoder's priming, 21 ms), or of the one after, and a picture was
// taken from a tenth of a second before the turn it was first handed on for (a picture waits two
// turns at most) to when it reached the writer. The frame that pads the movie's end shows the last
// picture handed on.
struct ProgramPictureSpan {
    double from = 0;
    double to = 0;
};

std::vector<ProgramPictureSpan> programPictureSpans(const QJsonObject& handedOn, double firstHanded, const QList<double>& frameTimes)
{
    const QJsonArray frames = handedOn.value("frames").toArray();
    const auto turnOf = [&](qsizetype i) { return frames.at(i).toArray().at(0).toDouble(); };
    std::vector<ProgramPictureSpan> spans;
    for (const double time : frameTimes) {
        const double turn = firstHanded + time;
        qsizetype at = 0;
        while (at + 1 < frames.size() && turnOf(at + 1) <= turn + 0.004)
            ++at;
        const qsizetype after = at + 1 < frames.size() && turnOf(at + 1) <= turn + 0.04 ? at + 1 : at;
        qsizetype first = at;
        while (first > 0 && frames.at(first).toArray().at(2).toBool())
            --first;
        spans.push_back({turnOf(first) - 0.1, frames.at(after).toArray().at(1).toDouble()});
    }
    return spans;
}

// Whether each of a movie's frames shows the picture of the frame before it again: the writer's
// encoder, when enough pictures wait for it, encodes the one before again in place of the newest,
// and the capture's repeated turns show the same picture too. Judged on small copies (a busy
// machine's encoding leaves a picture encoded again a few levels off, while the test picture
// playing and the xterm moving change many of their pixels from one turn to the next).
QList<bool> programShowsTheFrameBefore(vl::platform::FrameReader& reader, const QList<double>& frameTimes)
{
    QList<bool> same;
    std::optional<QImage> before;
    for (const double time : frameTimes) {
        std::optional<QImage> frame = reader.frameAt(time + 0.001, QSize(240, 135));
        if (frame)
            frame = frame->convertToFormat(QImage::Format_Grayscale8);
        bool alike = false;
        if (frame && before && frame->size() == before->size()) {
            int differing = 0;
            for (int y = 0; y < frame->height(); ++y) {
                const uchar* a = frame->constScanLine(y);
                const uchar* b = before->constScanLine(y);
                for (int x = 0; x < frame->width(); ++x)
                    differing += std::abs(int(a[x]) - int(b[x])) > 24 ? 1 : 0;
            }
            alike = differing < 8;
        }
        same.append(alike);
        before = std::move(frame);
    }
    return same;
}

// The mean volume (dB) of an audio stream from `from` seconds on.
// The highest RMS level of the stream's half-second windows from `from` on: the level of what
// plays, which a late start or the underruns of a player on a loaded machine (each a short
// silence, which only lowers a window) leave alone.
double programLoudestWindowLevelFrom(const QString& movie, const QString& stream, double from)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-ss", QString::number(from), "-i", movie, "-map", "0:" + stream, "-af",
                            "asetnsamples=n=24000,astats=metadata=1:reset=1,"
                            "ametadata=mode=print:key=lavfi.astats.Overall.RMS_level:file=-",
                            "-f", "null", "-"});
    ffmpeg.waitForFinished(120000);
    std::vector<double> levels;
    for (const QString& line : QString::fromUtf8(ffmpeg.readAllStandardOutput()).split('\n')) {
        const qsizetype at = line.indexOf("RMS_level=");
        if (at >= 0)
            levels.push_back(line.mid(at + 10).toDouble());
    }
    if (levels.empty())
        return 0;
    return *std::max_element(levels.begin(), levels.end());
}

QStringList programFileNames(const QJsonObject& result)
{
    QStringList names;
    for (const QJsonValue& file : result.value("files").toArray())
        names.append(file.toObject().value("name").toString());
    return names;
}

bool programNearGreen(QRgb pixel)
{
    return qGreen(pixel) > 140 && qRed(pixel) < 90 && qBlue(pixel) < 90;
}

// A click ring about `at` on the green window: its dark pen (or light rim) within its radii (12 to
// 32 pixels) both left of the point and above it, where the arrow cursor, drawn down and to the
// right, never is.
bool programShowsRing(const QImage& frame, QPoint at)
{
    const auto ringOnRay = [&](QPoint step) {
        for (int r = 9; r <= 36; ++r) {
            const QPoint p = at + step * r;
            if (frame.rect().contains(p) && (qGreen(frame.pixel(p)) < 160 || qRed(frame.pixel(p)) > 60))
                return true;
        }
        return false;
    };
    return ringOnRay(QPoint(-1, 0)) && ringOnRay(QPoint(0, -1));
}

TEST(RecordingProgramX11, ASimulatedTakeWithPauseClickAndCopyAndADiscard)
{
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable("Xvfb").isEmpty(), "xvfb", "Xvfb");
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable("xdotool").isEmpty(), "xdotool", "xdotool");
    ASSERT_TRUE(QFile::exists(programGoForward));
    vl::test::PulseTestServer sound;
    VL_REQUIRE_PACKAGE(sound.start(), "pulseaudio", sound.failure().toStdString());
    ProgramDisplay display;
    ASSERT_TRUE(display.start(QSize(1280, 720))) << "Xvfb and openbox on a display of their own: " << display.failure();
    QTemporaryDir captures;

    ProgramRun run(display.environment());
    // The words (2.8 s from 0.1 s) end before the pause at 3 s, which would cut "meters".
    run.start({"--capture", "simulated", "--folder", captures.path(), "--size", "1280x720", "--fps", "30",
               "--scene-change", "2", "--microphone-file", programGoForward, "--microphone-at", "0.1", "--system-sine",
               "0.25", "--microphone", "--system-audio", "--input-track", "--pause", "3:4", "--stop", "5",
               "--transcript", "--scan"});
    ASSERT_TRUE(run.waitForLine("recording", 60000)) << run.transcriptOfRun().toStdString();
    // Before the pause: a click in the middle of the display and Ctrl+C.
    ASSERT_TRUE(display.xdotool({"mousemove", "640", "360", "click", "1"}));
    ASSERT_TRUE(display.xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(run.waitForLine("paused", 60000));
    EXPECT_TRUE(run.waitForLine("resumed", 60000));
    const std::optional<QString> line = run.waitForLine("result", 180000);
    ASSERT_TRUE(line) << run.transcriptOfRun().toStdString();
    ASSERT_TRUE(run.finish(30000)) << run.exitDescription().toStdString() << run.transcriptOfRun().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(line->toUtf8()).object();
    const QDir folder(result.value("folder").toString());

    // The folder: movie, mixdown, input track and meta.json.
    EXPECT_EQ(programFileNames(result),
              (QStringList{"input-1.json", "meta.json", "video-1-mixdown.mp4", "video-1.mov"}));
    EXPECT_TRUE(vl::recording::isTakeFolderName(folder.dirName()));
    const QJsonObject meta = result.value("meta").toObject();
    EXPECT_EQ(meta.value("version").toInt(), 1);
    EXPECT_EQ(meta.value("target").toString(), "display");
    EXPECT_EQ(meta.value("displayCount").toInt(), 1);
    const QJsonObject metaVideo = meta.value("videos").toArray().at(0).toObject();
    EXPECT_EQ(metaVideo.value("file").toString(), "video-1.mov");
    EXPECT_EQ(metaVideo.value("mixdown").toString(), "video-1-mixdown.mp4");
    EXPECT_EQ(metaVideo.value("input").toString(), "input-1.json");
    EXPECT_EQ(metaVideo.value("tracks").toArray(), (QJsonArray{"video", "microphone", "systemAudio"}));
    EXPECT_EQ(metaVideo.value("width").toInt(), 1280);
    EXPECT_EQ(metaVideo.value("height").toInt(), 720);

    // The movie: H.264 1280×720, AAC mono and stereo, as long as the take recorded: four seconds
    // (five less the pause) when the script's steps come on time, more when a loaded machine runs
    // them late.
    const QString movie = folder.filePath("video-1.mov");
    const QJsonObject probe = vl::recording::test::probeMovie(movie);
    const QJsonObject video = programStream(probe, "video", 0);
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("width").toInt(), 1280);
    EXPECT_EQ(video.value("height").toInt(), 720);
    // How many of the frames the encoder keeps up with is the machine's (it wrote 31 of 140 at a
    // load of 30 on eight cores; the benchmarks measure the rate): some, and each frame it did not
    // write is counted as dropped.
    const int written = programFrameCount(movie);
    EXPECT_GT(written, 0);
    // A frame for every interval of the take reached the writer, and each is in
    // the movie or counted as dropped (a frame lost uncounted, as when the first second stalled,
    // shows here).
    const QJsonObject recorded = result.value("videos").toArray().at(0).toObject();
    const int handed = recorded.value("handedFrames").toInt();
    const int dropped = recorded.value("droppedFrames").toInt();
    EXPECT_GE(handed, int(30 * recorded.value("duration").toDouble()) - 2)
        << "main thread's longest stall " << result.value("mainThreadLongestStall").toDouble() << "; "
        << QJsonDocument(recorded).toJson(QJsonDocument::Compact).toStdString() << " "
        << QJsonDocument(result.value("script").toObject()).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_NEAR(written + dropped, handed, 1) << written << " written, " << dropped << " dropped";
    EXPECT_EQ(programStream(probe, "audio", 0).value("channels").toInt(), 1);
    EXPECT_EQ(programStream(probe, "audio", 1).value("channels").toInt(), 2);
    EXPECT_EQ(programStream(probe, "audio", 0).value("codec_name").toString(), "aac");
    const QJsonObject script = result.value("script").toObject();
    const double recordedSeconds =
        script.value("paused").toDouble() + script.value("stopped").toDouble() - script.value("resumed").toDouble();
    EXPECT_GE(recordedSeconds, 3.9) << QJsonDocument(script).toJson().toStdString();
    EXPECT_NEAR(probe.value("format").toObject().value("duration").toString().toDouble(), recordedSeconds, 0.4)
        << QJsonDocument(script).toJson().toStdString();
    EXPECT_NEAR(vl::recording::test::meanVolume(movie, "a:1"), -15.05, 1.0);

    // The input track: the click where it landed, and Ctrl+C named Copy.
    const QJsonObject input = result.value("inputTracks").toArray().at(0).toObject();
    const QJsonArray clicks = input.value("clicks").toArray();
    ASSERT_FALSE(clicks.isEmpty()) << QJsonDocument(input).toJson().toStdString();
    EXPECT_EQ(clicks.at(0).toObject().value("button").toString(), "left");
    EXPECT_EQ(clicks.at(0).toObject().value("x").toDouble(), 640.0);
    EXPECT_EQ(clicks.at(0).toObject().value("y").toDouble(), 360.0);
    const QJsonArray shortcuts = input.value("shortcuts").toArray();
    ASSERT_EQ(shortcuts.size(), 1) << QJsonDocument(input).toJson().toStdString();
    EXPECT_EQ(shortcuts.at(0).toObject().value("keys").toArray(), (QJsonArray{QStringLiteral("⌃"), "C"}));
    EXPECT_EQ(shortcuts.at(0).toObject().value("name").toString(), "Copy");

    // What was said, and the one scene change.
    QStringList words;
    for (const QJsonValue& l : result.value("transcript").toArray())
        words.append(l.toObject().value("text").toString());
    EXPECT_EQ(words.join(' '), "go forward ten meters");
    EXPECT_EQ(result.value("transcriptSource").toString(), "microphone");
    const QJsonArray changes = result.value("scanChanges").toArray().at(0).toArray();
    ASSERT_EQ(changes.size(), 1) << QJsonDocument(result.value("scanSamples").toArray()).toJson().toStdString();
    EXPECT_GE(changes.at(0).toDouble(), 1900);
    EXPECT_LE(changes.at(0).toDouble(), 2600);

    // A discarded take leaves no folder.
    QTemporaryDir discardCaptures;
    ProgramRun discarded(display.environment());
    discarded.start({"--folder", discardCaptures.path(), "--microphone", "--system-audio", "--system-sine", "0.25",
                     "--input-track", "--discard", "1"});
    const std::optional<QString> gone = discarded.waitForLine("discarded", 120000);
    ASSERT_TRUE(gone) << discarded.transcriptOfRun().toStdString();
    ASSERT_TRUE(discarded.finish(30000)) << discarded.exitDescription().toStdString() << discarded.transcriptOfRun().toStdString();
    EXPECT_FALSE(QJsonDocument::fromJson(gone->toUtf8()).object().value("folder").toString().isEmpty());
    EXPECT_TRUE(QDir(discardCaptures.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(RecordingProgramX11, ATakeOfTheScreenAndSoundOfThisDesktop)
{
    VL_REQUIRE_X11();
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable("xterm").isEmpty(), "xterm", "xterm");
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable("xdotool").isEmpty(), "xdotool", "xdotool");
    vl::test::PulseTestServer sound;
    VL_REQUIRE_PACKAGE(sound.start(), "pulseaudio", sound.failure().toStdString());
    vl::test::CaptureDesktop desktop;
    ASSERT_TRUE(desktop.startWindowManager()) << "openbox is missing; scripts/setup installs it";
    QTemporaryDir captures;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    // An xterm that keeps moving, and a test picture playing at 30 frames a second.
    const auto windowNamed = [](const QString& name) {
        QString found;
        const QDeadlineTimer deadline(30000);
        while (found.isEmpty() && !deadline.hasExpired()) {
            QProcess search;
            search.start("xdotool", {"search", "--name", name});
            search.waitForFinished(5000);
            found = QString::fromLatin1(search.readAllStandardOutput()).split('\n').value(0).trimmed();
            if (found.isEmpty())
                QTest::qWait(50);
        }
        return found;
    };
    QProcess xterm;
    xterm.start("xterm", {"-geometry", "60x15+100+100", "-title", "vl-moving-xterm"});
    QProcess player;
    player.start("ffplay", {"-loglevel", "error", "-an", "-window_title", "vl-test-picture", "-left", "1400", "-top", "100",
                            "-f", "lavfi", "-i", "testsrc2=s=320x240:r=30"});
    const QString window = windowNamed("vl-moving-xterm");
    ASSERT_FALSE(windowNamed("vl-test-picture").isEmpty()) << "ffplay never showed its window";
    ASSERT_FALSE(window.isEmpty()) << "the xterm never showed";
    ProgramWindowMover mover;
    ASSERT_TRUE(mover.start(window.toUInt())) << "the xterm " << window.toStdString() << " cannot be moved";
    ASSERT_TRUE(mover.waitUntilMoved(30000)) << mover.describe(vl::platform::hostTimeNow());
    sound.playTone(QStringLiteral("speakers"), 2, 0.5, 440, 60);
    // Another application's green window, and the program's own window over part of it.
    auto green = desktop.show(QColor(0, 200, 0), QRect(700, 500, 700, 450), vl::test::CaptureColourWindow::Placement::exact);
    ASSERT_TRUE(green);
    const QRect ownWindow(1000, 700, 300, 200);
    const QPoint clicked(900, 650);

    ProgramScreenChanges screenChanges;
    ASSERT_TRUE(screenChanges.start()) << "the X server reports no changes (DAMAGE)";
    ProgramRun run(environment);
    run.start({"--capture", "system", "--folder", captures.path(), "--fps", "30", "--microphone", "--system-audio",
               "--clicks", "--input-track", "--stop", "5.5", "--stop-when-told", "--transcript", "--ring-probe",
               QStringLiteral("%1,%2").arg(clicked.x()).arg(clicked.y()), "--own-window",
               QStringLiteral("%1,%2,%3,%4").arg(ownWindow.x()).arg(ownWindow.y()).arg(ownWindow.width()).arg(ownWindow.height())});
    ASSERT_TRUE(run.waitForLine("recording", 60000)) << run.transcriptOfRun().toStdString();
    screenChanges.count(true);
    // The words into the microphone's sink, as someone speaking.
    QProcess speaker;
    // The whole of the words fits the player's buffer: a loaded machine that leaves it waiting
    // cannot cut gaps into them.
    speaker.start("pacat", {"--raw", "--format=s16le", "--rate=16000", "--channels=1", "--latency-msec=4000", "-d",
                            "micsink", programGoForward});
    // Three clicks 0.8 s apart, each with a ring of its own: a capture thread the loaded machine
    // leaves waiting for half a second misses one ring, not all three.
    QProcess clicker;
    clicker.start("xdotool", {"mousemove", QString::number(clicked.x()), QString::number(clicked.y()), "click", "--repeat",
                              "3", "--delay", "800", "1"});
    // The take lasts until the clicks are made and the words played (5.5 s at least): a loaded
    // machine starts their programs late.
    const bool made = QTest::qWaitFor(
        [&] { return clicker.state() == QProcess::NotRunning && speaker.state() == QProcess::NotRunning; }, 120000);
    run.tellToStop();
    const std::optional<QString> line = run.waitForLine("result", 180000);
    screenChanges.count(false);
    ASSERT_TRUE(made) << "the clicks or the words were never made";
    ASSERT_TRUE(line) << run.transcriptOfRun().toStdString();
    ASSERT_TRUE(run.finish(30000)) << run.exitDescription().toStdString() << run.transcriptOfRun().toStdString();

    // A take of the moving xterm alone, with an input track and a click inside it.
    QTemporaryDir windowCaptures;
    ProgramRun windowRun(environment);
    windowRun.start({"--capture", "system", "--folder", windowCaptures.path(), "--window", window, "--input-track",
                     "--clicks", "--stop", "3", "--stop-when-told"});
    ASSERT_TRUE(windowRun.waitForLine("recording", 60000)) << windowRun.transcriptOfRun().toStdString();
    // The take lasts until the click is made: xdotool started late on a loaded machine.
    QProcess::execute("xdotool", {"mousemove", "--window", window, "120", "80", "click", "1"});
    windowRun.tellToStop();
    const std::optional<QString> windowLine = windowRun.waitForLine("result", 180000);
    mover.stop();
    ASSERT_TRUE(windowLine) << windowRun.transcriptOfRun().toStdString();
    ASSERT_TRUE(windowRun.finish(30000)) << windowRun.exitDescription().toStdString() << windowRun.transcriptOfRun().toStdString();
    for (QProcess* process : {&xterm, &player}) {
        process->terminate();
        process->waitForFinished(10000);
    }
    {
        const QJsonObject taken = QJsonDocument::fromJson(windowLine->toUtf8()).object();
        EXPECT_EQ(taken.value("meta").toObject().value("target").toString(), "window");
        const QJsonObject recorded = taken.value("videos").toArray().at(0).toObject();
        const QString windowMovie = recorded.value("file").toString();
        const QSize size(recorded.value("width").toInt(), recorded.value("height").toInt());
        ASSERT_FALSE(size.isEmpty());
        auto windowReader = vl::platform::openLibavFrameReader(windowMovie);
        // The movie keeps the window's size, and every sampled frame shows the xterm's white page
        // over the frame's inner three quarters (inside the title bar and the borders). The click's
        // ring stays where the click was on the screen while the window moves on under it, so for
        // half a second it may lie anywhere over the page, darkening a small part of it.
        EXPECT_EQ(windowReader->size(), size);
        for (double t : {0.3, 1.0, 1.7, 2.4}) {
            const auto frame = windowReader->frameAt(t);
            ASSERT_TRUE(frame) << t;
            EXPECT_EQ(frame->size(), size) << t;
            const QRect inner(frame->width() / 8, frame->height() / 8, frame->width() * 3 / 4, frame->height() * 3 / 4);
            const int light = vl::test::countPixels(*frame, [](const QColor& c) { return c.lightness() > 200; }, inner);
            const double share = double(light) / (inner.width() * inner.height());
            EXPECT_GT(share, 0.85) << t << ": the page's light share " << share << ", its middle "
                                   << frame->pixelColor(frame->width() / 2, frame->height() / 2).name().toStdString();
            if (t == 1.7)
                frame->save(vl::test::screenshotPath("recording-program-window-take"));
        }
        const QJsonArray clicks = taken.value("inputTracks").toArray().at(0).toObject().value("clicks").toArray();
        ASSERT_FALSE(clicks.isEmpty()) << QJsonDocument(taken).toJson().toStdString();
        const double x = clicks.at(0).toObject().value("x").toDouble();
        const double y = clicks.at(0).toObject().value("y").toDouble();
        EXPECT_TRUE(x >= 0 && x < size.width() && y >= 0 && y < size.height()) << x << ", " << y;
    }
    const QJsonObject result = QJsonDocument::fromJson(line->toUtf8()).object();
    const QString movie = QDir(result.value("folder").toString()).filePath("video-1.mov");
    QStringList words;
    for (const QJsonValue& said : result.value("transcript").toArray())
        words.append(said.toObject().value("text").toString());
    // The microphone's words reach the transcript. Heard through a sound server on a loaded
    // machine they blur ("put forward", "go for it and majors" were heard): the simulated take
    // checks them exactly; here a silent or missing microphone would give none.
    EXPECT_EQ(result.value("transcriptSource").toString(), "microphone");
    EXPECT_GE(words.join(' ').split(' ', Qt::SkipEmptyParts).size(), 2)
        << QJsonDocument(result.value("transcript").toArray()).toJson().toStdString();

    const QJsonObject probe = vl::recording::test::probeMovie(movie);
    const QJsonObject video = programStream(probe, "video", 0);
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("width").toInt(), 1920);
    EXPECT_EQ(video.value("height").toInt(), 1080);
    EXPECT_EQ(video.value("color_space").toString(), "bt709");
    const double duration = probe.value("format").toObject().value("duration").toString().toDouble();
    // As long as the take recorded: five and a half seconds, more when the words (2.8 s) or the
    // clicks came late on a loaded machine (their players started 1.7 s in and later).
    const QJsonObject script = result.value("script").toObject();
    EXPECT_GE(duration, 5.1);
    EXPECT_NEAR(duration, script.value("stopped").toDouble(), 0.4) << QJsonDocument(script).toJson().toStdString();
    // Frames follow the screen's changes, at most 30 a second. How often the screen changes is the
    // player's and the X server's business (a loaded machine leaves them fewer turns): the floor
    // is a quarter of the intervals in which the X server reported a change, not of 30 a second.
    // Each frame the recorder handed on is in the movie or counted as dropped. (At load 42-46 on
    // six cores the screen still changed 21-23 times a second while the recorder handed on 0.7 to
    // 11 frames a second: where it falls short, it is the recorder that does, given too little of
    // the processors to capture and encode at 1920x1080.)
    const int written = programFrameCount(movie);
    const QJsonObject handedOn = result.value("videos").toArray().at(0).toObject();
    const int handed = handedOn.value("handedFrames").toInt();
    const int dropped = handedOn.value("droppedFrames").toInt();
    const double changesPerSecond = screenChanges.perSecond();
    std::fprintf(stderr, "screen changes %.1f a second; %d frames handed on, %d written, %d dropped in %.2f s\n",
                 changesPerSecond, handed, written, dropped, duration);
    EXPECT_GT(changesPerSecond, 0);
    EXPECT_GE(handed, int(0.25 * std::min(30.0, changesPerSecond) * duration))
        << changesPerSecond << " changes a second, " << handed << " frames handed on";
    EXPECT_NEAR(written + dropped, handed, 1) << written << " written, " << dropped << " dropped";
    EXPECT_LE(written, int(30 * duration) + 2);
    const QJsonObject microphone = programStream(probe, "audio", 0);
    const QJsonObject system = programStream(probe, "audio", 1);
    EXPECT_EQ(microphone.value("channels").toInt(), 1);
    EXPECT_EQ(system.value("channels").toInt(), 2);
    EXPECT_EQ(microphone.value("sample_rate").toString(), "48000");
    EXPECT_EQ(system.value("sample_rate").toString(), "48000");
    // The tone's level where it plays: its player may start after the take, or stall, on a
    // loaded machine.
    EXPECT_NEAR(programLoudestWindowLevelFrom(movie, "a:1", 1.0), -9.03, 1.0);

    // The moving xterm, judged against where the X server had it. A frame shows a picture taken
    // from a tenth of a second before the turn it was first handed on for (pictures wait for their
    // turns) to the moment it reached the writer, and never after the stop: a turn the capture had
    // no new picture for (a busy machine kept it from its turns) shows the picture before again,
    // and so does a frame the encoder was handed while enough pictures waited for it. Over that
    // span the xterm may have been at any place the mover asked for. Of the first
    // half's frames, the one with the most frames a second and more after it whose spans kept the
    // xterm 160 pixels and more away from its own (a window going back and forth comes back) is
    // the early one; those later frames differ from it as the screen scan sees it, and each frame
    // shows the xterm's page where it was.
    auto reader = vl::platform::openLibavFrameReader(movie);
    const QList<double> frameTimes = programFrameTimes(movie);
    ASSERT_FALSE(frameTimes.isEmpty());
    const double firstHanded = handedOn.value("firstHanded").toDouble();
    const double stoppedAt = firstHanded + script.value("stopped").toDouble();
    const std::string moves = mover.describe(firstHanded);
    const std::vector<ProgramPictureSpan> spans = programPictureSpans(handedOn, firstHanded, frameTimes);
    const QList<bool> showsTheOneBefore = programShowsTheFrameBefore(*reader, frameTimes);
    QList<QRect> originsOfFrames;
    for (qsizetype i = 0; i < frameTimes.size(); ++i) {
        // A frame that shows the one before again shows a picture of that frame's span.
        qsizetype first = i;
        while (first > 0 && showsTheOneBefore[first])
            --first;
        originsOfFrames.append(mover.originsBetween(spans[size_t(first)].from, std::min(spans[size_t(i)].to, stoppedAt)));
    }
    const auto apart = [](const QRect& a, const QRect& b) { return std::max({0, b.left() - a.right(), a.left() - b.right()}); };
    // The mean lightness of the xterm's page below its first lines (the prompt), where it was
    // whichever of `origins` it had.
    const QSize xtermSize = mover.size();
    const auto pageLightness = [&](const QImage& frame, const QRect& origins) {
        const QRect page = QRect(QPoint(origins.right(), origins.bottom() + xtermSize.height() * 2 / 5),
                                 QPoint(origins.left() + xtermSize.width() - 1, origins.top() + xtermSize.height() - 1))
                               .adjusted(8, 8, -8, -8)
                               .intersected(frame.rect());
        if (page.width() < 8 || page.height() < 8)
            return -1.0;
        double sum = 0;
        int count = 0;
        for (int y = page.top(); y <= page.bottom(); y += 4) {
            for (int x = page.left(); x <= page.right(); x += 4) {
                sum += QColor(frame.pixel(x, y)).lightness();
                ++count;
            }
        }
        return sum / count;
    };
    qsizetype earlyIndex = 0;
    QList<qsizetype> far;
    for (qsizetype e = 0; e < frameTimes.size() && frameTimes[e] <= frameTimes.last() / 2; ++e) {
        QList<qsizetype> farFromIt;
        for (qsizetype l = e + 1; l < frameTimes.size(); ++l) {
            if (frameTimes[l] >= frameTimes[e] + 1.0 && apart(originsOfFrames[e], originsOfFrames[l]) >= 160)
                farFromIt.append(l);
        }
        if (farFromIt.size() > far.size()) {
            earlyIndex = e;
            far = farFromIt;
        }
    }
    const double earlyTime = frameTimes[earlyIndex];
    const QRect earlyOrigins = originsOfFrames[earlyIndex];
    int repeatedTurns = 0;
    for (const QJsonValue& frame : handedOn.value("frames").toArray())
        repeatedTurns += frame.toArray().at(2).toBool() ? 1 : 0;
    std::fprintf(stderr,
                 "the xterm at x %d to %d at %.2f s; %d of %d frames with it 160 pixels and more away; %d turns handed on the "
                 "picture before again, %d frames of the movie show the one before\n",
                 earlyOrigins.left(), earlyOrigins.right(), earlyTime, int(far.size()), int(frameTimes.size()), repeatedTurns,
                 int(showsTheOneBefore.count(true)));
    ASSERT_GE(far.size(), 2) << "the xterm was not moved far while the take recorded; " << moves;
    const auto early = reader->frameAt(earlyTime + 0.001);
    ASSERT_TRUE(early);
    EXPECT_GT(pageLightness(*early, earlyOrigins), 200) << "no xterm at " << earlyTime << " s; " << moves;
    const vl::recording::ScreenFeaturePrint earlyPrint = vl::recording::ScreenFeaturePrint::of(*early);
    for (const qsizetype index : std::set<qsizetype>{far.first(), far.at(far.size() / 2), far.last()}) {
        const double time = frameTimes[index];
        const QRect origins = originsOfFrames[index];
        const auto frame = reader->frameAt(time + 0.001);
        ASSERT_TRUE(frame) << time;
        EXPECT_GE(earlyPrint.distance(vl::recording::ScreenFeaturePrint::of(*frame)), 0.02)
            << "the xterm stood still: the frame at " << time << " s (xterm at x " << origins.left() << " to "
            << origins.right() << ") against the one at " << earlyTime << " s (x " << earlyOrigins.left() << " to "
            << earlyOrigins.right() << "); " << moves;
        EXPECT_GT(pageLightness(*frame, origins), 200) << "no xterm at " << time << " s; " << moves;
    }
    // A later frame kept for a look, and judged below for the program's own window.
    const auto late = reader->frameAt(4.0);
    ASSERT_TRUE(late);
    late->save(vl::test::screenshotPath("recording-program-system-take"));

    // The program's own window is left out: the green window beneath it shows, no magenta anywhere.
    for (const QPoint inside : {ownWindow.center(), ownWindow.topLeft() + QPoint(10, 10), ownWindow.bottomRight() - QPoint(10, 10)})
        EXPECT_TRUE(programNearGreen(late->pixel(inside))) << inside.x() << "," << inside.y() << " "
                                                            << QColor(late->pixel(inside)).name().toStdString();
    int magenta = 0;
    const QRect around = ownWindow.adjusted(-16, -16, 16, 16);
    for (int y = around.top(); y <= around.bottom(); y += 4) {
        for (int x = around.left(); x <= around.right(); x += 4) {
            const QRgb p = late->pixel(x, y);
            magenta += qRed(p) > 180 && qBlue(p) > 180 && qGreen(p) < 80 ? 1 : 0;
        }
    }
    EXPECT_EQ(magenta, 0);

    // The clicks' rings show in the frames of their half seconds, at the click, and are gone after.
    const QJsonArray takeClicks = result.value("inputTracks").toArray().at(0).toObject().value("clicks").toArray();
    QList<double> clickedAt;
    for (const QJsonValue& click : takeClicks) {
        const QJsonObject c = click.toObject();
        if (c.value("phase").toString() == "down" && std::abs(c.value("x").toDouble() - clicked.x()) < 2
            && std::abs(c.value("y").toDouble() - clicked.y()) < 2)
            clickedAt.append(c.value("time").toDouble());
    }
    ASSERT_EQ(clickedAt.size(), 3) << QJsonDocument(takeClicks).toJson().toStdString();
    // The capture drew the rings in the pictures it handed on, within the clicks' span and half a
    // second (frames with them may still be dropped by a busy encoder: the movie is not the judge).
    // A picture that late turns show again was drawn for the turn it was first handed on for.
    QJsonObject recorded = result.value("videos").toArray().at(0).toObject();
    recorded.remove("frames");
    EXPECT_GE(recorded.value("ringFrames").toInt(), 1) << QJsonDocument(recorded).toJson().toStdString();
    EXPECT_LE(recorded.value("ringSeconds").toDouble(), clickedAt.last() - clickedAt.first() + 0.75)
        << QJsonDocument(recorded).toJson().toStdString();
    // A frame of the movie with the ring kept for a look, when the encoder kept one.
    for (double time : programFrameTimes(movie)) {
        if (time < clickedAt.first() - 0.05 || time > clickedAt.last() + 0.8)
            continue;
        if (const auto frame = reader->frameAt(time + 0.001); frame && programShowsRing(*frame, clicked)) {
            frame->save(vl::test::screenshotPath("recording-program-click-ring"));
            break;
        }
    }
    // No ring before the first click, nor once the last one's half second is over.
    for (double time : {clickedAt.first() - 0.3, clickedAt.last() + 1.5}) {
        if (const auto frame = reader->frameAt(time); frame && time > 0) {
            EXPECT_FALSE(programShowsRing(*frame, clicked)) << "a ring at " << time;
        }
    }
}

TEST(RecordingProgramX11, ATakeWithChromiumInFrontKeepsItsLocalPageInTheContext)
{
    VL_REQUIRE_X11();
    VL_REQUIRE_PACKAGE(vl::test::LocalPageChromium::isInstalled(), "chromium", "Chromium and dbus-daemon");
    vl::test::CaptureDesktop desktop;
    // The window manager names the active window, whose application is the one in front.
    ASSERT_TRUE(desktop.startWindowManager()) << "openbox is missing; scripts/setup installs it";
    vl::test::LocalPageChromium chromium;
    const QString failure = chromium.start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The page is loaded and its tree on the accessibility bus before the take starts.
    vl::platform::AtspiAccessibility accessibility;
    std::optional<QString> read;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            read = vl::recording::RecordingPageAddress::read(accessibility, chromium.processId());
            return read == chromium.address();
        },
        vl::test::LocalPageChromium::kTimeoutMs))
        << "read " << read.value_or(QStringLiteral("nothing")).toStdString() << "; " << chromium.output().toStdString();

    QTemporaryDir captures;
    ProgramRun run(chromium.environment());
    run.start({"--capture", "system", "--folder", captures.path(), "--context", "--stop", "1.5"});
    const std::optional<QString> line = run.waitForLine("result", 180000);
    ASSERT_TRUE(line) << run.transcriptOfRun().toStdString();
    ASSERT_TRUE(run.finish(30000)) << run.exitDescription().toStdString() << run.transcriptOfRun().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(line->toUtf8()).object();
    const QJsonObject context = result.value("context").toObject();
    EXPECT_EQ(context.value("appBundleIdentifier").toString(), "chromium") << QJsonDocument(context).toJson().toStdString();
    // The page's host is read within the reading's budget. On a loaded machine the browser can
    // answer too late: then the take keeps no host rather than wait (the reading took the whole
    // budget), and never a wrong one.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(chromium.port());
    const QJsonObject notes = result.value("contextNotes").toObject();
    const double budget = std::chrono::duration<double>(vl::recording::RecordingPageAddress::kBudget).count();
    if (notes.value("seconds").toDouble() < budget) {
        EXPECT_EQ(context.value("devHost").toString(), host)
            << QJsonDocument(context).toJson().toStdString() << QJsonDocument(notes).toJson().toStdString();
    } else {
        EXPECT_TRUE(!context.contains("devHost") || context.value("devHost").toString() == host)
            << QJsonDocument(context).toJson().toStdString() << QJsonDocument(notes).toJson().toStdString();
    }
    // Only the host is kept, never the address.
    EXPECT_FALSE(context.contains("domain"));
    EXPECT_FALSE(QJsonDocument(result).toJson().contains(chromium.address().toUtf8()));
}

} // namespace
