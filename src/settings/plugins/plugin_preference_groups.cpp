#include "settings/plugins/plugin_preference_groups.h"

#include "core/capability_catalog.h"
#include "settings/plugins/plugin_preference_row.h"
#include "settings/widgets/settings_group.h"

#include <QVBoxLayout>

namespace vl::settings {

PluginPreferenceGroups::PluginPreferenceGroups(SettingsAppModel& model, core::Capability capability,
                                               QSet<QString> unavailable, GroupRows rows, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (const auto& [title, preferences] : core::CapabilityCatalog::descriptor(capability).preferenceGroups()) {
        auto* group = new SettingsGroup(title, std::nullopt, nullptr, this);
        const bool disabled = unavailable.contains(title);
        for (const auto& preference : preferences) {
            auto* row = new PluginPreferenceRow(model, capability, preference);
            // Only ever disables: a row inside a disabled region stays disabled.
            if (disabled)
                row->setEnabled(false);
            group->addRow(row);
        }
        if (rows) {
            for (QWidget* extra : rows(title))
                group->addRow(extra);
        }
        column->addWidget(group);
        m_groups.push_back(group);
    }
    if (m_groups.empty())
        setVisible(false);
}

} // namespace vl::settings
