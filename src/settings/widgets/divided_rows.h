#pragma once

// The rows of a settings group: each row at full width, at least 44 high, padded 4 above and below
// and 11 left and right, with a hairline (the divider colour, 1 high, stopping 11 short of both
// edges) between neighbouring rows and none after the last. The rows sit on the group background,
// a rounded rectangle of radius 10.
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace vl::settings {

// The hairline between two rows.
class SettingsDivider : public QWidget {
    Q_OBJECT

public:
    explicit SettingsDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DividedRows : public QWidget {
    Q_OBJECT

public:
    explicit DividedRows(QWidget* parent = nullptr);

    // Appends a row; the rows container takes ownership.
    void addRow(QWidget* row);
    // Puts a row before the one at `index` (at the end from rowCount() on); the rows container
    // takes ownership.
    void insertRow(int index, QWidget* row);
    // Takes the row at `index` and its divider out at once and deletes them on a later turn of the
    // event loop: the row's own button may be what asked for its removal.
    void removeRow(int index);
    // Takes every row and divider out at once and deletes them on a later turn of the event loop.
    void clear();
    int rowCount() const { return int(m_rows.size()); }
    QWidget* row(int index) const { return m_rows.at(size_t(index))->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* holderFor(QWidget* row);

    QVBoxLayout* m_layout;
    std::vector<QWidget*> m_rows; // the padded holders, one per row
};

} // namespace vl::settings
