#pragma once

// A pop-up menu of options at its own ideal size. The title is not drawn; it is the control's
// accessibility label. Options are (value, label) pairs; the selection is a value.
#include <QComboBox>
#include <QVariant>

#include <utility>
#include <vector>

namespace vl::settings {

class SettingsDropdown : public QComboBox {
    Q_OBJECT

public:
    using Option = std::pair<QVariant, QString>;

    SettingsDropdown(const QString& title, std::vector<Option> options, QWidget* parent = nullptr);

    // The selected option's value; an invalid QVariant when nothing is selected.
    QVariant selection() const;
    // Selects the option with this value, or nothing when no option has it. Emits nothing.
    void setSelection(const QVariant& value);

Q_SIGNALS:
    // The user picked an option.
    void selectionChosen(const QVariant& value);
};

} // namespace vl::settings
