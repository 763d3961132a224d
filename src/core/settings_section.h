#pragma once

// One page of the settings window: a built-in page or a plugin's page. Identity, equality and
// hashing use the launch token alone. A launch token is also how a page is stored and how other
// parts ask for a page to be opened.
#include "core/capability.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace vl::core {

// GCC 12 warns that the payload of a disengaged std::optional member may be read uninitialized
// where this type's implicit moves are inlined into a sort or swap: <optional> only moves an
// engaged payload, so nothing is read (a false positive of the compiler on that header). The
// implicit members are placed at the type's name, so the warning is off for that line alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct SettingsSection {
#pragma GCC diagnostic pop
    QString launchToken;
    std::optional<QString> shellTitle;
    std::optional<QString> shellIcon;

    SettingsSection() = default;
    // A section made from its launch token alone (a plugin's page).
    explicit SettingsSection(QString token)
        : launchToken(std::move(token))
    {
    }
    SettingsSection(QString token, std::optional<QString> title, std::optional<QString> icon)
        : launchToken(std::move(token))
        , shellTitle(std::move(title))
        , shellIcon(std::move(icon))
    {
    }

    const QString& id() const { return launchToken; }

    friend bool operator==(const SettingsSection& a, const SettingsSection& b)
    {
        return a.launchToken == b.launchToken;
    }

    // Built-in pages.
    static const SettingsSection& plugins();
    static const SettingsSection& setup();
    static const SettingsSection& permissions();
    static const SettingsSection& changelog();
    static const SettingsSection& account();
    static const SettingsSection& updateAvailable();
    // The built-in pages reachable by launch token, in this order: plugins, setup, permissions,
    // changelog, account.
    static const std::vector<SettingsSection>& launchTokenSections();

    // The section a launch token names, ignoring letter case: plugin pages (catalogue order)
    // first, then the built-in pages reachable by token. The section comes back as held, with its
    // own spelling of the token. The update notice is not reachable by token.
    static std::optional<SettingsSection> forLaunchToken(QStringView token);

    // The capability whose plugin page this is; empty for built-in pages and unowned tokens.
    std::optional<Capability> capability() const;
    // The owning plugin's title, else the built-in title, else the launch token.
    QString title() const;
    // The owning plugin's symbol, else the built-in symbol, else "gearshape".
    QString systemImage() const;
    // As title(), except "All Plugins" for the plugin list.
    QString sidebarTitle() const;
    // The page actually shown: the update notice shows the changelog.
    SettingsSection resolved() const;
};

inline size_t qHash(const SettingsSection& section, size_t seed = 0)
{
    return ::qHash(section.launchToken, seed);
}

} // namespace vl::core
