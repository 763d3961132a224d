#include "app/x11/sync_computer.h"

#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include <signal.h>
#include <xcb/xcb.h>

namespace vl::test {

namespace {

const QByteArray kKeyringPassword = QByteArrayLiteral("throwaway keyring password");

} // namespace

SyncComputer::SyncComputer(QString name)
    : m_name(std::move(name))
{
}

SyncComputer::~SyncComputer()
{
    for (QProcess* process : {&m_application, &m_keyring, &m_windowManager})
        stopProcess(*process);
    if (m_busPid > 0)
        ::kill(pid_t(m_busPid), SIGTERM);
    stopProcess(m_xserver);
}

QString SyncComputer::startDesktop()
{
    if (!m_home.isValid())
        return QStringLiteral("no home folder");
    // -displayfd: the server picks a free display and says which on standard output.
    m_xserver.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
    if (!m_xserver.waitForStarted(kTimeoutMs))
        return QStringLiteral("Xvfb did not start");
    QByteArray number;
    while (!number.contains('\n')) {
        if (!m_xserver.waitForReadyRead(kTimeoutMs))
            return QStringLiteral("Xvfb named no display: ") + QString::fromUtf8(m_xserver.readAllStandardError());
        number += m_xserver.readAllStandardOutput();
    }
    m_environment = applicationEnvironment(m_home.path());
    m_environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));

    // The session bus, on this computer's display: the accessibility bus that it starts on
    // demand belongs to that display. Its launcher needs the system's data folders, which the
    // program's environment hides.
    QProcessEnvironment busEnvironment = QProcessEnvironment::systemEnvironment();
    busEnvironment.insert(QStringLiteral("DISPLAY"), m_environment.value(QStringLiteral("DISPLAY")));
    QProcess bus;
    bus.setProcessEnvironment(busEnvironment);
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                              QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    if (!bus.waitForFinished(kTimeoutMs) || bus.exitCode() != 0)
        return QStringLiteral("no session bus");
    const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
    if (lines.size() < 2)
        return QStringLiteral("the session bus gave no address");
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(lines.at(0).trimmed()));
    m_busPid = lines.at(1).trimmed().toLongLong();

    // openbox finds its theme there too.
    m_windowManager.setProcessEnvironment(busEnvironment);
    if (const QString failed = startOpenbox(m_windowManager, m_home.path()); !failed.isEmpty())
        return failed;

    // A keyring made and unlocked with a password read from standard input: nothing asks.
    m_keyring.setProcessEnvironment(m_environment);
    m_keyring.setStandardOutputFile(QProcess::nullDevice());
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(kTimeoutMs))
        return QStringLiteral("gnome-keyring-daemon did not start");
    m_keyring.write(kKeyringPassword);
    m_keyring.closeWriteChannel();
    // Nothing may ask the bus for the service before the daemon owns its name, or the bus would
    // start a second, locked keyring through activation.
    const QString connection = QStringLiteral("sync-keyring-") + m_name;
    bool owned = false;
    {
        QDBusConnection session =
            QDBusConnection::connectToBus(m_environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), connection);
        owned = QTest::qWaitFor(
            [&] { return session.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); },
            kTimeoutMs);
    }
    QDBusConnection::disconnectFromBus(connection);
    if (!owned)
        return QStringLiteral("the keyring never took the Secret Service name: ") + QString::fromUtf8(m_keyring.readAllStandardError());
    // It keeps secrets once it has read the password and made its keyring.
    const bool keeps = QTest::qWaitFor(
        [&] {
            QProcess store;
            store.setProcessEnvironment(m_environment);
            store.start(QStringLiteral("secret-tool"), {QStringLiteral("store"), QStringLiteral("--label=probe"),
                                                        QStringLiteral("probe"), QStringLiteral("probe")});
            store.write("probe");
            store.closeWriteChannel();
            return store.waitForFinished(kTimeoutMs) && store.exitStatus() == QProcess::NormalExit && store.exitCode() == 0;
        },
        kTimeoutMs);
    if (!keeps)
        return QStringLiteral("the keyring keeps no secret (is secret-tool installed? scripts/setup --tests)");
    QProcess clear;
    clear.setProcessEnvironment(m_environment);
    clear.start(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("probe"), QStringLiteral("probe")});
    clear.waitForFinished(kTimeoutMs);
    return {};
}

