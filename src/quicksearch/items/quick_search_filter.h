#pragma once

// The "/" filters that narrow a tab's rows to one kind of item or one period, and the web-link
// test behind the clipboard's Text and Links filters. Pure functions, any thread.
#include "core/quick_search_tab.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vl::quicksearch {

enum class QuickSearchFilter {
    applications,
    files,
    folders,
    commands,
    snippets,
    emoji,
    text,
    images,
    links,
    today,
    thisWeek,
    unfinished,
};

constexpr std::array<QuickSearchFilter, 12> allCasesOf(QuickSearchFilter)
{
    using F = QuickSearchFilter;
    return {F::applications, F::files, F::folders, F::commands, F::snippets, F::emoji,
            F::text,         F::images, F::links,  F::today,    F::thisWeek, F::unfinished};
}

// The case name.
QString toString(QuickSearchFilter filter);
std::optional<QuickSearchFilter> quickSearchFilterFromString(QStringView rawValue);
QString title(QuickSearchFilter filter);
QString systemImage(QuickSearchFilter filter);

// The filters the tab offers, in menu order.
std::vector<QuickSearchFilter> filtersForTab(const core::QuickSearchTab& tab, bool emojiAllowed);
// The "/" menu for the query: none unless the query begins with "/" and some filter's title
// begins with what follows it (case ignored; spaces and tabs around it trimmed).
std::optional<std::vector<QuickSearchFilter>> matchingFilters(const core::QuickSearchTab& tab, const QString& query,
                                                              bool emojiAllowed);
// An http or https address with a host, nothing else around it but white space.
bool isWebLink(const QString& text);

inline size_t qHash(QuickSearchFilter filter, size_t seed = 0)
{
    return ::qHash(toString(filter), seed);
}

} // namespace vl::quicksearch
