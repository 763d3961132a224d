#include "settings/widgets/settings_dropdown.h"

#include "settings/widgets/settings_palette.h"

#include <QSignalBlocker>

namespace vl::settings {

SettingsDropdown::SettingsDropdown(const QString& title, std::vector<Option> options, QWidget* parent)
    : QComboBox(parent)
{
    setAccessibleName(title);
    setFont(systemFont(13));
    for (const auto& [value, label] : options)
        addItem(label, value);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QComboBox::activated, this, [this](int index) { Q_EMIT selectionChosen(itemData(index)); });
}

QVariant SettingsDropdown::selection() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
}

void SettingsDropdown::setSelection(const QVariant& value)
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(findData(value));
}

} // namespace vl::settings
