#include "capabilities/screengrabs/screengrabs_shortcuts.h"

#include "framework/capability_context.h"

namespace vl::screengrabs {

std::vector<core::CapabilityShortcut> screenshotShortcuts()
{
    using S = core::CapabilityShortcut;
    return {S::screenshotScreen, S::screenshotScreenAndEdit, S::screenshotAreaAndEdit};
}

std::vector<core::ShortcutBinding> boundScreengrabsShortcuts(const app::ShortcutBindingsReading* bindings,
                                                             bool recordsScreen)
{
    std::vector<core::ShortcutBinding> bound;
    if (!bindings)
        return bound;
    std::vector<core::CapabilityShortcut> shortcuts = screenshotShortcuts();
    if (recordsScreen)
        shortcuts.push_back(core::CapabilityShortcut::screencast);
    const auto stored = bindings->capabilityShortcuts();
    for (const core::CapabilityShortcut shortcut : shortcuts) {
        if (const auto found = stored.find(core::toString(shortcut)); found != stored.end())
            bound.push_back(found->second);
    }
    return bound;
}

} // namespace vl::screengrabs
