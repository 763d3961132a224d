#include "capabilities/translation/translate_tab_results.h"

#include "capabilities/translation/recent_translations_view.h"
#include "quicksearch/views/quick_search_footer.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_palette_environment.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_results_container.h"

#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl::translation {

using language::TranslationLanguages;

TranslateTabResults::TranslateTabResults(TranslateTabContent& content, QString query, int selection,
                                         app::QuickSearchContentActions actions, Click click, QWidget* parent)
    : QuickSearchResultsPane(parent), m_content(&content), m_query(std::move(query)), m_selection(selection),
      m_actions(std::move(actions)), m_click(std::move(click))
{
    setObjectName(QStringLiteral("palette.translate.results"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* container = new quicksearch::QuickSearchResultsContainer;
    m_container = container;
    layout->addWidget(container);
    connect(
        &content, &TranslateTabContent::changed, this,
        [this] {
            rebuild();
            Q_EMIT rowsChanged();
        },
        Qt::QueuedConnection);
    rebuild();
}

void TranslateTabResults::setSelection(int selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    rebuild();
}

TranslateTabResults::~TranslateTabResults()
{
    // The next view (the panel makes one per query) carries the work on; a hold is let go only
    // when nothing is being translated. Leaving the tab or closing the panel stops the work.
    if (!m_content || m_content->isTranslating())
        return;
    quicksearch::QuickSearchPaletteEnvironment::hold(this).setHold(false, m_content->holdID());
}

void TranslateTabResults::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_content || m_reported)
        return;
    m_reported = true;
    const quicksearch::QuickSearchHold hold = quicksearch::QuickSearchPaletteEnvironment::hold(this);
    m_content->holdPaletteOpen = [hold, id = m_content->holdID()](bool held) { hold.setHold(held, id); };
    if (m_content->isTranslating())
        hold.setHold(true, m_content->holdID());
    m_content->queryChanged(m_query);
}

void TranslateTabResults::rebuild()
{
    if (!m_content)
        return;
    TranslateTabContent& content = *m_content;
    QWidget* shown = nullptr;
    if (const auto message = content.unavailableMessage()) {
        m_shows = Shows::unavailable;
        shown = new quicksearch::QuickSearchEmptyState(*message, QStringLiteral("translate"));
        shown->setObjectName(QStringLiteral("palette.translate.unavailable"));
    } else if (!m_query.trimmed().isEmpty()) {
        m_shows = Shows::translation;
        shown = translationPane();
    } else if (!content.recents().records().empty()) {
        m_shows = Shows::recents;
        shown = new RecentTranslationsView(content, m_query, m_selection, m_actions, m_click);
    } else {
        m_shows = Shows::empty;
        shown = new quicksearch::QuickSearchEmptyState(emptyTitle(), QStringLiteral("translate"));
        shown->setObjectName(QStringLiteral("palette.translate.empty"));
    }
    static_cast<quicksearch::QuickSearchResultsContainer*>(m_container)->setContent(shown);
}

QWidget* TranslateTabResults::translationPane()
{
    TranslateTabContent& content = *m_content;
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("palette.translate.pane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 14, 20, quicksearch::QuickSearchFooter::clearance);
    layout->setSpacing(12);

    if (const auto& request = content.request()) {
        const bool current = content.currentRequest(m_query).has_value();
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("palette.translate.languages"));
        auto* barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->setSpacing(6);
        QPalette secondary = bar->palette();
        QColor text = secondary.color(QPalette::WindowText);
        text.setAlphaF(0.6f);
        secondary.setColor(QPalette::WindowText, text);
        secondary.setColor(QPalette::ButtonText, text);
        bar->setPalette(secondary);
        QFont font = bar->font();
        font.setPixelSize(13);
        bar->setFont(font);

        barLayout->addWidget(new QLabel(TranslationLanguages::displayName(request->source)));
        auto* arrow = new QLabel(QStringLiteral("→"));
        arrow->setAccessibleName(QStringLiteral("to"));
        barLayout->addWidget(arrow);

        const QString targetName = TranslationLanguages::displayName(request->target);
        auto* menuButton = new QToolButton;
        menuButton->setObjectName(QStringLiteral("palette.translate.targetMenu"));
        menuButton->setText(targetName);
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setToolTip(QStringLiteral("Choose the language to translate into"));
        menuButton->setAccessibleName(QStringLiteral("Translate into ") + targetName);
        menuButton->setEnabled(current);
        auto* menu = new QMenu(menuButton);
        auto* group = new QActionGroup(menu);
        const QString selectedCode = TranslationLanguages::normalizedCode(request->target);
        QPointer<TranslateTabContent> weak(&content);
        const QString query = m_query;
        for (const auto& language : content.targetChoices(m_query)) {
            QAction* action = menu->addAction(language.name);
            action->setCheckable(true);
            action->setChecked(language.code == selectedCode);
            group->addAction(action);
            const QString code = language.code;
            connect(action, &QAction::triggered, menu, [weak, code, query] {
                if (weak)
                    weak->chooseTarget(code, query);
            });
        }
        menuButton->setMenu(menu);
        barLayout->addWidget(menuButton);

        auto* swap = new QPushButton(QStringLiteral("Swap languages"));
        swap->setObjectName(QStringLiteral("palette.translate.swap"));
        swap->setProperty("systemImage", QStringLiteral("arrow.left.arrow.right"));
        quicksearch::QuickSearchPillButtonStyle{quicksearch::QuickSearchPillButtonStyle::Size::compact, false, true}
            .apply(*swap);
        swap->setToolTip(QStringLiteral("Swap languages (Ctrl+T)"));
        swap->setAccessibleName(QStringLiteral("Swap languages"));
        swap->setEnabled(current);
        connect(swap, &QPushButton::clicked, swap, [weak, query] {
            if (weak)
                weak->swapLanguages(query);
        });
        barLayout->addWidget(swap);
        if (content.isTranslating()) {
            auto* progress = new QProgressBar;
            progress->setObjectName(QStringLiteral("palette.translate.progress"));
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setFixedSize(60, 6);
            barLayout->addSpacing(4);
            barLayout->addWidget(progress);
        }
        barLayout->addStretch(1);
        layout->addWidget(bar);
    }

    if (const auto& failure = content.failure()) {
        auto* label = new QLabel(*failure);
        label->setObjectName(QStringLiteral("palette.translate.failure"));
        label->setWordWrap(true);
        QFont font = label->font();
        font.setPixelSize(14);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0);"));
        layout->addWidget(label);
    } else if (const auto& translation = content.translation()) {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("palette.translate.translation"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // The pane's own background shows through.
        scroll->viewport()->setAutoFillBackground(false);
        auto* label = new QLabel(translation->text);
        label->setObjectName(QStringLiteral("palette.translate.translationText"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QFont font = label->font();
        font.setPixelSize(20);
        label->setFont(font);
        scroll->setWidget(label);
        // setWidget() fills the content's background; the pane's own shows through instead.
        label->setAutoFillBackground(false);
        // An earlier text's translation stays, dimmed, until the new one arrives.
        if (!content.currentTranslationText(m_query)) {
            auto* opacity = new QGraphicsOpacityEffect(scroll);
            opacity->setOpacity(0.45);
            scroll->setGraphicsEffect(opacity);
        }
        layout->addWidget(scroll, 1);
    }
    layout->addStretch(0);
    return pane;
}

} // namespace vl::translation
