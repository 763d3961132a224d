#include "platform/capture/linux/x11_video_stream.h"

#include "platform/capture/frame_turn_pacer.h"
#include "platform/capture/host_clock.h"
#include "platform/capture/linux/x11_frame_composer.h"
#include "platform/windowing/linux/x11_window_system.h"

#include <QCoro/QCoroFuture>
#include <QFuture>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace vl::platform {

namespace {
// How often the stream checks that its monitor is still there.
constexpr auto kVideoMonitorCheck = std::chrono::seconds(1);
// Pictures taken between turns that wait for theirs: two absorb a screen whose changes come about
// as often as the turns, at moments of its own, and none shows more than two turns late.
constexpr int kPicturesWaitingAtMost = 2;

bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const auto bytes = static_cast<size_t>(a.width()) * static_cast<size_t>(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0)
            return false;
    }
    return true;
}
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
    , m_wakeDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_composer->setPlan(m_setup.plan);
}

X11VideoStream::~X11VideoStream()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    join();
    if (m_wakeDescriptor >= 0)
        ::close(m_wakeDescriptor);
}

void X11VideoStream::wake()
{
    m_wake.notify_all();
    if (m_wakeDescriptor >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeDescriptor, &one, sizeof one);
    }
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
    wake();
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
    // A ring damages nothing on the screen, and it fades within half a second: the capture thread
    // takes it as a change, to look soon, not at the next turn it keeps on time (a turn can be a
    // second away, and a loaded machine keeps few on time).
    {
        std::lock_guard lock(m_mutex);
        m_clickAdded = true;
    }
    wake();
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
    std::vector<QImage> pool(static_cast<size_t>(queueDepth(m_setup.configuration.pixelWidth, m_setup.configuration.pixelHeight)));
    // The pictures waiting for their turn, by their place in the pool: held here, their images
    // are not free to be taken into.
    std::vector<QImage> waiting(pool.size());
    // Monitors are read on a connection of the stream's own, off the main thread.
    const auto monitors = X11WindowSystem::connect(m_setup.displayName);
    m_composer->prepare(pool);
    prepared.finish();
    auto nextCheck = Clock::now() + kVideoMonitorCheck;
    // Every frame belongs to a turn of a fixed grid and carries that turn's time, whenever the
    // machine let it be taken: a late picture is not shifted later, and the movie keeps its rate.
    const auto origin = Clock::now();
    const double hostOrigin = hostTimeNow();
    const auto secondsAt = [&](Clock::time_point at) { return std::chrono::duration<double>(at - origin).count(); };
    const auto timeAt = [&](double at) {
        return origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at));
    };
    FrameTurnPacer pacer(0, seconds, kPicturesWaitingAtMost, std::max(1, m_setup.configuration.framesPerSecond));
    // The last picture handed on: a turn that brings no new one (a still screen, a turn the
    // machine kept us from) shows it again.
    QImage last;
    // The newest picture taken, waiting or handed on: a look that finds the same pixels (a change
    // reported after the picture already held it) brings nothing new.
    QImage newest;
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
            m_handler.video(CapturedVideoFrame{image, hostOrigin + pacer.turnTime(at)});
        return true;
    };
    // Takes a picture into a free image of the pool; false when the stream ends.
    const auto look = [&](double now) {
        // An image of the pool is free once the consumer let go of it and it neither waits nor is
        // the last picture.
        const auto free = std::find_if(pool.begin(), pool.end(), [](const QImage& image) { return image.isNull() || image.isDetached(); });
        if (free == pool.end()) {
            std::lock_guard lock(m_mutex);
            ++m_dropped;
            pacer.looked(now, std::nullopt);
            return true;
        }
        switch (m_composer->compose(*free)) {
        case X11FrameComposer::Outcome::frame:
            if (!newest.isNull() && samePixels(*free, newest)) {
                pacer.looked(now, std::nullopt);
            } else {
                const auto place = static_cast<size_t>(free - pool.begin());
                waiting[place] = *free;
                newest = *free;
                pacer.looked(now, static_cast<int>(place));
            }
            return true;
        case X11FrameComposer::Outcome::unchanged:
            pacer.looked(now, std::nullopt);
            return true;
        case X11FrameComposer::Outcome::windowGone:
            report(RecordingFailure::targetUnavailable);
            return false;
        case X11FrameComposer::Outcome::failed:
            report(RecordingFailure::captureFailed);
            return false;
        }
        return false;
    };
    bool changeReported = false;
    while (true) {
        const auto now = Clock::now();
        const FrameTurnPacer::Step step = pacer.next(secondsAt(now), changeReported);
        if (step.kind == FrameTurnPacer::Step::Kind::wait) {
            if (step.watch) {
                changeReported = m_composer->waitForChange(timeAt(step.until), m_wakeDescriptor);
                // The wake is counted up once for each call: read back to nothing, so that the next
                // wait waits.
                uint64_t woken = 0;
                [[maybe_unused]] const auto read = ::read(m_wakeDescriptor, &woken, sizeof woken);
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                changeReported = std::exchange(m_clickAdded, false) || changeReported;
            } else {
                std::unique_lock lock(m_mutex);
                m_wake.wait_until(lock, timeAt(step.until), [&] { return m_stopping || m_clickAdded; });
                if (m_stopping)
                    return;
                changeReported = std::exchange(m_clickAdded, false) || changeReported;
            }
            continue;
        }
        if (step.kind == FrameTurnPacer::Step::Kind::look) {
            changeReported = false;
            if (!look(secondsAt(now)))
                return;
            continue;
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
        // A turn on time with nothing waiting looks now: what reports no change (the pointer, the
        // rings) shows there. A late one does not: the turns after it are due too.
        if (!step.late && !pacer.hasWaiting()) {
            changeReported = false;
            if (!look(secondsAt(now)))
                return;
        }
        if (const auto picture = pacer.handOn(step.turn)) {
            const auto place = static_cast<size_t>(*picture);
            last = std::exchange(waiting[place], QImage());
            if (!handOn(last, step.turn, true))
                return;
        } else if (!last.isNull() && !handOn(last, step.turn, false)) {
            return;
        }
    }
}

} // namespace vl::platform
