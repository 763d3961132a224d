#include "shortcuts/absent_spotlight_resolver.h"

#include "foundation/global_shortcut_coordinator.h"

namespace vl::shortcuts {

bool AbsentSpotlightResolver::isRefused(quint32 keyCode, quint32 modifiers) const
{
    if (!m_coordinator)
        return false;
    const auto& failures = m_coordinator->failures();
    for (const auto& [name, registration] : m_coordinator->desiredRegistrations()) {
        if (registration.binding.keyCode == keyCode && registration.binding.modifiers == modifiers
            && failures.count(name) > 0)
            return true;
    }
    return false;
}

SpotlightShortcutConflictStatus AbsentSpotlightResolver::status(const HotKeyDictionary&, quint32 keyCode,
                                                                quint32 carbonModifiers) const
{
    return isRefused(keyCode, carbonModifiers) ? SpotlightShortcutConflictStatus::conflict()
                                                : SpotlightShortcutConflictStatus::noConflict();
}

SpotlightShortcutRelease AbsentSpotlightResolver::turnOffSpotlightShortcut(quint32 keyCode, quint32 carbonModifiers)
{
    if (isRefused(keyCode, carbonModifiers))
        return SpotlightShortcutRelease::failed(SpotlightShortcutConflictResolver::conflictGuidance);
    return SpotlightShortcutRelease::unchanged();
}

} // namespace vl::shortcuts
