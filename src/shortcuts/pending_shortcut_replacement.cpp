#include "shortcuts/pending_shortcut_replacement.h"

#include "core/shortcut_display.h"

namespace vl::shortcuts {

QString PendingShortcutReplacement::announcement() const
{
    const QString keys = core::ShortcutDisplay::keys(binding).join(QLatin1Char(' '));
    return keys + QStringLiteral(" is used by ") + owner.spokenTitle() + QStringLiteral(". Replace or Cancel.");
}

} // namespace vl::shortcuts
