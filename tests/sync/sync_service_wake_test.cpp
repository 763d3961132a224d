// The sync service over logind's wake signal on a private message bus: a process of our own owns
// logind's name there and announces PrepareForSleep. Resuming runs a pass at once; going to sleep
// does not.
#include "sync/sync_service.h"

#include "common/test_support.h"
#include "platform/timers/linux/logind_wake_events.h"
#include "platform/user_defaults.h"
#include "support/manual_scheduler.h"
#include "sync/fixtures/fake_sync_cloud.h"
#include "sync/fixtures/memory_collection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::sync;

namespace {

// A message bus of the test's own, standing in for the system bus.
class WakeTestBus {
public:
    WakeTestBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_process.waitForStarted(5000))
            return;
        vl::test::waitUntil([this] { return m_process.canReadLine(); });
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~WakeTestBus()
    {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool isRunning() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString& name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_process;
    QString m_address;
    QStringList m_connections;
};

QDBusMessage sleepAnnouncement(bool goingToSleep)
{
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                                      QStringLiteral("PrepareForSleep"));
    message << goingToSleep;
    return message;
}

TEST(SyncServiceWake, LogindsResumeRunsAPass)
{
    WakeTestBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection logind = bus.connect(QStringLiteral("sync-wake-logind"));
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    QTemporaryDir dir;
    vl::platform::UserDefaults defaults(dir.filePath(QStringLiteral("app.json")));
    auto cloud = std::make_shared<vl::test::FakeSyncCloud>();
    vl::test::MemoryCollection settings{QStringLiteral("settings"), QStringLiteral("Settings")};
    SyncEngine::Parts parts;
    parts.cloud = cloud;
    parts.store = std::make_shared<SyncStore>(defaults);
    parts.collections = {&settings};
    parts.build = QStringLiteral("1");
    vl::support::ManualScheduler scheduler;
    vl::platform::LogindWakeEvents wakes(bus.connect(QStringLiteral("sync-wake-listener")));
    ASSERT_TRUE(wakes.isListening());
    SyncService service(std::make_shared<SyncEngine>(std::move(parts)),
                        SyncService::Seams{&scheduler, &scheduler, &defaults, &wakes});
    QCoro::waitFor(service.turnOn(false));
    ASSERT_TRUE(service.isOn());
    service.start();
    const int before = cloud->fetchCount;

    cloud->put(QStringLiteral("settings"), QStringLiteral("fromElsewhere"), SyncValue::number(3));
    // The bus keeps a sender's order: by the time the resume is heard, the announcement of going
    // to sleep has been handled, and it ran no pass.
    ASSERT_TRUE(logind.send(sleepAnnouncement(true)));
    ASSERT_TRUE(logind.send(sleepAnnouncement(false)));
    ASSERT_TRUE(vl::test::waitUntil([&] { return cloud->fetchCount > before; }));
    EXPECT_EQ(cloud->fetchCount, before + 1);
    EXPECT_EQ(settings.values.at(QStringLiteral("fromElsewhere")), SyncValue::number(3));
    EXPECT_EQ(service.status(), SyncService::Status::synced);
}

} // namespace
