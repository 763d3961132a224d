#pragma once

// The keyboard monitor that stands in where nothing may be observed: it keeps its listeners and
// never calls them.
#include "foundation/key_monitoring.h"

namespace vl::foundation {

class InertKeyTypingMonitor final : public KeyTypingMonitoring, public KeyPressMonitoring {
public:
    KeyHandler& onKey() override { return m_onKey; }
    PressHandler& onPress() override { return m_onPress; }
    bool start() override { return false; }
    void stop() override {}
    bool isMissingKeys() const override { return false; }

private:
    KeyHandler m_onKey;
    PressHandler m_onPress;
};

} // namespace vl::foundation
