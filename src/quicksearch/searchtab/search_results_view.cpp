#include "quicksearch/searchtab/search_results_view.h"

#include "framework/widgets/clear_all_button.h"
#include "core/capability_catalog.h"
#include "core/settings_section.h"
#include "platform/ui/system_color.h"
#include "quicksearch/quick_search_model.h"
#include "quicksearch/searchtab/search_tab_content.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_results_container.h"
#include "quicksearch/views/quick_search_row_list.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QVBoxLayout>

namespace vl::quicksearch {

using Kind = QuickSearchResult::Kind;

namespace {

platform::SystemColor systemColorOf(core::PluginTint tint)
{
    using T = core::PluginTint;
    using C = platform::SystemColor;
    switch (tint) {
    case T::red: return C::red;
    case T::orange: return C::orange;
    case T::yellow: return C::yellow;
    case T::green: return C::green;
    case T::teal: return C::teal;
    case T::blue: return C::blue;
    case T::indigo: return C::indigo;
    case T::purple: return C::purple;
    case T::pink: return C::pink;
    case T::gray: return C::gray;
    }
    return C::blue;
}

QColor tintOf(core::Capability capability)
{
    return platform::systemColor(systemColorOf(core::CapabilityCatalog::descriptor(capability).tint), false);
}

QString upperFirst(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

} // namespace

QuickSearchRowData SearchResultsView::resultRow(const QuickSearchResult& result, const QIcon& icon)
{
    QuickSearchRowData row;
    row.id = result.url.toString();
    row.well = QuickSearchRowWell::appIcon(icon);
    row.title = result.displayName();
    const QFileInfo file(result.url.toLocalFile());
    if (result.kind == Kind::application) {
        row.toolTip = QDir::toNativeSeparators(file.filePath());
    } else {
        row.detail = file.dir().dirName();
        row.toolTip = QDir::toNativeSeparators(file.path());
    }
    row.kindLabel = toString(result.kind);
    row.accessibleName = row.title + QStringLiteral(", ") + row.kindLabel;
    row.accessibleIdentifier = QStringLiteral("quickSearch.result");
    return row;
}

QuickSearchRowData SearchResultsView::itemRow(const QuickSearchItem& item, const std::set<core::Capability>& enabled,
                                              const std::vector<core::QuickSearchTab>& shownTabs, const QIcon& icon)
{
    if (const auto* result = item.result())
        return resultRow(*result, icon);
    QuickSearchRowData row;
    if (const auto* emoji = item.emoji()) {
        row.id = QStringLiteral("emoji:") + emoji->glyph;
        row.well = QuickSearchRowWell::emoji(emoji->glyph);
        row.title = upperFirst(emoji->name);
        row.kindLabel = QStringLiteral("Emoji");
        row.accessibleName = row.title + QStringLiteral(", Emoji");
        row.accessibleHint = QStringLiteral("Copies the emoji");
        row.accessibleIdentifier = QStringLiteral("quickSearch.emoji");
    } else if (const auto* snippet = item.snippet()) {
        row.id = QStringLiteral("snippet:") + snippet->id;
        row.well = QuickSearchRowWell::symbol(QStringLiteral("text.quote"));
        row.title = snippet->name;
        if (snippet->keyword && !snippet->keyword->isEmpty())
            row.chip = *snippet->keyword;
        row.kindLabel = QStringLiteral("Snippet");
        row.accessibleName = snippet->name + QStringLiteral(", snippet");
        row.accessibleHint = QStringLiteral("Copies the snippet");
        row.accessibleIdentifier = QStringLiteral("quickSearch.snippet");
    } else if (const auto* command = item.command()) {
        row.id = command->accessibilityIdentifier();
        row.title = command->title();
        const bool turnedOff = command->kind == QuickSearchCommand::Kind::capability && command->capability &&
                               !enabled.count(*command->capability);
        if (turnedOff)
            row.note = QStringLiteral("Turned off");
        else if (const auto shortcut = command->shortcut(enabled, shownTabs))
            row.shortcut = *shortcut;
        switch (command->kind) {
        case QuickSearchCommand::Kind::capability:
            row.well = QuickSearchRowWell::symbol(core::CapabilityCatalog::systemImage(*command->capability),
                                                  tintOf(*command->capability));
            break;
        case QuickSearchCommand::Kind::action:
            row.well = QuickSearchRowWell::symbol(command->action->action.systemImage,
                                                  tintOf(command->action->capability));
            break;
        case QuickSearchCommand::Kind::plugins:
            row.well = QuickSearchRowWell::symbol(core::SettingsSection::plugins().systemImage(),
                                                  platform::systemColor(platform::SystemColor::indigo, false));
            break;
        case QuickSearchCommand::Kind::vellumetSettings:
            row.well = qApp->windowIcon().isNull() ? QuickSearchRowWell::symbol(QStringLiteral("gearshape"))
                                                   : QuickSearchRowWell::appIcon(qApp->windowIcon());
            break;
        }
        row.kindLabel = command->kind == QuickSearchCommand::Kind::action ? QStringLiteral("Action")
                                                                          : QStringLiteral("Command");
        const QString help = command->destination(enabled).help();
        row.toolTip = help;
        row.accessibleHint = help;
        row.accessibleIdentifier = command->accessibilityIdentifier();
    }
    return row;
}

SearchResultsView::SearchResultsView(SearchTabContent& content, app::QuickSearchContentContext context,
                                     QWidget* parent)
    : QuickSearchResultsPane(parent)
    , m_content(&content)
    , m_context(std::move(context))
    , m_container(new QuickSearchResultsContainer(nullptr, this))
    , m_selection(m_context.selection)
{
    setObjectName(QStringLiteral("palette.results"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    for (const auto& recent : content.model().shownRecentItems())
        m_shownRecentIDs.push_back(recent.result.url);
    connect(&content.model(), &QuickSearchModel::itemsChanged, this, &SearchResultsView::rebuild);
    connect(&content.model(), &QuickSearchModel::queryChanged, this, &SearchResultsView::rebuild);
    connect(&content.model().recentItems(), &RecentItemStore::itemsChanged, this,
            &SearchResultsView::recentItemsChanged);
    rebuild();
}

void SearchResultsView::setSelection(int selection)
{
    m_selection = selection;
    if (m_list)
        m_list->setSelection(selection);
}

void SearchResultsView::recentItemsChanged()
{
    if (!m_content)
        return;
    std::vector<QUrl> ids;
    for (const auto& recent : m_content->model().shownRecentItems())
        ids.push_back(recent.result.url);
    const bool changed = ids != m_shownRecentIDs;
    m_shownRecentIDs = ids;
    rebuild();
    if (changed && SearchTabContent::isBlank(m_content->model().query()) && m_selection >= int(ids.size()) &&
        m_context.actions.selectRow)
        m_context.actions.selectRow(ids.empty() ? 0 : int(ids.size()) - 1);
}

void SearchResultsView::rebuild()
{
    if (!m_content)
        return;
    SearchTabContent& content = *m_content;
    const QString query = content.model().query();
    const bool blank = SearchTabContent::isBlank(query);
    m_items = content.visibleItems();
    m_recent = content.visibleRecentItems();
    m_rows.clear();
    m_list = nullptr;
    m_clear = nullptr;
    QWidget* shown = nullptr;
    if (!blank && m_items.empty()) {
        m_shown = Shown::noResults;
        shown = new QuickSearchEmptyState(QStringLiteral("No local results"), QStringLiteral("magnifyingglass"));
        shown->setObjectName(QStringLiteral("quickSearch.noResults"));
    } else if (blank && m_recent.empty()) {
        m_shown = Shown::noRecentItems;
        shown = new QuickSearchEmptyState(QStringLiteral("Start typing to search your computer"),
                                          QStringLiteral("magnifyingglass"));
        shown->setObjectName(QStringLiteral("quickSearch.noRecentItems"));
    } else {
        m_list = new QuickSearchRowList;
        m_list->setObjectName(QStringLiteral("quickSearch.results"));
        m_list->setBottomContentMargin(56);
        if (blank) {
            m_shown = Shown::recentItems;
            for (const auto& recent : m_recent)
                m_rows.push_back(resultRow(recent.result, content.icon(recent.result)));
        } else {
            m_shown = Shown::items;
            const auto enabled = content.enabledCapabilities();
            const auto tabs = content.shownTabs();
            for (const auto& item : m_items)
                m_rows.push_back(
                    itemRow(item, enabled, tabs, item.result() ? content.icon(*item.result()) : QIcon()));
        }
        m_list->setRows(m_rows);
        m_list->setSelection(m_selection);
        connect(m_list, &QuickSearchRowList::rowClicked, this, &SearchResultsView::clicked);
        connect(m_list, &QuickSearchRowList::rowContextMenuRequested, this, [this](int row, const QPoint& at) {
            if (QMenu* menu = contextMenu(row)) {
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(at);
            }
        });
        if (blank) {
            auto* section = new QWidget;
            auto* column = new QVBoxLayout(section);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            QPointer<SearchTabContent> weak(m_content);
            m_clear = new app::ClearAllButton(
                QStringLiteral("Clear recent items?"),
                QStringLiteral("This permanently removes your locally saved recently opened items."),
                m_recent.empty(), m_context.confirmationPresentationChanged, [weak] {
                    if (weak)
                        weak->model().recentItems().clear();
                });
            QuickSearchPillButtonStyle{QuickSearchPillButtonStyle::Size::compact, false, false}.apply(*m_clear);
            column->addWidget(new QuickSearchListHeader(QStringLiteral("Recent Items"), false, m_clear));
            column->addWidget(m_list, 1);
            shown = section;
        } else {
            shown = m_list;
        }
    }
    m_container->setContent(shown);
    Q_EMIT rowsChanged();
}

void SearchResultsView::clicked(int row, const core::QuickSearchClick& click)
{
    if (!m_content || !m_context.clickRow)
        return;
    QPointer<SearchTabContent> weak(m_content);
    if (m_shown == Shown::recentItems && row >= 0 && size_t(row) < m_recent.size()) {
        const QUrl url = m_recent[size_t(row)].result.url;
        m_context.clickRow(click, [weak, url](const QString& query) -> std::optional<int> {
            if (!weak)
                return std::nullopt;
            const auto urls = weak->recentURLsForQuery(query);
            const auto found = std::find(urls.begin(), urls.end(), url);
            return found == urls.end() ? std::nullopt : std::optional<int>(int(found - urls.begin()));
        });
    } else if (m_shown == Shown::items && row >= 0 && size_t(row) < m_items.size()) {
        const QuickSearchItem item = m_items[size_t(row)];
        m_context.clickRow(click, [weak, item](const QString& query) -> std::optional<int> {
            if (!weak)
                return std::nullopt;
            const auto items = weak->itemsForQuery(query);
            const auto found = std::find(items.begin(), items.end(), item);
            return found == items.end() ? std::nullopt : std::optional<int>(int(found - items.begin()));
        });
    }
}

QMenu* SearchResultsView::contextMenu(int row)
{
    if (!m_content || row < 0)
        return nullptr;
    QPointer<SearchTabContent> weak(m_content);
    const app::QuickSearchContentActions actions = m_context.actions;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("quickSearch.contextMenu"));
    if (m_shown == Shown::recentItems && size_t(row) < m_recent.size()) {
        const RecentItem recent = m_recent[size_t(row)];
        menu->addAction(QStringLiteral("Open"), this, [weak, recent, actions] {
            if (weak)
                weak->openResult(recent.result, actions);
        });
        menu->addAction(QStringLiteral("Show in Files"), this, [weak, recent, actions] {
            if (weak)
                weak->reveal(recent.result, actions);
        });
        menu->addSeparator();
        QAction* remove = menu->addAction(core::QuickSearchKeyAction::remove().title, this, [weak, recent] {
            if (weak)
                weak->model().recentItems().remove(recent.result);
        });
        remove->setShortcut(QKeySequence(Qt::Key_Backspace));
        return menu;
    }
    if (m_shown != Shown::items || size_t(row) >= m_items.size()) {
        delete menu;
        return nullptr;
    }
    const QuickSearchItem item = m_items[size_t(row)];
    if (const auto* result = item.result()) {
        const QuickSearchResult chosen = *result;
        menu->addAction(QStringLiteral("Show in Files"), this, [weak, chosen, actions] {
            if (weak)
                weak->reveal(chosen, actions);
        });
    } else if (const auto* emoji = item.emoji()) {
        const QuickSearchEmoji chosen = *emoji;
        menu->addAction(QStringLiteral("Copy"), this, [weak, chosen, actions] {
            if (weak)
                weak->chooseEmoji(chosen, false, actions);
        })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
        menu->addAction(QStringLiteral("Paste"), this, [weak, chosen, actions] {
            if (weak)
                weak->chooseEmoji(chosen, true, actions);
        })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    } else if (const auto* snippet = item.snippet()) {
        const QuickSearchSnippet chosen = *snippet;
        menu->addAction(QStringLiteral("Copy"), this, [weak, chosen, actions] {
            if (weak && weak->copySnippet)
                weak->copySnippet(chosen, actions);
        })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
        menu->addAction(QStringLiteral("Paste"), this, [weak, chosen, actions] {
            if (weak && weak->pasteSnippet)
                weak->pasteSnippet(chosen, actions);
        })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    } else {
        delete menu;
        return nullptr;
    }
    return menu;
}

} // namespace vl::quicksearch
