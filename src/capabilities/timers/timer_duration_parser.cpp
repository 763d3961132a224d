#include "capabilities/timers/timer_duration_parser.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vl::timers {

namespace {

constexpr qsizetype maximumCharacters = 200;
constexpr qsizetype maximumRunWords = 6;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QStringList splitWords(const QString& text)
{
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

qsizetype skipSpace(const QString& text, qsizetype at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

} // namespace

double TimerDurationParser::secondsOf(Unit unit)
{
    switch (unit) {
    case Unit::hours:
        return 3600;
    case Unit::minutes:
        return 60;
    case Unit::seconds:
        return 1;
    }
    return 0;
}

bool TimerDurationParser::isFillerWord(const QString& word)
{
    static const QSet<QString> fillerWords{QStringLiteral("in"), QStringLiteral("for")};
    return fillerWords.contains(word.toLower());
}

std::optional<TimerDurationParser::Unit> TimerDurationParser::unit(const QString& word)
{
    static const QSet<QString> hours{"h", "hr", "hrs", "hour", "hours"};
    static const QSet<QString> minutes{"m", "min", "mins", "minute", "minutes"};
    static const QSet<QString> seconds{"s", "sec", "secs", "second", "seconds"};
    if (hours.contains(word))
        return Unit::hours;
    if (minutes.contains(word))
        return Unit::minutes;
    if (seconds.contains(word))
        return Unit::seconds;
    return std::nullopt;
}

std::optional<TimerDurationParser::Parsed> TimerDurationParser::parse(const QString& text)
{
    if (graphemeCount(text) > maximumCharacters)
        return std::nullopt;
    const QStringList words = splitWords(text);
    const qsizetype n = words.size();
    for (qsizetype k = std::min(n, maximumRunWords); k >= 1; --k) {
        if (const auto duration = durationOfWords(words.mid(0, k)))
            return Parsed{*duration, nameOfWords(words.mid(k))};
        if (k < n) {
            if (const auto duration = durationOfWords(words.mid(n - k)))
                return Parsed{*duration, nameOfWords(words.mid(0, n - k))};
        }
    }
    return std::nullopt;
}

std::optional<double> TimerDurationParser::durationOfWords(const QStringList& words)
{
    QStringList run = words;
    if (!run.isEmpty() && isFillerWord(run.first()))
        run.removeFirst();
    if (run.isEmpty())
        return std::nullopt;
    const auto value = seconds(run.join(u' ').toLower());
    if (!value)
        return std::nullopt;
    const double rounded = std::round(*value); // halves away from zero
    if (!(rounded >= 1))
        return std::nullopt;
    return rounded;
}

std::optional<QString> TimerDurationParser::nameOfWords(const QStringList& words)
{
    QStringList rest = words;
    while (!rest.isEmpty() && isFillerWord(rest.last()))
        rest.removeLast();
    while (!rest.isEmpty() && isFillerWord(rest.first()))
        rest.removeFirst();
    QString name = rest.join(u' ');
    qsizetype start = 0;
    qsizetype end = name.size();
    auto trimmed = [](QChar c) { return c.isSpace() || c == u','; };
    while (start < end && trimmed(name.at(start)))
        ++start;
    while (end > start && trimmed(name.at(end - 1)))
        --end;
    name = name.mid(start, end - start);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<double> TimerDurationParser::seconds(QString text)
{
    if (text.contains(u',')) {
        // A comma between a digit and one or two final digits is a decimal comma ("1,5h");
        // any other comma is a thousands separator and goes.
        static const QRegularExpression decimalComma(QStringLiteral("(\\d),(\\d{1,2})(?!\\d)"));
        text.replace(decimalComma, QStringLiteral("\\1.\\2"));
        text.remove(u',');
    }
    if (const auto clock = clockSeconds(text))
        return clock;
    if (const auto units = unitSeconds(text))
        return units;
    const auto number = leadingNumber(text);
    if (number && number->rest.isEmpty() && number->value > 0)
        return number->value * 60;
    return std::nullopt;
}

std::optional<double> TimerDurationParser::clockSeconds(const QString& text)
{
    if (!text.contains(u':'))
        return std::nullopt;
    QString compact = text;
    compact.remove(u' ');
    const QStringList pieces = compact.split(u':', Qt::KeepEmptyParts);
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    double value = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (piece.isEmpty() || !std::all_of(piece.begin(), piece.end(), isAsciiDigit))
            return std::nullopt;
        const double number = std::strtod(piece.toLatin1().constData(), nullptr);
        if (i > 0 && number >= 60)
            return std::nullopt;
        value = value * 60 + number;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<TimerDurationParser::LeadingNumber> TimerDurationParser::leadingNumber(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && isAsciiDigit(text.at(end)))
        ++end;
    if (end == 0)
        return std::nullopt;
    if (end + 1 < text.size() && text.at(end) == u'.' && isAsciiDigit(text.at(end + 1))) {
        end += 1;
        while (end < text.size() && isAsciiDigit(text.at(end)))
            ++end;
    }
    const double value = std::strtod(text.left(end).toLatin1().constData(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return LeadingNumber{value, text.mid(end)};
}

std::optional<double> TimerDurationParser::unitSeconds(const QString& text)
{
    double sum = 0;
    std::optional<Unit> previous;
    qsizetype at = 0;
    while (true) {
        at = skipSpace(text, at);
        if (at >= text.size())
            return sum > 0 ? std::optional<double>(sum) : std::nullopt;
        const auto number = leadingNumber(text.mid(at));
        if (!number)
            return std::nullopt;
        at = text.size() - number->rest.size();
        at = skipSpace(text, at);
        qsizetype wordEnd = at;
        while (wordEnd < text.size() && text.at(wordEnd).isLetter())
            ++wordEnd;
        Unit pairUnit;
        if (wordEnd > at) {
            const auto known = unit(text.mid(at, wordEnd - at));
            if (!known)
                return std::nullopt;
            pairUnit = *known;
            at = wordEnd;
        } else {
            // A bare number continues one unit below the previous pair: "1h30", "5m30".
            if (previous == Unit::hours)
                pairUnit = Unit::minutes;
            else if (previous == Unit::minutes)
                pairUnit = Unit::seconds;
            else
                return std::nullopt;
        }
        sum += number->value * secondsOf(pairUnit);
        previous = pairUnit;
    }
}

} // namespace vl::timers
