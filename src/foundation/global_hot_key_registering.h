#pragma once

// The hot-key backend that GlobalShortcutCoordinator drives: registers a ShortcutBinding under an
// identifier that the coordinator hands out and reports pressed identifiers to one handler.
#include "core/shortcut_binding.h"

#include <cstdint>
#include <functional>

namespace vl::foundation {

enum class GlobalHotKeyRegistrationScope { systemWide, applicationLocal };

class GlobalHotKeyRegistering {
public:
    using Handler = std::function<void(quint32 identifier)>;

    virtual ~GlobalHotKeyRegistering() = default;

    virtual GlobalHotKeyRegistrationScope registrationScope() const = 0;
    // Replaces the handler of pressed identifiers. The handler runs on the main thread, always
    // after the desktop's callback has returned and never from inside a backend operation.
    virtual void setHandler(Handler handler) = 0;
    // Puts the binding's key code and modifier mask in force under the identifier; false when the
    // desktop refuses it.
    virtual bool registerHotKey(quint32 identifier, const core::ShortcutBinding& binding) = 0;
    // Takes the identifier's hot key out of force; nothing when it has none.
    virtual void unregisterHotKey(quint32 identifier) = 0;
};

} // namespace vl::foundation
