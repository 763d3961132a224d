#include "quicksearch/searchtab/search_tab_content.h"

#include "foundation/shell_preferences.h"
#include "quicksearch/quick_search_model.h"
#include "quicksearch/ranking/result_ranking.h"
#include "quicksearch/searchtab/search_results_view.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

namespace vl::quicksearch {

using Kind = QuickSearchResult::Kind;

namespace {

bool keeps(const std::optional<QuickSearchFilter>& filter, const QuickSearchItem& item)
{
    if (!filter)
        return true;
    const QuickSearchResult* result = item.result();
    switch (*filter) {
    case QuickSearchFilter::applications: return result && result->kind == Kind::application;
    case QuickSearchFilter::files: return result && result->kind == Kind::file;
    case QuickSearchFilter::folders: return result && result->kind == Kind::folder;
    case QuickSearchFilter::commands: return item.command() != nullptr;
    case QuickSearchFilter::snippets: return item.snippet() != nullptr;
    case QuickSearchFilter::emoji: return item.emoji() != nullptr;
    default: return false;
    }
}

bool keepsRecent(const std::optional<QuickSearchFilter>& filter, const RecentItem& recent)
{
    if (!filter)
        return true;
    switch (*filter) {
    case QuickSearchFilter::applications: return recent.result.kind == Kind::application;
    case QuickSearchFilter::files: return recent.result.kind == Kind::file;
    case QuickSearchFilter::folders: return recent.result.kind == Kind::folder;
    default: return false;
    }
}

QuickSearchText emojiText(const QuickSearchEmoji& emoji, bool paste)
{
    QuickSearchText text;
    text.text = emoji.glyph;
    text.concealed = false;
    text.restoresClipboard = paste;
    if (paste)
        text.plugin = core::Capability::emojiPicker;
    text.used = [] {};
    return text;
}

// The icon a desktop entry names, from the icon theme or as a file.
QIcon desktopEntryIcon(const QString& path)
{
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    const QString name = entry.value(QStringLiteral("Icon")).toString();
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute())
        return QIcon(name);
    return QIcon::fromTheme(name);
}

} // namespace

SearchTabContent::SearchTabContent(QuickSearchModel& model, foundation::ShellPreferences* shell, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_shell(shell)
{
}

bool SearchTabContent::isBlank(const QString& query)
{
    return query.trimmed().isEmpty();
}

std::optional<app::QuickSearchQueryBinding> SearchTabContent::queryBinding() const
{
    QPointer<QuickSearchModel> model(&m_model);
    return app::QuickSearchQueryBinding{[model] { return model ? model->query() : QString(); },
                                        [model](const QString& text) {
                                            if (model)
                                                model->setQuery(text);
                                        }};
}

std::vector<QuickSearchItem> SearchTabContent::visibleItems() const
{
    const auto chosen = filter ? filter() : std::nullopt;
    std::vector<QuickSearchItem> kept;
    for (const auto& item : m_model.items()) {
        if (keeps(chosen, item))
            kept.push_back(item);
    }
    return limitEmojiResults(kept, chosen == QuickSearchFilter::emoji);
}

std::vector<RecentItem> SearchTabContent::visibleRecentItems() const
{
    const auto chosen = filter ? filter() : std::nullopt;
    std::vector<RecentItem> kept;
    for (const auto& recent : m_model.shownRecentItems()) {
        if (keepsRecent(chosen, recent))
            kept.push_back(recent);
    }
    return kept;
}

int SearchTabContent::rowCount(const QString& query) const
{
    return int(isBlank(query) ? visibleRecentItems().size() : visibleItems().size());
}

std::optional<QuickSearchItem> SearchTabContent::itemAtRow(int row, const QString& query) const
{
    if (isBlank(query) || row < 0)
        return std::nullopt;
    const auto items = visibleItems();
    if (size_t(row) >= items.size())
        return std::nullopt;
    return items[size_t(row)];
}

std::optional<RecentItem> SearchTabContent::recentItemAtRow(int row, const QString& query) const
{
    if (!isBlank(query) || row < 0)
        return std::nullopt;
    const auto recent = visibleRecentItems();
    if (size_t(row) >= recent.size())
        return std::nullopt;
    return recent[size_t(row)];
}

void SearchTabContent::activate(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (isBlank(query)) {
        if (const auto recent = recentItemAtRow(row, query))
            openResult(recent->result, actions);
        return;
    }
    const auto item = itemAtRow(row, query);
    if (!item)
        return;
    if (const auto* command = item->command()) {
        m_model.applicationUsage().recordOpen(command->usageKey());
        if (actions.runCommand)
            actions.runCommand(*command);
    } else if (const auto* snippet = item->snippet()) {
        if (copySnippet)
            copySnippet(*snippet, actions);
    } else if (const auto* emoji = item->emoji()) {
        chooseEmoji(*emoji, false, actions);
    } else if (const auto* result = item->result()) {
        openResult(*result, actions);
    }
}

void SearchTabContent::activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto item = itemAtRow(row, query); item && item->result()) {
        reveal(*item->result(), actions);
        return;
    }
    activate(row, query, actions);
}

void SearchTabContent::commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activateWithCommand(row, query, actions);
}

void SearchTabContent::reveal(const QuickSearchResult& result, const app::QuickSearchContentActions& actions)
{
    if (actions.dismiss)
        actions.dismiss();
    if (revealInFiles)
        revealInFiles(result.url);
}

