#include "shortcuts/window_control_action_detector.h"

namespace vl::shortcuts {

std::optional<CoachingEvent> WindowControlActionDetector::detect(const WindowControlTrace& trace,
                                                                 const QString& applicationName,
                                                                 const QDateTime& occurredAt) const
{
    if (trace.schemaVersion != WindowControlTrace::currentSchemaVersion || !trace.prePresent
        || trace.shortcut.isEmpty() || !trace.shortcutEvidence)
        return std::nullopt;

    QString actionTitle;
    switch (trace.kind) {
    case StandardWindowControlKind::close:
        if (trace.postPresent)
            return std::nullopt;
        actionTitle = QStringLiteral("Close Window");
        break;
    case StandardWindowControlKind::minimize:
        if (trace.preMinimized != false || !trace.postPresent || trace.postMinimized != true)
            return std::nullopt;
        actionTitle = QStringLiteral("Minimize Window");
        break;
    case StandardWindowControlKind::fullScreen:
        if (trace.applicationProfile != WindowControlApplicationProfile::googleChrome || !trace.postPresent
            || !trace.frameChanged || !trace.preFullScreen || !trace.postFullScreen
            || *trace.preFullScreen == *trace.postFullScreen)
            return std::nullopt;
        actionTitle = *trace.preFullScreen ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen");
        break;
    }

    const auto canonical = core::KeyboardShortcutRegistry::canonicalShortcut(*trace.shortcutEvidence);
    if (!canonical)
        return std::nullopt;
    return CoachingEvent{QUuid::createUuid(), occurredAt, applicationName, actionTitle, canonical->displayText(),
                         trace.shortcutEvidence, LiveAXProvenance{}, false};
}

} // namespace vl::shortcuts