QString SyncComputer::startApplication()
{
    const QString config = m_home.filePath(QStringLiteral("config/Vellumet"));
    QDir().mkpath(config);
    {
        platform::UserDefaults defaults(config + QStringLiteral("/app.vellumet.json"));
        defaults.set(QStringLiteral("didCompleteOnboarding"), true);
        // This version has launched before: What's New stays closed.
        QFile info(QFileInfo(QStringLiteral(VL_VELLUMET_EXECUTABLE)).absolutePath() + QStringLiteral("/share/vellumet/Info.json"));
        if (info.open(QIODevice::ReadOnly))
            defaults.set(QStringLiteral("lastLaunchedVersion"), QJsonDocument::fromJson(info.readAll())
                                                                    .object()
                                                                    .value(QStringLiteral("CFBundleShortVersionString"))
                                                                    .toString());
        defaults.set(QStringLiteral("enabledCapabilities"), QStringList{QStringLiteral("quickSearch"), QStringLiteral("snippets")});
        defaults.set(QStringLiteral("quickSearchTabOrder"), QStringList{QStringLiteral("search"), QStringLiteral("snippets")});
    }
    QProcessEnvironment environment = m_environment;
    // Qt publishes its widgets on the accessibility bus only when asked.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_application.setProcessEnvironment(environment);
    m_application.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {});
    if (!m_application.waitForStarted(kTimeoutMs))
        return QStringLiteral("the program did not start");
    QByteArray output;
    while (!output.contains("vellumet: ready\n")) {
        if (!m_application.waitForReadyRead(60000))
            return QStringLiteral("no ready line: ") + QString::fromStdString(errors());
        output += m_application.readAllStandardOutput();
    }
    return {};
}

std::optional<QString> SyncComputer::xdotool(const QStringList& arguments) const
{
    return xdotoolOutput(arguments, m_environment);
}

bool SyncComputer::key(const QString& name) const { return xdotool({QStringLiteral("key"), name}).has_value(); }

bool SyncComputer::type(const QString& text) const
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}).has_value();
}

std::optional<QString> SyncComputer::programWindowWithKeyboard() const
{
    const auto window = keyWindowOf(m_application.processId(), m_environment);
    return window ? std::optional<QString>(window->info) : std::nullopt;
}

bool SyncComputer::programHasKeyboard() const { return programWindowWithKeyboard().has_value(); }

bool SyncComputer::panelHasKeyboard() const
{
    // The panel is the program's window of the panel's fixed width.
    const auto window = programWindowWithKeyboard();
    if (!window || !isPanelWindow(*window))
        return false;
    static const QRegularExpression windowId(QStringLiteral("Window id: (0x[0-9a-fA-F]+)"));
    if (const QString id = windowId.match(*window).captured(1); !id.isEmpty())
        m_panel = id;
    return true;
}

bool SyncComputer::openPanel() const
{
    if (panelHasKeyboard())
        return true;
    // A panel that shows without the keyboard is a fault of the program's, and Super+Space would
    // close it: it is given the time to take the keyboard, and left as it is when it never does.
    if (!QTest::qWaitFor([&] { return !panelShows() || panelHasKeyboard(); }, kTimeoutMs))
        return false;
    if (panelHasKeyboard())
        return true;
    return key(QStringLiteral("super+space")) && QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs);
}

bool SyncComputer::panelShows() const
{
    // The panel's window is made the first time it shows, and kept.
    if (!m_panel) {
        if (const auto window = panelWindowOf(m_application.processId(), m_environment))
            m_panel = QStringLiteral("0x") + QString::number(*window, 16);
    }
    if (!m_panel)
        return false;
    const auto info = windowInfo(m_panel->toULongLong(nullptr, 16), m_environment);
    return info && !info->contains(QStringLiteral("Map State: IsUnMapped"));
}

