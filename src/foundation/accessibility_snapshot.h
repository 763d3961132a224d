#pragma once

// What a user-interface element of another application was at one moment, and where it sat:
// the owning application, the element itself and its ancestors up to the application element.
// The shortcut coach keeps one with each candidate action it examines. Values compare field by
// field and travel as JSON under the field names; absent optional fields are left out.
//
// A password field's value is never part of a snapshot.
#include "core/keyboard_shortcut_registry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QJsonValue;

namespace vl::support {
class Decoder;
}

namespace vl::foundation {

// Position and size in the screen coordinates the accessibility interface reports (origin at the
// top left of the primary display).
struct AXFrameSnapshot {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    QJsonValue toJson() const;
    static AXFrameSnapshot decode(const support::Decoder& decoder);

    friend bool operator==(const AXFrameSnapshot&, const AXFrameSnapshot&) = default;
};

struct AXNodeSnapshot {
    QString token; // the element's hash in lower-case base 16
    std::optional<QString> role;
    std::optional<QString> subrole;
    std::optional<QString> title;
    std::optional<QString> elementDescription;
    std::optional<QString> identifier;
    std::optional<QString> value;
    std::optional<bool> selected;
    std::optional<bool> enabled;
    QStringList actions; // ascending
    std::optional<AXFrameSnapshot> frame;
    std::optional<QString> menuShortcut; // display text of the canonical shortcut
    std::optional<core::AXShortcutEvidence> menuShortcutEvidence;

    QJsonValue toJson() const;
    static AXNodeSnapshot decode(const support::Decoder& decoder);

    friend bool operator==(const AXNodeSnapshot&, const AXNodeSnapshot&) = default;
};

struct AccessibilitySnapshot {
    // The most ancestors a snapshot keeps.
    static constexpr int maximumAncestors = 8;
    // The application name when the process has no running application with a name.
    static inline const QString fallbackApplicationName = QStringLiteral("Current app");

    qint32 pid = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> applicationVersion;
    QString applicationName;
    AXNodeSnapshot hit;
    std::vector<AXNodeSnapshot> ancestors; // nearest parent first, ending with the application when reached

    QJsonValue toJson() const;
    static AccessibilitySnapshot decode(const support::Decoder& decoder);

    friend bool operator==(const AccessibilitySnapshot&, const AccessibilitySnapshot&) = default;
};

} // namespace vl::foundation
