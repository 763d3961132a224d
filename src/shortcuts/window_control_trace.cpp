#include "shortcuts/window_control_trace.h"

#include "shortcuts/standard_window_control_kind_coding.h"
#include "shortcuts/window_control_application_profile_coding.h"
#include "support/coding.h"

namespace vl::shortcuts {

QJsonValue WindowControlTrace::toJson() const
{
    support::ObjectEncoder encoder;
    encoder.set(QStringLiteral("schemaVersion"), schemaVersion)
        .set(QStringLiteral("kind"), kind)
        .set(QStringLiteral("applicationProfile"), applicationProfile)
        .set(QStringLiteral("shortcut"), shortcut)
        .setIfPresent(QStringLiteral("shortcutEvidence"), shortcutEvidence)
        .set(QStringLiteral("prePresent"), prePresent)
        .set(QStringLiteral("postPresent"), postPresent)
        .setIfPresent(QStringLiteral("preMinimized"), preMinimized)
        .setIfPresent(QStringLiteral("postMinimized"), postMinimized)
        .setIfPresent(QStringLiteral("preFullScreen"), preFullScreen)
        .setIfPresent(QStringLiteral("postFullScreen"), postFullScreen)
        .set(QStringLiteral("frameChanged"), frameChanged);
    return encoder;
}

WindowControlTrace WindowControlTrace::decode(const support::Decoder& decoder)
{
    WindowControlTrace trace;
    trace.schemaVersion = decoder.decode<int>(QStringLiteral("schemaVersion"));
    trace.kind = decoder.decode<StandardWindowControlKind>(QStringLiteral("kind"));
    trace.applicationProfile = decoder.decode<WindowControlApplicationProfile>(QStringLiteral("applicationProfile"));
    trace.shortcut = decoder.decode<QString>(QStringLiteral("shortcut"));
    trace.shortcutEvidence = decoder.decodeIfPresent<core::AXShortcutEvidence>(QStringLiteral("shortcutEvidence"));
    trace.prePresent = decoder.decode<bool>(QStringLiteral("prePresent"));
    trace.postPresent = decoder.decode<bool>(QStringLiteral("postPresent"));
    trace.preMinimized = decoder.decodeIfPresent<bool>(QStringLiteral("preMinimized"));
    trace.postMinimized = decoder.decodeIfPresent<bool>(QStringLiteral("postMinimized"));
    trace.preFullScreen = decoder.decodeIfPresent<bool>(QStringLiteral("preFullScreen"));
    trace.postFullScreen = decoder.decodeIfPresent<bool>(QStringLiteral("postFullScreen"));
    trace.frameChanged = decoder.decode<bool>(QStringLiteral("frameChanged"));
    return trace;
}

} // namespace vl::shortcuts
