#pragma once

// Marks and unmarks single files so that the desktop opens them with this application. The
// composition root supplies the value and hands it to the ScreenGrabs history, which decides
// which of its files to mark. Both actions may be called from any thread.
#include <QUrl>

#include <functional>

namespace vl::app {

struct OpenWithVellumet {
    std::function<void(const QUrl&)> mark;
    std::function<void(const QUrl&)> unmark;

    // Actions that do nothing: for compositions that do not reach the desktop, and for desktops
    // without a per-file choice of application (the freedesktop associations are per type).
    static OpenWithVellumet inert()
    {
        return {[](const QUrl&) {}, [](const QUrl&) {}};
    }
};

} // namespace vl::app
