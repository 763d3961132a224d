#pragma once

// Where Clipboard History and ScreenGrabs meet without knowing each other: Clipboard History's
// factory puts its screenshot side here, ScreenGrabs' factory (made after it in catalogue order)
// takes it and hands back the screenshot index as Clipboard History's lookup of screenshots.
// Both functions hold the history weakly; empty while Clipboard History is not in the program.
//
// Header-only, like the rest of the capability contract.
#include "core/screenshot_clipboard.h"
#include "core/screenshot_history_lookup.h"

#include <functional>

namespace vl::app {

struct ScreenshotExchange {
    std::function<core::ScreenshotClipboard*()> clipboard;
    // None gives the history its own lookup back.
    std::function<void(core::ScreenshotHistoryLookup*)> setLookup;
};

} // namespace vl::app
