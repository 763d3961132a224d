#pragma once

// The one source of truth for the authorisation state of the five privacy permissions. It reads
// each state from the permission system, publishes it, asks for one permission at a time (the
// system's own prompt where there is one, the permission's settings page otherwise) and opens any
// settings page on behalf of other code.
//
// States change only through refresh(); each setter notifies only on a real change, so an
// unchanged refresh causes no view updates. Accessibility and the microphone are read at the
// first look at their state (quietly: that is their first value), not before: reading them starts
// the accessibility bus or opens the sound system, which only a capability that needs them, or a
// page that shows them, may do. At most one request is in flight; a request made
// while another runs is dropped without a message (nothing is queued), and activeRequest() names
// the one in flight.
//
// Main thread only.
#include "core/mac_permission.h"
#include "core/permission_authorization_state.h"
#include "core/permission_model.h"
#include "core/system_settings_page.h"
#include "platform/permissions/permission_system.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace vl::permissions {

// The callbacks through which permissions are asked for.
struct PermissionPrompts {
    // system: the real prompts of a PermissionSystem; inert: callbacks that do nothing (the
    // coordinator never consults the kind).
    enum class Kind { system, inert };

    Kind kind = Kind::inert;
    // Shows the system prompt and completes when the user has answered; the answer is ignored.
    std::function<QCoro::Task<void>()> requestMicrophone;
    std::function<QCoro::Task<void>()> requestSpeechRecognition;
    // Lets the system show its screen-capture prompt.
    std::function<void()> requestScreenRecording;
    // Opens a settings page; showInstructions when the desktop has no settings application to
    // open, so the caller's card instructions are all the user gets.
    std::function<platform::SettingsOpening(const core::SystemSettingsPage&)> openSystemSettings;

    // The prompts of `system`, which must outlive every copy.
    static PermissionPrompts system(platform::PermissionSystem& system);
    static PermissionPrompts inert();
};

// Reads one permission's status from the system.
using PermissionStatusReader = std::function<platform::PermissionStatus(core::MacPermission)>;

class PermissionCoordinator final : public QObject {
    Q_OBJECT

public:
    // The reader and the prompts of one permission system, which must outlive the coordinator.
    explicit PermissionCoordinator(platform::PermissionSystem& system, QObject* parent = nullptr);
    // Sets accessibility, input monitoring and screen recording to required, microphone and
    // speech recognition to notDetermined, no request in flight; then refreshes once, so a new
    // coordinator already holds the real states (accessibility's and the microphone's at the first
    // look).
    PermissionCoordinator(PermissionPrompts prompts, PermissionStatusReader reader, QObject* parent = nullptr);
    ~PermissionCoordinator() override;

    core::PermissionAuthorizationState accessibilityState() const { return state(core::MacPermission::accessibility); }
    core::PermissionAuthorizationState inputMonitoringState() const
    {
        return state(core::MacPermission::inputMonitoring);
    }
    core::PermissionAuthorizationState microphoneState() const { return state(core::MacPermission::microphone); }
    core::PermissionAuthorizationState speechState() const { return state(core::MacPermission::speechRecognition); }
    core::PermissionAuthorizationState screenRecordingState() const
    {
        return state(core::MacPermission::screenRecording);
    }

    core::PermissionAuthorizationState state(core::MacPermission permission) const;
    // The state as last read, without reading it (the initial state before the first look).
    core::PermissionAuthorizationState lastReadState(core::MacPermission permission) const;
    // Whether the state has been read (accessibility and the microphone wait for a first look).
    bool wasRead(core::MacPermission permission) const;
    // Why the permission is in its state, as the system explained it at the last refresh; empty
    // when it gave no reason.
    QString reason(core::MacPermission permission) const;
    std::optional<core::MacPermission> activeRequest() const { return m_activeRequest; }

    // Re-reads all five states (accessibility and the microphone once looked at), in case order,
    // writing each only when it differs.
    void refresh();

    // Asks for one permission; completes when the request is over. Callers read the states
    // afterwards. Microphone and speech recognition never asked: the system prompt, then a
    // refresh. Microphone and speech recognition otherwise: their settings page, no refresh.
    // Screen recording: the capture request, then its settings page. Accessibility and input
    // monitoring: their settings page. Granted already, or another request in flight: nothing.
    QCoro::Task<void> request(core::MacPermission permission);

    // Opens the permission's privacy page (the open-settings action).
    platform::SettingsOpening openSettings(core::MacPermission permission);
    // Opens any settings page (the open-system-settings action).
    platform::SettingsOpening openSystemSettings(const core::SystemSettingsPage& page);

    // How a permission in a state can be moved toward granted: none when granted; request for
    // microphone and speech recognition never asked; openSystemSettings otherwise.
    static core::PermissionRecoveryAction recoveryAction(core::MacPermission permission,
                                                         core::PermissionAuthorizationState state);

    // The permission system's name of a permission.
    static platform::PrivacyPermission platformPermission(core::MacPermission permission);

    // The state a system answer reads as: missing reads required. An access value the system may
    // add later (outside the enumeration) reads restricted.
    static core::PermissionAuthorizationState stateFor(platform::PrivacyAccess access);

Q_SIGNALS:
    // One permission's state (or its reason) changed; emitted once per changed permission.
    void stateChanged(core::MacPermission permission);
    void activeRequestChanged();
    // A settings page could not be opened on this desktop: whoever shows guidance for it should
    // show its written instructions.
    void settingsInstructionsNeeded(const core::SystemSettingsPage& page);

private:
    void setActiveRequest(std::optional<core::MacPermission> permission);
    void readAtFirstLook(core::MacPermission permission) const;

    PermissionPrompts m_prompts;
    PermissionStatusReader m_reader;
    // Read at the first look, which may come through a const reference.
    mutable std::array<platform::PermissionStatus, 5> m_statuses;
    mutable std::array<core::PermissionAuthorizationState, 5> m_states;
    mutable std::array<bool, 5> m_unread{};
    std::optional<core::MacPermission> m_activeRequest;
};

} // namespace vl::permissions
