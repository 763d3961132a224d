#include "platform/timers/linux/logind_wake_events.h"

#include "support/log.h"

namespace vl::platform {

namespace {

const support::Log& wakeLog()
{
    static const support::Log log(QStringLiteral("WakeEvents"));
    return log;
}

} // namespace

LogindWakeEvents::LogindWakeEvents(QObject* parent) : LogindWakeEvents(QDBusConnection::systemBus(), parent) {}

LogindWakeEvents::LogindWakeEvents(const QDBusConnection& bus, QObject* parent) : SystemWakeEvents(parent)
{
    QDBusConnection connection = bus;
    if (!connection.isConnected()) {
        wakeLog().info(QStringLiteral("wake not observed reason=no-system-bus"));
        return;
    }
    m_listening = connection.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                     QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (!m_listening)
        wakeLog().info(QStringLiteral("wake not observed reason=no-subscription"));
}

void LogindWakeEvents::prepareForSleep(bool start)
{
    if (!start)
        postWake();
}

} // namespace vl::platform
