#pragma once
// The three ways of editing a take in the review window, with their keys.
#include <QString>
#include <array>
#include <optional>

namespace vl::recording {

enum class RecordingEditTool { trim, crop, blur };
inline constexpr std::array<RecordingEditTool, 3> allEditTools{RecordingEditTool::trim, RecordingEditTool::crop,
                                                               RecordingEditTool::blur};

QString toString(RecordingEditTool tool);
std::optional<RecordingEditTool> editToolFromString(QStringView text);
// 1, 2, 3.
int number(RecordingEditTool tool);
QString keyLetter(RecordingEditTool tool);
QString title(RecordingEditTool tool);
QString symbolName(RecordingEditTool tool);
QString accessibilityIdentifier(RecordingEditTool tool);
// "t", "T" or "1" give trim, and so on; anything else none.
std::optional<RecordingEditTool> editToolForKey(const QString& key);

} // namespace vl::recording
