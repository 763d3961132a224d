#include "agentdocs/frames/frame_text_tiles.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vl::agentdocs {

namespace {

double verticalOverlap(const QRectF& a, const QRectF& b)
{
    return std::max(0.0, std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()));
}

long long roundedAway(double value)
{
    return std::llround(value);
}

} // namespace

QStringList userCharacters(const QString& text)
{
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        characters.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return characters;
}

FrameTextTiles FrameTextTiles::of(qint64 width, qint64 height)
{
    FrameTextTiles tiles{width, height, 1, 1};
    if (double(width) * double(height) <= largestTile)
        return tiles;
    struct Candidate {
        qint64 columns;
        qint64 rows;
        double tileWidth;
        double tileHeight;
    };
    QList<Candidate> fitting;
    QList<Candidate> shaped;
    for (qint64 c = 1; c <= 6; ++c) {
        for (qint64 r = 1; r <= 6; ++r) {
            const double tileWidth = double(width) / double(c) + (c > 1 ? overlap : 0);
            const double tileHeight = double(height) / double(r) + (r > 1 ? overlap : 0);
            if (tileWidth * tileHeight > largestTile)
                continue;
            const Candidate candidate{c, r, tileWidth, tileHeight};
            fitting.append(candidate);
            const double smaller = std::min(tileWidth, tileHeight);
            const double larger = std::max(tileWidth, tileHeight);
            const double ratio = smaller <= 1 ? larger : larger / smaller;
            if (ratio <= 2)
                shaped.append(candidate);
        }
    }
    const QList<Candidate>& chosen = shaped.isEmpty() ? fitting : shaped;
    if (chosen.isEmpty()) {
        tiles.columns = 6;
        tiles.rows = 6;
        return tiles;
    }
    const double frameShape = std::log(double(width < 2 ? 1 : width) / double(height < 2 ? 1 : height));
    const auto distance = [frameShape](const Candidate& c) {
        return std::abs(std::log(c.tileWidth / c.tileHeight) - frameShape);
    };
    Candidate best = chosen.first();
    for (const Candidate& candidate : chosen) {
        const qint64 count = candidate.columns * candidate.rows;
        const qint64 bestCount = best.columns * best.rows;
        if (count < bestCount || (count == bestCount && distance(candidate) < distance(best)))
            best = candidate;
    }
    tiles.columns = best.columns;
    tiles.rows = best.rows;
    return tiles;
}

QList<QRectF> FrameTextTiles::tileRects() const
{
    QList<QRectF> rects;
    const double cellWidth = double(width) / double(columns);
    const double cellHeight = double(height) / double(rows);
    const QRectF frame(0, 0, double(width), double(height));
    for (qint64 i = 0; i < columns; ++i) {
        for (qint64 j = 0; j < rows; ++j) {
            QRectF cell(cellWidth * double(i), cellHeight * double(j), cellWidth, cellHeight);
            const double dx = columns > 1 ? overlap / 2 : 0;
            const double dy = rows > 1 ? overlap / 2 : 0;
            cell.adjust(-dx, -dy, dx, dy);
            const QRectF clipped = cell.intersected(frame);
            const double left = std::floor(clipped.left());
            const double top = std::floor(clipped.top());
            rects.append(QRectF(left, top, std::ceil(clipped.right()) - left, std::ceil(clipped.bottom()) - top));
        }
    }
    return rects;
}

bool FrameTextTiles::isCutAtTileEdge(const Piece& a, const Piece& b) const
{
    const QRectF& t = a.rect;
    const QRectF& box = a.line.box;
    const QRectF& other = b.line.box;
    return (t.left() > 0 && box.left() <= t.left() + 10 && other.left() + 4 < t.left())
           || (t.right() < double(width) && box.right() >= t.right() - 10 && t.right() < other.right() - 4)
           || (t.top() > 0 && box.top() <= t.top() + 10 && other.top() + 4 < t.top())
           || (t.bottom() < double(height) && box.bottom() >= t.bottom() - 10 && t.bottom() < other.bottom() - 4);
}

