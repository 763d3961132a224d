#pragma once

// The preview of where a dragged window will snap: a translucent rectangle over the zone's
// target frame. It never takes focus and lets every click through to the windows below.
#include <QRect>
#include <QWidget>

#include <optional>

namespace vl::windows {

class SnapPreviewOverlay final : public QWidget {
public:
    explicit SnapPreviewOverlay(QWidget* parent = nullptr);

    // The frame in global desktop coordinates; none hides the overlay.
    void showFrame(const std::optional<QRect>& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vl::windows
