#include "core/settings_section.h"

namespace vl::core {

namespace {
SettingsSection builtIn(const char* token, const char* title, const char* icon)
{
    return SettingsSection(QString::fromUtf8(token), QString::fromUtf8(title), QString::fromUtf8(icon));
}
} // namespace

const SettingsSection& SettingsSection::plugins()
{
    static const SettingsSection s = builtIn("plugins", "Plugins", "puzzlepiece.extension");
    return s;
}

const SettingsSection& SettingsSection::setup()
{
    static const SettingsSection s = builtIn("setup", "Setup", "sparkles");
    return s;
}

const SettingsSection& SettingsSection::permissions()
{
    static const SettingsSection s = builtIn("permissions", "Permissions", "hand.raised");
    return s;
}

const SettingsSection& SettingsSection::changelog()
{
    static const SettingsSection s = builtIn("changelog", "Changelog", "clock.arrow.circlepath");
    return s;
}

const SettingsSection& SettingsSection::account()
{
    static const SettingsSection s = builtIn("account", "Account", "person.crop.circle");
    return s;
}

const SettingsSection& SettingsSection::updateAvailable()
{
    static const SettingsSection s = builtIn("updateAvailable", "Update Available", "arrow.down.circle");
    return s;
}

const std::vector<SettingsSection>& SettingsSection::launchTokenSections()
{
    static const std::vector<SettingsSection> sections{plugins(), setup(), permissions(), changelog(), account()};
    return sections;
}

} // namespace vl::core
