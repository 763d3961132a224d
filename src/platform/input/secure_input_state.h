#pragma once

// Whether secure input is on: while the focused element is a password field, the key monitor
// hands typing listeners a reset and delivers no printable key presses. Linux has no system-wide
// barrier that keeps passwords away from listeners, so the program keeps this state itself; the
// accessibility backend turns it on and off as focus moves.
#include <QObject>

namespace vl::platform {

class SecureInputState : public QObject {
    Q_OBJECT
public:
    explicit SecureInputState(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled)
    {
        if (m_enabled == enabled)
            return;
        m_enabled = enabled;
        Q_EMIT changed(enabled);
    }

Q_SIGNALS:
    void changed(bool enabled);

private:
    bool m_enabled = false;
};

} // namespace vl::platform
