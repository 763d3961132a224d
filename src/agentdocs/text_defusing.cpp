#include "agentdocs/text_defusing.h"

#include <QChar>
#include <QLatin1String>
#include <QList>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <utility>
#include <string_view>
#include <vector>

namespace vl::agentdocs {

namespace {

// Each step is one pass over the text that copies it only when something changes: a document of an
// hour quotes some eight thousand lines, and a regular expression engine called ten times per line
// cost more than the rest of the writer together. The passes keep the meanings of the patterns
// they stand for (the tests hold them to those patterns on generated text):
//   comments        <!--[\s\S]*?-->              openers, closers  <!--|-->
//   tags            <[A-Za-z/!?][^<>]*>          schemes           ([A-Za-z][A-Za-z0-9+.-]*)://
//   www hosts       (?i)\b(www)\.                e-mail            ([A-Za-z0-9._%+-])@([A-Za-z0-9-])
//   domains         (?i)\b([A-Za-z0-9-]+)\.(com|net|...|xyz)\b   fences  `{3,}|~{3,}
// with Unicode word characters for \b, as ICU has them.

// The text with pieces cut out or put in, copied only from the first change on.
class Rewrite {
public:
    explicit Rewrite(const QString& text) : m_text(text) {}

    // Drops text[from, to).
    void drop(qsizetype from, qsizetype to)
    {
        keepUpTo(from);
        m_copied = to;
    }
    // Puts `piece` before text[at].
    void insert(qsizetype at, QStringView piece)
    {
        keepUpTo(at);
        m_result.append(piece);
    }
    // Replaces text[from, to) by `piece`.
    void replace(qsizetype from, qsizetype to, QStringView piece)
    {
        drop(from, to);
        m_result.append(piece);
    }
    QString result()
    {
        if (!m_changed)
            return m_text;
        m_result.append(QStringView(m_text).mid(m_copied));
        return std::move(m_result);
    }

private:
    void keepUpTo(qsizetype at)
    {
        if (!m_changed) {
            m_changed = true;
            // Room for the marks put in ("[:]" for ":" and so on) without growing a large text
            // again and again.
            m_result.reserve(m_text.size() + m_text.size() / 4 + 16);
        }
        m_result.append(QStringView(m_text).mid(m_copied, at - m_copied));
        m_copied = at;
    }

    const QString& m_text;
    QString m_result;
    qsizetype m_copied = 0;
    bool m_changed = false;
};

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiLetterOrDigit(char16_t c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// The code point that ends just before `at` / starts at `at`; a lone surrogate stands for itself.
char32_t codePointBefore(QStringView text, qsizetype at)
{
    const QChar last = text[at - 1];
    if (last.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], last);
    return last.unicode();
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[at + 1]);
    return first.unicode();
}

// Where `needle` (ASCII) next starts in `text` at or after `from`; -1 when nowhere. Looks for its
// first character with the vectorised single-character search and compares the rest: Qt's search
// for a Latin-1 string converts and scans far more slowly, and the writer runs these searches on
// every line of an hour's document.
qsizetype defusingIndexOf(QStringView text, std::u16string_view needle, qsizetype from = 0)
{
    const qsizetype length = qsizetype(needle.size());
    const QChar first(needle.front());
    for (qsizetype at = text.indexOf(first, from); at >= 0 && at + length <= text.size();
         at = text.indexOf(first, at + 1)) {
        if (std::equal(needle.begin() + 1, needle.end(), text.utf16() + at + 1))
            return at;
    }
    return -1;
}

// \w with Unicode properties: letters, numbers and the underscore.
bool isWordCharacter(char32_t c)
{
    if (c < 0x80)
        return isAsciiLetterOrDigit(char16_t(c)) || c == U'_';
    return QChar::isLetterOrNumber(c);
}

bool isWordBoundary(QStringView text, qsizetype at)
{
    const bool before = at > 0 && isWordCharacter(codePointBefore(text, at));
    const bool after = at < text.size() && isWordCharacter(codePointAt(text, at));
    return before != after;
}

QString withoutComments(const QString& text)
{
    Rewrite rewrite(text);
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = defusingIndexOf(text, u"<!--", from);
        if (open < 0)
            break;
        const qsizetype close = defusingIndexOf(text, u"-->", open + 4);
        // Without a closer after this opener, none comes after a later one either.
        if (close < 0)
            break;
        rewrite.drop(open, close + 3);
        from = close + 3;
    }
    return rewrite.result();
}

