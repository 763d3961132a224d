#include "capabilities/screengrabs/tab/screengrabs_results_view.h"

#include "capabilities/screengrabs/history/screenshot_index.h"
#include "capabilities/screengrabs/tab/screengrab_agent_document_views.h"
#include "capabilities/screengrabs/tab/screengrab_card.h"
#include "capabilities/screengrabs/tab/screengrab_detail_pane.h"
#include "core/screenshot_clipboard.h"
#include "framework/widgets/clear_all_button.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_list_detail.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_results_container.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace vl::screengrabs {

namespace {

void clearScreenshots(const QPointer<ScreengrabsTabContent>& content)
{
    if (!content || !content->environment().screenshots)
        return;
    core::ScreenshotClipboard* clipboard = content->environment().clipboard;
    if (clipboard) {
        content->environment().screenshots->clear(*clipboard);
        return;
    }
    // Without a clipboard connection nothing has entries to drop.
    class NoClipboard final : public core::ScreenshotClipboard {
    public:
        bool sawChange(const QDateTime&) override { return false; }
        void addScreenshot(const core::ScreenshotRecord&, bool) override {}
        bool copyImageFile(const QString&) override { return false; }
        QStringList removeScreenshots(const QStringList&) override { return {}; }
        std::vector<core::ScreenshotRecord> screenCaptureRecords() const override { return {}; }
        int removeEntries(const QString&, const QSet<QString>&) override { return 0; }
    } none;
    content->environment().screenshots->clear(none);
}

} // namespace

// ---- grid ------------------------------------------------------------------------------------

QString ScreengrabGrid::clearMessage(bool listsRecordings)
{
    const QString title = QStringLiteral("ScreenGrabs");
    QString message = QStringLiteral("This moves the screenshots in ") + title +
                      QStringLiteral(" to the Trash. Their copies where the desktop saves screenshots stay");
    if (listsRecordings)
        message += QStringLiteral(", and recordings stay in ") + title;
    return message + u'.';
}

