#include "platform/activity/linux/dbus_process_activities.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <mutex>

#include <unistd.h>

namespace vl::platform {

// What the two services granted, released when the token goes (or when an answer comes late).
struct DBusActivityState {
    std::mutex lock;
    bool ended = false;
    int sleepLock = -1;
    std::optional<quint32> screenSaverCookie;
    QDBusConnection sessionBus{QString()};

    void releaseScreenSaver(quint32 cookie)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        call << cookie;
        sessionBus.asyncCall(call);
    }
};


DBusProcessActivity::DBusProcessActivity(std::shared_ptr<DBusActivityState> state) : m_state(std::move(state)) {}

DBusProcessActivity::~DBusProcessActivity()
{
    std::lock_guard guard(m_state->lock);
    m_state->ended = true;
    if (m_state->sleepLock >= 0)
        ::close(std::exchange(m_state->sleepLock, -1));
    if (m_state->screenSaverCookie)
        m_state->releaseScreenSaver(*std::exchange(m_state->screenSaverCookie, std::nullopt));
}

bool DBusProcessActivity::holdsSleepLock() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->sleepLock >= 0;
}

std::optional<quint32> DBusProcessActivity::screenSaverCookie() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->screenSaverCookie;
}

DBusProcessActivities::DBusProcessActivities(QDBusConnection systemBus, QDBusConnection sessionBus,
                                             QString applicationName)
    : m_systemBus(std::move(systemBus)), m_sessionBus(std::move(sessionBus)), m_applicationName(std::move(applicationName))
{
}

std::shared_ptr<ProcessActivity> DBusProcessActivities::begin(const QString& reason)
{
    auto state = std::make_shared<DBusActivityState>();
    state->sessionBus = m_sessionBus;
    if (m_systemBus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("idle:sleep") << m_applicationName << reason << QStringLiteral("block");
        auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [state](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
            if (reply.isError() || !reply.value().isValid())
                return;
            const int fd = ::dup(reply.value().fileDescriptor());
            if (fd < 0)
                return;
            std::lock_guard guard(state->lock);
            if (state->ended)
                ::close(fd);
            else
                state->sleepLock = fd;
        });
    }
    if (m_sessionBus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call << m_applicationName << reason;
        auto* watcher = new QDBusPendingCallWatcher(m_sessionBus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [state](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            const QDBusPendingReply<quint32> reply = *done;
            if (reply.isError())
                return;
            std::lock_guard guard(state->lock);
            if (state->ended)
                state->releaseScreenSaver(reply.value());
            else
                state->screenSaverCookie = reply.value();
        });
    }
    return std::make_shared<DBusProcessActivity>(state);
}

} // namespace vl::platform
