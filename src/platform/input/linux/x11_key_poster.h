#pragma once

// Posts key chords with the XTest extension. Each injected press and release is noted in the
// synthetic-event ledger first (by X keycode), so the program's own monitors mark it synthetic.
#include "platform/input/key_poster.h"
#include "platform/input/linux/x11_connection.h"
#include "platform/input/synthetic_event_ledger.h"

namespace vl::platform {

class X11KeyPoster final : public KeyPoster {
public:
    X11KeyPoster(const QString& display, SyntheticEventLedger& ledger);

    bool postKeyChord(quint16 keyCode, InputModifiers modifiers) override;

private:
    X11Connection m_connection;
    SyntheticEventLedger& m_ledger;
    bool m_hasTest = false;
};

} // namespace vl::platform
