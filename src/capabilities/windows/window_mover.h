#pragma once

// Reads and writes other applications' windows for the window manager: runs the shortcut
// commands on the focused window of the front application, follows the samples of a drag
// (remembering the window being dragged and whether it really moves) and on release snaps it
// into the zone under the pointer. It remembers each window's frame from before the window
// manager first placed it, for restore and for dragging a placed window away.
//
// Frames are in the model space of window_screens.h; the conversion to the desktop's top-left
// space happens in readFrame and writeFrame only. A window the window manager places may land
// near the target rather than on it (size increments, minimum sizes): the frame read back after
// each write is what the next command compares against.
//
// Runs only on the window manager's worker; nothing here is locked.
#include "capabilities/windows/window_screens.h"
#include "shortcuts/window_action.h"

#include <QPointF>
#include <QRectF>

#include <map>
#include <optional>
#include <variant>

namespace vl::windows {

using ProcessId = platform::ProcessId;

struct WindowCommand {
    shortcuts::WindowAction action = shortcuts::WindowAction::left;
    // The front application when the command was issued.
    std::optional<ProcessId> application;
    WindowScreens screens;
};

enum class WindowCommandOutcome { noWindow, unchanged, moved };

struct WindowDragSample {
    // The button went down: the front application (none without permission) and the pointer.
    struct Down {
        std::optional<ProcessId> application;
        std::optional<QPointF> at;
    };
    // The pointer moved with the button held; where it is now (for the preview).
    struct Dragged {
        std::optional<QPointF> at;
    };
    // The button came up at the pointer position.
    struct Up {
        QPointF at;
    };
    std::variant<Down, Dragged, Up> phase;
    WindowScreens screens;
};

// What a drag sample tells the service: whether a window drag is under way and, while it is,
// the frame the window would take if dropped now (none outside the zones).
struct WindowDragResult {
    bool isActive = false;
    std::optional<QRectF> preview;
    friend bool operator==(const WindowDragResult&, const WindowDragResult&) = default;
};

class WindowMover {
public:
    struct WindowKey {
        ProcessId pid = 0;
        platform::WindowId token = 0;
        friend auto operator<=>(const WindowKey&, const WindowKey&) = default;
    };

    explicit WindowMover(platform::WindowSystem& system);

    WindowCommandOutcome perform(const WindowCommand& command);
    WindowDragResult handleDrag(const WindowDragSample& sample);
    // Drag-to-snap stopped: forget the window being dragged.
    void clearDragTarget();

    const std::map<WindowKey, QRectF>& originalFrames() const { return m_originalFrames; }
    std::optional<shortcuts::WindowAction> lastAction() const { return m_lastAction; }
    std::optional<QRectF> lastAppliedFrame() const { return m_lastAppliedFrame; }
    bool hasDragTarget() const { return m_dragTarget.has_value(); }

    // The screen the window belongs to: the one whose frame it overlaps most (the earlier on a
    // tie, so a window on none gets the first); none for no screens.
    static std::optional<size_t> screenIndex(const std::vector<WindowScreens::Screen>& screens, const QRectF& frame);
    // Each of x, y, width and height within 3 pixels.
    static bool framesMatch(const QRectF& a, const QRectF& b);
    // The frame on the target screen: the lower-left corner keeps its relative place, the size
    // is capped at the target's usable area.
    static QRectF frameOnDisplay(const QRectF& current, const QRectF& target, const QRectF& frame);
    // The zone under a released pointer; none in the middle of the screen.
    static std::optional<shortcuts::WindowAction> snapAction(const QPointF& point, const QRectF& visible);

private:
    struct DragTarget {
        ProcessId pid = 0;
        platform::WindowId window = 0;
        QRectF startingFrame;
    };

    std::optional<QRectF> readFrame(platform::WindowId window, double flipLine) const;
    // Writes and reads back where the window manager put it (the target when unreadable).
    QRectF writeFrame(platform::WindowId window, const QRectF& frame, double flipLine);
    void snap(const DragTarget& target, const WindowDragSample& sample, const QRectF& frame, const QPointF& point);
    std::optional<QRectF> previewAt(const WindowDragSample& sample, const QRectF& frame, const QPointF& point) const;

    platform::WindowSystem& m_system;
    std::map<WindowKey, QRectF> m_originalFrames;
    std::optional<shortcuts::WindowAction> m_lastAction;
    std::optional<QRectF> m_lastAppliedFrame;
    std::optional<DragTarget> m_dragTarget;
    bool m_sawWindowDrag = false;
};

} // namespace vl::windows
