#include "shortcuts/pending_shortcut_replacement.h"

#include "core/keyboard_shortcut_registry.h"

namespace vl::shortcuts {

QString PendingShortcutReplacement::announcement() const
{
    const QString keys = core::KeyboardShortcutRegistry::spokenText(binding.displayName).value_or(binding.displayName);
    return keys + QStringLiteral(" is used by ") + owner.spokenTitle() + QStringLiteral(". Replace or Cancel.");
}

} // namespace vl::shortcuts
