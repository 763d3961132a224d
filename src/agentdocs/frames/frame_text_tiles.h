#pragma once

// Large frames are read as overlapping tiles (each at most 2,880 × 1,800 pixels with its overlap):
// how a frame is split, where each tile lies, and how the lines read from the tiles become one
// list, a line seen twice kept once (the copy no tile edge cut) and a line running across a column
// boundary joined from its two parts.
#include "agentdocs/frame_reading.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

namespace vl::agentdocs {

struct FrameTextTiles {
    static constexpr double largestTile = 5184000;
    static constexpr double overlap = 160;

    qint64 width = 0;
    qint64 height = 0;
    qint64 columns = 1;
    qint64 rows = 1;
    friend bool operator==(const FrameTextTiles&, const FrameTextTiles&) = default;

    static FrameTextTiles of(qint64 width, qint64 height);
    // Column by column, top to bottom within a column.
    QList<QRectF> tileRects() const;
    // The frame's lines from each tile's lines (in tile order), boxes in fractions of the frame.
    QList<FrameTextLine> mergedLines(const QList<QList<FrameTextLine>>& perTile) const;

    struct Piece {
        FrameTextLine line;
        QSet<qsizetype> tiles;
        qint64 column = 0;
        QRectF rect;
    };
    void insertPiece(const Piece& piece, QList<Piece>& pieces) const;
    bool isCutAtTileEdge(const Piece& a, const Piece& b) const;
    static QString joinedText(const FrameTextLine& left, const FrameTextLine& right);
    struct Run {
        qsizetype inA = 0;
        qsizetype inB = 0;
        qsizetype length = 0;
    };
    static std::optional<Run> longestCommonRun(const QStringList& a, const QStringList& b);
    static qsizetype overlapWindow(qsizetype count, double overlap, double width);
};

// A text's user-perceived characters.
QStringList userCharacters(const QString& text);

} // namespace vl::agentdocs
