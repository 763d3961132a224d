#include "quicksearch/ranking/result_ranking.h"

#include "quicksearch/stores/application_usage_store.h"
#include "quicksearch/items/search_words.h"

#include <algorithm>
#include <array>

namespace vl::quicksearch {

namespace {

struct Entry {
    qint64 score = 0;
    qsizetype number = 0;
};

// The first occurrence of `needle` in `text` at or after `from`, comparing UTF-16 code units as
// QString::indexOf does; faster than it for the short names and queries ranked here.
qsizetype findIn(QStringView text, QStringView needle, qsizetype from = 0)
{
    const qsizetype length = needle.size();
    if (length == 0)
        return from <= text.size() ? from : -1;
    const char16_t* characters = text.utf16();
    const char16_t* wanted = needle.utf16();
    const char16_t first = wanted[0];
    for (qsizetype at = from, last = text.size() - length; at <= last; ++at) {
        if (characters[at] != first)
            continue;
        qsizetype i = 1;
        while (i < length && characters[at + i] == wanted[i])
            ++i;
        if (i == length)
            return at;
    }
    return -1;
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
// an occurrence at the start of a word that stays inside that word. `first` is the query's first
// occurrence in the name.
bool aWordBeginsWith(QStringView name, QStringView query, qsizetype first)
{
    for (qsizetype at = first; at >= 0; at = findIn(name, query, at + 1)) {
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

// Higher score first, equal scores by lower number (the order the entries come in). Scores in
// 0...65535 (every score without a large usage bonus) go through a stable two-pass radix sort on
// the inverted score, which keeps the entries' own order among equal scores; others through a
// comparison sort.
void sortByScore(std::vector<Entry>& entries)
{
    constexpr qint64 radixLimit = 65536;
    const bool small = std::all_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return entry.score >= 0 && entry.score < radixLimit;
    });
    if (!small) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.score != b.score)
                return a.score > b.score;
            return a.number < b.number;
        });
        return;
    }
    const auto digit = [](const Entry& entry, int shift) {
        return size_t((quint64(radixLimit - 1 - entry.score) >> shift) & 0xFF);
    };
    std::vector<Entry> buffer(entries.size());
    for (const int shift : {0, 8}) {
        std::array<size_t, 257> starts{};
        for (const Entry& entry : entries)
            ++starts[digit(entry, shift) + 1];
        for (size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];
        for (const Entry& entry : entries)
            buffer[starts[digit(entry, shift)]++] = entry;
        entries.swap(buffer);
    }
}

} // namespace

qint64 nameScore(const QString& foldedName, const QString& foldedQuery)
{
    // One search decides every case: a name that does not hold the query is neither equal to it
    // nor begins with it, nor has a word that does; one that holds it at 0 begins with it.
    const qsizetype index = findIn(foldedName, foldedQuery);
    if (index < 0)
        return ranking::substringBase - ranking::substringStep * ranking::notFoundOffset;
    if (index == 0)
        return foldedName.size() == foldedQuery.size() ? ranking::exactName : ranking::namePrefix;
    if (aWordBeginsWith(foldedName, foldedQuery, index))
        return ranking::wordPrefix;
    // Counted in characters: a pair of surrogates is one.
    qint64 offset = 0;
    for (qsizetype i = 0; i < index && offset < ranking::notFoundOffset; ++i) {
        if (!(foldedName.at(i).isLowSurrogate() && i > 0 && foldedName.at(i - 1).isHighSurrogate()))
            ++offset;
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
    QString scratch;
    for (const auto& result : input.results) {
        const qint64 bonus = hasUsage ? usageBonus(input.usage, result.usageKey()) : 0;
        // Long-lived results carry their folded name; others are folded here.
        const QString& name = result.foldedName.isEmpty() ? (scratch = result.searchName()) : result.foldedName;
        entries.push_back({nameScore(name, foldedQuery) + bonus, qsizetype(entries.size())});
        commandOf.push_back(nullptr);
        resultOf.push_back(&result);
    }
    addCommands(QuickSearchCommand::Match::keyword);
    addCommands(QuickSearchCommand::Match::prefix);
    sortByScore(entries);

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
            items.emplace_back(*command);
        else
            items.emplace_back(*resultOf[size_t(entry.number)]);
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
