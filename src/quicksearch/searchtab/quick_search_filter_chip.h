#pragma once

// The current filter shown in the search field: its symbol and title in a capsule, with a
// remove button; only the button removes the filter.
#include "quicksearch/items/quick_search_filter.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace vl::quicksearch {

class QuickSearchFilterChip final : public QWidget {
    Q_OBJECT
public:
    QuickSearchFilterChip(QuickSearchFilter filter, std::function<void()> remove, QWidget* parent = nullptr);

    QuickSearchFilter filter() const { return m_filter; }
    QToolButton* removeButton() const { return m_remove; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QuickSearchFilter m_filter;
    std::function<void()> m_removeAction;
    QToolButton* m_remove;
};

} // namespace vl::quicksearch
