#pragma once

// Wake-from-sleep through logind: its manager announces PrepareForSleep(true) before the system
// suspends and PrepareForSleep(false) once it has resumed; the second is a wake. Listens on the
// system bus when there is one and hears nothing otherwise (logged once).
#include "platform/timers/system_wake_events.h"

#include <QDBusConnection>

namespace vl::platform {

class LogindWakeEvents final : public SystemWakeEvents {
    Q_OBJECT
public:
    // The system bus.
    explicit LogindWakeEvents(QObject* parent = nullptr);
    // Another bus (tests run a private one).
    explicit LogindWakeEvents(const QDBusConnection& bus, QObject* parent = nullptr);

    // Whether the signal is being listened to.
    bool isListening() const { return m_listening; }

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    bool m_listening = false;
};

} // namespace vl::platform
