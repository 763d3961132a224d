#include "capabilities/screengrabs/editor/screenshot_annotation.h"

#include "platform/ui/system_color.h"

#include <cmath>

namespace vl::screengrabs {

QString toString(ScreenshotAnnotationColor color)
{
    static const QStringList names = {"red", "yellow", "green", "blue", "black", "white"};
    return names.value(int(color));
}

QColor drawingColor(ScreenshotAnnotationColor color)
{
    switch (color) {
    case ScreenshotAnnotationColor::red:
        return platform::systemColor(platform::SystemColor::red, false);
    case ScreenshotAnnotationColor::yellow:
        return platform::systemColor(platform::SystemColor::yellow, false);
    case ScreenshotAnnotationColor::green:
        return platform::systemColor(platform::SystemColor::green, false);
    case ScreenshotAnnotationColor::blue:
        return platform::systemColor(platform::SystemColor::blue, false);
    case ScreenshotAnnotationColor::black:
        return Qt::black;
    case ScreenshotAnnotationColor::white:
        break;
    }
    return Qt::white;
}

QString toString(ScreenshotEditorTool tool)
{
    static const QStringList names = {"arrow", "text", "draw", "pixelate", "redact"};
    return names.value(int(tool));
}

QString number(ScreenshotEditorTool tool)
{
    return QString::number(int(tool) + 1);
}

QString letter(ScreenshotEditorTool tool)
{
    static const QStringList letters = {"a", "t", "d", "b", "r"};
    return letters.value(int(tool));
}

bool usesColor(ScreenshotEditorTool tool)
{
    return tool != ScreenshotEditorTool::pixelate && tool != ScreenshotEditorTool::redact;
}

std::optional<ScreenshotEditorTool> toolForKey(const QString& characters)
{
    const QString key = characters.toLower();
    for (const ScreenshotEditorTool tool : allCasesOf(ScreenshotEditorTool{})) {
        if (key == number(tool) || key == letter(tool))
            return tool;
    }
    return std::nullopt;
}

bool ScreenshotAnnotation::isWorthKeeping() const
{
    return std::visit(
        [](const auto& k) -> bool {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Pixelate> || std::is_same_v<K, Redact>) {
                const QRectF r = k.rect.normalized();
                return r.width() >= 3 && r.height() >= 3;
            } else if constexpr (std::is_same_v<K, Arrow>) {
                return std::hypot(k.end.x() - k.start.x(), k.end.y() - k.start.y()) >= 6;
            } else if constexpr (std::is_same_v<K, Freehand>) {
                return k.points.size() >= 2;
            } else {
                return !k.string.trimmed().isEmpty();
            }
        },
        kind);
}

void ScreenshotEditorHistory::record()
{
    undoStack.push_back(annotations);
    if (undoStack.size() > undoLimit)
        undoStack.erase(undoStack.begin(), undoStack.begin() + std::ptrdiff_t(undoStack.size() - undoLimit));
    redoStack.clear();
}

void ScreenshotEditorHistory::undo()
{
    if (undoStack.empty())
        return;
    redoStack.push_back(std::move(annotations));
    annotations = std::move(undoStack.back());
    undoStack.pop_back();
}

void ScreenshotEditorHistory::redo()
{
    if (redoStack.empty())
        return;
    undoStack.push_back(std::move(annotations));
    annotations = std::move(redoStack.back());
    redoStack.pop_back();
}

} // namespace vl::screengrabs
