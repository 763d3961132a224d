#include "recording/edit/ui/recording_edit_tool.h"

namespace vl::recording {

QString toString(RecordingEditTool tool)
{
    switch (tool) {
    case RecordingEditTool::trim: return QStringLiteral("trim");
    case RecordingEditTool::crop: return QStringLiteral("crop");
    case RecordingEditTool::blur: return QStringLiteral("blur");
    }
    return {};
}

std::optional<RecordingEditTool> editToolFromString(QStringView text)
{
    for (auto tool : allEditTools)
        if (toString(tool) == text)
            return tool;
    return std::nullopt;
}

int number(RecordingEditTool tool) { return int(tool) + 1; }

QString keyLetter(RecordingEditTool tool) { return toString(tool).left(1); }

QString title(RecordingEditTool tool)
{
    switch (tool) {
    case RecordingEditTool::trim: return QStringLiteral("Trim");
    case RecordingEditTool::crop: return QStringLiteral("Crop");
    case RecordingEditTool::blur: return QStringLiteral("Blur");
    }
    return {};
}

QString symbolName(RecordingEditTool tool)
{
    switch (tool) {
    case RecordingEditTool::trim: return QStringLiteral("timeline.selection");
    case RecordingEditTool::crop: return QStringLiteral("crop");
    case RecordingEditTool::blur: return QStringLiteral("square.grid.3x3.fill");
    }
    return {};
}

QString accessibilityIdentifier(RecordingEditTool tool)
{
    return QStringLiteral("screencast.review.tool.") + toString(tool);
}

std::optional<RecordingEditTool> editToolForKey(const QString& key)
{
    const QString lower = key.toLower();
    for (auto tool : allEditTools)
        if (lower == QString::number(number(tool)) || lower == keyLetter(tool))
            return tool;
    return std::nullopt;
}

} // namespace vl::recording
