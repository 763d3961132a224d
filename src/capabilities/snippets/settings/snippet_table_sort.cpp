#include "capabilities/snippets/settings/snippet_table_sort.h"

#include "capabilities/snippets/search/snippet_search.h"

#include <QCollator>
#include <QRegularExpression>

#include <algorithm>

namespace vl::snippets {

namespace {

int compareText(const QString& a, const QString& b)
{
    thread_local QCollator collator = [] {
        // The C locale collates by code point, without numbers: a real locale is needed.
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator made(locale);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(true);
        made.setIgnorePunctuation(false);
        return made;
    }();
    // Accents and width do not count: compare the folded forms first, the collator second.
    const int folded = collator.compare(a.normalized(QString::NormalizationForm_KD).remove(QRegularExpression(QStringLiteral("\\p{Mn}"))),
                                        b.normalized(QString::NormalizationForm_KD).remove(QRegularExpression(QStringLiteral("\\p{Mn}"))));
    return folded < 0 ? -1 : folded > 0 ? 1 : 0;
}

int compareDates(const QDateTime& a, const QDateTime& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

int compareIds(const QUuid& a, const QUuid& b)
{
    const QString x = a.toString(QUuid::WithoutBraces).toUpper();
    const QString y = b.toString(QUuid::WithoutBraces).toUpper();
    return x < y ? -1 : y < x ? 1 : 0;
}

int tieBreak(const Snippet& a, const Snippet& b)
{
    if (const int byDate = compareDates(a.createdAt, b.createdAt))
        return byDate;
    return compareIds(a.id, b.id);
}

} // namespace

QString tablePreview(const Snippet& snippet)
{
    return snippet.isSensitive ? QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022") : collapsedPreviewText(snippet.text);
}

int SnippetTableSort::compare(const Snippet& a, const Snippet& b) const
{
    int result = 0;
    switch (column) {
    case Column::name:
        result = compareText(a.name, b.name);
        break;
    case Column::keyword: {
        const bool aHas = a.keyword && !a.keyword->isEmpty();
        const bool bHas = b.keyword && !b.keyword->isEmpty();
        if (!aHas) {
            if (bHas)
                return 1;
            if (const int byName = compareText(a.name, b.name))
                return byName;
            return tieBreak(a, b);
        }
        if (!bHas)
            return -1;
        result = compareText(*a.keyword, *b.keyword);
        if (result == 0)
            result = compareText(a.name, b.name);
        break;
    }
    case Column::snippet:
        result = compareText(tablePreview(a), tablePreview(b));
        if (result == 0)
            result = compareText(a.name, b.name);
        break;
    }
    if (result == 0)
        result = tieBreak(a, b);
    return reverse ? -result : result;
}

std::vector<Snippet> SnippetTableSort::sorted(std::vector<Snippet> rows) const
{
    std::stable_sort(rows.begin(), rows.end(), [this](const Snippet& a, const Snippet& b) { return compare(a, b) < 0; });
    return rows;
}

SnippetTableSelection SnippetTableSelection::of(const std::set<QUuid>& ids, const std::vector<Snippet>& shown)
{
    SnippetTableSelection selection;
    for (const Snippet& snippet : shown)
        if (ids.count(snippet.id))
            selection.snippets.push_back(snippet);
    return selection;
}

std::set<QUuid> SnippetTableSelection::ids() const
{
    std::set<QUuid> result;
    for (const Snippet& snippet : snippets)
        result.insert(snippet.id);
    return result;
}

bool SnippetTableSelection::containsSensitive() const
{
    return std::any_of(snippets.begin(), snippets.end(), [](const Snippet& s) { return s.isSensitive; });
}

QString SnippetTableSelection::deletionTitle() const
{
    if (snippets.size() == 1)
        return QStringLiteral("Delete this snippet?");
    return QStringLiteral("Delete %1 snippets?").arg(snippets.size());
}

QString SnippetTableSelection::deletionMessage() const
{
    if (snippets.size() == 1)
        return QStringLiteral("\u201C") + snippets.front().name
               + QStringLiteral("\u201D will be removed from this computer.");
    return QStringLiteral("They\u2019ll be removed from this computer.");
}

} // namespace vl::snippets