QString SyncComputer::keyboardState() const
{
    const auto active = xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
    const auto focus = xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")});
    return QStringLiteral("the window manager names %1 active, the X input focus is on %2, the panel %3")
        .arg(active ? QStringLiteral("\"%1\"").arg(*active) : QStringLiteral("no window"),
             focus ? QStringLiteral("\"%1\"").arg(*focus) : QStringLiteral("no window"),
             panelShows() ? QStringLiteral("shows") : QStringLiteral("is hidden"));
}

bool SyncComputer::closePanel() const
{
    // The panel's own window, seen hidden: a look at the keyboard's owner that fails (a window
    // gone meanwhile) says nothing, and taken for "closed" it let the next step find the panel
    // still open.
    const auto panel = programWindowWithKeyboard();
    if (!panel || !isPanelWindow(*panel))
        return false;
    static const QRegularExpression windowId(QStringLiteral("Window id: (0x[0-9a-fA-F]+)"));
    const QString id = windowId.match(*panel).captured(1);
    if (id.isEmpty() || !key(QStringLiteral("Escape")))
        return false;
    return QTest::qWaitFor(
        [&] {
            QProcess info;
            info.setProcessEnvironment(m_environment);
            info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
            return info.waitForFinished(10000) && info.exitCode() == 0
                   && info.readAllStandardOutput().contains("Map State: IsUnMapped");
        },
        kTimeoutMs);
}

bool SyncComputer::click(const Control& control)
{
    const auto area = extents(control);
    if (!area || area->isEmpty())
        return false;
    const QPoint centre = area->center();
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                    QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

QString SyncComputer::clipboard() const
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<QByteArray> SyncComputer::keyringSecret(const QString& account) const
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("account"), account});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

bool SyncComputer::typeInto(const Control& control, const QString& text)
{
    return focus(control) && key(QStringLiteral("ctrl+a")) && key(QStringLiteral("BackSpace")) && type(text);
}

bool SyncComputer::logged(const QString& line, int timeoutMs)
{
    const QByteArray wanted = line.toUtf8();
    return QTest::qWaitFor(
        [&] {
            errors();
            return m_errors.contains(wanted);
        },
        timeoutMs);
}

HotKeyRival::HotKeyRival(const QString& display)
    : m_thread([this, name = display.toLocal8Bit()] { run(name); })
{
}

HotKeyRival::~HotKeyRival()
{
    stop();
}

int HotKeyRival::stop()
{
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    return m_failed ? -1 : m_granted.load();
}

void HotKeyRival::run(QByteArray display)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.constData(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        m_failed = true;
        if (c)
            xcb_disconnect(c);
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    // The key that types Space, from the server's own keyboard map.
    xcb_keycode_t space = 0;
    const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    if (xcb_get_keyboard_mapping_reply_t* map =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr)) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
        for (int key = 0; key < count && !space; ++key)
            if (symbols[key * map->keysyms_per_keycode] == 0x20)
                space = xcb_keycode_t(setup->min_keycode + key);
        std::free(map);
    }
    if (!space) {
        m_failed = true;
        xcb_disconnect(c);
        return;
    }
    // Several requests are on their way at any time, so that the server always has one to handle
    // the moment the key is free.
    constexpr int inFlight = 16;
    while (m_running) {
        xcb_void_cookie_t asking[inFlight];
        for (xcb_void_cookie_t& cookie : asking)
            cookie = xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_4, space, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        m_asked += inFlight;
        bool granted = false;
        for (const xcb_void_cookie_t& cookie : asking) {
            if (xcb_generic_error_t* refused = xcb_request_check(c, cookie))
                std::free(refused);
            else
                granted = true;
        }
        if (granted) {
            ++m_granted;
            xcb_ungrab_key(c, space, root, XCB_MOD_MASK_4);
            xcb_flush(c);
        }
    }
    xcb_disconnect(c);
}

std::string SyncComputer::errors()
{
    m_errors += m_application.readAllStandardError();
    return m_errors.right(4000).toStdString();
}

} // namespace vl::test
