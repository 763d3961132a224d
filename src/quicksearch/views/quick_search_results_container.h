#pragma once

// Frames a whole results area: its content fills all the width and height there is.
#include <QWidget>

namespace vl::quicksearch {

class QuickSearchResultsContainer final : public QWidget {
    Q_OBJECT
public:
    explicit QuickSearchResultsContainer(QWidget* content = nullptr, QWidget* parent = nullptr);

    // Replaces the content; the old one is hidden at once and deleted when control returns to the
    // event loop.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content = nullptr;
};

} // namespace vl::quicksearch
