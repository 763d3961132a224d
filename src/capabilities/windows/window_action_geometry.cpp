#include "capabilities/windows/window_action_geometry.h"

#include <algorithm>

namespace vl::windows {

using shortcuts::WindowAction;

QRectF targetFrame(WindowAction action, const QRectF& v, const QRectF& f)
{
    const double X = v.x(), Y = v.y(), W = v.width(), H = v.height();
    // The fractions exactly as they are computed everywhere: halves and quarters by multiplying,
    // thirds by dividing, so that the pieces tile the area.
    const double halfW = W * 0.5, halfH = H * 0.5;
    const double quarterW = W * 0.25, threeQuartersW = (W * 3) * 0.25;
    const double thirdW = W / 3, twoThirdsW = (W + W) / 3;
    switch (action) {
    case WindowAction::left: return {X, Y, halfW, H};
    case WindowAction::right: return {X + halfW, Y, halfW, H};
    case WindowAction::centerHalf: return {X + quarterW, Y, halfW, H};
    case WindowAction::top: return {X, Y + halfH, W, halfH};
    case WindowAction::bottom: return {X, Y, W, halfH};
    case WindowAction::upperLeft: return {X, Y + halfH, halfW, halfH};
    case WindowAction::upperRight: return {X + halfW, Y + halfH, halfW, halfH};
    case WindowAction::lowerLeft: return {X, Y, halfW, halfH};
    case WindowAction::lowerRight: return {X + halfW, Y, halfW, halfH};
    case WindowAction::maximize: return {X, Y, W, H};
    case WindowAction::smaller: {
        // One step down about the window's own centre; never below 320 x 240, so a smaller
        // window grows to that.
        const double width = std::max(f.width() * 0.9, 320.0);
        const double height = std::max(f.height() * 0.9, 240.0);
        return {f.center().x() - width / 2, f.center().y() - height / 2, width, height};
    }
    case WindowAction::larger: {
        // One step up about the centre, cut at the screen's edges.
        const double width = std::min(f.width() * 1.1, W);
        const double height = std::min(f.height() * 1.1, H);
        const QRectF grown(f.center().x() - width / 2, f.center().y() - height / 2, width, height);
        return grown.intersected(v);
    }
    case WindowAction::center: return {X + (W - f.width()) / 2, Y + (H - f.height()) / 2, f.width(), f.height()};
    case WindowAction::restore:
    case WindowAction::nextDisplay:
    case WindowAction::previousDisplay: return f;
    case WindowAction::firstThird: return {X, Y, thirdW, H};
    case WindowAction::centerThird: return {X + thirdW, Y, thirdW, H};
    case WindowAction::lastThird: return {X + twoThirdsW, Y, thirdW, H};
    case WindowAction::firstTwoThirds: return {X, Y, twoThirdsW, H};
    case WindowAction::lastTwoThirds: return {X + thirdW, Y, twoThirdsW, H};
    case WindowAction::topLeftSixth: return {X, Y + halfH, thirdW, halfH};
    case WindowAction::topCenterSixth: return {X + thirdW, Y + halfH, thirdW, halfH};
    case WindowAction::topRightSixth: return {X + twoThirdsW, Y + halfH, thirdW, halfH};
    case WindowAction::bottomLeftSixth: return {X, Y, thirdW, halfH};
    case WindowAction::bottomCenterSixth: return {X + thirdW, Y, thirdW, halfH};
    case WindowAction::bottomRightSixth: return {X + twoThirdsW, Y, thirdW, halfH};
    case WindowAction::lastFourth: return {X + threeQuartersW, Y, quarterW, H};
    case WindowAction::firstThreeFourths: return {X, Y, threeQuartersW, H};
    case WindowAction::lastThreeFourths: return {X + quarterW, Y, threeQuartersW, H};
    }
    return f;
}

} // namespace vl::windows
