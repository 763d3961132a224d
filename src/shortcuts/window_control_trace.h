#pragma once

// What the window-control monitor saw of one click: the button, the application's profile, the
// menu shortcut for the same action and the window's state before and after. Coded as JSON so a
// click can be kept and replayed against the detector.
#include "shortcuts/standard_window_control_kind.h"
#include "shortcuts/window_control_application_profile.h"

#include "core/keyboard_shortcut_registry.h"

#include <QString>

#include <optional>

class QJsonValue;

namespace vl::support {
class Decoder;
}

namespace vl::shortcuts {

struct WindowControlTrace {
    static constexpr int currentSchemaVersion = 1;

    int schemaVersion = currentSchemaVersion;
    StandardWindowControlKind kind = StandardWindowControlKind::close;
    WindowControlApplicationProfile applicationProfile = WindowControlApplicationProfile::other;
    // Glyph text; empty when the evidence forms no known shortcut.
    QString shortcut;
    std::optional<core::AXShortcutEvidence> shortcutEvidence;
    bool prePresent = false;
    bool postPresent = false;
    std::optional<bool> preMinimized;
    std::optional<bool> postMinimized;
    std::optional<bool> preFullScreen;
    std::optional<bool> postFullScreen;
    // The window's width or height changed by more than 20 points.
    bool frameChanged = false;

    // Keys "schemaVersion", "kind", "applicationProfile", "shortcut", "shortcutEvidence",
    // "prePresent", "postPresent", "preMinimized", "postMinimized", "preFullScreen",
    // "postFullScreen", "frameChanged"; the optional ones are left out when unknown and may be
    // absent when decoding, every other key is required.
    QJsonValue toJson() const;
    static WindowControlTrace decode(const support::Decoder& decoder);

    friend bool operator==(const WindowControlTrace&, const WindowControlTrace&) = default;
};

} // namespace vl::shortcuts
