#include "agentdocs/text_defusing.h"

#include <QChar>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace vl::agentdocs {

namespace {

// ICU's "\b" and case folding work on Unicode word characters; PCRE needs the option for that.
QRegularExpression defusingPattern(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

QString replacedAll(const QString& text, const QRegularExpression& pattern, const QString& replacement)
{
    if (!pattern.isValid())
        return text;
    QString result = text;
    // QString::replace with a pattern expands \1 and \2; the templates here only use those.
    return result.replace(pattern, replacement);
}

struct DefusingPatterns {
    QRegularExpression comment = defusingPattern(QStringLiteral("<!--[\\s\\S]*?-->"));
    QRegularExpression commentEnds = defusingPattern(QStringLiteral("<!--|-->"));
    QRegularExpression tag = defusingPattern(QStringLiteral("<[A-Za-z/!?][^<>]*>"));
    QRegularExpression scheme = defusingPattern(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*):(//)"));
    QRegularExpression www = defusingPattern(QStringLiteral("(?i)\\b(www)\\."));
    QRegularExpression at = defusingPattern(QStringLiteral("([A-Za-z0-9._%+-])@([A-Za-z0-9-])"));
    QRegularExpression domain = defusingPattern(
        QStringLiteral("(?i)\\b([A-Za-z0-9-]+)\\.(")
        + QStringList{QStringLiteral("com"), QStringLiteral("net"), QStringLiteral("org"), QStringLiteral("io"),
                      QStringLiteral("dev"), QStringLiteral("app"), QStringLiteral("ai"), QStringLiteral("co"),
                      QStringLiteral("gov"), QStringLiteral("edu"), QStringLiteral("info"), QStringLiteral("me"),
                      QStringLiteral("xyz")}
              .join(QLatin1Char('|'))
        + QStringLiteral(")\\b"));
    QRegularExpression fence = defusingPattern(QStringLiteral("`{3,}|~{3,}"));
};

// Built once, on first use; a function-local static is thread-safe.
const DefusingPatterns& defusingPatterns()
{
    static const DefusingPatterns patterns;
    return patterns;
}

// The text split into grapheme clusters.
QStringList graphemes(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

// One line of user-perceived characters: the text and where each character ends in it.
struct ClusterLine {
    QString text;
    QList<qsizetype> ends;

    // The first `count` characters, spaces and tabs trimmed (the only ones left are the single
    // spaces that join the pieces), then the ellipsis.
    QString cutTo(qsizetype count, bool atWord) const
    {
        QString prefix = count <= 0 ? QString() : text.left(ends[count - 1]);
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
// space.
ClusterLine lineClusters(const QString& text)
{
    const QString unfenced = replacedAll(defused(text), defusingPatterns().fence, QString());
    ClusterLine line;
    line.text.reserve(unfenced.size());
    bool pendingSpace = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, unfenced);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end <= start)
            continue;
        const QStringView cluster = QStringView(unfenced).mid(start, end - start);
        start = end;
        const char32_t first = cluster.size() >= 2 && cluster.at(0).isHighSurrogate() && cluster.at(1).isLowSurrogate()
                                   ? QChar::surrogateToUcs4(cluster.at(0), cluster.at(1))
                                   : cluster.at(0).unicode();
        if (QChar::isSpace(first)) {
            pendingSpace = !line.text.isEmpty();
            continue;
        }
        if (pendingSpace) {
            line.text.append(QLatin1Char(' '));
            line.ends.append(line.text.size());
        }
        pendingSpace = false;
        line.text.append(cluster);
        line.ends.append(line.text.size());
    }
    return line;
}

} // namespace

QString removingMarkup(const QString& text)
{
    const DefusingPatterns& patterns = defusingPatterns();
    QString result = replacedAll(text, patterns.comment, QString());
    result = replacedAll(result, patterns.commentEnds, QString());
    return replacedAll(result, patterns.tag, QString());
}

QString removingInvisibleCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const bool kept = c == U'\t' || c == U'\n' || c == 0x200D
                          || (!(c >= 0xE0100 && c <= 0xE01EF) && QChar::category(c) != QChar::Other_Control
                              && QChar::category(c) != QChar::Other_Format);
        if (!kept)
            continue;
        if (QChar::requiresSurrogates(c)) {
            result.append(QChar(QChar::highSurrogate(c)));
            result.append(QChar(QChar::lowSurrogate(c)));
        } else {
            result.append(QChar(char16_t(c)));
        }
    }
    return result;
}

QString breakingLinks(const QString& text)
{
    const DefusingPatterns& patterns = defusingPatterns();
    QString result = replacedAll(text, patterns.scheme, QStringLiteral("\\1[:]\\2"));
    result = replacedAll(result, patterns.www, QStringLiteral("\\1[.]"));
    result = replacedAll(result, patterns.at, QStringLiteral("\\1[@]\\2"));
    result = replacedAll(result, patterns.domain, QStringLiteral("\\1[.]\\2"));
    return result.replace(QStringLiteral("]("), QStringLiteral("] ("));
}

QString defused(const QString& text)
{
    return breakingLinks(removingInvisibleCharacters(removingMarkup(text)));
}

QString defusedLine(const QString& text, int limit, bool unlimited)
{
    const ClusterLine line = lineClusters(text);
    if (unlimited || line.ends.size() <= limit)
        return line.text;
    return line.cutTo(std::max(limit - 1, 0), false);
}

QString defusedPhrase(const QString& text, int limit)
{
    const ClusterLine line = lineClusters(text);
    if (line.ends.size() <= limit)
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
    return int(graphemes(text).size());
}

} // namespace vl::agentdocs
