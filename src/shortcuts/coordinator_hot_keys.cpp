#include "shortcuts/coordinator_hot_keys.h"

#include "foundation/global_shortcut_coordinator.h"

namespace vl::shortcuts {

bool CoordinatorHotKeys::isSuspendedForRecording() const
{
    return m_coordinator.isSuspendedForRecording();
}

void CoordinatorHotKeys::suspendForRecording()
{
    m_coordinator.suspendForRecording();
}

void CoordinatorHotKeys::resumeAfterRecording()
{
    m_coordinator.resumeAfterRecording();
}

bool CoordinatorHotKeys::registerShortcut(const QString& name, const core::ShortcutBinding& binding,
                                          std::function<void()> handler)
{
    return m_coordinator.registerShortcut(name, binding, std::move(handler));
}

} // namespace vl::shortcuts
