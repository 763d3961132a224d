#pragma once

// The "History" group of the Clipboard History settings page: what the history keeps and what
// that costs. The page's switch, shortcut and permissions are the settings window's standard
// capability controls; the module hands this note to the standard page, which shows it below them.
#include <QString>

namespace vl::clipboard {

// "Keeps the 50 most recent copied text and image items on this computer, plus every screenshot
// it lists. ..."
QString clipboardHistoryNote();

} // namespace vl::clipboard
