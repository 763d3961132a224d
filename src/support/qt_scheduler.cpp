#include "support/qt_scheduler.h"

#include "support/precondition.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace vl::support {

QtScheduler::QtScheduler() : m_timers(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

ScheduledCall QtScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> callback)
{
    VL_PRECONDITION(QThread::currentThread() == m_timers->thread(),
                    "a scheduler is used on the thread that created it");
    auto* timer = new QTimer(m_timers.get());
    timer->setSingleShot(true);
    // Debounces and short delays must not drift by the coarse timers' 5 %.
    timer->setTimerType(Qt::PreciseTimer);
    ScheduledCall call = makeCall(std::move(callback), [timer = QPointer<QTimer>(timer)] {
        if (timer)
            timer->deleteLater();
    });
    QObject::connect(timer, &QTimer::timeout, timer, [timer, call] {
        timer->deleteLater();
        fire(call);
    });
    timer->start(std::max(delay, std::chrono::milliseconds(0)));
    return call;
}

} // namespace vl::support
