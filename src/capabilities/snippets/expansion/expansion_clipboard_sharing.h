#pragma once

// Keyword expansion borrows the clipboard the way Quick Search's paste does, through the one
// restorer they share: an expansion (or a paste) within the restore delay of an earlier one keeps
// what the earlier one kept, so the user's own clipboard is what comes back, never a snippet's text.
#include "capabilities/snippets/expansion/keyword_expansion_controller.h"
#include "shortcuts/clipboard_restorer.h"

#include <functional>

namespace vl::snippets {

// The clipboard of expansion over the restorer that `restorer` gives (none once Quick Search is
// gone: nothing is kept or restored then).
ExpansionClipboard shareClipboardRestorer(std::function<shortcuts::ClipboardRestorer*()> restorer);

} // namespace vl::snippets
