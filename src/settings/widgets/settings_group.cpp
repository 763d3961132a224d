#include "settings/widgets/settings_group.h"

#include "settings/widgets/divided_rows.h"
#include "settings/widgets/settings_group_header.h"

#include <QVBoxLayout>

namespace vl::settings {

SettingsGroup::SettingsGroup(std::optional<QString> title, std::optional<QString> subtitle, QWidget* accessory,
                             QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_rows(new DividedRows(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (title || subtitle) {
        m_header = new SettingsGroupHeader(std::move(title), std::move(subtitle), accessory, this);
        column->addWidget(m_header);
    } else {
        delete accessory; // nothing shows an accessory without a header
    }
    column->addWidget(m_rows);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void SettingsGroup::addRow(QWidget* row)
{
    m_rows->addRow(row);
}

} // namespace vl::settings
