#include "settings/widgets/settings_toggle_row.h"

#include "settings/widgets/settings_switch.h"

#include <QHBoxLayout>

namespace vl::settings {

SettingsToggleRow::SettingsToggleRow(QWidget* label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_switch(new SettingsSwitch(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(label, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

} // namespace vl::settings
