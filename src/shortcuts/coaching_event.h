#pragma once

// One action the user did with the pointer that a keyboard shortcut does too, as every detector
// of the shortcut coach reports it.
//
// Kept with the window-control monitor, the first detector below the coach capability; the
// coach's history gives it its JSON form.
#include "core/keyboard_shortcut_registry.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace vl::shortcuts {

// Where the shortcut text of an event came from.
struct CharacterizedDefaultProvenance {
    QString adapterID;
    QString compatibleApplicationVersion;
    friend bool operator==(const CharacterizedDefaultProvenance&, const CharacterizedDefaultProvenance&) = default;
};
// Read from the live accessibility attributes of what was clicked.
struct LiveAXProvenance {
    friend bool operator==(const LiveAXProvenance&, const LiveAXProvenance&) = default;
};
struct LegacyUnknownProvenance {
    friend bool operator==(const LegacyUnknownProvenance&, const LegacyUnknownProvenance&) = default;
};
using ShortcutProvenance = std::variant<CharacterizedDefaultProvenance, LiveAXProvenance, LegacyUnknownProvenance>;

struct CoachingEvent {
    QUuid id;
    QDateTime occurredAt;
    QString applicationName;
    QString actionTitle;
    // Glyph text: "⌘W".
    QString shortcut;
    // Present only with LiveAXProvenance.
    std::optional<core::AXShortcutEvidence> rawShortcutEvidence;
    ShortcutProvenance shortcutProvenance = LegacyUnknownProvenance{};
    bool isRead = false;

    friend bool operator==(const CoachingEvent&, const CoachingEvent&) = default;
};

} // namespace vl::shortcuts
