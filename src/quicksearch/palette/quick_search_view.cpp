#include "quicksearch/palette/quick_search_view.h"

#include "platform/overlay/desktop_compositing.h"
#include "foundation/shell_preferences.h"
#include "platform/ui/system_symbol.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/panel/quick_search_state.h"
#include "quicksearch/searchtab/quick_search_filter_chip.h"
#include "quicksearch/searchtab/quick_search_filter_menu.h"
#include "quicksearch/views/quick_search_footer.h"
#include "quicksearch/views/quick_search_palette_environment.h"
#include "quicksearch/views/quick_search_results_pane.h"
#include "quicksearch/views/quick_search_style.h"
#include "quicksearch/views/quick_search_tab_bar.h"
#include "support/log.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>

namespace vl::quicksearch {

namespace {

const support::Log& quickSearchViewLog()
{
    static const support::Log log(QStringLiteral("panel"));
    return log;
}

// How long the panel waits for the window manager to give it the keyboard back after a question,
// counting as answering it meanwhile: long enough for a window manager that a loaded machine
// holds up for seconds, short enough that a desktop refusing it does not keep the panel up for long.
constexpr std::chrono::seconds keyboardBackDeadline(10);

// The controller as the views inside the panel reach it; held weakly.
class PaletteLink final : public QObject, public QuickSearchPaletteLink {
public:
    PaletteLink(QuickSearchController& controller, QObject* parent)
        : QObject(parent)
        , m_controller(&controller)
    {
    }

