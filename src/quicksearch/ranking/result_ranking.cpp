#include "quicksearch/ranking/result_ranking.h"

#include "quicksearch/stores/application_usage_store.h"
#include "quicksearch/items/search_words.h"

#include <algorithm>

namespace vl::quicksearch {

namespace {

struct Entry {
    qint64 score = 0;
    qsizetype number = 0;
};

bool isWordCharacter(QStringView text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isLowSurrogate() && index > 0 && text.at(index - 1).isHighSurrogate())
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(text.at(index - 1), c));
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, text.at(index + 1)));
    return c.isLetterOrNumber();
}

// Whether one of the name's words (maximal runs of letters and numbers) begins with the query:
// an occurrence at the start of a word that stays inside that word.
bool aWordBeginsWith(QStringView name, QStringView query)
{
    for (qsizetype at = name.indexOf(query); at >= 0; at = name.indexOf(query, at + 1)) {
        if (at > 0 && isWordCharacter(name, at - 1))
            continue;
        bool inside = true;
        for (qsizetype i = at; i < at + query.size(); ++i) {
            if (!isWordCharacter(name, i)) {
                inside = false;
                break;
            }
        }
        if (inside)
            return true;
    }
    return false;
}

qint64 usageBonus(const ApplicationUsageStore* usage, const QString& key)
{
    if (!usage)
        return 0;
    const auto& records = usage->records();
    const auto found = records.find(key);
    if (found == records.end())
        return 0;
    return usage->usageScore(found->second);
}

} // namespace

qint64 nameScore(const QString& foldedName, const QString& foldedQuery)
{
    if (foldedName == foldedQuery)
        return ranking::exactName;
    if (foldedName.startsWith(foldedQuery))
        return ranking::namePrefix;
    if (aWordBeginsWith(foldedName, foldedQuery))
        return ranking::wordPrefix;
    const qsizetype index = foldedName.indexOf(foldedQuery);
    qint64 offset = ranking::notFoundOffset;
    if (index >= 0) {
        // Counted in characters: a pair of surrogates is one.
        offset = QStringView(foldedName).left(index).toUcs4().size();
    }
    return ranking::substringBase - ranking::substringStep * std::min(offset, ranking::notFoundOffset);
}

std::vector<QuickSearchItem> rankQuickSearchItems(const RankingInput& input)
{
    const QString foldedQuery = foldForSearch(input.query);

    std::vector<std::pair<QuickSearchCommand, QuickSearchCommand::Match>> matched;
    const auto matchOne = [&](const QuickSearchCommand& command) {
        if (const auto match = command.match(input.query))
            matched.emplace_back(command, *match);
    };
    for (const auto& command : input.commands)
        matchOne(command);
    for (const auto& action : input.actions)
        matchOne(QuickSearchCommand::forAction(action));

    // Scores with their place in the order name-matched commands, results, keyword-matched
    // commands, prefix-matched commands; the items are built once the order is known.
    const bool hasUsage = input.usage && !input.usage->records().empty();
    std::vector<const QuickSearchCommand*> commandOf;
    std::vector<const QuickSearchResult*> resultOf;
    std::vector<Entry> entries;
    entries.reserve(input.results.size() + matched.size());
    commandOf.reserve(input.results.size() + matched.size());
    resultOf.reserve(input.results.size() + matched.size());
    const auto addCommands = [&](QuickSearchCommand::Match kind) {
        for (const auto& [command, match] : matched) {
            if (match != kind)
                continue;
            const qint64 bonus = hasUsage ? usageBonus(input.usage, command.usageKey()) : 0;
            entries.push_back({ranking::commandBase[int(kind)] + bonus, qsizetype(entries.size())});
            commandOf.push_back(&command);
            resultOf.push_back(nullptr);
        }
    };
    addCommands(QuickSearchCommand::Match::name);
    for (const auto& result : input.results) {
        const qint64 bonus = hasUsage ? usageBonus(input.usage, result.usageKey()) : 0;
        entries.push_back({nameScore(result.searchName(), foldedQuery) + bonus,
                           qsizetype(entries.size())});
        commandOf.push_back(nullptr);
        resultOf.push_back(&result);
    }
    addCommands(QuickSearchCommand::Match::keyword);
    addCommands(QuickSearchCommand::Match::prefix);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.number < b.number;
    });

    const QString foldedTrimmedQuery = foldForSearch(input.query.trimmed());
    std::vector<QuickSearchItem> exactKeyword;
    std::vector<QuickSearchItem> otherSnippets;
    const size_t snippetCount = std::min<size_t>(input.snippets.size(), ranking::maxSnippets);
    for (size_t i = 0; i < snippetCount; ++i) {
        const auto& snippet = input.snippets[i];
        if (snippet.keyword && foldForSearch(*snippet.keyword) == foldedTrimmedQuery)
            exactKeyword.push_back(QuickSearchItem{snippet});
        else
            otherSnippets.push_back(QuickSearchItem{snippet});
    }

    std::vector<QuickSearchItem> items;
    items.reserve(exactKeyword.size() + entries.size() + otherSnippets.size() + input.emoji.size()
                  + input.unrankedResults.size());
    items.insert(items.end(), exactKeyword.begin(), exactKeyword.end());
    for (const auto& entry : entries) {
        if (const auto* command = commandOf[size_t(entry.number)])
            items.push_back(QuickSearchItem{*command});
        else
            items.push_back(QuickSearchItem{*resultOf[size_t(entry.number)]});
    }
    items.insert(items.end(), otherSnippets.begin(), otherSnippets.end());
    for (const auto& emoji : input.emoji)
        items.push_back(QuickSearchItem{emoji});
    for (const auto& result : input.unrankedResults)
        items.push_back(QuickSearchItem{result});
    return items;
}

std::vector<QuickSearchItem> limitEmojiResults(const std::vector<QuickSearchItem>& items, bool showsAllEmoji)
{
    if (showsAllEmoji)
        return items;
    std::vector<QuickSearchItem> shown;
    shown.reserve(items.size());
    int emojiCount = 0;
    for (const auto& item : items) {
        if (item.kind() == QuickSearchItem::Kind::emoji && ++emojiCount > ranking::shownEmoji)
            continue;
        shown.push_back(item);
    }
    return shown;
}

} // namespace vl::quicksearch
