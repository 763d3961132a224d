#include "quicksearch/views/quick_search_results_container.h"

#include <QVBoxLayout>

namespace vl::quicksearch {

QuickSearchResultsContainer::QuickSearchResultsContainer(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("resultsContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setContent(content);
}

void QuickSearchResultsContainer::setContent(QWidget* content)
{
    if (content == m_content)
        return;
    // The old content may be the sender of what asked for the change (a click on one of its rows):
    // it goes once control returns to the event loop.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    if (m_content) {
        m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout()->addWidget(m_content);
    }
}

} // namespace vl::quicksearch
