#pragma once

// The permission system of a Linux desktop. Linux keeps no per-application permission store, so
// each state is derived from what the desktop offers, with the reason:
// - accessibility: an AT-SPI bus (to read other applications) and the XTest extension (to type);
// - input monitoring: the XRecord extension (to listen to keys and clicks);
// - microphone: an audio capture device (ALSA's capture PCMs);
// - speech recognition: the on-device recogniser's model is installed;
// - screen recording: an X11 display that lets the program read the screen.
// What cannot change while the program runs (an X server extension, the session kind) reads as
// restricted; what can (a microphone plugged in, a model installed, the bus started) as missing.
// Under Wayland everything desktop-wide reads as restricted. Nothing here has a prompt: requests
// complete at once and the states are read again.
//
// "Open Settings" starts the desktop's settings application where one is known and on the
// PATH (GNOME, KDE Plasma, Xfce), on the nearest panel it has; otherwise the caller shows its
// written instructions.
#include "platform/desktop_session.h"
#include "platform/permissions/permission_system.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vl::platform {

// What the desktop offers, as far as the permissions go. Gathered by probe(), or set by tests.
struct LinuxPermissionFacts {
    using Session = DesktopSession;

    Session session = Session::none;
    bool displayReachable = false;  // the X server answered
    bool hasXTest = false;
    bool hasXRecord = false;
    bool hasAccessibilityBus = false;
    bool canCaptureScreen = false;  // reading the root window's pixels succeeded
    int captureDevices = 0;         // audio capture devices
    std::optional<QString> speechModel; // the recogniser model's folder, when installed

    friend bool operator==(const LinuxPermissionFacts&, const LinuxPermissionFacts&) = default;
};

// The state and reason of one permission for the given facts.
PermissionStatus linuxPermissionStatus(PrivacyPermission permission, const LinuxPermissionFacts& facts);

// The desktop's settings application and the arguments that open a pane, or none when no known
// settings application is on the PATH. `findExecutable` looks a program name up on the PATH.
struct SettingsLaunch {
    QString program;
    QStringList arguments;
    friend bool operator==(const SettingsLaunch&, const SettingsLaunch&) = default;
};
std::optional<SettingsLaunch> linuxSettingsLaunch(SettingsPane pane, const QString& currentDesktop,
                                                  const std::function<QString(const QString&)>& findExecutable);

// The places the on-device recogniser's model is looked for, in order.
QStringList speechModelFolders();
// Counts the capture devices listed in ALSA's PCM table (a "/proc/asound/pcm"-style text):
// lines that say "capture".
int countCaptureDevices(const QString& pcmTable);

class LinuxPermissionSystem final : public PermissionSystem {
public:
    struct Seams {
        // Gathers the facts that decide one permission; by default probe() of this session.
        std::function<LinuxPermissionFacts(PrivacyPermission)> probe;
        std::function<QString(const QString&)> findExecutable; // default QStandardPaths::findExecutable
        std::function<bool(const QString&, const QStringList&)> startDetached; // default QProcess
        QString currentDesktop; // default $XDG_CURRENT_DESKTOP
        // The session the facts are gathered in; none takes this process's (currentDesktopSession).
        std::optional<DesktopSession> session;
    };

    LinuxPermissionSystem();
    explicit LinuxPermissionSystem(Seams seams);
    ~LinuxPermissionSystem() override;

    // The facts of this process's session that decide `permission`. Cheap enough for a refresh
    // a second: the X connection is opened once and kept, the extensions are asked once (they
    // cannot change), and the rest are a file look-up and one 1×1 screen read.
    LinuxPermissionFacts probe(PrivacyPermission permission) const;

    // Probes afresh on every call.
    PermissionStatus status(PrivacyPermission permission) const override;
    QCoro::Task<void> requestAccess(PrivacyPermission permission) override;
    void requestScreenCapture() override {}
    SettingsOpening openSettings(SettingsPane pane) override;
    // Watches the sound server's socket: its coming and going changes the microphone.
    void watchChanges(std::function<void()> changed) override;
    // Accessibility in an X11 session: the accessibility bus is reached on its own thread.
    void lookAhead(PrivacyPermission permission) override;

    // The sound server's socket this session would connect to: PULSE_SERVER's "unix:" path, else
    // "pulse/native" in the runtime folder (PipeWire's PulseAudio server makes it too).
    static QString soundServerSocket(const QProcessEnvironment& environment);

private:
    struct Display;
    struct SoundServerWatch;
    Seams m_seams;
    bool m_probesThisSession = false; // no probe was given
    std::unique_ptr<Display> m_display;
    std::unique_ptr<SoundServerWatch> m_soundServerWatch;
};

// The permission system for the given session: X11 and Wayland, the Linux backend (under Wayland
// its desktop-wide permissions read restricted, with the reason); no display, none: the caller
// uses the simulated system, as it does for the other desktop areas. The environment names the
// desktop whose settings application opens.
std::unique_ptr<PermissionSystem> makeDesktopPermissionSystem(DesktopSession session,
                                                              const QProcessEnvironment& environment
                                                              = QProcessEnvironment::systemEnvironment());

} // namespace vl::platform
