#pragma once

// A permission system that tests drive: every status is set by hand, a request for microphone or
// speech recognition waits until the test answers it (or is answered at once when an automatic
// answer is set), and every screen-capture request and opened settings pane is recorded.
//
// Answering yes makes the permission granted, no makes it denied, as the system's prompts do.
#include "platform/permissions/permission_system.h"

#include <QList>
#include <QObject>

#include <array>
#include <coroutine>
#include <optional>

namespace vl::platform {

class SimulatedPermissionSystem final : public QObject, public PermissionSystem {
    Q_OBJECT

public:
    // Starts as a system that never asked: accessibility, input monitoring and screen recording
    // missing, microphone and speech recognition notDetermined.
    explicit SimulatedPermissionSystem(QObject* parent = nullptr);

    PermissionStatus status(PrivacyPermission permission) const override;
    QCoro::Task<void> requestAccess(PrivacyPermission permission) override;
    void requestScreenCapture() override;
    SettingsOpening openSettings(SettingsPane pane) override;

    // ---- driving --------------------------------------------------------------------------
    void setStatus(PrivacyPermission permission, PermissionStatus status);
    void setAccess(PrivacyPermission permission, PrivacyAccess access);
    void setAll(PrivacyAccess access);

    // The request waiting for an answer; none when no prompt shows.
    std::optional<PrivacyPermission> pendingRequest() const { return m_pending; }
    // Answers the waiting prompt: granted or denied, then the request completes (on the spot).
    // Precondition: a request is pending.
    void answer(bool allow);
    // Requests made from now on are answered at once (none: they wait for answer()).
    void setAutomaticAnswer(std::optional<bool> allow) { m_automaticAnswer = allow; }

    // What the program asked for, in order.
    QList<PrivacyPermission> requests() const { return m_requests; }
    int screenCaptureRequests() const { return m_screenCaptureRequests; }
    QList<SettingsPane> openedPanes() const { return m_openedPanes; }
    // What openSettings answers (opened by default).
    void setSettingsOpening(SettingsOpening opening) { m_settingsOpening = opening; }

Q_SIGNALS:
    void answered();

private:
    // Suspends the request until answer() resumes it, on the spot.
    struct AnswerAwaiter {
        SimulatedPermissionSystem* system;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { system->m_waiting = waiting; }
        void await_resume() const noexcept {}
    };

    std::coroutine_handle<> m_waiting;
    std::array<PermissionStatus, 5> m_statuses;
    std::optional<PrivacyPermission> m_pending;
    std::optional<bool> m_automaticAnswer;
    QList<PrivacyPermission> m_requests;
    int m_screenCaptureRequests = 0;
    QList<SettingsPane> m_openedPanes;
    SettingsOpening m_settingsOpening = SettingsOpening::opened;
};

} // namespace vl::platform
