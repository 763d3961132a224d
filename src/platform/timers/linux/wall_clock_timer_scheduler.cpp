#include "platform/timers/linux/wall_clock_timer_scheduler.h"

#include "support/log.h"
#include "support/main_thread.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>

#include <sys/timerfd.h>
#include <unistd.h>

namespace vl::platform {

namespace {

const support::Log& schedulerLog()
{
    static const support::Log log(QStringLiteral("WallClockTimerScheduler"));
    return log;
}

// The deadline as the realtime clock counts it; never zero, which would disarm the timer.
timespec deadlineOf(const QDateTime& date)
{
    const qint64 ms = std::max<qint64>(1, date.toMSecsSinceEpoch());
    timespec spec{};
    spec.tv_sec = time_t(ms / 1000);
    spec.tv_nsec = long(ms % 1000) * 1000000L;
    return spec;
}

class WallClockDeadline final : public TimerScheduledAction {
public:
    WallClockDeadline(const QDateTime& date, std::function<void()> handler)
        : m_deadline(deadlineOf(date)), m_handler(std::move(handler))
    {
        m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            schedulerLog().error(QStringLiteral("timerfd not made errno=%1; waiting on the monotonic clock").arg(error));
            startFallback(date);
            return;
        }
        if (!arm()) {
            closeDescriptor();
            startFallback(date);
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readable(); });
    }

    ~WallClockDeadline() override { cancel(); }

    void cancel() override
    {
        m_handler = nullptr;
        dropWatchers();
    }

private:
    bool arm()
    {
        itimerspec spec{};
        spec.it_value = m_deadline;
        if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0)
            return true;
        const int error = errno;
        schedulerLog().error(QStringLiteral("timerfd not armed errno=%1").arg(error));
        return false;
    }

    void readable()
    {
        std::uint64_t expirations = 0;
        const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
        if (got < 0) {
            if (errno == ECANCELED) {
                // The system time was set: wait for the same moment on the new clock.
                schedulerLog().info(QStringLiteral("wall clock set; deadline armed again"));
                if (!arm())
                    fire();
            }
            return; // EAGAIN: a spurious wake-up
        }
        fire();
    }

    void fire()
    {
        dropWatchers();
        if (auto handler = std::exchange(m_handler, nullptr))
            handler();
    }

    void startFallback(const QDateTime& date)
    {
        m_fallback = std::make_unique<QTimer>();
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_fallback.get(), &QTimer::timeout, m_fallback.get(), [this] { fire(); });
        m_fallback->start(int(std::clamp<qint64>(QDateTime::currentDateTimeUtc().msecsTo(date), 0, INT32_MAX)));
    }

    // The handler may drop this action, and a cancel may come from inside a watcher's own signal:
    // the watchers are silenced now and deleted on the next turn of the event loop.
    void dropWatchers()
    {
        if (m_notifier) {
            m_notifier->setEnabled(false);
            QObject::disconnect(m_notifier.get(), nullptr, nullptr, nullptr);
            m_notifier.release()->deleteLater();
        }
        if (m_fallback) {
            m_fallback->stop();
            QObject::disconnect(m_fallback.get(), nullptr, nullptr, nullptr);
            m_fallback.release()->deleteLater();
        }
        closeDescriptor();
    }

    void closeDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    timespec m_deadline{};
    std::function<void()> m_handler;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_fallback;
};

} // namespace

std::unique_ptr<TimerScheduledAction> WallClockTimerScheduler::schedule(const QDateTime& date,
                                                                        std::function<void()> handler)
{
    support::assertMainThread();
    return std::make_unique<WallClockDeadline>(date, std::move(handler));
}

} // namespace vl::platform
