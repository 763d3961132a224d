#include "capabilities/snippets/expansion/keyword_buffer.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vl::snippets {

namespace {

// The positions where grapheme clusters begin, and the end.
std::vector<qsizetype> boundaries(const QString& text)
{
    std::vector<qsizetype> positions;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        positions.push_back(at);
    if (positions.empty() || positions.back() != text.size())
        positions.push_back(text.size());
    return positions;
}

// The last `count` characters of the text.
QString lastCharacters(const QString& text, int count)
{
    if (count <= 0)
        return {};
    const std::vector<qsizetype> positions = boundaries(text);
    const qsizetype clusters = qsizetype(positions.size()) - 1;
    if (clusters <= count)
        return text;
    return text.mid(positions[std::size_t(clusters - count)]);
}

bool endsWith(const QString& text, const QString& suffix)
{
    const QString a = text.normalized(QString::NormalizationForm_C);
    const QString b = suffix.normalized(QString::NormalizationForm_C);
    if (!a.endsWith(b))
        return false;
    // The suffix must begin on a character boundary of the text.
    const qsizetype start = a.size() - b.size();
    if (start == 0)
        return true;
    const std::vector<qsizetype> positions = boundaries(a);
    return std::find(positions.begin(), positions.end(), start) != positions.end();
}

} // namespace

namespace KeywordExpansion {

int characterCount(const QString& text)
{
    return int(boundaries(text).size()) - 1;
}

std::vector<Entry> entries(const std::vector<Snippet>& snippets)
{
    std::vector<Entry> table;
    for (const Snippet& snippet : snippets) {
        if (!snippet.keyword || snippet.keyword->isEmpty())
            continue;
        if (std::any_of(snippet.keyword->begin(), snippet.keyword->end(), [](QChar c) { return c.isSpace(); }))
            continue;
        table.push_back({*snippet.keyword, snippet.id});
    }
    std::stable_sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) {
        return characterCount(a.keyword) > characterCount(b.keyword);
    });
    return table;
}

} // namespace KeywordExpansion

std::optional<KeywordBuffer::Match> KeywordBuffer::input(const foundation::TypedKey& key,
                                                         const std::vector<KeywordExpansion::Entry>& entries)
{
    using Kind = foundation::TypedKey::Kind;
    switch (key.kind) {
    case Kind::reset:
        typed.clear();
        return std::nullopt;
    case Kind::deleteBackward:
        if (!typed.isEmpty())
            typed = typed.left(boundaries(typed).rbegin()[1]);
        return std::nullopt;
    case Kind::characters:
        break;
    }
    const int bound = entries.empty() ? 0 : KeywordExpansion::characterCount(entries.front().keyword);
    typed = lastCharacters(typed + key.text, bound);
    for (const KeywordExpansion::Entry& entry : entries) {
        if (endsWith(typed, entry.keyword)) {
            typed.clear();
            return Match{entry.snippetID, KeywordExpansion::characterCount(entry.keyword)};
        }
    }
    return std::nullopt;
}

} // namespace vl::snippets
