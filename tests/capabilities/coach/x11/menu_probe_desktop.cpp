#include "capabilities/coach/x11/menu_probe_desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace vl::test {

namespace {

constexpr int kTimeoutMs = 20000;

// Debian's own interpreter, the one python3-gi belongs to.
const QString kPython = QStringLiteral("/usr/bin/python3");

bool runs(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(kTimeoutMs) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

} // namespace

MenuProbeDesktop::~MenuProbeDesktop()
{
    for (QProcess* process : {&m_probe, &m_windowManager}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    // The accessibility bus it launched follows it.
    if (m_busPid > 0)
        ::kill(pid_t(m_busPid), SIGTERM);
}

QString MenuProbeDesktop::unavailable(Toolkit toolkit)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display (run under xvfb-run)");
    for (const char* program : {"dbus-daemon", "dbus-send", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup --tests)").arg(QLatin1String(program));
    }
    if (toolkit == Toolkit::qt && !QFileInfo(QStringLiteral(VL_MENU_WINDOW)).isExecutable())
        return QStringLiteral("the Qt probe is not built (vl_menu_window)");
    if (toolkit == Toolkit::gtk
        && !runs(kPython, {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0')")}))
        return QStringLiteral("python3-gi or gir1.2-gtk-3.0 is not installed (scripts/setup --tests)");
    return {};
}

bool MenuProbeDesktop::start()
{
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                              QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    if (!bus.waitForFinished(kTimeoutMs) || bus.exitCode() != 0) {
        m_failure = QStringLiteral("could not start a session bus");
        return false;
    }
    const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
    if (lines.size() < 2 || lines.at(0).trimmed().isEmpty()) {
        m_failure = QStringLiteral("the session bus gave no address");
        return false;
    }
    m_busPid = lines.at(1).trimmed().toLongLong();
    qputenv("DBUS_SESSION_BUS_ADDRESS", lines.at(0).trimmed());
    // The desktop-wide switch, as the coach's set-up turns it on: Qt programs publish their
    // menus only when it is on as they start.
    if (!runs(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
               QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
               QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
               QStringLiteral("variant:boolean:true")})) {
        m_failure = QStringLiteral("the accessibility switch could not be turned on");
        return false;
    }
    // Windows shown before openbox manages the screen may never be mapped: wait until it says so.
    if (!m_folder.isValid()) {
        m_failure = QStringLiteral("no temporary folder");
        return false;
    }
    const QString ready = m_folder.filePath(QStringLiteral("openbox-ready"));
    m_windowManager.setProgram(QStringLiteral("openbox"));
    m_windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                  QStringLiteral("touch '%1'").arg(ready)});
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    m_windowManager.start();
    if (!m_windowManager.waitForStarted(kTimeoutMs)) {
        m_failure = QStringLiteral("openbox did not start");
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (m_windowManager.state() == QProcess::Running && !QFile::exists(ready) && waited.elapsed() < kTimeoutMs)
        QThread::msleep(20);
    if (!QFile::exists(ready)) {
        m_failure = QStringLiteral("openbox did not become ready");
        return false;
    }
    return true;
}

void MenuProbeDesktop::stopProbe()
{
    if (m_probe.state() != QProcess::NotRunning) {
        m_probe.terminate();
        if (!m_probe.waitForFinished(5000)) {
            m_probe.kill();
            m_probe.waitForFinished(5000);
        }
    }
    m_output.clear();
    m_searchFrom = 0;
    m_items.clear();
}

bool MenuProbeDesktop::closeMenu()
{
    return xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

bool MenuProbeDesktop::startProbe(Toolkit toolkit, const QString& title)
{
    stopProbe();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    m_probe.setProcessEnvironment(environment);
    m_probe.setProcessChannelMode(QProcess::SeparateChannels);
    if (toolkit == Toolkit::qt)
        m_probe.start(QStringLiteral(VL_MENU_WINDOW), {title});
    else
        m_probe.start(kPython, {QStringLiteral(VL_GTK_MENU_WINDOW), title});
    QString line;
    if (!m_probe.waitForStarted(kTimeoutMs) || !waitForLine(QStringLiteral("menu File "), kTimeoutMs, &line)) {
        m_failure = QStringLiteral("the probe never showed: ") + m_output
                    + QString::fromUtf8(m_probe.readAllStandardError());
        return false;
    }
    const QStringList parts = line.mid(10).split(QLatin1Char(' '));
    m_fileTitle = QPoint(parts.value(0).toInt(), parts.value(1).toInt());
    return true;
}

bool MenuProbeDesktop::openMenu()
{
    m_searchFrom = m_output.size();
    m_items.clear();
    if (!xdotool({QStringLiteral("mousemove"), QString::number(m_fileTitle.x()), QString::number(m_fileTitle.y()),
                  QStringLiteral("click"), QStringLiteral("1")})) {
        m_failure = QStringLiteral("xdotool could not click File");
        return false;
    }
    // One line per item once the popup is placed.
    QElapsedTimer waited;
    waited.start();
    while (m_items.size() < 2 && waited.elapsed() < kTimeoutMs) {
        QString line;
        if (!waitForLine(QStringLiteral("item "), int(kTimeoutMs - waited.elapsed()), &line))
            break;
        const QStringList parts = line.mid(5).split(QLatin1Char(' '));
        if (parts.size() >= 3)
            m_items.insert(parts.mid(2).join(QLatin1Char(' ')), QPoint(parts[0].toInt(), parts[1].toInt()));
    }
    if (m_items.size() < 2) {
        m_failure = QStringLiteral("the menu never opened: ") + m_output;
        return false;
    }
    return true;
}

std::optional<QPoint> MenuProbeDesktop::pointAt(const QString& item)
{
    if (!m_items.contains(item))
        return std::nullopt;
    const QPoint point = m_items.value(item);
    if (!xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())}))
        return std::nullopt;
    return point;
}

qint64 MenuProbeDesktop::probePid() const
{
    return m_probe.processId();
}

bool MenuProbeDesktop::waitForLine(const QString& prefix, int timeoutMs, QString* line)
{
    QElapsedTimer waited;
    waited.start();
    while (true) {
        m_output += QString::fromUtf8(m_probe.readAllStandardOutput());
        const qsizetype newline = m_output.indexOf(QLatin1Char('\n'), m_searchFrom);
        if (newline >= 0) {
            const QString found = m_output.mid(m_searchFrom, newline - m_searchFrom);
            m_searchFrom = newline + 1;
            if (found.startsWith(prefix)) {
                if (line)
                    *line = found;
                return true;
            }
            continue;
        }
        if (waited.elapsed() >= timeoutMs || m_probe.state() != QProcess::Running)
            return false;
        m_probe.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(100, timeoutMs - waited.elapsed()))));
    }
}

bool MenuProbeDesktop::xdotool(const QStringList& arguments)
{
    return runs(QStringLiteral("xdotool"), arguments);
}

} // namespace vl::test
