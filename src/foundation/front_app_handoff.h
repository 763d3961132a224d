#pragma once

// How one of the program's windows learns which other application was in front and gives the
// keyboard focus back to it (the recording review and ScreenGrabs use it when they close).
// A record of four operations, each called on the main thread, so that tests can replace any.
#include "platform/workspace/running_application.h"

#include <functional>
#include <optional>

class QWidget;

namespace vl::platform {
class Workspace;
}

namespace vl::foundation {

struct FrontAppHandoff {
    // The front application's process, or none when there is none or it is this program.
    std::function<std::optional<platform::ProcessId>()> otherAppInFront;
    // Whether this program is the active application.
    std::function<bool()> vellumetIsActive;
    // Whether the window (the top-level window of the widget) has the keyboard focus.
    std::function<bool(const QWidget*)> windowHasKeyboard;
    // Brings the application with that process to the front when it runs.
    std::function<void(platform::ProcessId)> activate;

    // The live operations over `workspace`, which may go away before the record does (the
    // operations then see no application). `ownPid` is this program's process.
    static FrontAppHandoff live(platform::Workspace& workspace, platform::ProcessId ownPid);
    static FrontAppHandoff live(platform::Workspace& workspace);
    // Nobody else is ever in front and activation does nothing; the two questions about this
    // program's own state stay live.
    static FrontAppHandoff inert();
};

} // namespace vl::foundation
