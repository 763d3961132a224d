#pragma once

// A note left on an owner whose shortcut another owner took: the shortcut it had and the owner
// that has it now. Notes live only while the application runs.
#include "core/shortcut_binding.h"
#include "shortcuts/shortcut_owner.h"

namespace vl::shortcuts {

struct ShortcutMove {
    core::ShortcutBinding binding;
    ShortcutOwner to;

    friend bool operator==(const ShortcutMove&, const ShortcutMove&) = default;
};

} // namespace vl::shortcuts
