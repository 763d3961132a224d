#include "capabilities/coach/shortcut_coach_status.h"

#include <algorithm>

namespace vl::coach {

ShortcutCoachStatus::ShortcutCoachStatus(QObject* parent)
    : QObject(parent)
{
}

void ShortcutCoachStatus::refresh(const ManualActionDetector& detector)
{
    const std::vector<RequiredPermission> missing = detector.permissions().missingPermissions();
    DetectorStatus status = detector.operationalStatus();
    if (status.kind == DetectorStatus::Kind::stopped || missing.empty()) {
        if (status.kind == DetectorStatus::Kind::permissionRequired)
            status = DetectorStatus::stopped();
    } else {
        status = DetectorStatus::permissionRequired(missing);
    }
    const bool accessibility =
        std::find(missing.begin(), missing.end(), RequiredPermission::accessibility) == missing.end();
    const bool input = std::find(missing.begin(), missing.end(), RequiredPermission::inputMonitoring) == missing.end();
    bool changedAny = false;
    if (status != m_detectorStatus) {
        m_detectorStatus = std::move(status);
        changedAny = true;
    }
    if (accessibility != m_isAccessibilityTrusted) {
        m_isAccessibilityTrusted = accessibility;
        changedAny = true;
    }
    if (input != m_isInputMonitoringAuthorized) {
        m_isInputMonitoringAuthorized = input;
        changedAny = true;
    }
    if (changedAny)
        Q_EMIT changed();
}

void ShortcutCoachStatus::showStopped()
{
    if (m_detectorStatus == DetectorStatus::stopped())
        return;
    m_detectorStatus = DetectorStatus::stopped();
    Q_EMIT changed();
}

} // namespace vl::coach