QString withoutCommentEnds(const QString& text)
{
    const QStringView view(text);
    Rewrite rewrite(text);
    for (qsizetype i = 0; i < view.size();) {
        if (view[i] != u'<' && view[i] != u'-') {
            ++i;
            continue;
        }
        if (view.mid(i).startsWith(QLatin1String("<!--"))) {
            rewrite.drop(i, i + 4);
            i += 4;
        } else if (view.mid(i).startsWith(QLatin1String("-->"))) {
            rewrite.drop(i, i + 3);
            i += 3;
        } else {
            ++i;
        }
    }
    return rewrite.result();
}

bool opensTag(char16_t c)
{
    return isAsciiLetter(c) || c == u'/' || c == u'!' || c == u'?';
}

QString withoutTags(const QString& text)
{
    const QStringView view(text);
    Rewrite rewrite(text);
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), from);
        if (open < 0 || open + 1 >= view.size())
            break;
        from = open + 1;
        if (!opensTag(view[open + 1].unicode()))
            continue;
        qsizetype end = open + 2;
        while (end < view.size() && view[end] != u'<' && view[end] != u'>')
            ++end;
        if (end < view.size() && view[end] == u'>') {
            rewrite.drop(open, end + 1);
            from = end + 1;
        }
    }
    return rewrite.result();
}

bool inSchemeName(char16_t c)
{
    return isAsciiLetterOrDigit(c) || c == u'+' || c == u'.' || c == u'-';
}

bool beforeAt(char16_t c)
{
    return isAsciiLetterOrDigit(c) || c == u'.' || c == u'_' || c == u'%' || c == u'+' || c == u'-';
}

bool afterAt(char16_t c)
{
    return isAsciiLetterOrDigit(c) || c == u'-';
}

// A character of a domain's label; caseless matching of [A-Za-z] also takes the Kelvin sign and
// the long s, whose other cases are "k" and "s".
bool inLabel(char16_t c)
{
    return isAsciiLetterOrDigit(c) || c == u'-' || c == u'\u212A' || c == u'\u017F';
}

// The length of the listed top-level domain (any case) that starts at `at` and ends at a word
// boundary; 0 when none does.
qsizetype listedDomainAt(QStringView text, qsizetype at)
{
    static constexpr std::array<std::u16string_view, 13> listed = {
        u"com", u"net", u"org", u"io", u"dev", u"app", u"ai", u"co", u"gov", u"edu", u"info", u"me", u"xyz"};
    for (const std::u16string_view ending : listed) {
        const qsizetype length = qsizetype(ending.size());
        if (at + length > text.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < length && same; ++i)
            same = asciiLower(text[at + i].unicode()) == ending[size_t(i)];
        if (same && isWordBoundary(text, at + length))
            return length;
    }
    return 0;
}

// The four link patterns run one after the other (schemes, www hosts, e-mail, domains), each on
// what the one before left. Every one of them only puts brackets around a single ":", "." or "@",
// and brackets are neither word nor label characters, just as those signs are, so each pattern
// finds on the original text what it would find on its predecessor's result, except where the
// predecessor took the very character: a www host's dot is neither the sign before an "@" nor a
// domain's dot. So the marks are found on the text as given and the text is copied once.
QString withBrokenLinks(const QString& text)
{
    const QStringView view(text);
    std::vector<qsizetype> marks;

    for (qsizetype colon = defusingIndexOf(text, u"://"); colon >= 0; colon = defusingIndexOf(text, u"://", colon + 3)) {
        bool hasLetter = false;
        for (qsizetype i = colon - 1; i >= 0 && inSchemeName(view[i].unicode()); --i)
            hasLetter = hasLetter || isAsciiLetter(view[i].unicode());
        if (hasLetter)
            marks.push_back(colon);
    }

    // (?i)\b(www)\. : the dots taken here.
    std::vector<qsizetype> hostDots;
    for (qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0; dot = text.indexOf(QLatin1Char('.'), dot + 1)) {
        if (dot >= 3 && asciiLower(view[dot - 3].unicode()) == u'w' && asciiLower(view[dot - 2].unicode()) == u'w'
            && asciiLower(view[dot - 1].unicode()) == u'w' && isWordBoundary(view, dot - 3))
            hostDots.push_back(dot);
    }
    const auto isHostDot = [&hostDots](qsizetype at) {
        return std::binary_search(hostDots.begin(), hostDots.end(), at);
    };
    marks.insert(marks.end(), hostDots.begin(), hostDots.end());

    // Each address takes the characters on both sides: "a@b@c" breaks only its first sign.
    qsizetype taken = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('@')); at >= 0; at = text.indexOf(QLatin1Char('@'), at + 1)) {
        if (at - 1 >= taken && at + 1 < view.size() && beforeAt(view[at - 1].unicode()) && !isHostDot(at - 1)
            && afterAt(view[at + 1].unicode())) {
            marks.push_back(at);
            taken = at + 2;
        }
    }

    taken = 0;
    for (qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0; dot = text.indexOf(QLatin1Char('.'), dot + 1)) {
        if (dot < taken || isHostDot(dot))
            continue;
        const qsizetype ending = listedDomainAt(view, dot + 1);
        if (ending == 0)
            continue;
        // The label is the run of label characters before the dot, from a word boundary on.
        qsizetype start = dot;
        while (start > taken && inLabel(view[start - 1].unicode()))
            --start;
        bool bounded = false;
        for (qsizetype i = start; i < dot && !bounded; ++i)
            bounded = isWordBoundary(view, i);
        if (!bounded)
            continue;
        marks.push_back(dot);
        taken = dot + 1 + ending;
    }

    if (marks.empty())
        return text;
    std::sort(marks.begin(), marks.end());
    QString result;
    result.reserve(text.size() + 2 * qsizetype(marks.size()));
    qsizetype copied = 0;
    for (const qsizetype mark : marks) {
        result.append(view.mid(copied, mark - copied));
        result.append(QLatin1Char('['));
        result.append(view[mark]);
        result.append(QLatin1Char(']'));
        copied = mark + 1;
    }
    result.append(view.mid(copied));
    return result;
}

