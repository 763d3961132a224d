#include "platform/permissions/linux/linux_permission_system.h"

#include "platform/accessibility/linux/atspi_connection.h"
#include "platform/audio/audio_engine.h"
#include "platform/input/linux/x11_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcessEnvironment>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <memory>

namespace vl::platform {

namespace {

using Session = LinuxPermissionFacts::Session;

PermissionStatus granted()
{
    return {PrivacyAccess::granted, {}};
}

const QString waylandReason = QStringLiteral(
    "This is a Wayland session, which does not let one application read, watch or control the others.");
const QString noDisplayReason = QStringLiteral("No X11 display is reachable.");

} // namespace

PermissionStatus linuxPermissionStatus(PrivacyPermission permission, const LinuxPermissionFacts& facts)
{
    const bool desktopWide = permission != PrivacyPermission::microphone
        && permission != PrivacyPermission::speechRecognition;
    if (desktopWide) {
        if (facts.session == Session::wayland)
            return {PrivacyAccess::restricted, waylandReason};
        if (facts.session == Session::none || !facts.displayReachable)
            return {PrivacyAccess::restricted, noDisplayReason};
    }
    switch (permission) {
    case PrivacyPermission::accessibility:
        if (!facts.hasXTest)
            return {PrivacyAccess::restricted,
                    QStringLiteral("The X server has no XTest extension, so keys cannot be typed into other applications.")};
        if (!facts.hasAccessibilityBus)
            // The bus can be started while the program runs (turning on assistive technologies).
            return {PrivacyAccess::missing,
                    QStringLiteral("No accessibility (AT-SPI) bus is running. Turn on assistive technologies in "
                                   "the desktop's accessibility settings.")};
        return granted();
    case PrivacyPermission::inputMonitoring:
        if (!facts.hasXRecord)
            return {PrivacyAccess::restricted,
                    QStringLiteral("The X server has no RECORD extension, so typed keys cannot be observed.")};
        return granted();
    case PrivacyPermission::microphone:
        if (facts.captureDevices <= 0)
            return {PrivacyAccess::missing, QStringLiteral("No audio input device was found. Connect a microphone.")};
        return granted();
    case PrivacyPermission::speechRecognition:
        // Installing the model does not need the program to restart, but nothing in the desktop's
        // settings can do it either: the user installs a package.
        if (!facts.speechModel)
            return {PrivacyAccess::restricted,
                    QStringLiteral("The on-device speech recogniser's model is not installed (Debian package "
                                   "pocketsphinx-en-us).")};
        return granted();
    case PrivacyPermission::screenRecording:
        if (!facts.canCaptureScreen)
            return {PrivacyAccess::restricted, QStringLiteral("The X server refused to let the screen be read.")};
        return granted();
    }
    return {PrivacyAccess::restricted, QStringLiteral("Unknown permission.")};
}

std::optional<SettingsLaunch> linuxSettingsLaunch(SettingsPane pane, const QString& currentDesktop,
                                                  const std::function<QString(const QString&)>& findExecutable)
{
    struct Candidate {
        QString program;
        QString desktop; // XDG_CURRENT_DESKTOP component that prefers it
        std::function<QStringList(SettingsPane)> panel;
    };
    const auto gnome = [](SettingsPane p) -> QStringList {
        switch (p) {
        case SettingsPane::accessibility:
            return {QStringLiteral("universal-access")};
        case SettingsPane::microphone:
            return {QStringLiteral("sound")};
        case SettingsPane::keyboardShortcuts:
            return {QStringLiteral("keyboard")};
        case SettingsPane::languageAndRegion:
            return {QStringLiteral("region")};
        case SettingsPane::account:
            return {QStringLiteral("online-accounts")};
        case SettingsPane::screenRecording:
        case SettingsPane::filesAndFolders:
            return {QStringLiteral("privacy")};
        case SettingsPane::inputMonitoring:
        case SettingsPane::speechRecognition:
            return {};
        }
        return {};
    };
    const auto plasma = [](SettingsPane p) -> QStringList {
        switch (p) {
        case SettingsPane::accessibility:
            return {QStringLiteral("kcm_access")};
        case SettingsPane::microphone:
            return {QStringLiteral("kcm_pulseaudio")};
        case SettingsPane::keyboardShortcuts:
            return {QStringLiteral("kcm_keys")};
        case SettingsPane::languageAndRegion:
            return {QStringLiteral("kcm_regionandlang")};
        default:
            return {};
        }
    };
    const auto plain = [](SettingsPane) { return QStringList{}; };
    const QList<Candidate> candidates{
        {QStringLiteral("gnome-control-center"), QStringLiteral("GNOME"), gnome},
        {QStringLiteral("systemsettings"), QStringLiteral("KDE"), plasma},
        {QStringLiteral("systemsettings5"), QStringLiteral("KDE"), plasma},
        {QStringLiteral("xfce4-settings-manager"), QStringLiteral("XFCE"), plain},
    };
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The session's own settings application first, then any other that is installed.
    QList<Candidate> ordered;
    for (const Candidate& candidate : candidates) {
        if (desktops.contains(candidate.desktop, Qt::CaseInsensitive))
            ordered.append(candidate);
    }
    for (const Candidate& candidate : candidates) {
        if (!desktops.contains(candidate.desktop, Qt::CaseInsensitive))
            ordered.append(candidate);
    }
    for (const Candidate& candidate : ordered) {
        const QString path = findExecutable(candidate.program);
        if (!path.isEmpty())
            return SettingsLaunch{path, candidate.panel(pane)};
    }
    return std::nullopt;
}

QStringList speechModelFolders()
{
    return {QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us"),
            QStringLiteral("/usr/share/pocketsphinx/model/en-us")};
}

int countCaptureDevices(const QString& pcmTable)
{
    int count = 0;
    for (const QString& line : pcmTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.contains(QLatin1String("capture")))
            ++count;
    }
    return count;
}

