#pragma once

// A settings group: an optional header (present when a title or a subtitle is given, an empty
// title counting as given) over rows laid out by DividedRows, 8 apart.
#include <QWidget>

#include <optional>

namespace vl::settings {

class DividedRows;
class SettingsGroupHeader;

class SettingsGroup : public QWidget {
    Q_OBJECT

public:
    explicit SettingsGroup(std::optional<QString> title = std::nullopt, std::optional<QString> subtitle = std::nullopt,
                           QWidget* accessory = nullptr, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    DividedRows* rows() const { return m_rows; }
    SettingsGroupHeader* header() const { return m_header; }
    std::optional<QString> title() const { return m_title; }

private:
    std::optional<QString> m_title;
    SettingsGroupHeader* m_header = nullptr;
    DividedRows* m_rows;
};

} // namespace vl::settings