    void hoverRow(int row) override
    {
        if (!m_controller)
            return;
        m_controller->state().trackPointer();
        m_controller->hoverRow(row);
    }
    void setHold(bool isHeld, const QUuid& id) override
    {
        if (m_controller)
            m_controller->setHold(isHeld, id);
    }
    bool offersFilters() const override { return m_controller && m_controller->offeredFilters().has_value(); }
    core::QuickSearchClickAction currentClickAction() const override
    {
        if (!m_controller || !core::QuickSearchTab::knownTab(m_controller->state().tab().rawValue))
            return core::QuickSearchClickAction::acts;
        return m_controller->state().tab().clickAction();
    }

private:
    QPointer<QuickSearchController> m_controller;
};

} // namespace

QuickSearchView::QuickSearchView(QuickSearchController& controller, foundation::ShellPreferences* shell,
                                 QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_shell(shell)
    , m_environment(QuickSearchPaletteEnvironment::install(*this))
    , m_link(new PaletteLink(controller, this))
    , m_symbol(new QLabel)
    , m_fieldRow(new QHBoxLayout)
    , m_field(new QLineEdit)
    , m_tabBar(new QuickSearchTabBar)
    , m_area(new QWidget)
{
    setObjectName(QStringLiteral("palette"));
    setAccessibleName(QStringLiteral("Quick Search"));
    setFixedSize(panelWidth, panelHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    // The panel is kept between showings: a compositing manager that comes or goes while it shows
    // changes whether its rounded corners need the cut.
    connect(&platform::DesktopCompositing::shared(), &platform::DesktopCompositing::changed, this, [this] {
        if (isVisible())
            applyShape();
    });
    m_environment->paletteHover.palette = m_link;
    m_environment->holdCommandPaletteOpen.palette = m_link;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The search field row.
    m_fieldRow->setContentsMargins(20, 20, 20, 12);
    m_fieldRow->setSpacing(12);
    m_symbol->setObjectName(QStringLiteral("palette.tabSymbol"));
    m_symbol->setFixedSize(24, 24);
    m_fieldRow->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_field->setObjectName(QStringLiteral("palette.searchField"));
    m_field->setAccessibleName(QStringLiteral("Search"));
    m_field->setFrame(false);
    m_field->setFont(QuickSearchStyle::font(22));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_fieldRow->addWidget(m_field, 1);
    column->addLayout(m_fieldRow);

    column->addWidget(m_tabBar);
    m_tabBar->select = [this](const core::QuickSearchTab& tab) {
        if (m_controller)
            m_controller->showTab(tab);
    };

    m_area->setObjectName(QStringLiteral("palette.resultsArea"));
    m_area->setMouseTracking(true);
    m_area->installEventFilter(this);
    auto* areaLayout = new QVBoxLayout(m_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_area, 1);
    m_footer = new QuickSearchFooter(m_area);
    m_footer->openSettings = [this] {
        if (m_controller)
            m_controller->runCommand(QuickSearchCommand::vellumetSettings());
    };

    connect(m_field, &QLineEdit::textEdited, this, &QuickSearchView::typed);

    QuickSearchState& state = controller.state();
    connect(&state, &QuickSearchState::tabChanged, this, [this] {
        refreshAll();
        m_field->setFocus(Qt::OtherFocusReason);
    });
    connect(&state, &QuickSearchState::historyQueryChanged, this, [this] {
        refreshField();
        rebuildResults();
    });
    connect(&state, &QuickSearchState::filterChanged, this, [this] {
        refreshField();
        rebuildResults();
        scheduleSettle();
    });
    connect(&state, &QuickSearchState::selectionChanged, this, &QuickSearchView::refreshSelection);
    connect(&state, &QuickSearchState::isBrowsingGridChanged, this, &QuickSearchView::refreshSelection);
    connect(&state, &QuickSearchState::isCommandHeldChanged, this, &QuickSearchView::refreshTabBar);
    connect(&state, &QuickSearchState::selectionFollowsPointerChanged, this, [this] {
        if (m_controller)
            m_environment->paletteRevealsSelection = !m_controller->state().selectionFollowsPointer();
    });
    connect(&state, &QuickSearchState::contentPendingDeletionChanged, this, &QuickSearchView::presentDeletion);
    connect(&state, &QuickSearchState::closingsChanged, this, &QuickSearchView::refreshField);
    if (m_shell) {
        connect(m_shell, &foundation::ShellPreferences::quickSearchTabsChanged, this, &QuickSearchView::refreshTabBar);
        connect(m_shell, &foundation::ShellPreferences::storedEnabledCapabilitiesChanged, this,
                &QuickSearchView::refreshTabBar);
    }
    refreshAll();
}

QuickSearchView::~QuickSearchView()
{
    // The footer's settings button lies in the results area beside it.
    delete m_footer;
}

bool QuickSearchView::showsFilterMenu() const
{
    return m_controller && m_controller->offeredFilters().has_value();
}

int QuickSearchView::effectiveSelection() const
{
    if (!m_controller)
        return 0;
    const QuickSearchState& state = m_controller->state();
    auto* content = m_controller->currentContent();
    if (content && content->showsGrid(m_controller->query()) && !state.isBrowsingGrid())
        return -1;
    return state.selection();
}

void QuickSearchView::refreshAll()
{
    refreshField();
    refreshTabBar();
    rebuildResults();
}

void QuickSearchView::refreshField()
{
    if (!m_controller)
        return;
    const core::QuickSearchTab tab = m_controller->state().tab();
    const bool known = core::QuickSearchTab::knownTab(tab.rawValue).has_value();
    m_symbol->setPixmap(platform::SystemSymbol::pixmap(known ? tab.systemImage() : QStringLiteral("magnifyingglass"),
                                                       24, QuickSearchStyle::secondary(palette()),
                                                       devicePixelRatioF()));
    // The field lies on the panel's own background, its text in the appearance's colours.
    QPalette colours = m_field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, QuickSearchStyle::primary(palette()));
    colours.setColor(QPalette::PlaceholderText, QuickSearchStyle::primary(palette(), 0.35));
    m_field->setPalette(colours);
    const auto filter = m_controller->state().filter();
    if (m_chip && (!filter || m_chip->filter() != *filter)) {
        m_fieldRow->removeWidget(m_chip);
        m_chip->deleteLater();
        m_chip = nullptr;
    }
    if (filter && !m_chip) {
        QPointer<QuickSearchController> controller(m_controller);
        m_chip = new QuickSearchFilterChip(*filter, [controller] {
            if (controller)
                controller->state().setFilter(std::nullopt);
        });
        m_fieldRow->insertWidget(1, m_chip, 0, Qt::AlignVCenter);
    }
    m_field->setPlaceholderText(filter ? QStringLiteral("Search ") + title(*filter).toLower()
                                       : (known ? tab.prompt() : QString()));
    const QString text = m_controller->query();
    if (m_field->text() != text)
        m_field->setText(text);
}

void QuickSearchView::refreshTabBar()
{
    if (!m_controller)
        return;
    const QuickSearchState& state = m_controller->state();
    const auto shown = m_shell ? m_shell->visibleQuickSearchTabs() : m_controller->shownTabs();
    auto tabs = m_shell ? m_shell->quickSearchTabBarTabs(state.tab()) : shown;
    m_tabBar->setTabs(tabs, shown, state.tab(), state.isCommandHeld());
}

void QuickSearchView::rebuildResults()
{
    if (!m_controller)
        return;
    QWidget* made = nullptr;
    m_menuShown = false;
    if (const auto filters = m_controller->offeredFilters()) {
        QPointer<QuickSearchController> controller(m_controller);
        made = new QuickSearchFilterMenu(*filters, m_controller->state().selection(),
                                         [controller](QuickSearchFilter filter) {
                                             if (controller)
                                                 controller->chooseFilter(filter);
                                         });
        m_menuShown = true;
    } else if (auto* content = m_controller->currentContent()) {
        app::QuickSearchContentContext context;
        context.query = m_controller->query();
        context.selection = effectiveSelection();
        context.actions = m_controller->makeContentActions();
        QPointer<QuickSearchController> controller(m_controller);
        context.confirmationPresentationChanged = [controller](bool presenting) {
            if (controller)
                controller->confirmationPresentationChanged(presenting);
        };
        context.clickRow = [controller](const core::QuickSearchClick& click, const app::QuickSearchRowFinder& finder) {
            if (controller)
                controller->clickRow(click, finder);
        };
        made = content->resultsView(context);
    }
    if (m_results) {
        m_results->hide();
        m_results->setParent(nullptr);
        m_results->deleteLater();
    }
    m_results = made;
    if (m_results) {
        m_results->setParent(m_area);
        m_results->setMouseTracking(true);
        m_area->layout()->addWidget(m_results);
        m_results->show();
        if (auto* pane = qobject_cast<QuickSearchResultsPane*>(m_results.data()))
            connect(pane, &QuickSearchResultsPane::rowsChanged, this, [this] {
                refreshField();
                refreshFooter();
            });
        else
            // A tab's own view remakes what it shows when its items change (a screenshot
            // trashed, a recording added): the key bar follows the item now at the selection.
            m_results->installEventFilter(this);
    }
    m_footer->raise();
    if (m_footer->settingsButton())
        m_footer->settingsButton()->raise();
    refreshFooter();
}

void QuickSearchView::scheduleSettle()
{
    // A tab's own query can change without a signal the view hears (choosing a filter clears it):
    // once the current turn is done, the menu or the tab's results follow the query as it is, and
    // the field shows it.
    if (m_settleScheduled)
        return;
    m_settleScheduled = true;
    QPointer<QuickSearchView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_settleScheduled = false;
            if (self->showsFilterMenu() != self->m_menuShown)
                self->rebuildResults();
            self->refreshField();
        },
        Qt::QueuedConnection);
}

