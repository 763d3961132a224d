#include "agentdocs/frames/frame_text_order.h"
#include "agentdocs/frames/frame_text_tiles.h"

#include <gtest/gtest.h>

namespace vl::agentdocs {
namespace {

FrameTextLine line(const char* text, double x, double y, double w, double h)
{
    return {QString::fromUtf8(text), QRectF(x, y, w, h)};
}

QStringList texts(const QList<FrameTextLine>& lines)
{
    QStringList list;
    for (const FrameTextLine& l : lines)
        list.append(l.text);
    return list;
}

TEST(FrameTextTilesTest, LargeFramesSplitIntoTheFewestWellShapedTiles)
{
    struct Case {
        qint64 width;
        qint64 height;
        qint64 columns;
        qint64 rows;
    };
    const std::vector<Case> cases = {
        {1920, 1080, 1, 1}, {2880, 1800, 1, 1}, {2880, 1801, 2, 1}, {3456, 2234, 2, 1}, {3840, 2160, 2, 1},
        {5120, 2880, 2, 2}, {6016, 3384, 3, 2}, {7680, 4320, 4, 2}, {1000, 9000, 1, 5}, {20000, 20000, 6, 6},
        {100000, 100, 2, 1},
    };
    for (const Case& c : cases) {
        const FrameTextTiles tiles = FrameTextTiles::of(c.width, c.height);
        EXPECT_EQ(tiles.columns, c.columns) << c.width << "x" << c.height;
        EXPECT_EQ(tiles.rows, c.rows) << c.width << "x" << c.height;
    }
    EXPECT_EQ(FrameTextTiles::of(2880, 1801).tileRects(), (QList<QRectF>{QRectF(0, 0, 1520, 1801), QRectF(1360, 0, 1520, 1801)}));
    EXPECT_EQ(FrameTextTiles::of(3840, 2160).tileRects(), (QList<QRectF>{QRectF(0, 0, 2000, 2160), QRectF(1840, 0, 2000, 2160)}));
    EXPECT_EQ(FrameTextTiles::of(5120, 2880).tileRects(),
              (QList<QRectF>{QRectF(0, 0, 2640, 1520), QRectF(0, 1360, 2640, 1520), QRectF(2480, 0, 2640, 1520),
                             QRectF(2480, 1360, 2640, 1520)}));
    EXPECT_EQ(FrameTextTiles::of(100000, 100).tileRects(), (QList<QRectF>{QRectF(0, 0, 50080, 100), QRectF(49920, 0, 50080, 100)}));
}

TEST(FrameTextTilesTest, OneTileKeepsEveryLineAndScalesItsBox)
{
    const FrameTextTiles tiles = FrameTextTiles::of(1000, 500);
    const QList<FrameTextLine> merged = tiles.mergedLines({{line("b", 100, 100, 200, 50), line("b", 100, 100, 200, 50)}});
    EXPECT_EQ(merged, (QList<FrameTextLine>{line("b", 0.1, 0.2, 0.2, 0.1), line("b", 0.1, 0.2, 0.2, 0.1)}))
        << "two lines of one tile never merge";
    const FrameTextTiles empty{0, 0, 1, 1};
    EXPECT_EQ(empty.mergedLines({{line("z", 2, 3, 4, 5)}}), (QList<FrameTextLine>{line("z", 2, 3, 4, 5)}));
}

TEST(FrameTextTilesTest, OverlapsKeepOneCopyAndJoinLinesAcrossColumns)
{
    // 2,880 × 1,801: columns (0…1520) and (1360…2880).
    const FrameTextTiles tiles = FrameTextTiles::of(2880, 1801);
    // Read whole in both tiles' overlap: the left tile's copy stays.
    EXPECT_EQ(texts(tiles.mergedLines({{line("Menu", 1400, 10, 80, 20)}, {line("Menu", 1400, 10, 80, 20)}})),
              QStringList{QStringLiteral("Menu")});

    // A line cut by the left tile's right edge and read whole on the right: the whole copy wins.
    const QList<FrameTextLine> cut = tiles.mergedLines({{line("Save a", 1450, 300, 68, 20)}, {line("Save all", 1450, 300, 100, 20)}});
    EXPECT_EQ(texts(cut), QStringList{QStringLiteral("Save all")});

    // A line across the boundary is joined from its two parts.
    const QList<FrameTextLine> joined = tiles.mergedLines(
        {{line("Report the quarterly fig", 1280, 500, 240, 20)}, {line("rterly figures for Q3", 1420, 500, 210, 20)}});
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined.first().text, QStringLiteral("Report the quarterly figures for Q3"));
    EXPECT_EQ(joined.first().box, QRectF(1280.0 / 2880, 500.0 / 1801, 350.0 / 2880, 20.0 / 1801));

