#include "shortcuts/window_control_application_profile.h"
#include "shortcuts/window_control_application_profile_coding.h"

#include "support/enum_names.h"

namespace vl::shortcuts {

QString toString(WindowControlApplicationProfile profile)
{
    switch (profile) {
    case WindowControlApplicationProfile::googleChrome:
        return QStringLiteral("googleChrome");
    case WindowControlApplicationProfile::finder:
        return QStringLiteral("finder");
    case WindowControlApplicationProfile::safari:
        return QStringLiteral("safari");
    case WindowControlApplicationProfile::other:
        return QStringLiteral("other");
    }
    return {};
}

std::optional<WindowControlApplicationProfile> windowControlApplicationProfileFromString(QStringView rawValue)
{
    return support::fromString<WindowControlApplicationProfile>(rawValue);
}

WindowControlApplicationProfile windowControlApplicationProfile(const std::optional<QString>& bundleIdentifier)
{
    if (bundleIdentifier == QStringLiteral("com.google.Chrome"))
        return WindowControlApplicationProfile::googleChrome;
    if (bundleIdentifier == QStringLiteral("com.apple.finder"))
        return WindowControlApplicationProfile::finder;
    if (bundleIdentifier == QStringLiteral("com.apple.Safari"))
        return WindowControlApplicationProfile::safari;
    return WindowControlApplicationProfile::other;
}

} // namespace vl::shortcuts

vl::shortcuts::WindowControlApplicationProfile
vl::support::Coding<vl::shortcuts::WindowControlApplicationProfile>::decode(const Decoder& d)
{
    const QString text = d.string();
    if (auto value = vl::shortcuts::windowControlApplicationProfileFromString(text))
        return *value;
    d.failCorrupted(
        QStringLiteral("Cannot initialize WindowControlApplicationProfile from invalid String value %1").arg(text));
}