struct LinuxPermissionSystem::Display {
    std::unique_ptr<X11Connection> connection;
    bool hasXTest = false;
    bool hasXRecord = false;
};

LinuxPermissionSystem::LinuxPermissionSystem()
    : LinuxPermissionSystem(Seams{})
{
}

LinuxPermissionSystem::LinuxPermissionSystem(Seams seams)
    : m_seams(std::move(seams))
    , m_display(std::make_unique<Display>())
{
    m_probesThisSession = !m_seams.probe;
    if (!m_seams.probe)
        m_seams.probe = [this](PrivacyPermission permission) { return probe(permission); };
    if (!m_seams.findExecutable)
        m_seams.findExecutable = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    if (!m_seams.startDetached)
        m_seams.startDetached = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    if (m_seams.currentDesktop.isEmpty())
        m_seams.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (!m_seams.session)
        m_seams.session = currentDesktopSession();
}

LinuxPermissionSystem::~LinuxPermissionSystem() = default;

QString LinuxPermissionSystem::soundServerSocket(const QProcessEnvironment& environment)
{
    // The first "unix:" entry of a server list ("unix:/run/user/1000/pulse/native tcp:host").
    for (const QString& entry : environment.value(QStringLiteral("PULSE_SERVER")).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (entry.startsWith(QLatin1String("unix:")))
            return entry.mid(5);
        if (entry.startsWith(QLatin1Char('/')))
            return entry;
    }
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral("pulse/native"));
}

// The nearest existing folder on the way to the socket is watched, so that the socket's folder
// being made is seen too; a change of the socket's existence is reported.
struct LinuxPermissionSystem::SoundServerWatch {
    QString socket;
    QFileSystemWatcher watcher;
    bool existed = false;
    std::function<void()> changed;

    void watchNearest()
    {
        if (!watcher.directories().isEmpty())
            watcher.removePaths(watcher.directories());
        QDir folder = QFileInfo(socket).dir();
        while (!folder.exists() && folder.cdUp()) {
        }
        if (folder.exists())
            watcher.addPath(folder.path());
    }
    void folderChanged()
    {
        watchNearest();
        const bool exists = QFileInfo::exists(socket);
        if (exists == existed)
            return;
        existed = exists;
        if (changed)
            changed();
    }
};

void LinuxPermissionSystem::watchChanges(std::function<void()> changed)
{
    m_soundServerWatch.reset();
    const QString socket = soundServerSocket(QProcessEnvironment::systemEnvironment());
    if (!changed || socket.isEmpty())
        return;
    m_soundServerWatch = std::make_unique<SoundServerWatch>();
    SoundServerWatch* watch = m_soundServerWatch.get();
    watch->socket = socket;
    watch->existed = QFileInfo::exists(socket);
    watch->changed = std::move(changed);
    QObject::connect(&watch->watcher, &QFileSystemWatcher::directoryChanged, &watch->watcher,
                     [watch] { watch->folderChanged(); });
    watch->watchNearest();
}