ScreengrabGrid::ScreengrabGrid(ScreengrabsTabContent& content, std::vector<Screengrab> items,
                               const app::QuickSearchContentContext& context, QWidget* parent)
    : QWidget(parent)
    , m_content(&content)
    , m_items(std::move(items))
    , m_context(context)
{
    setObjectName(QStringLiteral("palette.screengrabs.grid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const bool anyScreenshot =
        std::any_of(m_items.begin(), m_items.end(), [](const Screengrab& item) { return item.screenshot(); });
    QPointer<ScreengrabsTabContent> weak(&content);
    m_clearAll = new app::ClearAllButton(QStringLiteral("Clear screenshots?"), clearMessage(content.listsRecordings()),
                                         !anyScreenshot, context.confirmationPresentationChanged,
                                         [weak] { clearScreenshots(weak); });
    m_clearAll->setObjectName(QStringLiteral("palette.screengrabs.clearAll"));
    quicksearch::QuickSearchPillButtonStyle{quicksearch::QuickSearchPillButtonStyle::Size::compact, false, false}.apply(
        *m_clearAll);
    column->addWidget(new quicksearch::QuickSearchListHeader(QStringLiteral("Recent"), false, m_clearAll, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The body holds the cards of the rows near the view only: a card is made when its row comes
    // within a screen of the view, so a grid of thousands is made, painted and moved through at
    // the cost of the few cards that show. Every row has the same height (the picture's aspect is
    // fixed and the caption has two single lines), so the body's height and every row's place
    // are known without the cards.
    m_body = new ScreengrabGridBody(m_scroll);
    m_body->setAutoFillBackground(false);
    m_body->resized = [this] { placeCards(); };
    m_cards.assign(m_items.size(), nullptr);
    m_clickAction = content.tab().clickAction();
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeCards(); });
    placeCards();

    // The selected card comes into view, just far enough.
    if (context.selection >= 0 && size_t(context.selection) < m_cards.size()) {
        QPointer<ScreengrabGrid> self(this);
        const size_t selected = size_t(context.selection);
        QTimer::singleShot(0, this, [self, selected] {
            if (!self)
                return;
            const QRect cell = self->cellRect(selected);
            self->m_scroll->ensureVisible(cell.center().x(), cell.center().y(), 0, cell.height() / 2 + 8);
            self->placeCards();
        });
    }
    refreshAges();
}

ScreengrabGrid::~ScreengrabGrid()
{
    m_ageRefresh.cancel();
}

ScreengrabCard* ScreengrabGrid::makeCard(size_t offset)
{
    const Screengrab& item = m_items[offset];
    ScreengrabCard::Inputs inputs{item,
                                  qint64(offset) == qint64(m_context.selection),
                                  m_content ? m_content->environment().recordings : nullptr,
                                  ScreengrabsTabContent::copyTitle(item),
                                  m_content ? m_content->agentRow(item) : std::nullopt,
                                  m_content ? m_content->shareRow(item) : std::nullopt,
                                  m_clickAction,
                                  {},
                                  {}};
    QPointer<ScreengrabGrid> self(this);
    inputs.click = [self, item](const core::QuickSearchClick& click) {
        if (self && self->m_content)
            self->m_content->click(item, click, self->m_context);
    };
    inputs.run = [self, item](ScreengrabAction action) {
        if (self)
            self->run(action, item);
    };
    auto* card = new ScreengrabCard(std::move(inputs), m_body);
    card->refreshAge(now());
    return card;
}

int ScreengrabGrid::cardWidth() const
{
    const int inner = std::max(0, m_body->width() - 2 * kGridSide - kGridColumnGap);
    return std::max(1, inner / 2);
}

QRect ScreengrabGrid::cellRect(size_t offset) const
{
    const int width = cardWidth();
    const int row = int(offset / 2);
    const int x = kGridSide + int(offset % 2) * (width + kGridColumnGap);
    return QRect(x, kGridEnd + row * (m_cardHeight + kGridRowGap), width, m_cardHeight);
}

void ScreengrabGrid::placeCards()
{
    if (m_items.empty() || m_placing)
        return;
    m_placing = true;
    const int width = cardWidth();
    // The height of a card of this width, read once from a card made for it.
    if (m_cardHeight <= 0 || width != m_measuredWidth) {
        if (!m_cards.front())
            m_cards.front() = makeCard(0);
        m_cardHeight = m_cards.front()->picture()->heightForWidth(width)
                       + m_cards.front()->layout()->spacing()
                       + m_cards.front()->layout()->itemAt(1)->sizeHint().height();
        m_measuredWidth = width;
    }
    const int rows = int((m_items.size() + 1) / 2);
    const int pitch = m_cardHeight + kGridRowGap;
    const int height = 2 * kGridEnd + rows * pitch - kGridRowGap;
    if (m_body->minimumHeight() != height) {
        m_body->setMinimumHeight(height);
        // The scroll area sizes the body and its bars again when asked; a body without a layout
        // does not ask for it.
        QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
    }
    // The rows within a screen of the view, above and below it.
    const int top = m_scroll->verticalScrollBar()->value();
    const int shown = std::max(m_scroll->viewport()->height(), 1);
    const int first = std::clamp((top - shown - kGridEnd) / std::max(pitch, 1), 0, rows - 1);
    const int last = std::clamp((top + 2 * shown - kGridEnd) / std::max(pitch, 1) + 1, 0, rows - 1);
    for (int row = first; row <= last; ++row) {
        for (size_t offset = size_t(row) * 2; offset < std::min(m_items.size(), size_t(row) * 2 + 2); ++offset) {
            if (!m_cards[offset])
                m_cards[offset] = makeCard(offset);
        }
    }
    for (size_t offset = 0; offset < m_cards.size(); ++offset) {
        if (ScreengrabCard* card = m_cards[offset]) {
            card->setGeometry(cellRect(offset));
            card->show();
        }
    }
    m_placing = false;
}

QDateTime ScreengrabGrid::now() const
{
    return m_content && m_content->environment().now ? m_content->environment().now() : QDateTime::currentDateTime();
}

void ScreengrabGrid::refreshAges()
{
    const QDateTime at = now();
    for (ScreengrabCard* card : m_cards) {
        if (card)
            card->refreshAge(at);
    }
    support::Scheduler* scheduler = m_content ? m_content->environment().scheduler : nullptr;
    if (!scheduler)
        return;
    QPointer<ScreengrabGrid> self(this);
    m_ageRefresh = scheduler->schedule(std::chrono::seconds(30), [self] {
        if (self)
            self->refreshAges();
    });
}

void ScreengrabGrid::refreshRows()
{
    if (!m_content)
        return;
    for (ScreengrabCard* card : m_cards) {
        if (card)
            card->setRows(m_content->agentRow(card->inputs().item), m_content->shareRow(card->inputs().item));
    }
}

void ScreengrabGrid::run(ScreengrabAction action, const Screengrab& item)
{
    if (!m_content)
        return;
    const auto row = m_content->index(item, m_context.query);
    if (!row)
        return;
    if (m_context.actions.selectRow)
        m_context.actions.selectRow(*row);
    m_content->run(action, item, m_context.query, m_context.actions);
}

// ---- results view -----------------------------------------------------------------------------

ScreengrabsResultsView::ScreengrabsResultsView(ScreengrabsTabContent& content, app::QuickSearchContentContext context,
                                               QWidget* parent)
    : QWidget(parent)
    , m_content(&content)
    , m_query(context.query)
    , m_context(context)
{
    setObjectName(QStringLiteral("palette.screengrabs.results"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ScreengrabsTabContent> weakContent(&content);
    m_agentAlert = new ScreengrabsAgentQuestionAlert(
        content.agentQuestion(), *this, context.confirmationPresentationChanged,
        [weakContent](const QString& folder, ScreengrabsAgentQuestion::Answer answer) {
            if (weakContent)
                weakContent->answerAgentQuestion(folder, answer);
        });
    m_stopAlert = new ScreengrabsStopSharingAlert(content.shareQuestion(), *this, context.confirmationPresentationChanged,
                                                  [weakContent](const ShareRecord& record) {
                                                      if (weakContent)
                                                          weakContent->stopSharing(record);
                                                  });
    // Agent and share state move on their own (progress, a finished upload): the cards and the
    // detail follow, once per turn of the event loop however many changes came.
    connect(&content, &ScreengrabsTabContent::rowsChanged, this, [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refreshRows();
        });
    });
    // A screenshot trashed, taken in or gone changes the index: the grid follows it at once, so
    // that what shows selected is what the keys act on. After the signal, since the change may
    // come from a card's own button.
    connect(&content, &ScreengrabsTabContent::itemsChanged, this, [this] {
        if (m_buildQueued)
            return;
        m_buildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_buildQueued = false;
            build();
        });
    });
    build();
}

