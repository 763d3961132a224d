#pragma once

// Picking an area or a window over frozen pictures of the screens, shared by screenshots and the
// recording control. One borderless window per display shows that display's still, dimmed; a drag
// marks an area (shown undimmed with its size), a click without a drag picks the window under the
// pointer (highlighted from the start, and as the pointer moves), Escape or a right click picks
// nothing; a hint says so until a drag starts. The result
// is reported once, in global coordinates.
//
// Main thread only.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

namespace vl::app {

class ScreenPickerView;

struct ScreenPickerStill {
    // The display in global coordinates (device pixels, X11 root coordinates).
    QRect frame;
    QImage image;
};

struct ScreenPick {
    enum class Kind { area, window };
    Kind kind = Kind::area;
    QRect rect; // global
    friend bool operator==(const ScreenPick&, const ScreenPick&) = default;
};

class ScreenPicker final : public QObject {
    Q_OBJECT
public:
    // The frame of the window under a global point, if any (not the picker's own windows).
    using WindowFrameAt = std::function<std::optional<QRect>(QPoint global)>;
    // Drags shorter than this in both directions count as clicks.
    static constexpr int clickSlop = 4;

    ScreenPicker(std::vector<ScreenPickerStill> stills, WindowFrameAt windowFrameAt, QObject* parent = nullptr);
    ~ScreenPicker() override;

    // Shows the windows; `done` runs once with the pick or none.
    void start(std::function<void(std::optional<ScreenPick>)> done);
    // Ends without a pick (as Escape).
    void cancel();
    bool isShowing() const { return !m_views.empty(); }
    const std::vector<QPointer<ScreenPickerView>>& views() const { return m_views; }

    // For the views.
    void pressed(QPoint global);
    void moved(QPoint global);
    void released(QPoint global);
    std::optional<QRect> selection() const;
    std::optional<QRect> hoveredWindow() const { return m_hovered; }
    // Whether the button is down (a click or a drag under way).
    bool isPressed() const { return m_pressedAt.has_value(); }
    // The pointer's last known place (global), from the start on.
    QPoint pointer() const { return m_current; }

private:
    void finish(std::optional<ScreenPick> pick);
    void updateViews();

    std::vector<ScreenPickerStill> m_stills;
    WindowFrameAt m_windowFrameAt;
    std::function<void(std::optional<ScreenPick>)> m_done;
    std::vector<QPointer<ScreenPickerView>> m_views;
    std::optional<QPoint> m_pressedAt;
    QPoint m_current;
    std::optional<QRect> m_hovered;
};

} // namespace vl::app