QString withoutFences(const QString& text)
{
    const QStringView view(text);
    Rewrite rewrite(text);
    for (qsizetype i = 0; i < view.size();) {
        const QChar c = view[i];
        if (c != u'`' && c != u'~') {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < view.size() && view[end] == c)
            ++end;
        if (end - i >= 3)
            rewrite.drop(i, end);
        i = end;
    }
    return rewrite.result();
}

// Splits a text into grapheme clusters: `each` gets every cluster in order. Text of plain ASCII
// needs no boundary finder (after defusing it holds no carriage return to pair with a line feed).
bool defusingIsPlainAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c == u'\r')
            return false;
    }
    return true;
}

template <typename Each>
void forEachGrapheme(QStringView text, Each each)
{
    if (defusingIsPlainAscii(text)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            each(text.mid(i, 1));
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            each(text.mid(start, end - start));
        start = end;
    }
}

// One line of user-perceived characters: the text, how many there are, and where each of the
// first ones (as many as a cut may need) ends in it.
struct ClusterLine {
    QString text;
    qsizetype count = 0;
    QList<qsizetype> ends;

    // The first `count` characters, spaces and tabs trimmed (the only ones left are the single
    // spaces that join the pieces), then the ellipsis.
    QString cutTo(qsizetype kept, bool atWord) const
    {
        QString prefix = kept <= 0 ? QString() : text.left(ends[kept - 1]);
        if (atWord) {
            const qsizetype lastSpace = prefix.lastIndexOf(QLatin1Char(' '));
            if (lastSpace >= 0)
                prefix.truncate(lastSpace);
        }
        while (prefix.endsWith(QLatin1Char(' ')))
            prefix.chop(1);
        return prefix + QChar(0x2026);
    }
};

// Fences removed, then every whitespace-led character a separator between pieces joined by one
// space. The ends of the first `endsKept` characters are noted.
ClusterLine lineClusters(const QString& text, qsizetype endsKept)
{
    // Taking out a fence can join what was around it into markup or a link ("<```!--" is an open
    // comment once the backticks go), so the text is defused again until nothing changes; every
    // round that changes something takes characters out, so this ends.
    QString unfenced = withoutFences(defused(text));
    for (QString again = withoutFences(defused(unfenced)); again != unfenced;
         again = withoutFences(defused(unfenced)))
        unfenced = std::move(again);
    ClusterLine line;
    bool pendingSpace = false;
    if (defusingIsPlainAscii(unfenced)) {
        // One character per cluster: written in place, as the line never outgrows the text.
        line.text.resize(unfenced.size());
        QChar* out = line.text.data();
        qsizetype written = 0;
        for (const QChar c : unfenced) {
            if (c == u' ' || (c >= u'\t' && c <= u'\r')) {
                pendingSpace = written > 0;
                continue;
            }
            if (pendingSpace) {
                out[written++] = QLatin1Char(' ');
                if (line.count++ < endsKept)
                    line.ends.append(written);
            }
            pendingSpace = false;
            out[written++] = c;
            if (line.count++ < endsKept)
                line.ends.append(written);
        }
        line.text.resize(written);
        return line;
    }
    line.text.reserve(unfenced.size());
    const auto add = [&](QStringView cluster) {
        if (pendingSpace) {
            line.text.append(QLatin1Char(' '));
            if (line.count++ < endsKept)
                line.ends.append(line.text.size());
        }
        pendingSpace = false;
        line.text.append(cluster);
        if (line.count++ < endsKept)
            line.ends.append(line.text.size());
    };
    forEachGrapheme(unfenced, [&](QStringView cluster) {
        if (QChar::isSpace(codePointAt(cluster, 0))) {
            pendingSpace = !line.text.isEmpty();
            return;
        }
        add(cluster);
    });
    return line;
}

} // namespace

