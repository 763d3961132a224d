#pragma once

// The preview of where a dragged window will snap: a rounded rectangle over the zone's target
// frame. It never takes focus and lets every click through to the windows below.
//
// Where a compositing manager draws the desktop, the rectangle is a translucent tint with an
// outline. Without one the X server shows a translucent window opaque, which would hide the
// window being dragged and everything beneath; there the overlay is cut to its outline (a window
// shape), so the inside stays see-through.
#include <QRect>
#include <QWidget>

#include <optional>

namespace vl::windows {

class SnapPreviewOverlay final : public QWidget {
public:
    // How thick the outline is where the overlay is cut to it.
    static constexpr int outlineWidth = 4;

    explicit SnapPreviewOverlay(bool composited = true, QWidget* parent = nullptr);

    bool isComposited() const { return m_composited; }

    // The frame in global desktop coordinates; none hides the overlay.
    void showFrame(const std::optional<QRect>& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_composited = true;
};

} // namespace vl::windows