void QuickSearchView::refreshSelection()
{
    if (!m_controller)
        return;
    scheduleSettle();
    if (auto* pane = qobject_cast<QuickSearchResultsPane*>(m_results.data()))
        pane->setSelection(m_menuShown ? m_controller->state().selection() : effectiveSelection());
    else
        rebuildResults();
    refreshFooter();
}

void QuickSearchView::refreshFooter()
{
    if (!m_controller)
        return;
    const QString query = m_controller->query();
    auto* content = m_controller->currentContent();
    const bool isGrid = !showsFilterMenu() && content && content->showsGrid(query);
    m_footer->setContent(isGrid, m_controller->state().isBrowsingGrid(), query.isEmpty(),
                         m_controller->footerActions());
    placeFooter();
}

void QuickSearchView::placeFooter()
{
    m_footer->setGeometry(0, m_area->height() - QuickSearchFooter::footerHeight, m_area->width(),
                          QuickSearchFooter::footerHeight);
}

void QuickSearchView::typed(const QString& text)
{
    if (!m_controller)
        return;
    const bool menuBefore = m_menuShown;
    m_controller->setQuery(text);
    auto* content = m_controller->currentContent();
    const bool ownQuery = content && content->queryBinding().has_value();
    // The state handles a change of the shared query itself; a tab's own query resets the
    // selection here when the tab asks for it (also when it already is 0, so the state's rules run).
    if (ownQuery && content->resetsSelectionWhileTyping())
        m_controller->state().setSelection(0);
    if (showsFilterMenu() || menuBefore || !ownQuery)
        rebuildResults();
    else
        refreshFooter();
    scheduleSettle();
}