QString removingMarkup(const QString& text)
{
    if (!text.contains(QLatin1Char('<')) && defusingIndexOf(text, u"-->") < 0)
        return text;
    return withoutTags(withoutCommentEnds(withoutComments(text)));
}

bool rendersInvisible(char32_t c)
{
    if (c == U'\t' || c == U'\n' || c == 0x200D)
        return false;
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Other_Control || category == QChar::Other_Format)
        return true;
    // Letters, marks and symbols that fonts draw as nothing: the Hangul fillers, the blank Braille
    // pattern, the combining grapheme joiner, the Khmer inherent vowels and the variation
    // selectors (Mongolian, the standard sixteen and the supplementary ones). Sorted, inclusive.
    static constexpr std::array<std::pair<char32_t, char32_t>, 10> drawnAsNothing{{
        {0x034F, 0x034F},
        {0x115F, 0x1160},
        {0x17B4, 0x17B5},
        {0x180B, 0x180D},
        {0x180F, 0x180F},
        {0x2800, 0x2800},
        {0x3164, 0x3164},
        {0xFE00, 0xFE0F},
        {0xFFA0, 0xFFA0},
        {0xE0100, 0xE01EF},
    }};
    return std::any_of(drawnAsNothing.begin(), drawnAsNothing.end(),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

QString removingInvisibleCharacters(const QString& text)
{
    const QStringView view(text);
    Rewrite rewrite(text);
    for (qsizetype i = 0; i < view.size();) {
        const char16_t unit = view[i].unicode();
        // Printable ASCII is kept: the common case, decided without a table.
        if (unit >= 0x20 && unit < 0x7F) {
            ++i;
            continue;
        }
        const QChar here = view[i];
        const bool paired = here.isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate();
        const qsizetype length = paired ? 2 : 1;
        if (here.isSurrogate() && !paired) {
            // A lone surrogate is no character: it reads as the replacement character.
            rewrite.replace(i, i + 1, u"\uFFFD");
            ++i;
            continue;
        }
        const char32_t c = paired ? QChar::surrogateToUcs4(here, view[i + 1]) : char32_t(unit);
        if (rendersInvisible(c))
            rewrite.drop(i, i + length);
        i += length;
    }
    return rewrite.result();
}

QString breakingLinks(const QString& text)
{
    QString result = withBrokenLinks(text);
    // A Markdown link's opener; a broken host's dot may be followed by one too.
    if (defusingIndexOf(result, u"](") >= 0)
        result.replace(QStringLiteral("]("), QStringLiteral("] ("));
    return result;
}

QString defused(const QString& text)
{
    // Invisible characters go first: left in place, one after "<" or inside "-->" hides the markup
    // from its pass and is removed only afterwards, leaving a live tag or an open comment.
    // Markup taken out can join its neighbours into new markup ("<<b>!--" leaves "<!--"), so that
    // pass runs until it finds nothing; each run that changes something makes the text shorter.
    QString visible = removingInvisibleCharacters(text);
    for (QString again = removingMarkup(visible); again != visible; again = removingMarkup(visible))
        visible = std::move(again);
    return breakingLinks(visible);
}

QString defusedLine(const QString& text, int limit, bool unlimited)
{
    const ClusterLine line = lineClusters(text, unlimited ? 0 : std::max(limit, 0));
    if (unlimited || line.count <= limit)
        return line.text;
    return line.cutTo(std::max(limit - 1, 0), false);
}

QString defusedPhrase(const QString& text, int limit)
{
    const ClusterLine line = lineClusters(text, std::max(limit, 0));
    if (line.count <= limit)
        return line.text;
    return line.cutTo(std::max(limit - 1, 0), true);
}

int longestBacktickRun(QStringView text)
{
    int longest = 0;
    int run = 0;
    for (const QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

int graphemeCount(const QString& text)
{
    int count = 0;
    forEachGrapheme(text, [&count](QStringView) { ++count; });
    return count;
}

} // namespace vl::agentdocs
