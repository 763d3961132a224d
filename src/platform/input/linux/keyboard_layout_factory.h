#pragma once

// The keyboard layout that writes typed keys for a backend kind: the X server's own layout in an
// X11 session (followed through layout switches); elsewhere, where no layout can be read from the
// desktop, the keymap xkbcommon builds from the environment's XKB_DEFAULT_* names (a US layout
// when none are set).
#include "platform/input/input_backend.h"
#include "platform/input/keyboard_layout_translating.h"

#include <memory>

namespace vl::platform {

std::unique_ptr<KeyboardLayoutTranslating> makeKeyboardLayout(InputBackendKind kind, const QString& display = {});

} // namespace vl::platform
