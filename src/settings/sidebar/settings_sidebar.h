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
// into that field.
#include "core/capability.h"
#include "core/settings_section.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <set>
#include <vector>

class QLabel;
class QMenu;
class QShortcut;
class QVBoxLayout;

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::settings {

class SettingsAppModel;
class SettingsIconTile;
class SettingsLabel;

// What the sidebar reads of the application model beyond what the pages read. The application
// model implements it (with SettingsRootModel); until it exists tests and previews stand in.
// Main thread only.
class SettingsSidebarModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // What the plugin pages read and do: turning plugins on and off, opening addresses.
    virtual SettingsAppModel& appModel() const = 0;
    // The stored enabled plugins, the folding of the Plugins section, the running system.
    virtual foundation::ShellPreferences& shellPreferences() const = 0;
    // The outstanding permissions of these plugins: the application model's permission readiness
    // for them, counted (required and not granted, or granted and waiting for a relaunch).
    virtual int outstandingPermissionCount(const std::set<core::Capability>& capabilities) const = 0;
    // An update is in view: the update snapshot can restart, knows an update, or its status is
    // available, downloading, downloaded, ready to restart or deferred.
    virtual bool isUpdateInView() const = 0;
    // The badge number the plugin's module reports under the current capability context; 0 when
    // no module is registered for it.
    virtual int settingsBadgeCount(core::Capability capability) const = 0;

Q_SIGNALS:
    // A permission state, relaunch need or module badge changed.
    void attentionChanged();
    void updateInViewChanged();
};

// The system's sidebar row size; Linux desktops have no such setting, so medium is the default.
enum class SidebarRowSize { small, medium, large };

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

// One entry: the section's icon tile (the plugin's tint, grey for built-in pages; dimmed while the
// plugin is off), its sidebar title, and the attention badge. The accessibility label adds the
// badge's phrase; the accessibility value is "Off" for a plugin that is off.
class SettingsSidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    SettingsSidebarRow(const core::SettingsSection& section, int attentionCount, bool isOff,
                       SidebarRowSize rowSize = SidebarRowSize::medium, QWidget* parent = nullptr);

    const core::SettingsSection& section() const { return m_section; }
    int attentionCount() const { return m_attentionCount; }
    bool isOff() const { return m_isOff; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    static int iconSize(SidebarRowSize rowSize);
    static constexpr qreal offOpacity = 0.45;
    // "Off" for a plugin that is off, else empty.
    QString accessibilityValue() const;

    SettingsIconTile* iconTile() const { return m_tile; }
    SettingsLabel* titleLabel() const { return m_title; }
    QWidget* badge() const { return m_badge; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    core::SettingsSection m_section;
    int m_attentionCount;
    bool m_isOff;
    bool m_selected = false;
    SettingsIconTile* m_tile;
    SettingsLabel* m_title;
    QWidget* m_badge = nullptr;
};

// The account entry at the top: the user's avatar and name over "Account".
class SettingsAccountRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsAccountRow(SidebarRowSize rowSize = SidebarRowSize::medium, QWidget* parent = nullptr);

    static int avatarSize(SidebarRowSize rowSize);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QString userName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    SettingsLabel* m_name;
    SettingsLabel* m_caption;
};

// The list of the sidebar for the current search text and selection. Clicking an entry asks for
// its section through sectionChosen(); the root view's navigation history decides and then sets
// the selection back. It follows the model: enabled plugins, attention, the update entry and the
// folding preference.
class SettingsSidebarColumn : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 220;
    static constexpr int idealColumnWidth = 230;
    static constexpr int maximumColumnWidth = 280;

    explicit SettingsSidebarColumn(SettingsSidebarModel& model, SidebarRowSize rowSize = SidebarRowSize::medium,
                                   QWidget* parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    const core::SettingsSection& selection() const { return m_selection; }
    void setSelection(const core::SettingsSection& selection);

    // The Plugins section is open: always while searching, else unless the user folded it.
    bool isPluginsGroupExpanded() const;
    // What a click on the section's disclosure does: while the search text is blank it stores the
    // opposite of the new state as the folding preference; while searching it changes nothing.
    void setPluginsGroupExpanded(bool expanded);

    // The entry's context menu, or null for a section without a plugin: "Turn Off …"/"Turn On …"
    // (not for an always-on plugin; disabled while the plugin is off and needs a newer system),
    // then "Open on " and the web domain.
    QMenu* contextMenu(const core::SettingsSection& section, QWidget* parent = nullptr);

    // The entry that selects the section, if shown.
    QAbstractButton* entry(const core::SettingsSection& section) const;
    // The overlay shown when a search finds nothing.
    QWidget* noResultsView() const;

    QSize sizeHint() const override { return QSize(idealColumnWidth, 400); }
    // The sidebar's grey: 0.925 light, 0.135 dark.
    static QColor backgroundColor(const QPalette& palette);

Q_SIGNALS:
    void sectionChosen(const core::SettingsSection& section);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void applySelection();
    void addEntry(QWidget* entry, const core::SettingsSection& section);
    QString trimmedQuery() const { return m_query.trimmed(); }

    SettingsSidebarModel& m_model;
    SidebarRowSize m_rowSize;
    QString m_query;
    core::SettingsSection m_selection;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_noResults = nullptr;
    std::vector<std::pair<core::SettingsSection, QPointer<QAbstractButton>>> m_entries;
    bool m_rebuildPending = false;
};

// Ctrl+F puts the keyboard focus into the search field, from anywhere in the host's window.
class SettingsSearchShortcut : public QObject {
    Q_OBJECT

public:
    SettingsSearchShortcut(QWidget* host, QWidget* searchField);

    QShortcut* shortcut() const { return m_shortcut; }

private:
    QShortcut* m_shortcut;
};

} // namespace vl::settings
