#include "framework/notices/notch_notice_geometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vl::app {

NotchScreen NotchScreen::of(QScreen* screen)
{
    NotchScreen result;
    result.screen = screen;
    if (screen) {
        result.frame = screen->geometry();
        result.visibleFrame = screen->availableGeometry();
    }
    return result;
}

std::optional<NotchScreen> NotchScreen::main()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    return of(primary);
}

NotchGeometry NotchGeometry::of(const NotchScreen& screen)
{
    NotchGeometry geometry;
    if (screen.topSafeAreaInset > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea)
        geometry.notchWidth = std::max(0.0, screen.auxiliaryTopRightArea->left() - screen.auxiliaryTopLeftArea->right());
    // The panel above the visible frame: the menu-bar height.
    const double panel = double(screen.visibleFrame.top() - screen.frame.top());
    geometry.height = std::max({screen.topSafeAreaInset, panel, 28.0});
    return geometry;
}

} // namespace vl::app