qsizetype FrameTextTiles::overlapWindow(qsizetype count, double overlapWidth, double width)
{
    const double w = width <= 1 ? 1 : width;
    const qsizetype window = qsizetype(std::ceil(overlapWidth / w * double(count))) + 3;
    return std::min(window, count);
}

std::optional<FrameTextTiles::Run> FrameTextTiles::longestCommonRun(const QStringList& a, const QStringList& b)
{
    QList<qsizetype> previous(b.size() + 1, 0);
    QList<qsizetype> current(b.size() + 1, 0);
    Run best;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString left = a.at(i).toLower();
        for (qsizetype j = 0; j < b.size(); ++j) {
            current[j + 1] = left == b.at(j).toLower() ? previous[j] + 1 : 0;
            if (current[j + 1] > best.length)
                best = {i + 1 - current[j + 1], j + 1 - current[j + 1], current[j + 1]};
        }
        std::swap(previous, current);
    }
    if (best.length == 0)
        return std::nullopt;
    return best;
}

QString FrameTextTiles::joinedText(const FrameTextLine& left, const FrameTextLine& right)
{
    const QStringList leftCharacters = userCharacters(left.text);
    const QStringList rightCharacters = userCharacters(right.text);
    const qsizetype nL = leftCharacters.size();
    const qsizetype nR = rightCharacters.size();
    const double overlapWidth = left.box.right() - right.box.left();
    // A right part that starts after the left one ends leaves no window: the halves are joined
    // at the middle cut below.
    const qsizetype a = std::max<qsizetype>(0, overlapWindow(nL, overlapWidth, left.box.width()));
    const qsizetype b = std::max<qsizetype>(0, overlapWindow(nR, overlapWidth, right.box.width()));
    const QStringList tail = leftCharacters.mid(nL - a);
    const QStringList head = rightCharacters.mid(0, b);
    qsizetype cut = 0;
    qsizetype start = 0;
    const std::optional<Run> run = longestCommonRun(tail, head);
    if (run && run->length >= 3) {
        cut = nL - a + run->inA;
        start = run->inB;
    } else {
        const double wL = left.box.width() <= 1 ? 1 : left.box.width();
        const double wR = right.box.width() <= 1 ? 1 : right.box.width();
        cut = qsizetype(roundedAway((overlapWidth * 0.5 + right.box.left() - left.box.left()) / wL * double(nL)));
        start = qsizetype(roundedAway(overlapWidth * 0.5 / wR * double(nR)));
    }
    cut = std::clamp<qsizetype>(cut, 0, nL);
    start = std::clamp<qsizetype>(start, 0, nR);
    return leftCharacters.mid(0, cut).join(QString()) + rightCharacters.mid(start).join(QString());
}

