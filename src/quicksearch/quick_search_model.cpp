#include "quicksearch/quick_search_model.h"

#include "quicksearch/items/own_bundle_identifiers.h"
#include "quicksearch/ranking/result_ranking.h"
#include "quicksearch/items/search_words.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace vl::quicksearch {

QuickSearchModel::QuickSearchModel(Options options, QObject* parent)
    : QObject(parent)
    , m_recentItems(options.recentItems)
    , m_applicationUsage(options.applicationUsage)
    , m_fileSearching(options.reachesDesktop ? options.fileSearching : nullptr)
    , m_searchesFiles(options.searchesFiles && options.reachesDesktop && options.fileSearching)
{
    if (!m_recentItems) {
        m_ownRecentItems = std::make_unique<RecentItemStore>(std::nullopt, 10, options.fileManager);
        m_recentItems = m_ownRecentItems.get();
    }
    if (!m_applicationUsage) {
        m_ownApplicationUsage = std::make_unique<ApplicationUsageStore>(std::nullopt, options.fileManager);
        m_applicationUsage = m_ownApplicationUsage.get();
    }
    if (m_fileSearching) {
        QPointer<QuickSearchModel> self(this);
        m_fileSearching->setResultsHandler(
            [self](const QString& text, const std::vector<QuickSearchResult>& results) {
                if (self)
                    self->applyFileResults(text, results);
            });
    }
}

QuickSearchModel::~QuickSearchModel()
{
    if (m_fileSearching) {
        m_fileSearching->cancel();
        m_fileSearching->setResultsHandler({});
    }
}

bool QuickSearchModel::isExcludedApplication(const QuickSearchResult& result)
{
    if (result.kind != QuickSearchResult::Kind::application)
        return false;
    // A desktop entry is named by its desktop id: "<identifier>.desktop".
    QString id = QFileInfo(result.url.toLocalFile()).fileName();
    if (id.endsWith(QStringLiteral(".desktop")))
        id.chop(8);
    return id == u"vellumet" || ownBundleIdentifiers().contains(id);
}

void QuickSearchModel::setApplications(const std::vector<QuickSearchResult>& applications)
{
    m_applications.clear();
    m_foldedNames.clear();
    for (const auto& application : applications) {
        if (isExcludedApplication(application))
            continue;
        m_applications.push_back(application);
        m_applications.back().foldedName = foldForSearch(application.displayName());
        m_foldedNames.push_back(m_applications.back().foldedName);
    }
    if (!m_query.trimmed().isEmpty())
        update();
}

std::vector<RecentItem> QuickSearchModel::shownRecentItems() const
{
    std::vector<RecentItem> shown;
    for (const auto& item : m_recentItems->items()) {
        if (!isExcludedApplication(item.result))
            shown.push_back(item);
    }
    return shown;
}

std::vector<QuickSearchResult> QuickSearchModel::matchingApplications(const QString& text) const
{
    const QString folded = foldForSearch(text);
    struct Scored {
        qint64 score;
        size_t index;
    };
    std::vector<Scored> kept;
    const auto& records = m_applicationUsage->records();
    for (size_t i = 0; i < m_applications.size(); ++i) {
        if (!m_foldedNames[i].contains(folded))
            continue;
        qint64 score = nameScore(m_foldedNames[i], folded);
        if (!records.empty()) {
            const auto found = records.find(m_applications[i].usageKey());
            if (found != records.end())
                score += m_applicationUsage->usageScore(found->second);
        }
        kept.push_back({score, i});
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return QString::localeAwareCompare(m_foldedNames[a.index], m_foldedNames[b.index]) < 0;
    });
    std::vector<QuickSearchResult> matches;
    matches.reserve(kept.size());
    for (const auto& entry : kept)
        matches.push_back(m_applications[entry.index]);
    return matches;
}

void QuickSearchModel::setQuery(const QString& query)
{
    const bool changed = query != m_query;
    m_query = query;
    if (changed)
        Q_EMIT queryChanged();
    update();
}

void QuickSearchModel::update()
{
    // The search of an earlier text ends before anything else, and its results are dropped even
    // when they were already on their way: m_searchedText no longer names them.
    if (m_fileSearching && !m_searchedText.isEmpty()) {
        m_fileSearching->cancel();
        m_searchedText.clear();
    }
    const QString text = m_query.trimmed();
    if (text.isEmpty()) {
        setItems({});
        return;
    }
    publish(text, matchingApplications(text), {});
    if (!m_searchesFiles)
        return;
    m_searchedText = text;
    m_fileSearching->search(text);
}

void QuickSearchModel::applyFileResults(const QString& text, const std::vector<QuickSearchResult>& found)
{
    if (m_searchedText.isEmpty() || text != m_searchedText)
        return;
    const std::vector<QuickSearchResult> matches = matchingApplications(text);
    QSet<QUrl> taken;
    for (const auto& match : matches)
        taken.insert(match.url);
    std::vector<QuickSearchResult> files;
    for (const auto& result : found) {
        if (!result.url.isLocalFile() || taken.contains(result.url))
            continue;
        taken.insert(result.url);
        files.push_back(result);
        if (files.size() == fileLimit)
            break;
    }
    publish(text, matches, std::move(files));
}

void QuickSearchModel::publish(const QString& text, const std::vector<QuickSearchResult>& matches,
                               std::vector<QuickSearchResult> files)
{
    RankingInput input;
    input.query = text;
    input.results.assign(matches.begin(), matches.begin() + std::min(matches.size(), applicationLimit));
    input.unrankedResults = std::move(files);
    input.commands = commands();
    input.actions = actions();
    input.snippets = snippets(text);
    input.emoji = emoji(text);
    input.usage = m_applicationUsage;
    setItems(rankQuickSearchItems(input));
}

void QuickSearchModel::setItems(std::vector<QuickSearchItem> items)
{
    if (items == m_items)
        return;
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

} // namespace vl::quicksearch
