#pragma once

// One row of the Search tab: a command, a snippet, an emoji or a file-system result.
#include "core/quick_search_key_action.h"
#include "quicksearch/items/quick_search_command.h"
#include "quicksearch/items/quick_search_result.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace vl::quicksearch {

// An emoji offered for the query: the glyph with the preferred skin tone, the catalogue glyph and
// its name.
struct QuickSearchEmoji {
    QString glyph;
    QString baseGlyph;
    QString name;

    friend bool operator==(const QuickSearchEmoji&, const QuickSearchEmoji&) = default;
};

// What the Search tab needs of a saved snippet. The snippets capability fills it in; `id` is the
// snippet's own identity.
struct QuickSearchSnippet {
    QString id;
    QString name;
    std::optional<QString> keyword;
    bool isSensitive = false;

    friend bool operator==(const QuickSearchSnippet&, const QuickSearchSnippet&) = default;
};

// GCC 12 warns, in optimised builds, that the payload of a disengaged std::optional inside an
// alternative may be read uninitialized where this type's implicit move is inlined into a vector:
// <optional> only moves an engaged payload (a false positive of the compiler on that header). The
// implicit members are placed at the type's name, so the warning is off for that line alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct QuickSearchItem {
#pragma GCC diagnostic pop
    enum class Kind { command, snippet, emoji, result };
    std::variant<QuickSearchCommand, QuickSearchSnippet, QuickSearchEmoji, QuickSearchResult> value;

    Kind kind() const { return Kind(value.index()); }
    const QuickSearchCommand* command() const { return std::get_if<QuickSearchCommand>(&value); }
    const QuickSearchSnippet* snippet() const { return std::get_if<QuickSearchSnippet>(&value); }
    const QuickSearchEmoji* emoji() const { return std::get_if<QuickSearchEmoji>(&value); }
    const QuickSearchResult* result() const { return std::get_if<QuickSearchResult>(&value); }

    // The footer's key actions for the item: "Paste" on ⌘ V for snippets and emoji, the Search
    // tab's declared secondary actions for commands and results.
    std::vector<core::QuickSearchKeyAction> keyActions() const;

    friend bool operator==(const QuickSearchItem&, const QuickSearchItem&) = default;
};

} // namespace vl::quicksearch
