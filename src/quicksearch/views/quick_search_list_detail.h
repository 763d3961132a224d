#pragma once

// A list column of fixed width, a vertical hairline, and the highlighted item's detail (or a
// placeholder while nothing is highlighted) taking the rest of the width.
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace vl::quicksearch {

class QuickSearchListDetail final : public QWidget {
    Q_OBJECT
public:
    QuickSearchListDetail(int listWidth, QWidget* list, QWidget* placeholder, QWidget* parent = nullptr);

    void setListWidth(int width);
    int listWidth() const { return m_listWidth; }
    // The detail of the highlighted item (the old detail is deleted); none shows the placeholder.
    void setDetail(QWidget* detail);

    QWidget* list() const { return m_list; }
    QWidget* placeholder() const { return m_placeholder; }
    // What shows right of the hairline: the detail or the placeholder.
    QWidget* shownPane() const;

private:
    int m_listWidth;
    QWidget* m_list;
    QWidget* m_placeholder;
    QPointer<QWidget> m_detail;
    QHBoxLayout* m_layout;
};

} // namespace vl::quicksearch
