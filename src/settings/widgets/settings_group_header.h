#pragma once

// The header above a settings group's rows: the title (13 points, medium, primary at 0.85, with the
// identifier "settings.group." followed by the title as given) and the subtitle (11 points,
// secondary), and at the trailing end, bottom-aligned, an optional accessory.
#include <QWidget>

#include <optional>

namespace vl::settings {

class SettingsLabel;

class SettingsGroupHeader : public QWidget {
    Q_OBJECT

public:
    SettingsGroupHeader(std::optional<QString> title, std::optional<QString> subtitle, QWidget* accessory = nullptr,
                        QWidget* parent = nullptr);

    SettingsLabel* titleLabel() const { return m_title; }
    SettingsLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* accessory() const { return m_accessory; }

private:
    SettingsLabel* m_title = nullptr;
    SettingsLabel* m_subtitle = nullptr;
    QWidget* m_accessory = nullptr;
};

} // namespace vl::settings
