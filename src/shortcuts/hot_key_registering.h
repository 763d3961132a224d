#pragma once

// What the Spotlight takeover needs of the global hot-key coordinator: registering one hot key by
// name. The foundation's GlobalShortcutCoordinator provides it through CoordinatorHotKeys.
#include "core/shortcut_binding.h"

#include <QString>

#include <functional>

namespace vl::shortcuts {

class HotKeyRegistering {
public:
    virtual ~HotKeyRegistering() = default;

    // Replaces any registration of the name; the handler runs on the main thread. True when the
    // desktop accepted the hot key (or will, once a recording suspension ends).
    virtual bool registerShortcut(const QString& name, const core::ShortcutBinding& binding,
                                  std::function<void()> handler) = 0;
};

} // namespace vl::shortcuts