void SearchTabContent::openResult(const QuickSearchResult& result, const app::QuickSearchContentActions& actions)
{
    if (result.kind == Kind::application && QuickSearchModel::isExcludedApplication(result)) {
        const QuickSearchCommand settings = QuickSearchCommand::vellumetSettings();
        m_model.applicationUsage().recordOpen(settings.usageKey());
        if (actions.runCommand)
            actions.runCommand(settings);
        return;
    }
    const int hides = m_hides;
    QPointer<SearchTabContent> self(this);
    QPointer<QuickSearchModel> model(&m_model);
    openURL(result.url, [self, model, result, hides, actions](bool opened) {
        if (!opened || !model)
            return;
        model->recentItems().record(result);
        if (result.kind == Kind::application)
            model->applicationUsage().recordOpen(result.usageKey());
        if (self && self->m_hides == hides && actions.dismiss)
            actions.dismiss();
    });
}

void SearchTabContent::chooseEmoji(const QuickSearchEmoji& emoji, bool paste,
                                   const app::QuickSearchContentActions& actions)
{
    if (useEmoji)
        useEmoji(emoji);
    if (paste) {
        if (actions.pasteText)
            actions.pasteText(emojiText(emoji, true));
    } else if (actions.copyText) {
        actions.copyText(emojiText(emoji, false));
    }
}

void SearchTabContent::copy(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    const auto item = itemAtRow(row, query);
    if (!item)
        return;
    if (const auto* emoji = item->emoji())
        chooseEmoji(*emoji, false, actions);
    else if (const auto* snippet = item->snippet(); snippet && copySnippet)
        copySnippet(*snippet, actions);
}

void SearchTabContent::paste(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    const auto item = itemAtRow(row, query);
    if (!item)
        return;
    if (const auto* emoji = item->emoji())
        chooseEmoji(*emoji, true, actions);
    else if (const auto* snippet = item->snippet(); snippet && pasteSnippet)
        pasteSnippet(*snippet, actions);
}

bool SearchTabContent::deleteRow(int row, const QString& query)
{
    const auto recent = recentItemAtRow(row, query);
    if (!recent)
        return false;
    m_model.recentItems().remove(recent->result);
    return true;
}

app::QuickSearchFooterActions SearchTabContent::footerActions(int row, const QString& query) const
{
    const auto registered = [](const core::QuickSearchTab& tab) {
        return core::QuickSearchTab::knownTab(tab.rawValue) ? tab.primaryActionTitle() : std::nullopt;
    };
    if (recentItemAtRow(row, query))
        return {registered(m_tab), {core::QuickSearchKeyAction::remove()}};
    const auto item = itemAtRow(row, query);
    if (!item) {
        const bool known = core::QuickSearchTab::knownTab(m_tab.rawValue).has_value();
        return {registered(m_tab), known ? m_tab.secondaryActions() : std::vector<core::QuickSearchKeyAction>{}};
    }
    if (item->snippet() || item->emoji())
        return {QStringLiteral("Copy"), item->keyActions()};
    auto primary = registered(core::QuickSearchTab::search());
    if (!primary)
        primary = registered(m_tab);
    return {primary, item->keyActions()};
}

void SearchTabContent::didBecomeCurrent(const app::QuickSearchContentActions&)
{
    m_model.setQuery(QString());
}

void SearchTabContent::didStopBeingCurrent()
{
    m_model.setQuery(QString());
    ++m_hides;
}

std::vector<QuickSearchItem> SearchTabContent::itemsForQuery(const QString& query) const
{
    return isBlank(query) ? std::vector<QuickSearchItem>{} : visibleItems();
}

std::vector<QUrl> SearchTabContent::recentURLsForQuery(const QString& query) const
{
    std::vector<QUrl> urls;
    if (!isBlank(query))
        return urls;
    for (const auto& recent : visibleRecentItems())
        urls.push_back(recent.result.url);
    return urls;
}

std::set<core::Capability> SearchTabContent::enabledCapabilities() const
{
    return m_shell ? m_shell->storedEnabledCapabilities() : std::set<core::Capability>{};
}

std::vector<core::QuickSearchTab> SearchTabContent::shownTabs() const
{
    return m_shell ? m_shell->visibleQuickSearchTabs() : std::vector<core::QuickSearchTab>{m_tab};
}

QIcon SearchTabContent::icon(const QuickSearchResult& result)
{
    if (iconFor)
        return iconFor(result);
    const QString path = result.url.toLocalFile();
    if (const auto cached = m_icons.constFind(path); cached != m_icons.constEnd())
        return *cached;
    QIcon made;
    if (result.kind == Kind::application && path.endsWith(QStringLiteral(".desktop")))
        made = desktopEntryIcon(path);
    if (made.isNull()) {
        static QFileIconProvider provider;
        made = QFileInfo::exists(path) ? provider.icon(QFileInfo(path))
                                       : provider.icon(result.kind == Kind::folder ? QFileIconProvider::Folder
                                                                                   : QFileIconProvider::File);
    }
    if (made.isNull())
        made = QIcon::fromTheme(result.kind == Kind::folder ? QStringLiteral("folder")
                                                            : QStringLiteral("text-x-generic"));
    m_icons.insert(path, made);
    return made;
}

QWidget* SearchTabContent::resultsView(const app::QuickSearchContentContext& context)
{
    return new SearchResultsView(*this, context);
}

} // namespace vl::quicksearch