    EXPECT_EQ(FrameTextTiles::joinedText(line("abcdefgh", 0, 0, 80, 10), line("wxyz", 60, 0, 40, 10)),
              QStringLiteral("abcdefgxyz"))
        << "without a shared run the cut falls in the middle of the overlap";
}

TEST(FrameTextOrderTest, ColumnsAreReadOneAfterTheOther)
{
    const QList<FrameTextLine> lines = {
        line("R1", 0.6, 0.10, 0.3, 0.04), line("L1", 0.1, 0.10, 0.3, 0.04), line("L2", 0.1, 0.15, 0.3, 0.04),
        line("R2", 0.6, 0.15, 0.3, 0.04), line("L3", 0.1, 0.20, 0.3, 0.04), line("R3", 0.6, 0.20, 0.3, 0.04),
        line("Far", 0.1, 0.80, 0.3, 0.04),
    };
    EXPECT_EQ(texts(frameTextReadingOrder(lines)),
              (QStringList{QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"), QStringLiteral("R1"),
                           QStringLiteral("R2"), QStringLiteral("R3"), QStringLiteral("Far")}));
    // A wide gap starts a new column; touching edges never share one.
    EXPECT_EQ(texts(frameTextReadingOrder({line("A", 0, 0, 10, 2), line("B", 0, 4, 10, 2)})),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(texts(frameTextReadingOrder({line("top", 10, 0, 10, 2), line("beside", 0, 2, 10, 2)})),
              (QStringList{QStringLiteral("top"), QStringLiteral("beside")}));
    EXPECT_TRUE(frameTextReadingOrder({}).isEmpty());
}

TEST(FrameTextOrderTest, TheSummaryJoinsSentencesAndPutsTheMenuBarLast)
{
    struct Case {
        QStringList texts;
        const char* summary;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("Open the"), QStringLiteral("settings window")}, "Open the settings window"},
        {{QStringLiteral("Saved."), QStringLiteral("next")}, "Saved. / next"},
        {{QStringLiteral("Title"), QStringLiteral("Body")}, "Title / Body"},
        {{QStringLiteral("```"), QStringLiteral("Only")}, "Only"},
    };
    for (const Case& c : cases) {
        QList<FrameTextLine> lines;
        for (qsizetype i = 0; i < c.texts.size(); ++i)
            lines.append({c.texts.at(i), QRectF(0.1, 0.1 + 0.1 * double(i), 0.5, 0.04)});
        EXPECT_EQ(onScreenSummary(lines, std::nullopt), QString::fromUtf8(c.summary));
    }
    const QList<FrameTextLine> screen = {line("12:30", 0.9, 0.0, 0.05, 0.02), line("Inbox", 0.1, 0.3, 0.2, 0.04)};
    EXPECT_EQ(onScreenSummary(screen, 0.03), QStringLiteral("Inbox / 12:30"));
    EXPECT_EQ(onScreenSummary(screen, std::nullopt), QStringLiteral("12:30 / Inbox"));
    EXPECT_FALSE(onScreenSummary({}, std::nullopt));
}

TEST(FrameTextOrderTest, TheSummaryStopsAtThreeHundredCharacters)
{
    const QString sentence = QString(199, QLatin1Char('a')) + QStringLiteral(".");
    const QString first = sentence + QLatin1Char(' ') + QString(149, QLatin1Char('b'));
    EXPECT_EQ(onScreenSummary({{first, QRectF(0, 0, 1, 0.1)}}, std::nullopt), sentence);

    const QString noEnd = QString(250, QLatin1Char('c'));
    const QList<FrameTextLine> pushed = {{noEnd, QRectF(0, 0, 1, 0.1)}, {QString(60, QLatin1Char('D')), QRectF(0, 0.2, 1, 0.1)}};
    EXPECT_EQ(onScreenSummary(pushed, std::nullopt), noEnd) << "joined with a slash: the first text alone";
    const QList<FrameTextLine> continued = {{noEnd, QRectF(0, 0, 1, 0.1)}, {QString(60, QLatin1Char('d')), QRectF(0, 0.2, 1, 0.1)}};
    EXPECT_EQ(onScreenSummary(continued, std::nullopt), noEnd);
}

} // namespace
} // namespace vl::agentdocs
