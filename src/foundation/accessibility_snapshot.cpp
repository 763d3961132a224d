#include "foundation/accessibility_snapshot.h"

#include "support/coding.h"

namespace vl::foundation {

QJsonValue AXFrameSnapshot::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("x"), x)
        .set(QStringLiteral("y"), y)
        .set(QStringLiteral("width"), width)
        .set(QStringLiteral("height"), height);
}

AXFrameSnapshot AXFrameSnapshot::decode(const support::Decoder& decoder)
{
    return AXFrameSnapshot{
        .x = decoder.decode<double>(QStringLiteral("x")),
        .y = decoder.decode<double>(QStringLiteral("y")),
        .width = decoder.decode<double>(QStringLiteral("width")),
        .height = decoder.decode<double>(QStringLiteral("height")),
    };
}

QJsonValue AXNodeSnapshot::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("token"), token)
        .setIfPresent(QStringLiteral("role"), role)
        .setIfPresent(QStringLiteral("subrole"), subrole)
        .setIfPresent(QStringLiteral("title"), title)
        .setIfPresent(QStringLiteral("elementDescription"), elementDescription)
        .setIfPresent(QStringLiteral("identifier"), identifier)
        .setIfPresent(QStringLiteral("value"), value)
        .setIfPresent(QStringLiteral("selected"), selected)
        .setIfPresent(QStringLiteral("enabled"), enabled)
        .set(QStringLiteral("actions"), actions)
        .setIfPresent(QStringLiteral("frame"), frame)
        .setIfPresent(QStringLiteral("menuShortcut"), menuShortcut)
        .setIfPresent(QStringLiteral("menuShortcutEvidence"), menuShortcutEvidence);
}

AXNodeSnapshot AXNodeSnapshot::decode(const support::Decoder& decoder)
{
    return AXNodeSnapshot{
        .token = decoder.decode<QString>(QStringLiteral("token")),
        .role = decoder.decodeIfPresent<QString>(QStringLiteral("role")),
        .subrole = decoder.decodeIfPresent<QString>(QStringLiteral("subrole")),
        .title = decoder.decodeIfPresent<QString>(QStringLiteral("title")),
        .elementDescription = decoder.decodeIfPresent<QString>(QStringLiteral("elementDescription")),
        .identifier = decoder.decodeIfPresent<QString>(QStringLiteral("identifier")),
        .value = decoder.decodeIfPresent<QString>(QStringLiteral("value")),
        .selected = decoder.decodeIfPresent<bool>(QStringLiteral("selected")),
        .enabled = decoder.decodeIfPresent<bool>(QStringLiteral("enabled")),
        .actions = decoder.decode<QStringList>(QStringLiteral("actions")),
        .frame = decoder.decodeIfPresent<AXFrameSnapshot>(QStringLiteral("frame")),
        .menuShortcut = decoder.decodeIfPresent<QString>(QStringLiteral("menuShortcut")),
        .menuShortcutEvidence = decoder.decodeIfPresent<core::AXShortcutEvidence>(QStringLiteral("menuShortcutEvidence")),
    };
}

QJsonValue AccessibilitySnapshot::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("pid"), pid)
        .setIfPresent(QStringLiteral("bundleIdentifier"), bundleIdentifier)
        .setIfPresent(QStringLiteral("applicationVersion"), applicationVersion)
        .set(QStringLiteral("applicationName"), applicationName)
        .set(QStringLiteral("hit"), hit)
        .set(QStringLiteral("ancestors"), ancestors);
}

AccessibilitySnapshot AccessibilitySnapshot::decode(const support::Decoder& decoder)
{
    return AccessibilitySnapshot{
        .pid = decoder.decode<qint32>(QStringLiteral("pid")),
        .bundleIdentifier = decoder.decodeIfPresent<QString>(QStringLiteral("bundleIdentifier")),
        .applicationVersion = decoder.decodeIfPresent<QString>(QStringLiteral("applicationVersion")),
        .applicationName = decoder.decode<QString>(QStringLiteral("applicationName")),
        .hit = decoder.decode<AXNodeSnapshot>(QStringLiteral("hit")),
        .ancestors = decoder.decode<std::vector<AXNodeSnapshot>>(QStringLiteral("ancestors")),
    };
}

} // namespace vl::foundation
