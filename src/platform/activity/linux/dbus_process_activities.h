#pragma once

// Process activities on a Linux desktop over D-Bus: logind's Inhibit("idle:sleep") on the system
// bus (held while its file descriptor is open) and the session's screen saver Inhibit (released
// by UnInhibit with its cookie). Both are asked asynchronously; an answer that comes after the
// token is gone is released at once. Without a bus, or without the services, nothing is held.
#include "platform/activity/process_activity.h"

#include <QDBusConnection>

#include <memory>
#include <optional>

namespace vl::platform {

struct DBusActivityState;

class DBusProcessActivity final : public ProcessActivity {
public:
    explicit DBusProcessActivity(std::shared_ptr<DBusActivityState> state);
    ~DBusProcessActivity() override;
    // What the services granted so far.
    bool holdsSleepLock() const;
    std::optional<quint32> screenSaverCookie() const;

private:
    std::shared_ptr<DBusActivityState> m_state;
};

class DBusProcessActivities final : public ProcessActivities {
public:
    DBusProcessActivities(QDBusConnection systemBus = QDBusConnection::systemBus(),
                          QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                          QString applicationName = QStringLiteral("Vellumet"));

    std::shared_ptr<ProcessActivity> begin(const QString& reason) override;

private:
    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    QString m_applicationName;
};

} // namespace vl::platform
