#pragma once

// The title-bar buttons of a window whose click the shortcut coach recognises. The zoom button
// counts as the full-screen button.
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vl::shortcuts {

enum class StandardWindowControlKind { close, minimize, fullScreen };

constexpr std::array<StandardWindowControlKind, 3> allCasesOf(StandardWindowControlKind)
{
    return {StandardWindowControlKind::close, StandardWindowControlKind::minimize,
            StandardWindowControlKind::fullScreen};
}
QString toString(StandardWindowControlKind kind);
std::optional<StandardWindowControlKind> standardWindowControlKindFromString(QStringView rawValue);

} // namespace vl::shortcuts
