#pragma once

// Where the desktop saves screenshots: the "location" of the screenshot settings domain when it
// names an existing folder ("~" and "~/..." stand for the home folder), else the pictures folder.
// GNOME, KDE and Xfce tools save into its "Screenshots" subfolder (in the pictures folder, by
// default), so copies and the editor's fallback go there.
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
    // The desktop's own screenshot folder: "Screenshots" in the location when that is a folder, or
    // when the location is the pictures folder (where desktops save by default; made when
    // needed); none otherwise.
    QString screenshotsFolder() const;
    // The desktop's own screenshot folder, else the location.
    QString copiesFolder() const;

    // Over the simulated screenshot domain, the home and the pictures folder of this user.
    static ScreenshotLocationResolver standard();
};

} // namespace vl::screengrabs
