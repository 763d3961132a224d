#include "foundation/deferred_saves.h"

#include <QCoreApplication>
#include <QtConcurrent>

namespace vl::foundation {

DeferredSaves::DeferredSaves(Prepare prepare, std::chrono::milliseconds delay)
    : m_prepare(std::move(prepare))
    , m_delay(delay)
{
    m_worker.setMaxThreadCount(1);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { start(); });
    // An owner that outlives the event loop (or is never destroyed) still has its last changes
    // written when the program quits.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, &m_timer, [this] { flush(); });
}

DeferredSaves::~DeferredSaves()
{
    flush();
    m_worker.waitForDone();
}

void DeferredSaves::request()
{
    m_wanted = true;
    if (!m_timer.isActive())
        m_timer.start(m_delay);
}

void DeferredSaves::start()
{
    if (!m_wanted)
        return;
    if (m_running.isRunning()) {
        // The data of this save is taken once the write before it is over: then it holds
        // everything asked for meanwhile.
        m_timer.start(m_delay);
        return;
    }
    m_wanted = false;
    m_running = QtConcurrent::run(&m_worker, m_prepare());
}

void DeferredSaves::settle()
{
    m_timer.stop();
    m_wanted = false;
    m_running.waitForFinished();
}

void DeferredSaves::flush()
{
    m_timer.stop();
    m_running.waitForFinished();
    if (!m_wanted)
        return;
    m_wanted = false;
    if (const Write write = m_prepare())
        write();
}

bool DeferredSaves::isBusy() const
{
    return m_wanted || m_running.isRunning();
}

} // namespace vl::foundation
