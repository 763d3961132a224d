#include "capabilities/snippets/expansion/keyword_buffer.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vl::snippets {

namespace {

// Text in which every code unit is a whole character on its own: no combining marks, no
// surrogates, no joiners or variation selectors in range. The common case takes no segmenter.
bool isSimple(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x300)
            return false;
    return true;
}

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
    if (isSimple(text))
        return text.size() <= count ? text : text.right(count);
    const std::vector<qsizetype> positions = boundaries(text);
    const qsizetype clusters = qsizetype(positions.size()) - 1;
    if (clusters <= count)
        return text;
    return text.mid(positions[std::size_t(clusters - count)]);
}

bool endsWith(const QString& text, const QString& suffix)
{
    if (isSimple(text) && isSimple(suffix))
        return text.endsWith(suffix);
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
    if (isSimple(text))
        return int(text.size());
    return int(boundaries(text).size()) - 1;
}

QString withoutLastCharacter(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(boundaries(text).rbegin()[1]);
}

std::vector<Entry> entries(const std::vector<Snippet>& snippets)
{
    // Runs on every typed key: the usable keywords with their lengths first, then a counting sort
    // by length (longest first, library order among equals) instead of a comparison sort.
    struct Usable {
        int length;
        const QString* keyword;
        const QUuid* id;
    };
    std::vector<Usable> usable;
    usable.reserve(snippets.size());
    int longest = 0;
    for (const Snippet& snippet : snippets) {
        if (!snippet.keyword || snippet.keyword->isEmpty())
            continue;
        if (std::any_of(snippet.keyword->begin(), snippet.keyword->end(), [](QChar c) { return c.isSpace(); }))
            continue;
        const int length = characterCount(*snippet.keyword);
        longest = std::max(longest, length);
        usable.push_back({length, &*snippet.keyword, &snippet.id});
    }
    // starts[n]: where the entries of length n begin in the table.
    std::vector<int> starts(std::size_t(longest) + 2, 0);
    for (const Usable& entry : usable)
        ++starts[std::size_t(longest - entry.length) + 1];
    for (std::size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    std::vector<Entry> table(usable.size());
    for (const Usable& entry : usable) {
        Entry& slot = table[std::size_t(starts[std::size_t(longest - entry.length)]++)];
        slot.keyword = *entry.keyword;
        slot.snippetID = *entry.id;
    }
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
        typed = KeywordExpansion::withoutLastCharacter(typed);
        return std::nullopt;
    case Kind::characters:
        break;
    }
    const int bound = entries.empty() ? 0 : KeywordExpansion::characterCount(entries.front().keyword);
    typed = lastCharacters(typed + key.text, bound);
    // Most keywords end in a character that composes with nothing before it (below U+0300): when
    // that character is not the last one typed, the keyword cannot match, and no full comparison
    // is needed.
    const bool typedIsSimple = isSimple(typed);
    const QChar last = typed.isEmpty() ? QChar() : typed.back();
    for (const KeywordExpansion::Entry& entry : entries) {
        const QChar keywordLast = entry.keyword.back();
        if (typedIsSimple && keywordLast.unicode() < 0x300 && keywordLast != last)
            continue;
        if (endsWith(typed, entry.keyword)) {
            typed.clear();
            return Match{entry.snippetID, KeywordExpansion::characterCount(entry.keyword)};
        }
    }
    return std::nullopt;
}

} // namespace vl::snippets
