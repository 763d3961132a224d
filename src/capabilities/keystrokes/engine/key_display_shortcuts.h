#pragma once

// How the key display learns the program's own global shortcuts: the bindings of the hot keys in
// force now, by registration name, name a press with their titles (the capabilities' shortcuts in
// their declared order, then the names the caller adds, such as the window actions); the
// screenshot shortcuts among them make the display step aside.
#include "capabilities/keystrokes/engine/key_display.h"
#include "capabilities/keystrokes/model/keystroke_filter.h"

#include "core/shortcut_binding.h"

#include <QHash>

#include <vector>

namespace vl::foundation {
class GlobalShortcutCoordinator;
}

namespace vl::keystrokes {

class KeyDisplayShortcuts {
public:
    KeyDisplayShortcuts() = delete;

    // The bindings of the registrations in force now, by name.
    static QHash<QString, core::ShortcutBinding> activeBindings(const foundation::GlobalShortcutCoordinator& coordinator);
    // Of those, the program's own screenshot shortcuts.
    static std::vector<core::ShortcutBinding> screenshotBindings(const foundation::GlobalShortcutCoordinator& coordinator);

    // Points the display's registeredShortcutName and vellumetScreenshotBindings at the
    // coordinator (held weakly: once it is gone, nothing is named). `namedShortcuts` is the
    // lookup order, usually KeystrokeFilter::capabilityShortcutNames() followed by the window
    // actions ("window." and the action's identifier, with its title).
    static void connect(KeyDisplay& display, foundation::GlobalShortcutCoordinator& coordinator,
                        std::vector<KeystrokeFilter::NamedShortcut> namedShortcuts);
};

} // namespace vl::keystrokes
