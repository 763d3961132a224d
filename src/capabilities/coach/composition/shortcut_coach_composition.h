#pragma once

// Builds the Shortcut Coach once for the process: the detection queue and its accessibility
// client, the click-target probe, the window-button monitor, the detector over a pointer monitor
// that follows drags, the history over its file, and the module with its Hotkeys tab and page.
// The application shell hands in the desktop's pieces; without a desktop (tests, Wayland) the
// detector runs over what it is given and reports what is missing.
#include "framework/capability_module.h"

#include "capabilities/coach/history/event_persistence.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vl::app {
class CoachTipPresenting;
}
namespace vl::foundation {
class ShellPreferences;
}
namespace vl::support {
class Clock;
class Scheduler;
} // namespace vl::support
namespace vl::platform {
class AccessibilityInterface;
class InputBackend;
class PermissionSystem;
class WindowHitTesting;
class Workspace;
} // namespace vl::platform

namespace vl::platform {
class FileManagerItems;
}

namespace vl::coach {

class ShortcutCoachModule;

struct ShortcutCoachServices {
    // The program's bundle identifier (the detection queue is named after it).
    QString bundleIdentifier;
    // Where pointer samples come from; none: the coach cannot start ("failed").
    platform::InputBackend* inputBackend = nullptr;
    std::shared_ptr<platform::AccessibilityInterface> accessibility;
    std::shared_ptr<platform::WindowHitTesting> windows;
    // The file manager's items and Trash, for drags onto the Trash; none: such drags are not followed.
    std::shared_ptr<platform::FileManagerItems> fileManager;
    platform::PermissionSystem* permissions = nullptr;
    // The desktop-wide accessibility switch; none counts as on.
    std::function<bool()> accessibilityEnabled;
    // Running applications and the front one; main thread only.
    platform::Workspace* workspace = nullptr;
    app::CoachTipPresenting* coachTips = nullptr;
    foundation::ShellPreferences* shell = nullptr;
    support::Scheduler* scheduler = nullptr;
    const support::Clock* clock = nullptr;
    // The events file; none: the product folder's.
    std::optional<JSONEventPersistence::Location> historyLocation;
    // Makes the settings page; none: no page.
    std::function<QWidget*(ShortcutCoachModule&)> settingsPage;
};

// The module (its detector's events already pointed at it, its status read once).
std::shared_ptr<ShortcutCoachModule> makeShortcutCoachModule(ShortcutCoachServices services);

} // namespace vl::coach
