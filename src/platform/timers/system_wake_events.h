#pragma once

// Tells when the computer has woken from sleep. This base never hears of a wake by itself: it is
// the stand-in where the system has no sleep notifications, and tests post wakes through
// postWake(). The Linux source (linux/logind_wake_events.h) listens to logind. Main thread only.
#include <QObject>

namespace vl::platform {

class SystemWakeEvents : public QObject {
    Q_OBJECT
public:
    explicit SystemWakeEvents(QObject* parent = nullptr) : QObject(parent) {}

    void postWake() { Q_EMIT didWake(); }

Q_SIGNALS:
    void didWake();
};

} // namespace vl::platform
