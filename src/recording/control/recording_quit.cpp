#include "recording/control/recording_quit.h"

#include "support/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace vl::recording {

bool finishTakeForQuit(RecordingController& controller, std::chrono::milliseconds budget)
{
    using K = RecordingPhase::Kind;
    if (controller.phase().kind == K::idle)
        return true;
    support::Log log(QStringLiteral("screencast"));
    log.notice(QStringLiteral("screencast finishing at quit phase=%1").arg(toString(controller.phase())));
    const QDeadlineTimer deadline(budget);
    // The take's meta.json is written before its mixdown, which the next start makes again: the
    // quit does not wait for it.
    controller.recorder().cancelMixdowns();
    // The stop (or the cancel) runs on: its steps resume from the event loop, which the quit has
    // already left, so it is turned here until the take is over.
    bool done = false;
    auto finishing = [](RecordingController& c, bool& flag) -> QCoro::Task<void> {
        co_await c.turnOff();
        flag = true;
    }(controller, done);
    while ((!done || controller.phase().kind != K::idle) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool finished = controller.phase().kind == K::idle;
    if (!finished)
        log.error(QStringLiteral("screencast not finished at quit phase=%1").arg(toString(controller.phase())));
    return finished;
}

} // namespace vl::recording
