#include "quicksearch/items/quick_search_filter.h"

#include <QUrl>

namespace vl::quicksearch {

namespace {

struct FilterNames {
    const char* raw;
    const char* title;
    const char* image;
};

const FilterNames& names(QuickSearchFilter filter)
{
    static const FilterNames table[] = {
        {"applications", "Apps", "app"},
        {"files", "Files", "doc"},
        {"folders", "Folders", "folder"},
        {"commands", "Commands", "command"},
        {"snippets", "Snippets", "text.badge.plus"},
        {"emoji", "Emoji", "face.smiling"},
        {"text", "Text", "text.alignleft"},
        {"images", "Images", "photo"},
        {"links", "Links", "link"},
        {"today", "Today", "sun.max"},
        {"thisWeek", "This Week", "calendar"},
        {"unfinished", "Failed or Interrupted", "exclamationmark.triangle"},
    };
    return table[int(filter)];
}

} // namespace

QString toString(QuickSearchFilter filter)
{
    return QString::fromLatin1(names(filter).raw);
}

std::optional<QuickSearchFilter> quickSearchFilterFromString(QStringView rawValue)
{
    for (const auto filter : allCasesOf(QuickSearchFilter{})) {
        if (rawValue == QLatin1String(names(filter).raw))
            return filter;
    }
    return std::nullopt;
}

QString title(QuickSearchFilter filter)
{
    return QString::fromLatin1(names(filter).title);
}

QString systemImage(QuickSearchFilter filter)
{
    return QString::fromLatin1(names(filter).image);
}

std::vector<QuickSearchFilter> filtersForTab(const core::QuickSearchTab& tab, bool emojiAllowed)
{
    using F = QuickSearchFilter;
    if (tab.rawValue == u"search") {
        std::vector<F> filters{F::applications, F::files, F::folders, F::commands, F::snippets};
        if (emojiAllowed)
            filters.push_back(F::emoji);
        return filters;
    }
    if (tab.rawValue == u"clipboard")
        return {F::text, F::images, F::links};
    if (tab.rawValue == u"screenshots")
        return {F::today, F::thisWeek};
    if (tab.rawValue == u"dictation")
        return {F::today, F::thisWeek, F::unfinished};
    return {};
}

std::optional<std::vector<QuickSearchFilter>> matchingFilters(const core::QuickSearchTab& tab, const QString& query,
                                                              bool emojiAllowed)
{
    if (!query.startsWith(u'/'))
        return std::nullopt;
    const auto filters = filtersForTab(tab, emojiAllowed);
    if (filters.empty())
        return std::nullopt;
    QStringView rest = QStringView(query).mid(1);
    while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'\t'))
        rest = rest.mid(1);
    while (!rest.isEmpty() && (rest.back() == u' ' || rest.back() == u'\t'))
        rest.chop(1);
    if (rest.isEmpty())
        return filters;
    std::vector<QuickSearchFilter> kept;
    for (const auto filter : filters) {
        if (title(filter).startsWith(rest, Qt::CaseInsensitive))
            kept.push_back(filter);
    }
    if (kept.empty())
        return std::nullopt;
    return kept;
}

bool isWebLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    for (const QChar c : trimmed) {
        if (c.isSpace())
            return false;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    return !url.host().isEmpty();
}

} // namespace vl::quicksearch
