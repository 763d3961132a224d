#include "capabilities/windows/window_screens.h"

#include <cmath>

namespace vl::windows {

WindowScreens WindowScreens::from(const std::vector<platform::WindowSystemScreen>& screens)
{
    WindowScreens result;
    if (screens.empty())
        return result;
    const double line = screens.front().frame.y() + screens.front().frame.height();
    for (const auto& screen : screens)
        result.screens.push_back({toModel(screen.frame, line), toModel(screen.visibleFrame, line)});
    return result;
}

QRectF WindowScreens::toModel(const QRect& rect, double flipLine)
{
    return {static_cast<double>(rect.x()), flipLine - rect.y() - rect.height(), static_cast<double>(rect.width()),
            static_cast<double>(rect.height())};
}

QRect WindowScreens::toDesktop(const QRectF& frame, double flipLine)
{
    const auto round = [](double value) { return static_cast<int>(std::lround(value)); };
    const int left = round(frame.x());
    const int right = round(frame.x() + frame.width());
    const int top = round(flipLine - (frame.y() + frame.height()));
    const int bottom = round(flipLine - frame.y());
    return {left, top, right - left, bottom - top};
}

QPointF WindowScreens::pointToModel(QPoint point, double flipLine)
{
    return {static_cast<double>(point.x()), flipLine - point.y()};
}

} // namespace vl::windows