void ScreengrabsResultsView::build()
{
    if (!m_content)
        return;
    ScreengrabsTabContent& content = *m_content;
    const app::QuickSearchContentContext& context = m_context;
    if (m_shown) {
        layout()->removeWidget(m_shown);
        m_shown->hide();
        m_shown->deleteLater();
        m_shown = nullptr;
    }
    m_grid = nullptr;
    m_detail = nullptr;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const ScreengrabsListing listing = content.items(context.query);
    if (listing.kind != ScreengrabsListing::Kind::items) {
        const QString title = listing.kind == ScreengrabsListing::Kind::turnedOff
                                  ? content.environment().title + QStringLiteral(" is turned off")
                                  : content.emptyText(context.query);
        auto* empty = new quicksearch::QuickSearchEmptyState(title, QStringLiteral("camera.viewfinder"));
        empty->setObjectName(QStringLiteral("palette.screengrabs.empty"));
        m_shown = new quicksearch::QuickSearchResultsContainer(empty, this);
        layout->addWidget(m_shown);
        return;
    }

    m_grid = new ScreengrabGrid(content, listing.items, context);
    auto* hint = new ScreengrabDetailHint(ScreengrabDetail::hint(listing.items));
    auto* split = new quicksearch::QuickSearchListDetail(listWidth, m_grid, hint, this);
    if (context.selection >= 0 && size_t(context.selection) < listing.items.size()) {
        const Screengrab& item = listing.items[size_t(context.selection)];
        QPointer<ScreengrabsTabContent> weak(&content);
        const QString query = context.query;
        const app::QuickSearchContentActions actions = context.actions;
        ScreengrabDetailPane::Inputs inputs{content.detail(item, context.query), content.environment().recordings,
                                            content.cachedFileFacts(item), content.agentDocumentPage(item), {}, {}, {}};
        inputs.loadDocument = [weak, item]() -> QCoro::Task<std::optional<AgentDocumentPage>> {
            if (!weak)
                co_return std::nullopt;
            QCoro::Task<std::optional<AgentDocumentPage>> loading = weak->loadAgentDocumentPage(item);
            co_return co_await std::move(loading);
        };
        inputs.loadFiles = [weak, item]() -> QCoro::Task<ScreengrabFileFacts> {
            if (!weak)
                co_return ScreengrabFileFacts{};
            QCoro::Task<ScreengrabFileFacts> loading = weak->loadFileFacts(item);
            co_return co_await std::move(loading);
        };
        inputs.run = [weak, item, query, actions](ScreengrabAction action) {
            if (weak)
                weak->run(action, item, query, actions);
        };
        m_detail = new ScreengrabDetailPane(std::move(inputs));
        split->setDetail(m_detail);
    }
    m_shown = split;
    layout->addWidget(split);
}

void ScreengrabsResultsView::refreshRows()
{
    if (!m_content)
        return;
    if (m_grid)
        m_grid->refreshRows();
    if (m_detail)
        m_detail->setDetail(m_content->detail(m_detail->detail().item, m_query));
}

QWidget* ScreengrabsTabContent::resultsView(const app::QuickSearchContentContext& context)
{
    m_palette = context.actions;
    return new ScreengrabsResultsView(*this, context);
}

} // namespace vl::screengrabs
