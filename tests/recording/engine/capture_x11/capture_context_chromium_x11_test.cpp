// The capture context against a real Chromium on the X server, over a private session bus and its
// accessibility bus: a local page's address is read through AT-SPI (the window's document says
// nothing; the web document below it names the address) and kept as its development host.
#include "recording/engine/context/recording_capture_context_reader.h"
#include "recording/engine/context/recording_page_address.h"

#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/workspace/simulated_workspace.h"

#include "common/await_task.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace vl::recording {
namespace {

constexpr int kChromiumContextTimeoutMs = 60000;

// Answers every request with one small page.
class ContextPageServer : public QTcpServer {
public:
    ContextPageServer()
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

class CaptureContextChromiumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        VL_REQUIRE_PACKAGE(QFile::exists(QStringLiteral("/usr/bin/chromium")), "chromium", "Chromium");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        VL_REQUIRE_PACKAGE(!daemon.isEmpty(), "dbus-daemon", "dbus-daemon");
        QProcess bus;
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                           QStringLiteral("--print-pid=1")});
        ASSERT_TRUE(bus.waitForFinished(10000) && bus.exitCode() == 0) << "no session bus";
        const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
        ASSERT_GE(lines.size(), 2);
        busAddress = lines.at(0).trimmed();
        busPid = lines.at(1).trimmed().toLongLong();
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
        ASSERT_TRUE(QTest::qWaitFor([] { return platform::AtspiAccessibility().isAvailable(); }, kChromiumContextTimeoutMs))
            << "the accessibility bus cannot be reached";
        ASSERT_TRUE(page.listen(QHostAddress::LocalHost, 0));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(busAddress));
        environment.insert(QStringLiteral("ACCESSIBILITY_ENABLED"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), home.path());
        browser.setProcessEnvironment(environment);
        browser.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("--disable-gpu"),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--no-default-browser-check"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"),
                              QStringLiteral("--password-store=basic"),
                              QStringLiteral("--force-renderer-accessibility"),
                              QStringLiteral("--user-data-dir=") + home.filePath(QStringLiteral("chromium")),
                              QStringLiteral("--window-size=900,600"),
                              address()};
        if (::geteuid() == 0)
            arguments.prepend(QStringLiteral("--no-sandbox"));
        browser.start(QStringLiteral("/usr/bin/chromium"), arguments);
        ASSERT_TRUE(browser.waitForStarted(kChromiumContextTimeoutMs));
    }

    void TearDown() override
    {
        if (browser.state() != QProcess::NotRunning) {
            browser.terminate();
            if (!browser.waitForFinished(10000))
                browser.kill();
            browser.waitForFinished(5000);
        }
        if (busPid > 0)
            ::kill(pid_t(busPid), SIGTERM);
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(page.serverPort()); }

    QTemporaryDir home;
    ContextPageServer page;
    QProcess browser;
    QByteArray busAddress;
    qint64 busPid = 0;
};

TEST_F(CaptureContextChromiumTest, TheLocalPageGivesItsDevelopmentHost)
{
    auto accessibility = std::make_shared<platform::AtspiAccessibility>();
    const auto pid = static_cast<qint32>(browser.processId());
    std::optional<QString> read;
    // The page loads and its tree reaches the bus a moment after the window shows.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            read = RecordingPageAddress::read(*accessibility, pid);
            return read == address();
        },
        kChromiumContextTimeoutMs))
        << "read " << read.value_or(QStringLiteral("nothing")).toStdString() << "; " << browser.readAll().right(2000).toStdString();

    platform::SimulatedWorkspace workspace;
    workspace.launch({pid, QStringLiteral("Chromium"), QStringLiteral("chromium"), QStringLiteral("chromium")});
    workspace.openWindow({1, pid, {}, {}, QStringLiteral("Local page - Chromium")});
    RecordingCaptureContextReader::SystemParts parts;
    parts.workspace = &workspace;
    parts.ownProcessID = ::getpid();
    parts.webBrowsers = [] { return QSet<QString>{QStringLiteral("chromium")}; };
    parts.isTrusted = [] { return true; };
    parts.accessibility = accessibility;
    const RecordingCaptureContext context = vl::test::awaitTask(RecordingCaptureContextReader::system(parts).read());
    EXPECT_EQ(context, (RecordingCaptureContext{QStringLiteral("chromium"), QStringLiteral("Chromium"), std::nullopt,
                                                QStringLiteral("127.0.0.1:%1").arg(page.serverPort())}));
}

} // namespace
} // namespace vl::recording
