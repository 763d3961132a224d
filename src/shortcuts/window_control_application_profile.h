#pragma once

// The applications whose window buttons behave in a way of their own: only Google Chrome's
// full-screen button is trusted to have done what it says (others zoom, or animate in ways the
// window state cannot confirm).
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vl::shortcuts {

enum class WindowControlApplicationProfile { googleChrome, finder, safari, other };

constexpr std::array<WindowControlApplicationProfile, 4> allCasesOf(WindowControlApplicationProfile)
{
    return {WindowControlApplicationProfile::googleChrome, WindowControlApplicationProfile::finder,
            WindowControlApplicationProfile::safari, WindowControlApplicationProfile::other};
}
QString toString(WindowControlApplicationProfile profile);
std::optional<WindowControlApplicationProfile> windowControlApplicationProfileFromString(QStringView rawValue);

// "com.google.Chrome" gives googleChrome, "com.apple.finder" finder, "com.apple.Safari" safari;
// anything else (none included) other.
WindowControlApplicationProfile windowControlApplicationProfile(const std::optional<QString>& bundleIdentifier);

} // namespace vl::shortcuts
