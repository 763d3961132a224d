#include "settings/plugins/plugin_preference_row.h"

#include "settings/plugins/plugin_preference_store.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_dropdown.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_switch.h"
#include "settings/widgets/settings_toggle_row.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace vl::settings {

using core::PluginPreference;

PluginPreferenceRow::PluginPreferenceRow(SettingsAppModel& model, core::Capability capability,
                                         core::PluginPreference preference, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_capability(capability)
    , m_preference(std::move(preference))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* label = new SettingsRowLabel(m_preference.title, m_preference.subtitle, this);
    const QString identifier = m_preference.defaultsKey(capability);

    if (const auto* list = std::get_if<PluginPreference::ChoiceList>(&m_preference.kind)) {
        std::vector<SettingsDropdown::Option> options;
        for (const auto& choice : list->choices)
            options.emplace_back(choice.value, choice.title);
        m_dropdown = new SettingsDropdown(m_preference.title, std::move(options), this);
        m_dropdown->setObjectName(identifier);
        connect(m_dropdown, &SettingsDropdown::selectionChosen, this,
                [this](const QVariant& value) { write(PluginPreference::Value::choice(value.toString())); });
        row->addWidget(label, 1);
        row->addWidget(m_dropdown, 0, Qt::AlignVCenter);
    } else {
        auto* toggleRow = new SettingsToggleRow(label, this);
        m_switch = toggleRow->toggle();
        m_switch->setObjectName(identifier);
        m_switch->setAccessibleName(m_preference.title);
        connect(m_switch, &QAbstractButton::toggled, this,
                [this](bool on) { write(PluginPreference::Value::boolean(on)); });
        row->addWidget(toggleRow, 1);
    }
    connect(&model.pluginPreferences(), &PluginPreferenceStore::valuesChanged, this, &PluginPreferenceRow::refresh);
    refresh();
}

void PluginPreferenceRow::refresh()
{
    const auto value = m_model.pluginPreferences().value(m_preference, m_capability);
    if (m_switch) {
        const QSignalBlocker blocker(m_switch);
        const auto* on = std::get_if<bool>(&value.payload);
        m_switch->setChecked(on && *on);
        m_switch->update();
    } else {
        const auto* text = std::get_if<QString>(&value.payload);
        m_dropdown->setSelection(text ? QVariant(*text) : QVariant(QString()));
    }
}

void PluginPreferenceRow::write(const core::PluginPreference::Value& value)
{
    m_model.pluginPreferences().set(value, m_preference, m_capability);
    m_model.reapplyCapabilityContext();
    // The store may have refused the value; show what it holds.
    refresh();
}

} // namespace vl::settings
