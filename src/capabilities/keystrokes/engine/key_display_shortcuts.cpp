#include "capabilities/keystrokes/engine/key_display_shortcuts.h"

#include "core/capability_shortcut.h"
#include "foundation/global_shortcut_coordinator.h"

#include <QPointer>

namespace vl::keystrokes {

QHash<QString, core::ShortcutBinding>
KeyDisplayShortcuts::activeBindings(const foundation::GlobalShortcutCoordinator& coordinator)
{
    QHash<QString, core::ShortcutBinding> bindings;
    const auto& active = coordinator.activeIdentifiers();
    for (const auto& [name, registration] : coordinator.desiredRegistrations()) {
        if (active.count(name))
            bindings.insert(name, registration.binding);
    }
    return bindings;
}

std::vector<core::ShortcutBinding>
KeyDisplayShortcuts::screenshotBindings(const foundation::GlobalShortcutCoordinator& coordinator)
{
    using core::CapabilityShortcut;
    const QHash<QString, core::ShortcutBinding> active = activeBindings(coordinator);
    std::vector<core::ShortcutBinding> bindings;
    for (CapabilityShortcut shortcut : {CapabilityShortcut::screenshotScreen, CapabilityShortcut::screenshotScreenAndEdit,
                                        CapabilityShortcut::screenshotAreaAndEdit}) {
        const auto found = active.constFind(core::toString(shortcut));
        if (found != active.cend())
            bindings.push_back(*found);
    }
    return bindings;
}

void KeyDisplayShortcuts::connect(KeyDisplay& display, foundation::GlobalShortcutCoordinator& coordinator,
                                  std::vector<KeystrokeFilter::NamedShortcut> namedShortcuts)
{
    QPointer<foundation::GlobalShortcutCoordinator> weak(&coordinator);
    display.registeredShortcutName = [weak, names = std::move(namedShortcuts)](
                                         const foundation::KeyPress& press) -> std::optional<QString> {
        if (!weak)
            return std::nullopt;
        return KeystrokeFilter::actionName(press.keyCode, press.modifiers, activeBindings(*weak), names);
    };
    display.vellumetScreenshotBindings = [weak]() -> std::vector<core::ShortcutBinding> {
        if (!weak)
            return {};
        return screenshotBindings(*weak);
    };
}

} // namespace vl::keystrokes
