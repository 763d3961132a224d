#pragma once

// The settings toggle look: the toggle's label stretched across the row, the small switch at the
// trailing end. The switch carries the control's identifier and accessibility label.
#include <QWidget>

namespace vl::settings {

class SettingsSwitch;

class SettingsToggleRow : public QWidget {
    Q_OBJECT

public:
    // The row takes the label widget.
    explicit SettingsToggleRow(QWidget* label, QWidget* parent = nullptr);

    SettingsSwitch* toggle() const { return m_switch; }
    QWidget* label() const { return m_label; }

private:
    QWidget* m_label;
    SettingsSwitch* m_switch;
};

} // namespace vl::settings
