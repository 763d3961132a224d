#pragma once

// A plain root view for the panel until the panel's own views exist: the search field, bound to
// the current tab's query, above the current tab's results view. Enough to drive the panel with
// the keyboard.
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace vl::quicksearch {

class QuickSearchController;

class QuickSearchStandInView final : public QWidget {
    Q_OBJECT
public:
    explicit QuickSearchStandInView(QuickSearchController& controller, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_field; }

private:
    void showResults();
    void readQuery();

    QuickSearchController& m_controller;
    QLineEdit* m_field;
    QVBoxLayout* m_layout;
    QWidget* m_results = nullptr;
};

} // namespace vl::quicksearch
