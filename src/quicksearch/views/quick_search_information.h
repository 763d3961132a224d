#pragma once

// The "Information" block of a detail pane: a section header, then rows of a title on the left and
// a value on the right, each row under a 1-point hairline.
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vl::quicksearch {

// A 1-point hairline in the primary colour at 10 %.
class QuickSearchDivider final : public QWidget {
    Q_OBJECT
public:
    explicit QuickSearchDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class QuickSearchInformationRow final : public QWidget {
    Q_OBJECT
public:
    QuickSearchInformationRow(const QString& title, const QString& value, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* valueLabel() const { return m_value; }
    QuickSearchDivider* divider() const { return m_divider; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolor();

    QuickSearchDivider* m_divider;
    QLabel* m_title;
    QLabel* m_value;
};

class QuickSearchInformation final : public QWidget {
    Q_OBJECT
public:
    explicit QuickSearchInformation(QWidget* parent = nullptr);

    // Appends a row (usually a QuickSearchInformationRow).
    void addRow(QWidget* row);

private:
    QVBoxLayout* m_rows;
};

} // namespace vl::quicksearch
