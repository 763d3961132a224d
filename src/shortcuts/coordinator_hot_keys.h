#pragma once

// The shortcut subsystem's view of the application's one global hot-key coordinator: what the
// recorder (suspend and resume) and the Spotlight takeover (register) need of it.
#include "shortcuts/hot_key_registering.h"
#include "shortcuts/hot_key_suspending.h"

namespace vl::foundation {
class GlobalShortcutCoordinator;
}

namespace vl::shortcuts {

class CoordinatorHotKeys final : public HotKeySuspending, public HotKeyRegistering {
public:
    explicit CoordinatorHotKeys(foundation::GlobalShortcutCoordinator& coordinator)
        : m_coordinator(coordinator)
    {
    }

    foundation::GlobalShortcutCoordinator& coordinator() const { return m_coordinator; }

    bool isSuspendedForRecording() const override;
    void suspendForRecording() override;
    void resumeAfterRecording() override;
    bool registerShortcut(const QString& name, const core::ShortcutBinding& binding,
                          std::function<void()> handler) override;

private:
    foundation::GlobalShortcutCoordinator& m_coordinator;
};

} // namespace vl::shortcuts
