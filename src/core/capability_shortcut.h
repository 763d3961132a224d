#pragma once

// The system-wide keyboard shortcuts capabilities offer. The raw value is the persisted form;
// it equals the case name except screenshotAreaAndEdit, stored as "screenshotArea".
#include "support/enum_names.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>
#include <set>

namespace vl::core {

enum class CapabilityShortcut {
    quickSearch,
    clipboardHistory,
    dictation,
    cancelDictation,
    screenshotScreen,
    screenshotScreenAndEdit,
    screenshotAreaAndEdit,
    snippets,
    timer,
    emojiPicker,
    translation,
    keystrokes,
    screencast,
    screencastPause,
    screencastStop,
    screencastDiscard,
    screencastDraw,
};

constexpr std::array<CapabilityShortcut, 17> allCasesOf(CapabilityShortcut)
{
    using S = CapabilityShortcut;
    return {S::quickSearch,     S::clipboardHistory, S::dictation,       S::cancelDictation,
            S::screenshotScreen, S::screenshotScreenAndEdit, S::screenshotAreaAndEdit, S::snippets,
            S::timer,           S::emojiPicker,      S::translation,     S::keystrokes,
            S::screencast,      S::screencastPause,  S::screencastStop,  S::screencastDiscard,
            S::screencastDraw};
}

QString toString(CapabilityShortcut shortcut);
std::optional<CapabilityShortcut> capabilityShortcutFromString(QStringView rawValue);

// The shortcuts that had already received their defaults when no known-shortcut list is stored.
const std::set<CapabilityShortcut>& initiallyKnownCapabilityShortcuts();

inline size_t qHash(CapabilityShortcut shortcut, size_t seed = 0)
{
    return ::qHash(toString(shortcut), seed);
}

} // namespace vl::core
