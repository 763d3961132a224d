#include "platform/panel/panel_window_system.h"

namespace vl::platform {

QRect panelFrame(QSize size, QRect available, int topOffset)
{
    if (available.isEmpty())
        return QRect(QPoint(0, 0), size);
    const int left = available.left() + (available.width() - size.width()) / 2;
    return QRect(QPoint(left, available.top() + topOffset), size);
}

} // namespace vl::platform
