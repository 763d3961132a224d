// Wakes from logind on a private message bus: a process of our own owns logind's name there and
// announces PrepareForSleep; only the announcement after resuming is a wake. Without a bus the
// source stays quiet.
#include "platform/timers/linux/logind_wake_events.h"

#include "common/private_bus.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {

QDBusMessage prepareForSleep(bool start)
{
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                                      QStringLiteral("PrepareForSleep"));
    message << start;
    return message;
}

TEST(LogindWakeEvents, OnlyTheAnnouncementAfterResumingIsAWake)
{
    vl::test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    vl::platform::LogindWakeEvents events(bus.connect(QStringLiteral("listener")));
    EXPECT_TRUE(events.isListening());
    QSignalSpy wakes(&events, &vl::platform::SystemWakeEvents::didWake);

    ASSERT_TRUE(logind.send(prepareForSleep(true)));
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    EXPECT_TRUE(vl::test::waitUntil([&] { return wakes.count() >= 1; }));
    // The same signal from somebody who is not logind is no wake.
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
    ASSERT_TRUE(stranger.send(prepareForSleep(false)));
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    EXPECT_TRUE(vl::test::waitUntil([&] { return wakes.count() >= 2; }));
    EXPECT_EQ(wakes.count(), 2);
}

TEST(LogindWakeEvents, WithoutABusNothingIsHeard)
{
    vl::platform::LogindWakeEvents events(QDBusConnection(QStringLiteral("no such bus")));
    EXPECT_FALSE(events.isListening());
}

} // namespace
