#include "capabilities/snippets/search/snippet_search.h"

#include "support/text_folding.h"

#include <QCollator>

#include <algorithm>

namespace vl::snippets {

namespace SnippetSearch {

namespace {

QString folded(const QString& text)
{
    return support::foldCaseAndDiacritics(text.normalized(QString::NormalizationForm_C));
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

QString bareKeyword(const QString& foldedKeyword)
{
    qsizetype start = 0;
    while (start < foldedKeyword.size() && !foldedKeyword.at(start).isLetterOrNumber())
        ++start;
    return foldedKeyword.mid(start);
}

const QCollator& collator()
{
    static const QCollator value = [] {
        // The C locale collates by code point, without numbers; the file manager's order needs a
        // real locale.
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        return collator;
    }();
    return value;
}

// Negative, zero or positive by rules 3 and 4.
int compareNames(const Snippet& a, const Snippet& b)
{
    const int byName = collator().compare(a.name, b.name);
    if (byName != 0)
        return byName;
    if (a.createdAt != b.createdAt)
        return a.createdAt < b.createdAt ? -1 : 1;
    return 0;
}

} // namespace

std::optional<Match> matchFromRaw(int raw)
{
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return Match(raw);
}

QStringList words(const QString& text)
{
    QStringList result;
    QString current;
    for (QChar c : text) {
        if (isWordCharacter(c) && !(current.isEmpty() && c.isMark())) {
            current.append(c);
        } else if (!current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

std::optional<Match> match(const Snippet& snippet, const QString& query)
{
    const QString q = folded(query);
    if (snippet.keyword) {
        const QString k = folded(*snippet.keyword);
        const QString b = bareKeyword(k);
        if (q == k || q == b)
            return Match::keyword;
        if (k.startsWith(q))
            return Match::keywordPrefix;
        if (!b.isEmpty() && b.startsWith(q))
            return Match::keywordPrefix;
    }
    const QString name = folded(snippet.name);
    const QStringList queryWords = words(q);
    const QStringList nameWords = words(name);
    if (!queryWords.isEmpty() && !nameWords.isEmpty()
        && std::all_of(queryWords.begin(), queryWords.end(), [&](const QString& word) {
               return std::any_of(nameWords.begin(), nameWords.end(),
                                  [&](const QString& nameWord) { return nameWord.startsWith(word); });
           }))
        return Match::nameWords;
    if (name.contains(q))
        return Match::name;
    if (snippet.isSensitive)
        return std::nullopt;
    if (folded(snippet.text).contains(q))
        return Match::text;
    return std::nullopt;
}

bool recentUseOrder(const Snippet& a, const Snippet& b)
{
    if (a.lastUsedAt.has_value() != b.lastUsedAt.has_value())
        return a.lastUsedAt.has_value();
    if (a.lastUsedAt && *a.lastUsedAt != *b.lastUsedAt)
        return *a.lastUsedAt > *b.lastUsedAt;
    return compareNames(a, b) < 0;
}

bool nameOrder(const Snippet& a, const Snippet& b)
{
    return compareNames(a, b) < 0;
}

std::vector<std::pair<Snippet, Match>> rankedMatches(const std::vector<Snippet>& snippets, const QString& query)
{
    std::vector<std::pair<Snippet, Match>> result;
    for (const Snippet& snippet : snippets)
        if (const auto found = match(snippet, query))
            result.emplace_back(snippet, *found);
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return int(a.second) < int(b.second);
        return recentUseOrder(a.first, b.first);
    });
    return result;
}

std::vector<Snippet> topMatches(const std::vector<Snippet>& snippets, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return {};
    std::vector<Snippet> result;
    for (auto& [snippet, kind] : rankedMatches(snippets, trimmed)) {
        if (result.size() == 8)
            break;
        result.push_back(std::move(snippet));
    }
    return result;
}

std::vector<Snippet> tabResults(const std::vector<Snippet>& snippets, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        std::vector<Snippet> result = snippets;
        std::stable_sort(result.begin(), result.end(), recentUseOrder);
        return result;
    }
    std::vector<Snippet> result;
    for (auto& [snippet, kind] : rankedMatches(snippets, trimmed))
        result.push_back(std::move(snippet));
    return result;
}

std::vector<Snippet> libraryResults(const std::vector<Snippet>& snippets, const QString& query)
{
    if (query.trimmed().isEmpty()) {
        std::vector<Snippet> result = snippets;
        std::stable_sort(result.begin(), result.end(), nameOrder);
        return result;
    }
    return tabResults(snippets, query);
}

std::optional<QString> keywordClash(const Snippet& snippet, const std::vector<Snippet>& library)
{
    if (snippet.keyword || !snippet.lostKeyword)
        return std::nullopt;
    const QString lost = snippet.lostKeyword->toCaseFolded();
    for (const Snippet& other : library) {
        if (other.id == snippet.id || !other.keyword)
            continue;
        if (other.keyword->toCaseFolded() == lost)
            return QStringLiteral("Keyword also used by ") + other.name;
    }
    return std::nullopt;
}

std::map<QUuid, QString> keywordClashes(const std::vector<Snippet>& library)
{
    std::map<QUuid, QString> notes;
    for (const Snippet& snippet : library)
        if (!snippet.keyword && snippet.lostKeyword)
            if (auto note = keywordClash(snippet, library))
                notes.emplace(snippet.id, *note);
    return notes;
}

} // namespace SnippetSearch

QString collapsedPreviewText(const QString& text)
{
    return text.left(500).simplified();
}

QString accessibilityLabel(const Snippet& snippet)
{
    QStringList parts{snippet.name};
    if (snippet.keyword)
        parts.append(QStringLiteral("keyword ") + *snippet.keyword);
    parts.append(snippet.isSensitive ? QStringLiteral("sensitive, text hidden") : collapsedPreviewText(snippet.text));
    return parts.join(QStringLiteral(", "));
}

} // namespace vl::snippets
