#include "quicksearch/panel/quick_search_stand_in_view.h"

#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/panel/quick_search_state.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace vl::quicksearch {

QuickSearchStandInView::QuickSearchStandInView(QuickSearchController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_field(new QLineEdit(this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("palette"));
    setFixedSize(1040, 635);
    m_field->setObjectName(QStringLiteral("palette.searchField"));
    m_field->setAccessibleName(QStringLiteral("Search"));
    m_layout->addWidget(m_field);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_controller.setQuery(text); });
    QuickSearchState& state = controller.state();
    connect(&state, &QuickSearchState::tabChanged, this, &QuickSearchStandInView::showResults);
    connect(&state, &QuickSearchState::historyQueryChanged, this, &QuickSearchStandInView::readQuery);
    connect(&state, &QuickSearchState::closingsChanged, this, &QuickSearchStandInView::readQuery);
    showResults();
}

void QuickSearchStandInView::readQuery()
{
    const QString text = m_controller.query();
    if (m_field->text() != text)
        m_field->setText(text);
}

void QuickSearchStandInView::showResults()
{
    delete m_results;
    m_results = nullptr;
    readQuery();
    if (auto* content = m_controller.currentContent()) {
        app::QuickSearchContentContext context;
        context.query = m_controller.query();
        context.selection = m_controller.state().selection();
        context.actions = m_controller.makeContentActions();
        m_results = content->resultsView(context);
        if (m_results) {
            m_results->setParent(this);
            m_layout->addWidget(m_results, 1);
        }
    }
}

} // namespace vl::quicksearch
