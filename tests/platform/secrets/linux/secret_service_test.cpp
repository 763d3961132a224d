// The libsecret backend against a real Secret Service: a gnome-keyring daemon with only its
// secrets component, on a private session bus, over a throwaway keyring unlocked with a
// password made up for the run.
#include "platform/secrets/linux/libsecret_secret_store.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <algorithm>
#include <cstdlib>

using namespace vl::platform;

namespace {

class SecretServiceTest : public ::testing::Test {
public:
    static inline QTemporaryDir* home = nullptr;
    static inline qint64 busPid = 0;
    static inline QProcess* keyring = nullptr;
    static inline QString failure;

    // Once per process: libsecret keeps its connection to the first session bus it met, so a
    // repeated run must find the same bus and keyring again. They are stopped at exit.
    static void SetUpTestSuite()
    {
        if (home)
            return;
        home = new QTemporaryDir;
        failure = start();
        std::atexit(stopAll);
    }

    // At exit, without Qt: only the keyring and the bus this test started are stopped.
    static void stopAll()
    {
        if (keyring && keyring->processId() > 0)
            ::kill(pid_t(keyring->processId()), SIGTERM);
        if (busPid > 0)
            ::kill(pid_t(busPid), SIGTERM);
    }

    void SetUp() override
    {
        // The daemon is part of the project's packages: a missing one is a failure, not a skip.
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    static QString start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty() || keyringDaemon.isEmpty())
            return QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup)");
        QProcess bus;
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                           QStringLiteral("--print-pid=1")});
        if (!bus.waitForFinished(10000) || bus.exitCode() != 0)
            return QStringLiteral("could not start a session bus");
        const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
        if (lines.size() < 2 || lines.at(0).isEmpty())
            return QStringLiteral("the session bus gave no address");
        const QByteArray address = lines.at(0).trimmed();
        busPid = lines.at(1).trimmed().toLongLong();
        // Everything of the keyring lives in the temporary folder; libsecret of this process
        // finds the service on the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_DATA_HOME", (home->path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", (home->path() + QStringLiteral("/run")).toUtf8());
        QDir().mkpath(home->path() + QStringLiteral("/run"));
        QDir().mkpath(home->path() + QStringLiteral("/data"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home->path());
        keyring = new QProcess;
        keyring->setProcessEnvironment(environment);
        keyring->start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                       QStringLiteral("--components=secrets")});
        if (!keyring->waitForStarted(10000))
            return QStringLiteral("gnome-keyring-daemon did not start");
        // --unlock reads the new keyring's password from standard input up to its end.
        keyring->write("throwaway-test-password");
        keyring->closeWriteChannel();
        // No request may reach the bus before the daemon owns the service's name: the bus would
        // start a second, locked keyring of its own through activation.
        QDBusConnection connection = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("secrets-test"));
        const bool owned = QTest::qWaitFor(
            [&] { return connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); },
            20000);
        QDBusConnection::disconnectFromBus(QStringLiteral("secrets-test"));
        if (!owned)
            return QStringLiteral("gnome-keyring-daemon never took the Secret Service name: ")
                + QString::fromUtf8(keyring->readAllStandardError().right(400));
        // The service is ready once it keeps a secret: the daemon answers on the bus before it
        // has read the password and made the login keyring.
        LibsecretSecretStore store;
        const bool answered = QTest::qWaitFor(
            [&] {
                try {
                    store.write(QStringLiteral("probe"), QStringLiteral("probe"), "x", QStringLiteral("probe"));
                    store.remove(QStringLiteral("probe"), QStringLiteral("probe"));
                    return true;
                } catch (const SecretStoreError&) {
                    return false;
                }
            },
            20000);
        if (!answered)
            return QStringLiteral("the Secret Service never answered: ")
                + QString::fromUtf8(keyring->readAllStandardError().right(400));
        return {};
    }
};

TEST_F(SecretServiceTest, RoundTripReplaceRemoveAndList)
{
    LibsecretSecretStore store;
    const QString service = QStringLiteral("round.trip");
    EXPECT_EQ(store.read(service, QStringLiteral("A")), std::nullopt);

    store.write(service, QStringLiteral("A"), QByteArray("first"), QStringLiteral("Vellumet snippet"));
    store.write(service, QStringLiteral("A"), QByteArray("second \xC3\xA9"), QStringLiteral("Vellumet snippet"));
    EXPECT_EQ(store.read(service, QStringLiteral("A")), QByteArray("second \xC3\xA9"));

    // An empty secret is kept as such and differs from none.
    store.write(service, QStringLiteral("B"), QByteArray(), QStringLiteral("Vellumet snippet"));
    EXPECT_EQ(store.read(service, QStringLiteral("B")), QByteArray());

    // Another service's items stay out of the listing.
    store.write(QStringLiteral("other.service"), QStringLiteral("C"), QByteArray("x"), QStringLiteral("Other"));
    std::vector<QString> accounts = store.accounts(service);
    std::sort(accounts.begin(), accounts.end());
    EXPECT_EQ(accounts, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B")}));

    store.remove(service, QStringLiteral("A"));
    store.remove(service, QStringLiteral("A"));
    EXPECT_EQ(store.read(service, QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(store.accounts(service), std::vector<QString>{QStringLiteral("B")});
    EXPECT_EQ(store.read(QStringLiteral("other.service"), QStringLiteral("C")), QByteArray("x"));
}

TEST_F(SecretServiceTest, ItemKeepsItsLabelAcrossAnUpdate)
{
    LibsecretSecretStore store;
    store.write(QStringLiteral("labels"), QStringLiteral("L"), QByteArray("one"), QStringLiteral("Vellumet snippet"));
    store.write(QStringLiteral("labels"), QStringLiteral("L"), QByteArray("two"), QStringLiteral("Vellumet snippet"));
    // The label as the Secret Service itself reports it, over its own D-Bus interface.
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import dbus\n"
                                "b=dbus.SessionBus()\n"
                                "s=b.get_object('org.freedesktop.secrets','/org/freedesktop/secrets')\n"
                                "u,l=s.SearchItems({'service':'labels','account':'L'},"
                                "dbus_interface='org.freedesktop.Secret.Service')\n"
                                "for p in u+l:\n"
                                "  i=b.get_object('org.freedesktop.secrets',p)\n"
                                "  print(i.Get('org.freedesktop.Secret.Item','Label',"
                                "dbus_interface='org.freedesktop.DBus.Properties'))\n")});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("Vellumet snippet"))
        << probe.readAllStandardError().toStdString();
    EXPECT_EQ(store.read(QStringLiteral("labels"), QStringLiteral("L")), QByteArray("two"));
}

} // namespace
