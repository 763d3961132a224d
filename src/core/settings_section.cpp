#include "core/settings_section.h"

#include "core/capability_catalog.h"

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

std::optional<SettingsSection> SettingsSection::forLaunchToken(QStringView token)
{
    const auto matches = [token](const SettingsSection& candidate) {
        return QStringView(candidate.launchToken).compare(token, Qt::CaseInsensitive) == 0;
    };
    // Plugin pages first, so a plugin page wins over a built-in page that answers to the same text.
    for (const SettingsSection& candidate : CapabilityCatalog::pluginSections()) {
        if (matches(candidate))
            return candidate;
    }
    for (const SettingsSection& candidate : launchTokenSections()) {
        if (matches(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<Capability> SettingsSection::capability() const
{
    return CapabilityCatalog::sectionOwner(*this);
}

QString SettingsSection::title() const
{
    if (const auto owner = capability())
        return CapabilityCatalog::title(*owner);
    return shellTitle.value_or(launchToken);
}

QString SettingsSection::systemImage() const
{
    if (const auto owner = capability())
        return CapabilityCatalog::systemImage(*owner);
    return shellIcon.value_or(QStringLiteral("gearshape"));
}

QString SettingsSection::sidebarTitle() const
{
    if (launchToken == plugins().launchToken)
        return QStringLiteral("All Plugins");
    return title();
}

SettingsSection SettingsSection::resolved() const
{
    if (launchToken == updateAvailable().launchToken)
        return changelog();
    return *this;
}

} // namespace vl::core
