#include "core/ordered_observers.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>

#include <stdexcept>

using vl::core::OrderedObservers;

namespace {

// Records, in order, which observer saw which value ("a1" = observer a received 1), and what
// the preparing handlers were called with ("prepare1", "inner1").
class OrderedObserversTest : public ::testing::Test {
protected:
    std::function<void(const int&)> recorder(const QString& name)
    {
        return [this, name](const int& value) { log.append(name + QString::number(value)); };
    }
    std::function<void(const int&)> preparer(const QString& name = QStringLiteral("prepare"))
    {
        return [this, name](const int& value) { log.append(name + QString::number(value)); };
    }

    OrderedObservers<int> observers;
    QStringList log;
};

} // namespace

TEST_F(OrderedObserversTest, IdsStartAtOneAndAreNeverReused)
{
    const auto first = observers.observe(recorder(QStringLiteral("a")));
    const auto second = observers.observe(recorder(QStringLiteral("b")));
    const auto third = observers.observe(recorder(QStringLiteral("c")));
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(second.id, 2);
    EXPECT_EQ(third.id, 3);
    observers.remove(second);
    observers.remove(second); // unknown now: nothing happens
    EXPECT_EQ(observers.observe(recorder(QStringLiteral("d"))).id, 4);
    EXPECT_EQ(observers.observerCount(), 3);

    observers.announce(7, preparer());
    EXPECT_EQ(log, (QStringList{"prepare7", "a7", "c7", "d7"}));
    EXPECT_FALSE(observers.isAnnouncing());
}

TEST_F(OrderedObserversTest, ValueAnnouncedDuringDeliveryIsQueued)
{
    observers.observe(recorder(QStringLiteral("a")));
    observers.observe([this](const int& value) {
        log.append(QStringLiteral("b") + QString::number(value));
        if (value == 1)
            observers.announce(2, preparer(QStringLiteral("inner")));
    });
    observers.observe(recorder(QStringLiteral("c")));

    observers.announce(1, preparer(QStringLiteral("outer")));
    // Every observer gets 1 before anyone gets 2; the outer preparing handler prepares both.
    EXPECT_EQ(log, (QStringList{"outer1", "a1", "b1", "c1", "outer2", "a2", "b2", "c2"}));
    EXPECT_FALSE(observers.isAnnouncing());
}

TEST_F(OrderedObserversTest, ValuesQueuedInAnnouncementOrder)
{
    observers.observe([this](const int& value) {
        log.append(QStringLiteral("a") + QString::number(value));
        if (value == 1) {
            observers.announce(2, preparer(QStringLiteral("inner")));
            observers.announce(3, preparer(QStringLiteral("inner")));
        }
        if (value == 2)
            observers.announce(4, preparer(QStringLiteral("inner")));
    });
    observers.announce(1, preparer());
    EXPECT_EQ(log, (QStringList{"prepare1", "a1", "prepare2", "a2", "prepare3", "a3", "prepare4", "a4"}));
}

TEST_F(OrderedObserversTest, ObserverRemovedDuringDeliveryMissesTheCurrentValue)
{
    OrderedObservers<int>::Observation later;
    observers.observe([this, &later](const int& value) {
        log.append(QStringLiteral("a") + QString::number(value));
        observers.remove(later);
    });
    later = observers.observe(recorder(QStringLiteral("b")));
    observers.observe(recorder(QStringLiteral("c")));

    observers.announce(1, preparer());
    observers.announce(2, preparer());
    EXPECT_EQ(log, (QStringList{"prepare1", "a1", "c1", "prepare2", "a2", "c2"}));
}

TEST_F(OrderedObserversTest, ObserverAddedDuringDeliveryGetsOnlyLaterValues)
{
    observers.observe([this](const int& value) {
        log.append(QStringLiteral("a") + QString::number(value));
        if (value == 1) {
            observers.observe(recorder(QStringLiteral("new")));
            observers.announce(2, preparer());
        }
    });
    observers.announce(1, preparer());
    observers.announce(3, preparer());
    EXPECT_EQ(log, (QStringList{"prepare1", "a1", "prepare2", "a2", "new2", "prepare3", "a3", "new3"}));
}

TEST_F(OrderedObserversTest, HandlerMayRemoveItself)
{
    // The handler's captured state must outlive its own removal while it still runs.
    OrderedObservers<int>::Observation self;
    const QString name = QStringLiteral("self-removing");
    self = observers.observe([this, &self, name](const int& value) {
        observers.remove(self);
        log.append(name + QString::number(value));
    });
    observers.observe(recorder(QStringLiteral("b")));
    observers.announce(1, preparer());
    observers.announce(2, preparer());
    EXPECT_EQ(log, (QStringList{"prepare1", "self-removing1", "b1", "prepare2", "b2"}));
}

TEST_F(OrderedObserversTest, ThrowingHandlerDoesNotLeaveTheListAnnouncing)
{
    observers.observe([](const int& value) {
        if (value == 1)
            throw std::runtime_error("failed");
    });
    observers.observe(recorder(QStringLiteral("b")));
    EXPECT_THROW(observers.announce(1, preparer()), std::runtime_error);
    EXPECT_FALSE(observers.isAnnouncing());
    observers.announce(2, preparer());
    EXPECT_EQ(log, (QStringList{"prepare1", "prepare2", "b2"}));
}

TEST(OrderedObserversValueTest, ObservationsCompareAndHashById)
{
    using Observation = OrderedObservers<QString>::Observation;
    EXPECT_EQ(Observation{3}, Observation{3});
    EXPECT_NE(Observation{3}, Observation{4});
    const QSet<Observation> set{Observation{3}, Observation{4}, Observation{3}};
    EXPECT_EQ(set.size(), 2);
}
