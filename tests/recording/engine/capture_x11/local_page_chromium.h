#pragma once

// Chromium showing a page of a local server, over a private session bus and its accessibility
// bus, for the capture-context tests: the page's address is what the context reader finds.
#include "platform/accessibility/linux/atspi_accessibility.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace vl::test {

// Answers every request with one small page.
class LocalPageServer : public QTcpServer {
public:
    LocalPageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                                  "<html><head><title>Local page</title></head><body><p>A page of a local server</p></body></html>");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// One private session bus for the whole test process: AT-SPI and Qt keep their first session bus
// for good, so a second bus would leave this process talking to a stopped one.
class PrivateSessionBus {
public:
    static PrivateSessionBus& shared()
    {
        static PrivateSessionBus bus;
        return bus;
    }
    ~PrivateSessionBus()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGTERM);
    }
    // Starts the bus once and makes it this process's; the failure's words when it cannot.
    QString start()
    {
        if (!m_address.isEmpty())
            return {};
        QProcess bus;
        bus.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
                  {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                   QStringLiteral("--print-pid=1")});
        if (!bus.waitForFinished(10000) || bus.exitCode() != 0)
            return QStringLiteral("no session bus");
        const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
        if (lines.size() < 2)
            return QStringLiteral("the session bus said nothing");
        m_address = lines.at(0).trimmed();
        m_pid = lines.at(1).trimmed().toLongLong();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        return {};
    }
    QByteArray address() const { return m_address; }

private:
    QByteArray m_address;
    qint64 m_pid = 0;
};

class LocalPageChromium {
public:
    static constexpr int kTimeoutMs = 60000;

    static bool isInstalled()
    {
        return QFile::exists(QStringLiteral("/usr/bin/chromium"))
            && !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
    }

    ~LocalPageChromium()
    {
        if (m_browser.state() != QProcess::NotRunning) {
            m_browser.terminate();
            if (!m_browser.waitForFinished(10000))
                m_browser.kill();
            m_browser.waitForFinished(5000);
        }
    }

    // Starts the process's private session bus (when not yet), the page's server and Chromium on
    // the page; the failure's words when one does not start.
    QString start()
    {
        if (const QString failure = PrivateSessionBus::shared().start(); !failure.isEmpty())
            return failure;
        if (!QTest::qWaitFor([] { return platform::AtspiAccessibility().isAvailable(); }, kTimeoutMs))
            return QStringLiteral("the accessibility bus cannot be reached");
        if (!m_page.listen(QHostAddress::LocalHost, 0))
            return QStringLiteral("the page's server cannot listen");

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(PrivateSessionBus::shared().address()));
        QProcessEnvironment browserEnvironment = m_environment;
        browserEnvironment.insert(QStringLiteral("ACCESSIBILITY_ENABLED"), QStringLiteral("1"));
        browserEnvironment.insert(QStringLiteral("HOME"), m_home.path());
        m_browser.setProcessEnvironment(browserEnvironment);
        m_browser.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("--disable-gpu"),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--no-default-browser-check"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"),
                              QStringLiteral("--password-store=basic"),
                              QStringLiteral("--force-renderer-accessibility"),
                              QStringLiteral("--user-data-dir=") + m_home.filePath(QStringLiteral("chromium")),
                              QStringLiteral("--window-size=900,600"),
                              address()};
        if (::geteuid() == 0)
            arguments.prepend(QStringLiteral("--no-sandbox"));
        m_browser.start(QStringLiteral("/usr/bin/chromium"), arguments);
        if (!m_browser.waitForStarted(kTimeoutMs))
            return QStringLiteral("Chromium did not start");
        return {};
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_page.serverPort()); }
    quint16 port() const { return m_page.serverPort(); }
    qint32 processId() const { return static_cast<qint32>(m_browser.processId()); }
    // This environment with the private session bus, for programs that read the context.
    QProcessEnvironment environment() const { return m_environment; }
    QString output() { return QString::fromUtf8(m_browser.readAll().right(2000)); }

private:
    QTemporaryDir m_home;
    LocalPageServer m_page;
    QProcess m_browser;
    QProcessEnvironment m_environment;
};

} // namespace vl::test