void FrameTextTiles::insertPiece(const Piece& piece, QList<Piece>& pieces) const
{
    const QRectF& box = piece.line.box;
    QList<qsizetype> overlapping;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QRectF& other = pieces.at(i).line.box;
        // Geometry first: most pieces lie elsewhere, and the tile sets are hashed.
        if (!(std::min(box.right(), other.right()) > std::max(box.left(), other.left())))
            continue;
        const double v = verticalOverlap(box, other);
        const double m = std::min(box.height(), other.height());
        if (!(m > 1 ? v / m >= 0.5 : v >= 0.5))
            continue;
        if (!pieces.at(i).tiles.intersects(piece.tiles))
            overlapping.append(i);
    }
    QList<qsizetype> contained;
    for (const qsizetype i : overlapping) {
        const QRectF& other = pieces.at(i).line.box;
        const bool pieceNarrower = box.width() < other.width();
        const QRectF& narrower = pieceNarrower ? box : other;
        const QRectF& wider = pieceNarrower ? other : box;
        if (narrower.left() >= wider.left() - 4 && narrower.right() <= wider.right() + 4)
            contained.append(i);
    }
    QList<qsizetype> better;
    for (const qsizetype i : contained) {
        const bool a = isCutAtTileEdge(piece, pieces.at(i));
        const bool b = isCutAtTileEdge(pieces.at(i), piece);
        bool isBetter = false;
        if (a != b) {
            isBetter = a;
        } else {
            const QRectF& other = pieces.at(i).line.box;
            double d = box.width() - other.width();
            if (std::abs(d) <= 4 && std::abs(box.height() - other.height()) > 4)
                d = box.height() - other.height();
            isBetter = d <= 0;
        }
        if (isBetter)
            better.append(i);
    }
    QSet<qsizetype> mergedTiles = piece.tiles;
    for (const qsizetype i : contained)
        mergedTiles.unite(pieces.at(i).tiles);
    const FrameTextLine merged = better.isEmpty() ? piece.line : pieces.at(better.first()).line;

    QList<qsizetype> joinable;
    for (const qsizetype i : overlapping) {
        if (contained.contains(i))
            continue;
        if (pieces.at(i).line.box.left() < merged.box.left() && pieces.at(i).column == piece.column - 1)
            joinable.append(i);
    }

    const auto removeOthers = [&](qsizetype kept) {
        QSet<qsizetype> remove;
        for (const qsizetype i : contained) {
            if (i == kept)
                continue;
            if (better.contains(i) && i != better.first())
                continue;
            remove.insert(i);
        }
        QList<Piece> rebuilt;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (!remove.contains(i))
                rebuilt.append(pieces.at(i));
        }
        pieces = rebuilt;
    };

    if (joinable.isEmpty()) {
        if (!better.isEmpty())
            return;
        if (contained.isEmpty()) {
            pieces.append(piece);
            return;
        }
        const qsizetype kept = contained.first();
        pieces[kept] = Piece{piece.line, mergedTiles, piece.column, piece.rect};
        removeOthers(kept);
        return;
    }
    qsizetype chosen = joinable.first();
    double bestShare = -1;
    for (const qsizetype i : joinable) {
        const QRectF& other = pieces.at(i).line.box;
        const double share = verticalOverlap(other, merged.box) / std::max(1.0, std::min(other.height(), merged.box.height()));
        if (share > bestShare) {
            bestShare = share;
            chosen = i;
        }
    }
    Piece& left = pieces[chosen];
    left = Piece{FrameTextLine{joinedText(left.line, merged), left.line.box.united(merged.box)},
                 left.tiles + mergedTiles, piece.column, left.rect.united(piece.rect)};
    removeOthers(chosen);
}

QList<FrameTextLine> FrameTextTiles::mergedLines(const QList<QList<FrameTextLine>>& perTile) const
{
    const QList<QRectF> rects = tileRects();
    QList<QList<Piece>> columnsPieces;
    for (qint64 c = 0; c < columns; ++c) {
        QList<Piece> column;
        for (qint64 r = 0; r < rows; ++r) {
            const qsizetype k = c * rows + r;
            if (k >= perTile.size() || k >= rects.size())
                continue;
            for (const FrameTextLine& line : perTile.at(k))
                insertPiece(Piece{line, {k}, c, rects.at(k)}, column);
        }
        columnsPieces.append(column);
    }
    QList<Piece> frame;
    for (const QList<Piece>& column : columnsPieces) {
        for (const Piece& piece : column)
            insertPiece(piece, frame);
    }
    const double w = width < 1 ? 1 : double(width);
    const double h = height < 1 ? 1 : double(height);
    QList<FrameTextLine> lines;
    for (const Piece& piece : frame) {
        const QRectF& box = piece.line.box;
        lines.append({piece.line.text, QRectF(box.left() / w, box.top() / h, box.width() / w, box.height() / h)});
    }
    return lines;
}

} // namespace vl::agentdocs