void QuickSearchView::presentDeletion()
{
    if (!m_controller)
        return;
    const auto& pending = m_controller->state().contentPendingDeletion();
    if (!pending) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert)
        return;
    const app::QuickSearchDeletionConfirmation confirmation = *pending;
    // The question is the alert's text; its title bar, as narrow as the alert and cut by the window
    // manager, names the program.
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vellumet"), confirmation.message,
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("palette.deletionAlert"));
    alert->setText(confirmation.title);
    alert->setInformativeText(confirmation.message);
    QPushButton* destroy = alert->addButton(confirmation.confirmTitle, QMessageBox::DestructiveRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QuickSearchController> controller(m_controller);
    QPointer<QuickSearchView> view(this);
    connect(alert, &QMessageBox::finished, this, [alert, destroy, confirmation, controller, view] {
        if (!controller)
            return;
        if (alert->clickedButton() == destroy)
            controller->confirmContentDeletion(confirmation);
        controller->contentDeletionDidClose();
        if (view)
            view->takeKeyboardBackFromAlert();
    });
    m_alert = alert;
    alert->open();
}

void QuickSearchView::takeKeyboardBackFromAlert()
{
    // As the alert goes, the window manager hands the keyboard to another program's window, never
    // to a utility window such as the panel (openbox's fallback): the panel asks for it back, and
    // counts as answering a question until the window manager names it the active window, so that
    // the other program holding the keyboard meanwhile does not read as the user leaving the panel.
    // Qt's focus alone does not end the wait: the X server gives the keyboard to the window under
    // the pointer (the panel) as soon as the alert is unmapped, and a window manager that a loaded
    // machine holds up makes its fallback to the other program only after that. A desktop that
    // refuses leaves the panel to close as it would once the wait is over.
    QWidget* panel = window();
    QWindow* handle = panel->windowHandle();
    if (!m_controller || !handle || !panel->isVisible() || m_controller->isPanelKeyByWindowManager())
        return;
    QPointer<QuickSearchController> controller(m_controller);
    auto* waiting = new QObject(this);
    const auto done = [controller, waiting](const char* how) {
        if (waiting->property("done").toBool())
            return;
        waiting->setProperty("done", true);
        waiting->deleteLater();
        quickSearchViewLog().debug(QStringLiteral("panel keyboard after the question: %1").arg(QLatin1String(how)));
        if (controller)
            controller->awaitKeyboardAfterQuestion(false);
    };
    // Keys that reach the panel meanwhile act: the user may go on at once.
    controller->awaitKeyboardAfterQuestion(true);
    const auto check = [controller, done] {
        if (!controller)
            done("panel gone");
        else if (controller->isPanelKeyByWindowManager())
            done("back");
    };
    connect(qApp, &QGuiApplication::focusWindowChanged, waiting, check);
    // The window manager's word comes as a property of the root window, which this view does not
    // watch: looked at ten times a second while the wait lasts.
    auto* poll = new QTimer(waiting);
    poll->setInterval(std::chrono::milliseconds(100));
    connect(poll, &QTimer::timeout, waiting, check);
    poll->start();
    QTimer::singleShot(keyboardBackDeadline, waiting, [done] { done("not given"); });
    panel->raise();
    panel->activateWindow();
}

void QuickSearchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QuickSearchStyle::background(palette()));
    painter.drawPath(QuickSearchStyle::roundedRect(panel, cornerRadius));
    QuickSearchStyle::strokeInside(painter, panel, cornerRadius, QuickSearchStyle::hairline(palette()));
}

void QuickSearchView::applyShape()
{
    // Without a compositor the corners of a translucent window are not blended: the window takes
    // the rounded outline as its shape instead.
    QWidget* window = this->window();
    const bool composited = hasCompositor && hasCompositor();
    if (composited) {
        window->clearMask();
        return;
    }
    QPainterPath outline = QuickSearchStyle::roundedRect(QRectF(mapTo(window, QPoint(0, 0)), QSizeF(size())),
                                                         cornerRadius);
    window->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void QuickSearchView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshField(); // the tab's symbol is drawn in the secondary colour of the appearance
}

void QuickSearchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyShape();
    placeFooter();
}

void QuickSearchView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFooter();
}

bool QuickSearchView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_results && event->type() == QEvent::ChildAdded && !m_footerRefreshQueued) {
        m_footerRefreshQueued = true;
        QPointer<QuickSearchView> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self)
                    return;
                self->m_footerRefreshQueued = false;
                self->refreshFooter();
            },
            Qt::QueuedConnection);
    }
    if (watched == m_area) {
        if (event->type() == QEvent::Resize)
            placeFooter();
        else if (event->type() == QEvent::MouseMove && m_controller)
            m_controller->state().trackPointer();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl::quicksearch
