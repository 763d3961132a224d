#include "support/main_thread.h"

#include "support/precondition.h"

#include <QCoreApplication>
#include <QThread>

namespace vl::support {

void assertMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    VL_PRECONDITION(app && QThread::currentThread() == app->thread(), "must be called on the main thread");
}

} // namespace vl::support
