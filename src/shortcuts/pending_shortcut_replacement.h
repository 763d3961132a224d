#pragma once

// A recorded binding that another owner already uses, waiting for the user's Replace or Cancel.
#include "core/shortcut_binding.h"
#include "shortcuts/shortcut_owner.h"

#include <QString>

namespace vl::shortcuts {

struct PendingShortcutReplacement {
    // The row identifier the recorder was started with.
    QString identifier;
    core::ShortcutBinding binding;
    // The owner that uses the binding now.
    ShortcutOwner owner;

    // "<spoken keys> is used by <owner's spoken title>. Replace or Cancel."
    QString announcement() const;

    friend bool operator==(const PendingShortcutReplacement&, const PendingShortcutReplacement&) = default;
};

} // namespace vl::shortcuts
