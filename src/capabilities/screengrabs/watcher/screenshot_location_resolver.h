#pragma once

// Where the desktop saves screenshots: the "location" of the screenshot settings domain when it
// names an existing folder ("~" and "~/..." stand for the home folder), else the pictures folder.
// GNOME, KDE and Xfce tools save into its "Screenshots" subfolder when that exists, so copies and
// the editor's fallback go there when it does.
#include <QString>

#include <functional>
#include <optional>

namespace vl::screengrabs {

struct ScreenshotLocationResolver {
    std::function<std::optional<QString>()> preferredLocation;
    QString homeDirectory;
    // The fallback: the user's pictures folder.
    QString picturesDirectory;
    std::function<bool(const QString&)> isDirectory;

    QString resolve() const;
    // "Screenshots" in the location when it is a folder, else the location.
    QString copiesFolder() const;

    // Over the simulated screenshot domain, the home and the pictures folder of this user.
    static ScreenshotLocationResolver standard();
};

} // namespace vl::screengrabs
