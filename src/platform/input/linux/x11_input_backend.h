#pragma once

// The input backend of an X11 session: XGrabKey hot keys, RECORD monitors, an XTest poster and
// keyboard holds (XInput 2 device grabs), each on a connection of its own, sharing one
// synthetic-event ledger. The monitors share one recording (X11RecordHub), so each injected event
// is matched in the ledger once, for all of them. An object whose connection cannot be opened
// behaves as the inert backend's (refuses, does not start, posts nothing).
#include "platform/input/input_backend.h"
#include "platform/input/linux/x11_record_hub.h"
#include "platform/input/synthetic_event_ledger.h"

#include "support/clock.h"

#include <QPointer>

#include <memory>

namespace vl::platform {

class SecureInputState;

class X11InputBackend final : public InputBackend {
public:
    // `display` empty: $DISPLAY. `clock` must be thread-safe (monitors read it on their reading
    // threads). `secureInput` (optional) is read at every delivered key event.
    X11InputBackend(const QString& display, const support::Clock& clock, SecureInputState* secureInput);

    InputBackendKind kind() const override { return InputBackendKind::x11; }
    std::unique_ptr<GlobalHotKeys> createHotKeys() override;
    std::unique_ptr<InputMonitor> createMonitor() override;
    std::unique_ptr<KeyPoster> createKeyPoster() override;
    std::unique_ptr<KeyboardHold> createKeyboardHold() override;
    const support::Clock* eventClock() const override { return &m_clock; }

    SyntheticEventLedger& ledger() { return m_ledger; }

private:
    QString m_display;
    const support::Clock& m_clock;
    QPointer<SecureInputState> m_secureInput;
    SyntheticEventLedger m_ledger;
    std::shared_ptr<X11RecordHub> m_recordHub;
};

} // namespace vl::platform
