#pragma once

// Live drawing during a take: the tools, colours and lifetimes, one drawn mark, and the drawing of a
// take (finished marks plus the mark in progress) with its fading rule and how a mark is painted.
// Points are in one display's canvas: origin at its top-left, y downwards. Times are seconds on the
// overlays' clock. No windows, no timers; main thread only.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <variant>

class QPainter;

namespace vl::recording {

enum class RecordingDrawingTool { pen, arrow, highlighter, rectangle };
enum class RecordingDrawingColor { red, yellow, green, blue, white };
enum class RecordingMarkLifetime { fades, stays };

inline constexpr std::array<RecordingDrawingTool, 4> allRecordingDrawingTools{
    RecordingDrawingTool::pen, RecordingDrawingTool::arrow, RecordingDrawingTool::highlighter,
    RecordingDrawingTool::rectangle};
inline constexpr std::array<RecordingDrawingColor, 5> allRecordingDrawingColors{
    RecordingDrawingColor::red, RecordingDrawingColor::yellow, RecordingDrawingColor::green,
    RecordingDrawingColor::blue, RecordingDrawingColor::white};
inline constexpr std::array<RecordingMarkLifetime, 2> allRecordingMarkLifetimes{RecordingMarkLifetime::fades,
                                                                                 RecordingMarkLifetime::stays};

QString toString(RecordingDrawingTool tool);
QString toString(RecordingDrawingColor color);
QString toString(RecordingMarkLifetime lifetime);
std::optional<RecordingDrawingTool> recordingDrawingToolFromString(QStringView text);
std::optional<RecordingDrawingColor> recordingDrawingColorFromString(QStringView text);
std::optional<RecordingMarkLifetime> recordingMarkLifetimeFromString(QStringView text);
QColor systemColor(RecordingDrawingColor color);

struct RecordingDrawingStyle {
    RecordingDrawingTool tool = RecordingDrawingTool::pen;
    RecordingDrawingColor color = RecordingDrawingColor::red;
    RecordingMarkLifetime lifetime = RecordingMarkLifetime::fades;
    friend bool operator==(const RecordingDrawingStyle&, const RecordingDrawingStyle&) = default;
};

struct RecordingMark {
    struct Pen {
        QList<QPointF> points;
        friend bool operator==(const Pen&, const Pen&) = default;
    };
    struct Highlighter {
        QList<QPointF> points;
        friend bool operator==(const Highlighter&, const Highlighter&) = default;
    };
    struct Arrow {
        QPointF start, end;
        friend bool operator==(const Arrow&, const Arrow&) = default;
    };
    struct Rectangle {
        QPointF from, to;
        friend bool operator==(const Rectangle&, const Rectangle&) = default;
    };
    using Kind = std::variant<Pen, Highlighter, Arrow, Rectangle>;

    QUuid id;
    quint32 display = 0;
    Kind kind;
    RecordingDrawingColor color = RecordingDrawingColor::red;
    RecordingMarkLifetime lifetime = RecordingMarkLifetime::fades;
    std::optional<double> finishedAt;

    // The area the mark may paint; null for a stroke without points.
    QRectF bounds() const;
    bool isWorthKeeping() const;
    void draw(QPainter& painter, double opacity) const;
    // 1 while in progress or staying; a fading mark fades out from 3 s to 3.5 s after it finished.
    double opacity(double now) const;

    friend bool operator==(const RecordingMark&, const RecordingMark&) = default;
};

struct RecordingVisibleMark {
    RecordingMark mark;
    double opacity = 1;
    friend bool operator==(const RecordingVisibleMark&, const RecordingVisibleMark&) = default;
};

struct RecordingDrawing {
    // A pen or highlighter mark keeps at most this many points; a longer stroke goes on as a new
    // mark, so that a repaint never walks an unbounded polyline.
    static constexpr qsizetype maximumPoints = 20000;

    QList<RecordingMark> marks;
    std::optional<RecordingMark> current;

    bool isEmpty() const { return marks.isEmpty() && !current; }
    void begin(quint32 display, const RecordingDrawingStyle& style, QPointF point);
    // `now` finishes a full stroke before it goes on as a new mark.
    std::optional<QRectF> extend(QPointF point, double now = 0);
    std::optional<RecordingMark> finish(double now);
    QList<RecordingMark> clear();
    QList<RecordingMark> removeMarks(const QSet<quint32>& displaysToKeep);
    QList<RecordingMark> removeExpiredMarks(double now);
    QList<RecordingMark> fadingMarks(double now) const;
    bool hasUnexpiredFadingMarks(double now) const;
    QList<RecordingVisibleMark> visibleMarks(quint32 display, double now) const;

    friend bool operator==(const RecordingDrawing&, const RecordingDrawing&) = default;
};

} // namespace vl::recording
