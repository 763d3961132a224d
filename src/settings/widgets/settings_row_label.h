#pragma once

// A row's title (inherited font and colour) and optional subtitle (11 points, secondary, wrapping
// to show every line), 2 apart.
#include <QWidget>

#include <optional>

namespace vl::settings {

class SettingsLabel;

class SettingsRowLabel : public QWidget {
    Q_OBJECT

public:
    SettingsRowLabel(const QString& title, std::optional<QString> subtitle = std::nullopt, QWidget* parent = nullptr);

    SettingsLabel* titleLabel() const { return m_title; }
    SettingsLabel* subtitleLabel() const { return m_subtitle; }
    // Keeps each text on one line, cut with an ellipsis where the row is too narrow.
    void setSingleLine(bool singleLine);

private:
    SettingsLabel* m_title;
    SettingsLabel* m_subtitle = nullptr;
};

} // namespace vl::settings
