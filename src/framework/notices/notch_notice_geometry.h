#pragma once

// Where a notice goes on a screen: the width of the notch (the camera housing) and the height of
// the row that hangs from the top edge. Linux screens report no safe area and no auxiliary top
// areas, so their notch width is 0 and the row is as high as the top panel, at least 28 pixels.
#include <QRect>
#include <QRectF>

#include <optional>

class QScreen;

namespace vl::app {

struct NotchScreen {
    QRect frame;        // the whole screen, in global coordinates (y grows downwards)
    QRect visibleFrame; // without the desktop's panels
    double topSafeAreaInset = 0;
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
    QScreen* screen = nullptr; // the screen the panel is placed on; none in tests

    // The screen as Qt reports it.
    static NotchScreen of(QScreen* screen);
    // The primary screen, or none when there is no screen.
    static std::optional<NotchScreen> main();

    friend bool operator==(const NotchScreen&, const NotchScreen&) = default;
};

struct NotchGeometry {
    double notchWidth = 0;
    double height = 28;

    // With a safe-area inset and both auxiliary areas: the space between the areas (0 when they
    // overlap), else 0. Height: the larger of the inset and the panel height above the visible
    // frame, at least 28.
    static NotchGeometry of(const NotchScreen& screen);

    friend bool operator==(const NotchGeometry&, const NotchGeometry&) = default;
};

} // namespace vl::app
