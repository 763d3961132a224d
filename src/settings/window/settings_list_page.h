#pragma once

// A settings page whose content is a plain list of rows: no spacing between rows, margins of 2
// at the top and 24 at the bottom, on the page background with the settings font.
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace vl::settings {

class SettingsListPage : public QWidget {
    Q_OBJECT

public:
    explicit SettingsListPage(QWidget* parent = nullptr);

    void addRow(QWidget* row);
    QVBoxLayout* contentLayout() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
};

} // namespace vl::settings
