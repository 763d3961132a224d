#pragma once

// The title-bar buttons of a window whose click the shortcut coach recognises. The zoom button
// counts as the full-screen button.
#include "support/coding.h"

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

template <>
struct vl::support::Coding<vl::shortcuts::StandardWindowControlKind> {
    static vl::shortcuts::StandardWindowControlKind decode(const Decoder& d);
    static QJsonValue encode(vl::shortcuts::StandardWindowControlKind value) { return toString(value); }
};
