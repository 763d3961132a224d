#include "platform/permissions/simulated_permission_system.h"

#include "support/precondition.h"

#include <utility>

namespace vl::platform {

namespace {

size_t indexOf(PrivacyPermission permission)
{
    return static_cast<size_t>(permission);
}

} // namespace

SimulatedPermissionSystem::SimulatedPermissionSystem(QObject* parent)
    : QObject(parent)
{
    m_statuses.fill(PermissionStatus{PrivacyAccess::missing, {}});
    m_statuses[indexOf(PrivacyPermission::microphone)] = {PrivacyAccess::notDetermined, {}};
    m_statuses[indexOf(PrivacyPermission::speechRecognition)] = {PrivacyAccess::notDetermined, {}};
}

PermissionStatus SimulatedPermissionSystem::status(PrivacyPermission permission) const
{
    return m_statuses[indexOf(permission)];
}

QCoro::Task<void> SimulatedPermissionSystem::requestAccess(PrivacyPermission permission)
{
    VL_PRECONDITION(permission == PrivacyPermission::microphone || permission == PrivacyPermission::speechRecognition,
                    "only microphone and speech recognition have a prompt");
    VL_PRECONDITION(!m_pending, "one system prompt at a time");
    m_requests.append(permission);
    // Like the system, a prompt shows only while the permission was never asked.
    if (status(permission).access != PrivacyAccess::notDetermined)
        co_return;
    if (m_automaticAnswer) {
        setAccess(permission, *m_automaticAnswer ? PrivacyAccess::granted : PrivacyAccess::denied);
        co_return;
    }
    m_pending = permission;
    co_await AnswerAwaiter{this};
}

void SimulatedPermissionSystem::answer(bool allow)
{
    VL_PRECONDITION(m_pending.has_value(), "no prompt waits for an answer");
    const PrivacyPermission permission = *m_pending;
    m_pending.reset();
    setAccess(permission, allow ? PrivacyAccess::granted : PrivacyAccess::denied);
    Q_EMIT answered();
    if (std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}

void SimulatedPermissionSystem::requestScreenCapture()
{
    ++m_screenCaptureRequests;
}

SettingsOpening SimulatedPermissionSystem::openSettings(SettingsPane pane)
{
    m_openedPanes.append(pane);
    return m_settingsOpening;
}

void SimulatedPermissionSystem::setStatus(PrivacyPermission permission, PermissionStatus status)
{
    m_statuses[indexOf(permission)] = std::move(status);
}

void SimulatedPermissionSystem::setAccess(PrivacyPermission permission, PrivacyAccess access)
{
    setStatus(permission, {access, {}});
}

void SimulatedPermissionSystem::setAll(PrivacyAccess access)
{
    for (PrivacyPermission permission : allCasesOf(PrivacyPermission{}))
        setAccess(permission, access);
}

} // namespace vl::platform
