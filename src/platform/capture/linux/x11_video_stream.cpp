#include "platform/capture/linux/x11_video_stream.h"

#include "platform/capture/host_clock.h"
#include "platform/capture/linux/x11_frame_composer.h"
#include "platform/windowing/linux/x11_window_system.h"

#include <QCoro/QCoroFuture>
#include <QFuture>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vl::platform {

namespace {
// How often the stream checks that its monitor is still there.
constexpr auto kVideoMonitorCheck = std::chrono::seconds(1);
} // namespace

int X11VideoStream::queueDepth(int pixelWidth, int pixelHeight)
{
    const double bytes = std::max(1.0, double(pixelWidth) * double(pixelHeight) * 4.0);
    const double quotient = std::floor(300'000'000.0 / bytes);
    if (!std::isfinite(quotient))
        return 4;
    return static_cast<int>(std::clamp(quotient, 4.0, 6.0));
}

double X11VideoStream::frameInterval(int framesPerSecond)
{
    return 1.0 / std::clamp(framesPerSecond, 1, 120);
}

X11VideoStream::X11VideoStream(Setup setup, std::unique_ptr<X11FrameComposer> composer, RecordingSampleHandler handler)
    : m_setup(std::move(setup))
    , m_composer(std::move(composer))
    , m_handler(std::move(handler))
{
    m_composer->setPlan(m_setup.plan);
}

X11VideoStream::~X11VideoStream()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    join();
}

void X11VideoStream::join()
{
    if (!m_thread.joinable())
        return;
    // Dropped from its own `stopped` callback: the thread returns right after it.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

QCoro::Task<void> X11VideoStream::start()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_started || m_stopping)
            throw RecordingFailureError(RecordingFailure::captureFailed);
        m_started = true;
    }
    // The take's clock starts once the stream runs: what the first frames need is made before.
    QPromise<void> prepared;
    QFuture<void> ready = prepared.future();
    prepared.start();
    m_thread = std::thread([this, prepared = std::move(prepared)]() mutable { run(prepared); });
    co_await ready;
}

QCoro::Task<void> X11VideoStream::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    join();
    co_return;
}

QCoro::Task<void> X11VideoStream::updateConfiguration(QRectF sourceRect)
{
    const QRect display = m_setup.content->displayRoots.value(m_setup.displayID);
    X11FramePlan plan = m_composer->plan();
    plan.source = sourceRect.toAlignedRect().translated(display.topLeft());
    m_composer->setPlan(plan);
    std::lock_guard lock(m_mutex);
    m_setup.configuration.sourceRect = sourceRect;
    co_return;
}

QCoro::Task<void> X11VideoStream::updateFilter(RecordingFilterPlan plan, std::shared_ptr<const RecordingContentSource> source)
{
    RecordingStreamConfiguration configuration;
    {
        std::lock_guard lock(m_mutex);
        configuration = m_setup.configuration;
    }
    // The display stays the stream's own: its frame is read from the stream's snapshot.
    X11FramePlan next = x11FramePlan(plan, configuration, source, m_setup.ownProcessID);
    next.source = m_composer->plan().source;
    m_composer->setPlan(next);
    co_return;
}

void X11VideoStream::addClick(QPoint globalPoint)
{
    m_composer->addClick(globalPoint + m_setup.content->rootOrigin);
}

int X11VideoStream::deliveredFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

int X11VideoStream::droppedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

int X11VideoStream::repeatedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_repeated;
}

void X11VideoStream::report(RecordingFailure failure)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_reported)
        return;
    m_reported = true;
    if (m_handler.stopped)
        m_handler.stopped(failure);
}

void X11VideoStream::run(QPromise<void>& prepared)
{
    using Clock = std::chrono::steady_clock;
    const double seconds = frameInterval(m_setup.configuration.framesPerSecond);
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<QImage> pool(static_cast<size_t>(queueDepth(m_setup.configuration.pixelWidth, m_setup.configuration.pixelHeight)));
    // Monitors are read on a connection of the stream's own, off the main thread.
    const auto monitors = X11WindowSystem::connect(m_setup.displayName);
    m_composer->prepare(pool);
    prepared.finish();
    auto nextCheck = Clock::now() + kVideoMonitorCheck;
    // Every frame belongs to a turn of a fixed grid and carries that turn's time, whenever the
    // machine let it be taken: a late picture is not shifted later, and the movie keeps its rate.
    const auto origin = Clock::now();
    const double hostOrigin = hostTimeNow();
    const auto turnTime = [&](int64_t turn) { return hostOrigin + double(turn) * seconds; };
    int64_t turn = 0;
    // The last picture handed on: a turn that brings no new one (a still screen, a picture the
    // source had not drawn yet, a turn the machine kept us from) shows it again.
    QImage last;
    const auto handOn = [&](const QImage& image, int64_t at, bool fresh) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
            if (fresh)
                ++m_delivered;
            else
                ++m_repeated;
        }
        if (m_handler.video)
            m_handler.video(CapturedVideoFrame{image, turnTime(at)});
        return true;
    };
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, origin + turn * interval, [&] { return m_stopping; }))
                return;
        }
        const auto now = Clock::now();
        // Turns that passed while the machine was busy show the picture before them, a second's
        // worth at most (a machine that slept for minutes does not make them up).
        const int64_t due = std::max<int64_t>(turn, (now - origin) / interval);
        if (due > turn) {
            const int64_t from = std::max(turn, due - std::max<int64_t>(1, m_setup.configuration.framesPerSecond));
            if (!last.isNull()) {
                for (int64_t missed = from; missed < due; ++missed) {
                    if (!handOn(last, missed, false))
                        return;
                }
            }
            turn = due;
        }

        if (now >= nextCheck) {
            nextCheck = now + kVideoMonitorCheck;
            if (monitors) {
                const auto listed = monitors->rootMonitors();
                const bool present = std::any_of(listed.begin(), listed.end(), [&](const auto& monitor) {
                    return monitor.name == m_setup.displayID
                        || (listed.size() == 1 && monitor.name == 0 && m_setup.displayID == 0);
                });
                if (!present) {
                    report(RecordingFailure::targetUnavailable);
                    return;
                }
            }
        }

        const int64_t current = turn++;
        // A frame of the pool is free once the consumer let go of it (the last picture keeps its own).
        auto free = std::find_if(pool.begin(), pool.end(), [](const QImage& image) { return image.isNull() || image.isDetached(); });
        if (free == pool.end()) {
            {
                std::lock_guard lock(m_mutex);
                ++m_dropped;
            }
            if (!last.isNull() && !handOn(last, current, false))
                return;
            continue;
        }
        switch (m_composer->compose(*free)) {
        case X11FrameComposer::Outcome::frame:
            last = *free;
            if (!handOn(last, current, true))
                return;
            break;
        case X11FrameComposer::Outcome::unchanged:
            if (!last.isNull() && !handOn(last, current, false))
                return;
            break;
        case X11FrameComposer::Outcome::windowGone:
            report(RecordingFailure::targetUnavailable);
            return;
        case X11FrameComposer::Outcome::failed:
            report(RecordingFailure::captureFailed);
            return;
        }
    }
}

} // namespace vl::platform
