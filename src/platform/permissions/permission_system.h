#pragma once

// The system side of the five privacy permissions: where each stands, asking for the two that have
// a prompt of their own, the screen-capture request, and opening the desktop's settings.
//
// Backends: SimulatedPermissionSystem (tests, no desktop), InertPermissionSystem (Wayland: nothing
// desktop-wide is reachable, so everything reads as restricted) and LinuxPermissionSystem (in
// vl_platform_linux). Linux keeps no per-application permission store, so its backend derives each
// state from what the desktop offers and gives the reason with it.
//
// This layer sits below the core model, so it names the permissions itself; the permission
// coordinator maps them to the core's MacPermission one to one, in the same order.
//
// Main thread only.
#include <QCoro/QCoroTask>

#include <QString>

#include <functional>

#include <array>

namespace vl::platform {

enum class PrivacyPermission { accessibility, inputMonitoring, microphone, speechRecognition, screenRecording };

constexpr std::array<PrivacyPermission, 5> allCasesOf(PrivacyPermission)
{
    using P = PrivacyPermission;
    return {P::accessibility, P::inputMonitoring, P::microphone, P::speechRecognition, P::screenRecording};
}

QString toString(PrivacyPermission permission);

// What the system says about one permission.
enum class PrivacyAccess {
    notDetermined, // never asked, and a prompt can still be shown
    missing,       // not available, with no prompt to offer: the user has to act outside the program
    denied,        // the user said no
    restricted,    // blocked by something that cannot change while the program runs
    granted,
};

QString toString(PrivacyAccess access);

struct PermissionStatus {
    PrivacyAccess access = PrivacyAccess::missing;
    // Why, in one short English sentence; empty when the system gives no reason (granted).
    QString reason;

    friend bool operator==(const PermissionStatus&, const PermissionStatus&) = default;
};

// The pages of the system's settings that the program sends the user to.
enum class SettingsPane {
    accessibility,
    inputMonitoring,
    microphone,
    speechRecognition,
    screenRecording,
    filesAndFolders,
    keyboardShortcuts,
    languageAndRegion,
    account,
};

QString toString(SettingsPane pane);

// What opening a settings pane achieved.
enum class SettingsOpening {
    opened,           // the desktop's settings application was started on (or near) the pane
    showInstructions, // no settings application is known here: the caller shows its instructions
};

class PermissionSystem {
public:
    virtual ~PermissionSystem();

    virtual PermissionStatus status(PrivacyPermission permission) const = 0;

    // Shows the system's own prompt for microphone or speech recognition and completes when the
    // user has answered (or at once when there is nothing to ask). The answer is not returned:
    // callers read status() again. Precondition: microphone or speechRecognition.
    virtual QCoro::Task<void> requestAccess(PrivacyPermission permission) = 0;
    // Lets the system show its own screen-capture prompt, where it has one.
    virtual void requestScreenCapture() = 0;
    virtual SettingsOpening openSettings(SettingsPane pane) = 0;
    // Calls `changed` (main thread) whenever something that decides a permission may have changed
    // on its own, without the user asking (a sound server that started); a system that cannot
    // tell never calls it.
    virtual void watchChanges(std::function<void()> changed) { (void)changed; }
    // Starts finding out, off the calling thread, what the first status() of `permission` would
    // wait for (a bus to reach, a library to load), so that it then waits less; nothing where a
    // status is cheap. Starts nothing that the status would not have started.
    virtual void lookAhead(PrivacyPermission permission) { (void)permission; }
};

} // namespace vl::platform
