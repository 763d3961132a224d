#pragma once

// Whether the coach works, as its settings page tells it: the detector's state as the user should
// see it and the two permissions. Each field changes (and `changed` fires) only on a real change.
//
// Main thread only.
#include "capabilities/coach/detection/manual_action_detector.h"

#include <QObject>

namespace vl::coach {

class ShortcutCoachStatus final : public QObject {
    Q_OBJECT
public:
    explicit ShortcutCoachStatus(QObject* parent = nullptr);

    const DetectorStatus& detectorStatus() const { return m_detectorStatus; }
    bool isAccessibilityTrusted() const { return m_isAccessibilityTrusted; }
    bool isInputMonitoringAuthorized() const { return m_isInputMonitoringAuthorized; }

    // Reads the permissions again: a stopped detector, or one with nothing missing, shows its own
    // state (a stale permissionRequired as stopped); otherwise the permissions missing now.
    void refresh(const ManualActionDetector& detector);
    // The coach is off: stopped, without reading any permission (the last ones read stay).
    void showStopped();

Q_SIGNALS:
    void changed();

private:
    DetectorStatus m_detectorStatus;
    bool m_isAccessibilityTrusted = false;
    bool m_isInputMonitoringAuthorized = false;
};

} // namespace vl::coach
