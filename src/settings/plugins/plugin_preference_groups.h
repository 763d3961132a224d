#pragma once

// A plugin's declared in-group preferences as titled groups (in the order of each group's first
// preference; preferences placed at the top are left out), each holding a row per preference and
// then the extra rows the page adds for that group. The preference rows of a group named in
// `unavailable` are disabled; the extra rows are not. Nothing is shown for a plugin without
// in-group preferences.
#include "core/capability.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vl::settings {

class SettingsAppModel;
class SettingsGroup;

class PluginPreferenceGroups : public QWidget {
    Q_OBJECT

public:
    // Extra rows for a group title; each widget is one row.
    using GroupRows = std::function<std::vector<QWidget*>(const QString& group)>;

    PluginPreferenceGroups(SettingsAppModel& model, core::Capability capability, QSet<QString> unavailable = {},
                           GroupRows rows = {}, QWidget* parent = nullptr);

    const std::vector<SettingsGroup*>& groups() const { return m_groups; }

private:
    std::vector<SettingsGroup*> m_groups;
};

} // namespace vl::settings