LinuxPermissionFacts LinuxPermissionSystem::probe(PrivacyPermission permission) const
{
    LinuxPermissionFacts facts;
    facts.session = *m_seams.session;
    switch (permission) {
    case PrivacyPermission::microphone: {
        QFile table(QStringLiteral("/proc/asound/pcm"));
        if (table.open(QIODevice::ReadOnly))
            facts.captureDevices = countCaptureDevices(QString::fromUtf8(table.readAll()));
        // A sound server's inputs (PulseAudio, PipeWire) count too: they need no ALSA device here.
        // Qt sees only the sound server it found when first asked; the engine asks one that
        // started later directly, every time the microphone is looked at again.
        facts.captureDevices += countSystemAudioInputs();
        return facts;
    }
    case PrivacyPermission::speechRecognition:
        for (const QString& folder : speechModelFolders()) {
            if (QFileInfo(folder).isDir()) {
                facts.speechModel = folder;
                break;
            }
        }
        return facts;
    default:
        break;
    }
    if (facts.session != Session::x11)
        return facts;
    Display& display = *m_display;
    if (!display.connection || !display.connection->isUsable()) {
        display.connection = std::make_unique<X11Connection>(QString());
        if (display.connection->isUsable()) {
            // Asked of the server by name: the extensions' client libraries are opened only when
            // a key is typed or watched.
            static xcb_extension_t xtest{"XTEST", 0};
            static xcb_extension_t record{"RECORD", 0};
            display.hasXTest = display.connection->hasExtension(&xtest);
            display.hasXRecord = display.connection->hasExtension(&record);
        }
    }
    facts.displayReachable = display.connection->isUsable();
    if (!facts.displayReachable)
        return facts;
    facts.hasXTest = display.hasXTest;
    facts.hasXRecord = display.hasXRecord;
    if (permission == PrivacyPermission::accessibility)
        facts.hasAccessibilityBus = atspi::AtspiConnection::shared().isConnected();
    if (permission == PrivacyPermission::screenRecording) {
        xcb_connection_t* c = display.connection->get();
        const auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, display.connection->root(), 0, 0, 1, 1,
                                          ~0u);
        xcb_generic_error_t* error = nullptr;
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(c, cookie, &error),
                                                                            &std::free);
        std::free(error);
        facts.canCaptureScreen = reply != nullptr;
    }
    return facts;
}

void LinuxPermissionSystem::lookAhead(PrivacyPermission permission)
{
    if (permission == PrivacyPermission::accessibility && m_probesThisSession && *m_seams.session == Session::x11)
        atspi::AtspiConnection::shared().connectInBackground();
}

PermissionStatus LinuxPermissionSystem::status(PrivacyPermission permission) const
{
    return linuxPermissionStatus(permission, m_seams.probe(permission));
}

QCoro::Task<void> LinuxPermissionSystem::requestAccess(PrivacyPermission)
{
    // No prompt exists here: the caller reads the state again.
    co_return;
}

SettingsOpening LinuxPermissionSystem::openSettings(SettingsPane pane)
{
    const std::optional<SettingsLaunch> launch = linuxSettingsLaunch(pane, m_seams.currentDesktop, m_seams.findExecutable);
    if (!launch || !m_seams.startDetached(launch->program, launch->arguments))
        return SettingsOpening::showInstructions;
    return SettingsOpening::opened;
}

std::unique_ptr<PermissionSystem> makeDesktopPermissionSystem(DesktopSession session,
                                                              const QProcessEnvironment& environment)
{
    switch (session) {
    case DesktopSession::x11:
    case DesktopSession::wayland:
        // Under Wayland the desktop-wide permissions read restricted, but the microphone and the
        // speech model are still there to be found.
        return std::make_unique<LinuxPermissionSystem>(
            LinuxPermissionSystem::Seams{.probe = {}, .findExecutable = {}, .startDetached = {},
                                         .currentDesktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")),
                                         .session = session});
    case DesktopSession::none:
        return nullptr;
    }
    return nullptr;
}

} // namespace vl::platform
