#pragma once

// The Plugins page: a search field ("plugins.search") and a button to the product's plugins web
// page ("plugins.browseWebsite") above one group of rows, one per plugin that has a settings page
// (the Quick Search page first, then by title in the file manager's order), narrowed by the search
// text over titles and search keywords. A click on a row hands that plugin's page to `open`; the
// switch beside each row turns the plugin on or off.
#include "core/capability_descriptor.h"
#include "core/settings_section.h"
#include "settings/window/settings_page.h"

#include <QAbstractButton>

#include <functional>
#include <vector>

namespace vl::settings {

class SettingsAppModel;
class SettingsGroup;
class SettingsLabel;
class SettingsNote;
class SettingsSearchField;

class PluginsSettingsView : public SettingsPage {
    Q_OBJECT

public:
    using Open = std::function<void(const core::SettingsSection& page)>;

    PluginsSettingsView(SettingsAppModel& model, Open open, QWidget* parent = nullptr);

    // Every registered plugin's settings page: the one whose launch token is exactly "search"
    // first, the others by title (case ignored, digits by value; equal titles in catalogue order).
    static std::vector<core::SettingsSection> pluginPages();
    // The plugin pages whose plugin's title or a search keyword contains the trimmed query, case
    // ignored; all of them for a blank query.
    static std::vector<core::SettingsSection> matchingPages(const QString& query);
    // "Browse on " and the product's web domain.
    static QString browseTitle();

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    SettingsSearchField* searchField() const { return m_search; }

private:
    void rebuildList();

    SettingsAppModel& m_model;
    Open m_open;
    QString m_query;
    SettingsSearchField* m_search;
    QWidget* m_list = nullptr;
};

// One row of the Plugins page: the plugin's tile, title and summary, its requirement, attention
// mark, Quick Search tab key and shortcuts, and a chevron, as one button ("plugins.row." + launch
// token); its on/off switch beside it (an always-on plugin keeps an invisible switch so the
// columns line up).
class PluginsListRow : public QWidget {
    Q_OBJECT

public:
    PluginsListRow(SettingsAppModel& model, const core::SettingsSection& page, std::function<void()> open,
                   QWidget* parent = nullptr);

    // The row's texts, computed from the model.
    // "Ctrl+1".."Ctrl+9" for a visible tab among the first nine, "—" for any other tab, "" without a tab.
    static QString tabKeyText(const SettingsAppModel& model, const core::CapabilityDescriptor& descriptor);
    // The same among the Quick Search tabs shown (in their order), where no settings model is.
    static QString tabKeyText(const std::vector<core::QuickSearchTab>& visibleTabs,
                              const core::CapabilityDescriptor& descriptor);
    // The first bound shortcut's display name, and " +n" for n more; "" when none is bound.
    static QString shortcutText(const SettingsAppModel& model, const core::CapabilityDescriptor& descriptor);

    QAbstractButton* button() const { return m_button; }
    QAbstractButton* toggle() const { return m_toggle; }
    SettingsLabel* tabKeyLabel() const { return m_tabKey; }
    // The widths of the tab-key and shortcut columns.
    static constexpr int tabKeyWidth = 48;
    static constexpr int shortcutsWidth = 132;
    SettingsLabel* shortcutsLabel() const { return m_shortcuts; }
    SettingsLabel* requirementLabel() const { return m_requirement; }
    QWidget* attentionMark() const { return m_attention; }

private:
    void refresh();

    SettingsAppModel& m_model;
    core::SettingsSection m_page;
    QAbstractButton* m_button = nullptr;
    QAbstractButton* m_toggle = nullptr;
    SettingsLabel* m_requirement = nullptr;
    QWidget* m_attention = nullptr;
    SettingsLabel* m_tabKey = nullptr;
    SettingsLabel* m_shortcuts = nullptr;
};

} // namespace vl::settings
