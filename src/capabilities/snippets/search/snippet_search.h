#pragma once

// Which snippets answer a typed query and in which order they are listed. Pure functions over
// the library: no state, no files, and never the text of a sensitive snippet.
#include "capabilities/snippets/model/snippet.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vl::snippets {

namespace SnippetSearch {

// How a snippet answers; a lower value is a better match.
enum class Match { keyword = 0, keywordPrefix = 1, nameWords = 2, name = 3, text = 4 };
std::optional<Match> matchFromRaw(int raw);

// The query is trimmed by the callers.
std::optional<Match> match(const Snippet& snippet, const QString& query);
std::vector<std::pair<Snippet, Match>> rankedMatches(const std::vector<Snippet>& snippets, const QString& query);
// At most 8, best first; empty for a blank query.
std::vector<Snippet> topMatches(const std::vector<Snippet>& snippets, const QString& query);
// Every snippet by recent use for a blank query, else every match in rank order.
std::vector<Snippet> tabResults(const std::vector<Snippet>& snippets, const QString& query);
// Every snippet by name for a blank query, else the tab results.
std::vector<Snippet> libraryResults(const std::vector<Snippet>& snippets, const QString& query);
// "Keyword also used by <name>" for a snippet that lost its keyword to another one.
std::optional<QString> keywordClash(const Snippet& snippet, const std::vector<Snippet>& library);
std::map<QUuid, QString> keywordClashes(const std::vector<Snippet>& library);

// Whether a comes before b.
bool recentUseOrder(const Snippet& a, const Snippet& b);
bool nameOrder(const Snippet& a, const Snippet& b);

// The maximal runs of letters and numbers.
QStringList words(const QString& text);

} // namespace SnippetSearch

// The spoken description of a snippet's row.
QString accessibilityLabel(const Snippet& snippet);
// The first 500 characters cut at white space and joined with single spaces.
QString collapsedPreviewText(const QString& text);

} // namespace vl::snippets
