#include "capabilities/snippets/tab/snippet_tab_content.h"

#include "capabilities/snippets/search/snippet_search.h"

namespace vl::snippets {

SnippetTabContent SnippetTabContent::of(bool snippetsOn, const SnippetLibraryState& state,
                                        const std::vector<Snippet>& library, const QString& query)
{
    if (!snippetsOn)
        return disabled();
    if (state.kind == SnippetLibraryState::Kind::readOnly)
        return unreadable();
    if (library.empty())
        return empty();
    std::vector<Snippet> rows = SnippetSearch::tabResults(library, query);
    if (rows.empty())
        return noMatches();
    return listing(std::move(rows));
}

} // namespace vl::snippets
