// Process activities over D-Bus: stand-ins for logind and the screen saver own their names on a
// private bus; a token holds logind's inhibitor descriptor and the screen saver's cookie until it
// goes. Without a bus nothing is asked.
#include "platform/activity/linux/dbus_process_activities.h"

#include "common/private_bus.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

class ActivityFakeServices final : public QDBusVirtualObject {
public:
    QList<QVariantList> inhibits;
    QList<QVariantList> screenSaverInhibits;
    QList<quint32> uninhibits;
    int readEnd = -1;

    ~ActivityFakeServices() override
    {
        if (readEnd >= 0)
            ::close(readEnd);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("Inhibit") && message.interface() == QLatin1String("org.freedesktop.login1.Manager")) {
            inhibits.append(message.arguments());
            int fds[2];
            if (::pipe(fds) != 0)
                return false;
            readEnd = fds[0];
            QDBusUnixFileDescriptor descriptor(fds[1]);
            ::close(fds[1]);
            connection.send(message.createReply(QVariant::fromValue(descriptor)));
            return true;
        }
        if (message.member() == QLatin1String("Inhibit")) {
            screenSaverInhibits.append(message.arguments());
            connection.send(message.createReply(QVariant::fromValue(quint32(7))));
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit")) {
            uninhibits.append(message.arguments().value(0).toUInt());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    // Whether every write end of the inhibitor's pipe is closed.
    bool released() const
    {
        pollfd fd{readEnd, POLLIN, 0};
        return ::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLIN));
    }
};

TEST(DBusProcessActivities, ATokenHoldsBothInhibitorsUntilItGoes)
{
    vl::test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection services = bus.connect(QStringLiteral("services"));
    ActivityFakeServices fake;
    ASSERT_TRUE(services.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &fake));
    ASSERT_TRUE(services.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &fake));
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    vl::platform::DBusProcessActivities activities(bus.connect(QStringLiteral("system")),
                                                   bus.connect(QStringLiteral("session")));
    auto token = activities.begin(QStringLiteral("Recording the screen"));
    ASSERT_TRUE(vl::test::waitUntil([&] { return fake.inhibits.size() == 1 && fake.screenSaverInhibits.size() == 1; }));
    EXPECT_EQ(fake.inhibits[0], (QVariantList{"idle:sleep", "Vellumet", "Recording the screen", "block"}));
    EXPECT_EQ(fake.screenSaverInhibits[0], (QVariantList{"Vellumet", "Recording the screen"}));
    // The answers reach the token; the descriptor stays open while it lives.
    const auto* held = dynamic_cast<const vl::platform::DBusProcessActivity*>(token.get());
    ASSERT_TRUE(held);
    ASSERT_TRUE(vl::test::waitUntil([&] { return held->holdsSleepLock() && held->screenSaverCookie() == 7u; }));
    EXPECT_FALSE(fake.released());
    token.reset();
    EXPECT_TRUE(vl::test::waitUntil([&] { return fake.uninhibits == QList<quint32>{7}; }));
    EXPECT_TRUE(fake.released());
}

TEST(DBusProcessActivities, WithoutABusNothingIsHeld)
{
    vl::platform::DBusProcessActivities activities(QDBusConnection(QStringLiteral("no such bus")),
                                                   QDBusConnection(QStringLiteral("no such bus either")));
    EXPECT_TRUE(activities.begin(QStringLiteral("Recording the screen")));
}

} // namespace
