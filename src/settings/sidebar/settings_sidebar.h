#pragma once

// The left column of the settings window: the account entry at the top, "Update Available" while
// an update is in view, the built-in pages (Setup, Permissions, Changelog) and the collapsible
// "Plugins" section with "All Plugins" and one entry per plugin page. Entries carry a badge when
// something needs attention; plugins that are off are dimmed and their context menu turns them
// on or off. The search text of the root view filters the entries by title, sidebar title and
// search keywords.
//
// SettingsSidebar holds the rules (groups, keywords, attention counts and phrases);
// SettingsSidebarRow and SettingsAccountRow are the entries; SettingsSidebarColumn is the list
// the root view shows under its search field; SettingsSearchShortcut makes Ctrl+F put the cursor
// into that field. Each has its own header beside this one.
#include "core/settings_section.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::settings {

class SettingsSidebarModel;

class SettingsSidebar {
public:
    SettingsSidebar() = delete;

    struct Group {
        std::optional<QString> title; // absent for the unheaded group
        std::vector<core::SettingsSection> sections;

        // Sections compare by launch token.
        friend bool operator==(const Group&, const Group&) = default;
    };

    // The title of the plugin group.
    static QString pluginsGroupTitle() { return QStringLiteral("Plugins"); }

    // The groups for a search text, in display order: the built-in pages (Setup, Permissions,
    // Changelog; the account page joins them while searching) without a title, then "Plugins"
    // (All Plugins and the plugin pages). A blank text keeps everything; otherwise a section stays
    // when its title, sidebar title or a keyword contains the trimmed text, case ignored. Empty
    // groups are left out.
    static std::vector<Group> groups(const QString& query);
    static QStringList searchKeywords(const core::SettingsSection& section);
    // The badge number of a section: outstanding permissions of the enabled plugins for
    // Permissions, 1 for Update Available while an update is in view, a plugin's module badge.
    static int attentionCount(const core::SettingsSection& section, const SettingsSidebarModel& model);
    // The spoken phrase of a badge.
    static QString attentionDescription(int count, const core::SettingsSection& section);
    // The user's full name, else the login name; read once per process.
    static QString userName();
    // Up to two initials from the user's name, upper-cased.
    static QString initials(const QString& name);
    // The product's web domain, as the context menu names it.
    static QString webDomain();
};

size_t qHash(const SettingsSidebar::Group& group, size_t seed = 0);

} // namespace vl::settings
