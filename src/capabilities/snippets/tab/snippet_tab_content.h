#pragma once

// What the Snippets tab shows for a query: the matching snippets in display order, or why there
// are none (the capability is off, the library cannot be read, the library is empty, nothing
// answers the query).
#include "capabilities/snippets/model/snippet.h"
#include "capabilities/snippets/store/snippet_store.h"

#include <QString>

#include <vector>

namespace vl::snippets {

struct SnippetTabContent {
    enum class Kind { entries, disabled, unreadable, empty, noMatches };

    Kind kind = Kind::empty;
    // The rows of `entries`; never empty there, always empty for the other kinds.
    std::vector<Snippet> entries;

    static SnippetTabContent listing(std::vector<Snippet> rows) { return {Kind::entries, std::move(rows)}; }
    static SnippetTabContent disabled() { return {Kind::disabled, {}}; }
    static SnippetTabContent unreadable() { return {Kind::unreadable, {}}; }
    static SnippetTabContent empty() { return {Kind::empty, {}}; }
    static SnippetTabContent noMatches() { return {Kind::noMatches, {}}; }

    friend bool operator==(const SnippetTabContent&, const SnippetTabContent&) = default;

    // The first rule that applies: off, unreadable (a read-only library), empty library, the
    // tab results for the query, else no matches.
    static SnippetTabContent of(bool snippetsOn, const SnippetLibraryState& state, const std::vector<Snippet>& library,
                                const QString& query);
};

} // namespace vl::snippets
