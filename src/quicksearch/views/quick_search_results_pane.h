#pragma once

// A tab's results view that keeps itself current: it follows a new selection in place (no
// rebuild), and tells the panel when its rows changed so the footer can be read again. Results
// views of other kinds are rebuilt by the panel when the selection changes.
#include <QWidget>

namespace vl::quicksearch {

class QuickSearchResultsPane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void setSelection(int selection) = 0;

Q_SIGNALS:
    void rowsChanged();
};

} // namespace vl::quicksearch
