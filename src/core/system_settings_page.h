#pragma once

// A page of the system's settings application that the program sends the user to, and its
// deep-link address.
#include "core/mac_permission.h"

#include <QUrl>

#include <optional>

namespace vl::core {

class SystemSettingsPage {
public:
    enum class Kind { privacy, filesAndFolders, keyboardShortcuts, languageAndRegion, appleAccount };

    // The privacy page of one permission.
    static SystemSettingsPage privacy(MacPermission permission) { return {Kind::privacy, permission}; }
    static SystemSettingsPage filesAndFolders() { return {Kind::filesAndFolders, std::nullopt}; }
    static SystemSettingsPage keyboardShortcuts() { return {Kind::keyboardShortcuts, std::nullopt}; }
    static SystemSettingsPage languageAndRegion() { return {Kind::languageAndRegion, std::nullopt}; }
    static SystemSettingsPage appleAccount() { return {Kind::appleAccount, std::nullopt}; }

    Kind kind() const { return m_kind; }
    // The permission of a privacy page; empty for every other page.
    std::optional<MacPermission> permission() const { return m_permission; }

    // "x-apple.systempreferences:" + pane identifier, then "?" + anchor when the page has one.
    QUrl url() const;

    friend bool operator==(const SystemSettingsPage&, const SystemSettingsPage&) = default;

private:
    // Only the factories make pages, so a privacy page always carries its permission and no
    // other page carries one.
    SystemSettingsPage(Kind kind, std::optional<MacPermission> permission)
        : m_kind(kind)
        , m_permission(permission)
    {
    }

    Kind m_kind;
    std::optional<MacPermission> m_permission;
};

} // namespace vl::core
