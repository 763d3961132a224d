#include "agentdocs/frames/frame_text_order.h"

#include "agentdocs/text_defusing.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vl::agentdocs {

namespace {

constexpr int summaryLimit = 300;

using Column = QList<FrameTextLine>;

bool joinsColumn(const FrameTextLine& line, const FrameTextLine& last)
{
    const QRectF& a = line.box;
    const QRectF& b = last.box;
    const bool overlaps = std::max(a.left(), b.left()) < std::min(a.right(), b.right());
    const bool below = a.top() >= b.center().y();
    const bool near = a.top() - b.bottom() < std::max(a.height(), b.height());
    return overlaps && below && near;
}

// The first `count` grapheme clusters of a text.
QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return finder.position() == -1 ? text : text.left(finder.position());
}

bool isSentenceEndAt(const QString& text, qsizetype index)
{
    const QChar character = text.at(index);
    if (character != QLatin1Char('.') && character != QLatin1Char('!') && character != QLatin1Char('?'))
        return false;
    return index + 1 == text.size() || text.at(index + 1) == QLatin1Char(' ');
}

// The index just after the text's last sentence end; -1 when it has none.
qsizetype afterLastSentenceEnd(const QString& text, qsizetype from = 0)
{
    for (qsizetype index = text.size() - 1; index >= from; --index) {
        if (isSentenceEndAt(text, index))
            return index + 1;
    }
    return -1;
}

bool continuesSentence(const QString& previous, const QString& next)
{
    if (next.isEmpty() || !next.at(0).isLower())
        return false;
    return previous.isEmpty() || !QStringLiteral(".!?:;").contains(previous.back());
}

} // namespace

QList<FrameTextLine> frameTextReadingOrder(const QList<FrameTextLine>& lines)
{
    QList<FrameTextLine> sorted = lines;
    std::stable_sort(sorted.begin(), sorted.end(), [](const FrameTextLine& a, const FrameTextLine& b) {
        if (a.box.top() != b.box.top())
            return a.box.top() < b.box.top();
        return a.box.left() < b.box.left();
    });
    QList<Column> columns;
    for (const FrameTextLine& line : sorted) {
        bool placed = false;
        for (qsizetype c = columns.size() - 1; c >= 0 && !placed; --c) {
            if (joinsColumn(line, columns[c].last())) {
                columns[c].append(line);
                placed = true;
            }
        }
        if (!placed)
            columns.append(Column{line});
    }
    QList<QList<Column>> rows;
    for (const Column& column : columns) {
        if (!rows.isEmpty() && column.first().box.center().y() < rows.last().first().first().box.bottom())
            rows.last().append(column);
        else
            rows.append(QList<Column>{column});
    }
    QList<FrameTextLine> ordered;
    ordered.reserve(sorted.size());
    for (QList<Column>& row : rows) {
        if (row.size() > 1)
            std::stable_sort(row.begin(), row.end(), [](const Column& a, const Column& b) {
                if (a.first().box.left() != b.first().box.left())
                    return a.first().box.left() < b.first().box.left();
                return a.first().box.top() < b.first().box.top();
            });
        for (const Column& column : row)
            ordered.append(column);
    }
    return ordered;
}

std::optional<QString> onScreenSummary(const QList<FrameTextLine>& lines, std::optional<double> band)
{
    QList<FrameTextLine> main;
    QList<FrameTextLine> banded;
    for (const FrameTextLine& line : lines) {
        if (band && line.box.bottom() <= *band)
            banded.append(line);
        else
            main.append(line);
    }
    // The lines' texts are defused as the summary reaches them: it is full after a few lines, and
    // a frame may hold hundreds.
    const QList<FrameTextLine> ordered = frameTextReadingOrder(main) + frameTextReadingOrder(banded);
    qsizetype next = 0;
    QStringList texts;
    const auto reaches = [&](qsizetype index) {
        while (texts.size() <= index && next < ordered.size()) {
            const QString text = defusedLine(ordered.at(next++).text, 0, true);
            if (!text.isEmpty())
                texts.append(text);
        }
        return index < texts.size();
    };
    if (!reaches(0))
        return std::nullopt;

    QString summary = texts.first();
    if (graphemeCount(summary) > summaryLimit) {
        const QString head = firstCharacters(summary, summaryLimit);
        const qsizetype end = afterLastSentenceEnd(head);
        if (end > 0)
            return head.left(end);
        return defusedPhrase(summary, summaryLimit);
    }
    const QString slash = QStringLiteral(" / ");
    for (qsizetype i = 1; reaches(i); ++i) {
        const bool continues = continuesSentence(texts.at(i - 1), texts.at(i));
        const QString candidate = summary + (continues ? QStringLiteral(" ") : slash) + texts.at(i);
        if (graphemeCount(candidate) <= summaryLimit) {
            summary = candidate;
            continue;
        }
        if (continues) {
            const qsizetype lastSlash = summary.lastIndexOf(slash);
            const qsizetype segmentStart = lastSlash < 0 ? 0 : lastSlash + slash.size();
            const qsizetype end = afterLastSentenceEnd(summary, segmentStart);
            if (end > 0)
                summary = summary.left(end);
            else if (lastSlash >= 0)
                summary = summary.left(lastSlash);
        }
        break;
    }
    return summary;
}

} // namespace vl::agentdocs
