#pragma once

// The ranking of the Search tab's mixed list: applications and matched commands on one integer
// scale with a bonus for how often and how recently each was opened, snippets, emoji and file
// results around them in fixed blocks.
#include "quicksearch/items/quick_search_command.h"
#include "quicksearch/items/quick_search_item.h"

#include <QString>

#include <vector>

namespace vl::quicksearch {

class ApplicationUsageStore;

struct RankingInput {
    // Trimmed and not empty.
    QString query;
    // The scored candidates: the application matches.
    std::vector<QuickSearchResult> results;
    // Appended at the end in their order, unscored: the file search's results.
    std::vector<QuickSearchResult> unrankedResults;
    std::vector<QuickSearchCommand> commands;
    std::vector<QuickSearchAction> actions;
    // The snippet search's matches for the query, best first; at most the first eight count.
    std::vector<QuickSearchSnippet> snippets;
    std::vector<QuickSearchEmoji> emoji;
    // None: no usage bonus.
    const ApplicationUsageStore* usage = nullptr;
};

namespace ranking {
inline constexpr qint64 exactName = 10000;
inline constexpr qint64 namePrefix = 6000;
inline constexpr qint64 wordPrefix = 5000;
inline constexpr qint64 substringBase = 3000;
inline constexpr qint64 substringStep = 20;
inline constexpr qint64 notFoundOffset = 100;
// Indexed by QuickSearchCommand::Match.
inline constexpr qint64 commandBase[3] = {10500, 900, 800};
inline constexpr int maxSnippets = 8;
inline constexpr int shownEmoji = 6;
} // namespace ranking

// The score of a result name against an already folded query, without usage.
qint64 nameScore(const QString& foldedName, const QString& foldedQuery);

std::vector<QuickSearchItem> rankQuickSearchItems(const RankingInput& input);

// The list to show: unchanged when every emoji is wanted, otherwise only the first six emoji
// stay and every other item keeps its place.
std::vector<QuickSearchItem> limitEmojiResults(const std::vector<QuickSearchItem>& items, bool showsAllEmoji);

} // namespace vl::quicksearch
