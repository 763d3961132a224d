#pragma once

// The marks of the screenshot editor (arrow, text, freehand line, pixelated and redacted
// rectangles), their six colours, the five tools with their keys, and the list of marks with its
// undo and redo stacks. Geometry is in the source image's points, origin top-left, y down.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace vl::screengrabs {

enum class ScreenshotAnnotationColor { red, yellow, green, blue, black, white };
constexpr std::array<ScreenshotAnnotationColor, 6> allCasesOf(ScreenshotAnnotationColor)
{
    using C = ScreenshotAnnotationColor;
    return {C::red, C::yellow, C::green, C::blue, C::black, C::white};
}
QString toString(ScreenshotAnnotationColor color);
// The drawing colour: the desktop palette's red, yellow, green and blue; black; white.
QColor drawingColor(ScreenshotAnnotationColor color);

enum class ScreenshotEditorTool { arrow, text, draw, pixelate, redact };
constexpr std::array<ScreenshotEditorTool, 5> allCasesOf(ScreenshotEditorTool)
{
    using T = ScreenshotEditorTool;
    return {T::arrow, T::text, T::draw, T::pixelate, T::redact};
}
QString toString(ScreenshotEditorTool tool);
QString number(ScreenshotEditorTool tool);
QString letter(ScreenshotEditorTool tool);
bool usesColor(ScreenshotEditorTool tool);
// The tool whose number or letter the typed text is (case-insensitive).
std::optional<ScreenshotEditorTool> toolForKey(const QString& characters);

struct ScreenshotAnnotation {
    struct Pixelate {
        QRectF rect;
        friend bool operator==(const Pixelate&, const Pixelate&) = default;
    };
    struct Redact {
        QRectF rect;
        friend bool operator==(const Redact&, const Redact&) = default;
    };
    struct Arrow {
        QPointF start;
        QPointF end;
        friend bool operator==(const Arrow&, const Arrow&) = default;
    };
    struct Freehand {
        std::vector<QPointF> points;
        friend bool operator==(const Freehand&, const Freehand&) = default;
    };
    struct Text {
        QPointF origin;
        QString string;
        friend bool operator==(const Text&, const Text&) = default;
    };
    using Kind = std::variant<Pixelate, Redact, Arrow, Freehand, Text>;

    QUuid id;
    Kind kind;
    ScreenshotAnnotationColor color = ScreenshotAnnotationColor::red;
    double lineWidth = 4;
    double fontSize = 24;

    static ScreenshotAnnotation make(Kind kind, ScreenshotAnnotationColor color)
    {
        return {QUuid::createUuid(), std::move(kind), color, 4, 24};
    }
    // Big enough to keep: rectangles 3 x 3 points, arrows 6 points long, lines of two points,
    // texts that are not blank.
    bool isWorthKeeping() const;

    friend bool operator==(const ScreenshotAnnotation&, const ScreenshotAnnotation&) = default;
};

struct ScreenshotEditorHistory {
    static constexpr size_t undoLimit = 100;

    std::vector<ScreenshotAnnotation> annotations;
    std::vector<std::vector<ScreenshotAnnotation>> undoStack;
    std::vector<std::vector<ScreenshotAnnotation>> redoStack;

    void record();
    void undo();
    void redo();

    friend bool operator==(const ScreenshotEditorHistory&, const ScreenshotEditorHistory&) = default;
};

} // namespace vl::screengrabs
