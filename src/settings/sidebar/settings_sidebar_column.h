#pragma once

#include "settings/sidebar/settings_sidebar_row.h"

#include "core/settings_section.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace vl::settings {

class SettingsSidebarModel;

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

} // namespace vl::settings
