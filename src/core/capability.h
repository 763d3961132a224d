#pragma once

// The eleven capabilities (plugins). The raw value is the identifier in every stored and
// exchanged form; it equals the case name.
#include "support/enum_names.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>
#include <set>

namespace vl::core {

enum class Capability {
    quickSearch,
    clipboardHistory,
    dictation,
    windowManagement,
    keyboardShortcutter,
    screenshotTools,
    snippets,
    timer,
    emojiPicker,
    translation,
    keystrokes,
};

// Case order (not catalogue order).
constexpr std::array<Capability, 11> allCasesOf(Capability)
{
    return {Capability::quickSearch,      Capability::clipboardHistory, Capability::dictation,
            Capability::windowManagement, Capability::keyboardShortcutter, Capability::screenshotTools,
            Capability::snippets,         Capability::timer,            Capability::emojiPicker,
            Capability::translation,      Capability::keystrokes};
}

QString toString(Capability capability);
std::optional<Capability> capabilityFromString(QStringView rawValue);

// The capabilities an installation already knew when the known-capability list was introduced.
const std::set<Capability>& initiallyKnownCapabilities();

inline size_t qHash(Capability capability, size_t seed = 0)
{
    return ::qHash(toString(capability), seed);
}

} // namespace vl::core
