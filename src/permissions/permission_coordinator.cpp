#include "permissions/permission_coordinator.h"

#include "support/main_thread.h"
#include "support/precondition.h"

#include <QPointer>

namespace vl::permissions {

using core::MacPermission;
using core::PermissionAuthorizationState;
using core::PermissionRecoveryAction;
using core::SystemSettingsPage;

namespace {

size_t indexOf(MacPermission permission)
{
    return static_cast<size_t>(permission);
}

platform::SettingsPane paneOf(const SystemSettingsPage& page)
{
    switch (page.kind()) {
    case SystemSettingsPage::Kind::privacy:
        return static_cast<platform::SettingsPane>(static_cast<int>(*page.permission()));
    case SystemSettingsPage::Kind::filesAndFolders:
        return platform::SettingsPane::filesAndFolders;
    case SystemSettingsPage::Kind::keyboardShortcuts:
        return platform::SettingsPane::keyboardShortcuts;
    case SystemSettingsPage::Kind::languageAndRegion:
        return platform::SettingsPane::languageAndRegion;
    case SystemSettingsPage::Kind::appleAccount:
        return platform::SettingsPane::account;
    }
    return platform::SettingsPane::account;
}

} // namespace

PermissionPrompts PermissionPrompts::system(platform::PermissionSystem& system)
{
    PermissionPrompts prompts;
    prompts.kind = Kind::system;
    prompts.requestMicrophone = [&system] { return system.requestAccess(platform::PrivacyPermission::microphone); };
    prompts.requestSpeechRecognition
        = [&system] { return system.requestAccess(platform::PrivacyPermission::speechRecognition); };
    prompts.requestScreenRecording = [&system] { system.requestScreenCapture(); };
    prompts.openSystemSettings = [&system](const SystemSettingsPage& page) { return system.openSettings(paneOf(page)); };
    return prompts;
}

PermissionPrompts PermissionPrompts::inert()
{
    PermissionPrompts prompts;
    prompts.kind = Kind::inert;
    prompts.requestMicrophone = []() -> QCoro::Task<void> { co_return; };
    prompts.requestSpeechRecognition = []() -> QCoro::Task<void> { co_return; };
    prompts.requestScreenRecording = [] {};
    prompts.openSystemSettings = [](const SystemSettingsPage&) { return platform::SettingsOpening::showInstructions; };
    return prompts;
}

PermissionCoordinator::PermissionCoordinator(platform::PermissionSystem& system, QObject* parent)
    : PermissionCoordinator(PermissionPrompts::system(system),
                            [&system](MacPermission permission) { return system.status(platformPermission(permission)); },
                            parent)
{
    // What changes on its own (a sound server that started, so a microphone) is read again then.
    system.watchChanges([self = QPointer<PermissionCoordinator>(this)] {
        if (self)
            self->refresh();
    });
}

PermissionCoordinator::PermissionCoordinator(PermissionPrompts prompts, PermissionStatusReader reader, QObject* parent)
    : QObject(parent)
    , m_prompts(std::move(prompts))
    , m_reader(std::move(reader))
{
    VL_PRECONDITION(m_reader != nullptr, "the coordinator needs a status reader");
    using S = PermissionAuthorizationState;
    m_states = {S::required, S::required, S::notDetermined, S::notDetermined, S::required};
    // Reading these starts a service (the accessibility bus, the sound system): only a look does.
    m_unread[indexOf(MacPermission::accessibility)] = true;
    m_unread[indexOf(MacPermission::microphone)] = true;
    refresh();
}

PermissionCoordinator::~PermissionCoordinator() = default;

PermissionAuthorizationState PermissionCoordinator::state(MacPermission permission) const
{
    readAtFirstLook(permission);
    return m_states[indexOf(permission)];
}

PermissionAuthorizationState PermissionCoordinator::lastReadState(MacPermission permission) const
{
    return m_states[indexOf(permission)];
}

bool PermissionCoordinator::wasRead(MacPermission permission) const
{
    return !m_unread[indexOf(permission)];
}

QString PermissionCoordinator::reason(MacPermission permission) const
{
    readAtFirstLook(permission);
    return m_statuses[indexOf(permission)].reason;
}

platform::PrivacyPermission PermissionCoordinator::platformPermission(MacPermission permission)
{
    switch (permission) {
    case MacPermission::accessibility:
        return platform::PrivacyPermission::accessibility;
    case MacPermission::inputMonitoring:
        return platform::PrivacyPermission::inputMonitoring;
    case MacPermission::microphone:
        return platform::PrivacyPermission::microphone;
    case MacPermission::speechRecognition:
        return platform::PrivacyPermission::speechRecognition;
    case MacPermission::screenRecording:
        return platform::PrivacyPermission::screenRecording;
    }
    return platform::PrivacyPermission::accessibility;
}

PermissionAuthorizationState PermissionCoordinator::stateFor(platform::PrivacyAccess access)
{
    switch (access) {
    case platform::PrivacyAccess::notDetermined:
        return PermissionAuthorizationState::notDetermined;
    case platform::PrivacyAccess::missing:
        return PermissionAuthorizationState::required;
    case platform::PrivacyAccess::denied:
        return PermissionAuthorizationState::denied;
    case platform::PrivacyAccess::restricted:
        return PermissionAuthorizationState::restricted;
    case platform::PrivacyAccess::granted:
        return PermissionAuthorizationState::granted;
    }
    return PermissionAuthorizationState::restricted;
}

void PermissionCoordinator::readAtFirstLook(MacPermission permission) const
{
    const size_t i = indexOf(permission);
    if (!m_unread[i])
        return;
    support::assertMainThread();
    m_unread[i] = false;
    m_statuses[i] = m_reader(permission);
    m_states[i] = stateFor(m_statuses[i].access);
}

void PermissionCoordinator::refresh()
{
    support::assertMainThread();
    for (MacPermission permission : allCasesOf(MacPermission{})) {
        // Nobody has looked at it yet: it stays unread.
        if (m_unread[indexOf(permission)])
            continue;
        const platform::PermissionStatus status = m_reader(permission);
        const PermissionAuthorizationState state = stateFor(status.access);
        const size_t i = indexOf(permission);
        if (m_states[i] == state && m_statuses[i].reason == status.reason)
            continue;
        m_states[i] = state;
        m_statuses[i] = status;
        Q_EMIT stateChanged(permission);
    }
}

void PermissionCoordinator::setActiveRequest(std::optional<MacPermission> permission)
{
    if (m_activeRequest == permission)
        return;
    m_activeRequest = permission;
    Q_EMIT activeRequestChanged();
}

QCoro::Task<void> PermissionCoordinator::request(MacPermission permission)
{
    support::assertMainThread();
    // A granted permission needs nothing, and observers should not see a request flicker.
    if (m_activeRequest || core::isGranted(state(permission)))
        co_return;
    setActiveRequest(permission);
    const PermissionAuthorizationState current = state(permission);
    {
        if (permission == MacPermission::microphone || permission == MacPermission::speechRecognition) {
            if (current == PermissionAuthorizationState::notDetermined) {
                // The coordinator lives for the process, but a test or a shutdown may end it while
                // the prompt is up: touch nothing after the await unless it is still there.
                QPointer<PermissionCoordinator> self(this);
                auto prompt = permission == MacPermission::microphone ? m_prompts.requestMicrophone
                                                                      : m_prompts.requestSpeechRecognition;
                if (prompt)
                    co_await prompt();
                if (!self)
                    co_return;
                refresh();
            } else {
                openSettings(permission);
            }
        } else {
            if (permission == MacPermission::screenRecording && m_prompts.requestScreenRecording)
                m_prompts.requestScreenRecording();
            openSettings(permission);
        }
    }
    setActiveRequest(std::nullopt);
}

platform::SettingsOpening PermissionCoordinator::openSettings(MacPermission permission)
{
    return openSystemSettings(SystemSettingsPage::privacy(permission));
}

platform::SettingsOpening PermissionCoordinator::openSystemSettings(const SystemSettingsPage& page)
{
    const platform::SettingsOpening opening
        = m_prompts.openSystemSettings ? m_prompts.openSystemSettings(page) : platform::SettingsOpening::showInstructions;
    if (opening == platform::SettingsOpening::showInstructions)
        Q_EMIT settingsInstructionsNeeded(page);
    return opening;
}

PermissionRecoveryAction PermissionCoordinator::recoveryAction(MacPermission permission,
                                                               PermissionAuthorizationState state)
{
    return core::recoveryAction(permission, state);
}

} // namespace vl::permissions
