#pragma once

// One page of the settings window: a built-in page or a plugin's page. Identity, equality and
// hashing use the launch token alone.
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace vl::core {

struct SettingsSection {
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
};

inline size_t qHash(const SettingsSection& section, size_t seed = 0)
{
    return ::qHash(section.launchToken, seed);
}

} // namespace vl::core
