// The timeline's merge, lapse and repeat rules.
#include "capabilities/keystrokes/model/keystroke_timeline.h"

#include <gtest/gtest.h>

using vl::keystrokes::KeystrokeTimeline;

namespace {

const QDateTime timelineStart = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);

QDateTime at(double seconds)
{
    return timelineStart.addMSecs(static_cast<qint64>(seconds * 1000));
}

void pressShortcut(KeystrokeTimeline& timeline, const QString& key, double time, double linger = 1.5)
{
    timeline.record({QStringLiteral("Ctrl")}, key, true, QStringLiteral("Name of ") + key, at(time), linger);
}

void type(KeystrokeTimeline& timeline, const QString& key, double time, double linger = 1.5)
{
    timeline.record({}, key, false, std::nullopt, at(time), linger);
}

QStringList texts(const KeystrokeTimeline& timeline)
{
    QStringList result;
    for (const auto& entry : timeline.entries)
        result.append(entry.text);
    return result;
}

} // namespace

TEST(KeystrokeTimeline, ARepeatedShortcutCountsUpInOneEntry)
{
    KeystrokeTimeline timeline;
    pressShortcut(timeline, QStringLiteral("C"), 0);
    pressShortcut(timeline, QStringLiteral("C"), 0.4);
    pressShortcut(timeline, QStringLiteral("C"), 0.8);
    ASSERT_EQ(timeline.entries.size(), 1u);
    const auto& entry = timeline.entries.front();
    EXPECT_EQ(entry.count, 3);
    EXPECT_EQ(entry.lastPress, at(0.8));
    EXPECT_EQ(entry.keycaps, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("C")}));
    EXPECT_EQ(entry.text, QStringLiteral("Ctrl+C"));
    EXPECT_EQ(entry.name, QStringLiteral("Name of C"));
    EXPECT_FALSE(entry.isTyping);
}

TEST(KeystrokeTimeline, TypingBetweenShortcutsSplitsThem)
{
    KeystrokeTimeline timeline;
    pressShortcut(timeline, QStringLiteral("C"), 0);
    type(timeline, QStringLiteral("a"), 0.1);
    pressShortcut(timeline, QStringLiteral("C"), 0.2);
    EXPECT_EQ(texts(timeline), (QStringList{QStringLiteral("Ctrl+C"), QStringLiteral("a"), QStringLiteral("Ctrl+C")}));
    EXPECT_EQ(timeline.entries.back().count, 1);
    EXPECT_TRUE(timeline.entries[1].isTyping);
    EXPECT_FALSE(timeline.entries[1].name);
}

TEST(KeystrokeTimeline, TypedKeysJoinARunWithinPointEightSecondsInclusive)
{
    struct Case {
        double gap;
        QStringList expected;
    };
    const Case cases[] = {
        {0.5, {QStringLiteral("he")}},
        {0.8, {QStringLiteral("he")}},
        {0.9, {QStringLiteral("h"), QStringLiteral("e")}},
    };
    for (const Case& c : cases) {
        KeystrokeTimeline timeline;
        type(timeline, QStringLiteral("h"), 0);
        type(timeline, QStringLiteral("e"), c.gap);
        EXPECT_EQ(texts(timeline), c.expected) << "gap " << c.gap;
        EXPECT_EQ(timeline.entries.back().keycaps, QStringList{c.expected.back()});
    }
}

TEST(KeystrokeTimeline, ARunKeepsItsLastTwentyCharacters)
{
    KeystrokeTimeline timeline;
    const QString typed = QStringLiteral("abcdefghijklmnopqrstuvwxy");
    for (int i = 0; i < typed.size(); ++i)
        type(timeline, typed.mid(i, 1), 0.05 * i);
    ASSERT_EQ(timeline.entries.size(), 1u);
    EXPECT_EQ(timeline.entries.front().text, typed.right(20));
    EXPECT_EQ(timeline.entries.front().keycaps, QStringList{typed.right(20)});
}

TEST(KeystrokeTimeline, ARunCountsGraphemesNotCodeUnits)
{
    KeystrokeTimeline timeline;
    type(timeline, QStringLiteral("👍🏽"), 0);
    for (int i = 0; i < 19; ++i)
        type(timeline, QStringLiteral("x"), 0.01 * (i + 1));
    EXPECT_TRUE(timeline.entries.front().text.startsWith(QStringLiteral("👍🏽")));
    type(timeline, QStringLiteral("y"), 0.3);
    EXPECT_EQ(timeline.entries.front().text, QString(19, QLatin1Char('x')) + QStringLiteral("y"));
}

TEST(KeystrokeTimeline, KeepsTheLastThreeEntries)
{
    KeystrokeTimeline timeline;
    pressShortcut(timeline, QStringLiteral("A"), 0);
    pressShortcut(timeline, QStringLiteral("B"), 0.1);
    pressShortcut(timeline, QStringLiteral("C"), 0.2);
    pressShortcut(timeline, QStringLiteral("D"), 0.3);
    EXPECT_EQ(texts(timeline), (QStringList{QStringLiteral("Ctrl+B"), QStringLiteral("Ctrl+C"), QStringLiteral("Ctrl+D")}));
    EXPECT_EQ(timeline.entries.front().id, 2);
}

TEST(KeystrokeTimeline, APressAfterEverythingLapsedStartsAfresh)
{
    KeystrokeTimeline timeline;
    pressShortcut(timeline, QStringLiteral("C"), 0);
    type(timeline, QStringLiteral("a"), 0.1);
    pressShortcut(timeline, QStringLiteral("C"), 5);
    ASSERT_EQ(timeline.entries.size(), 1u);
    EXPECT_EQ(timeline.entries.front().count, 1);
    EXPECT_EQ(timeline.entries.front().id, 3);
}

TEST(KeystrokeTimeline, ClicksAndEntriesLapseOnTheirOwnClocks)
{
    KeystrokeTimeline timeline;
    pressShortcut(timeline, QStringLiteral("C"), 0);
    timeline.addClick(at(0.1), QPointF(5, 5));
    // addClick leaves lapsed entries alone.
    timeline.addClick(at(2.0), QPointF(6, 6));
    EXPECT_EQ(timeline.entries.size(), 1u);
    ASSERT_EQ(timeline.clicks.size(), 1u);
    EXPECT_EQ(timeline.clicks.front().location, QPointF(6, 6));
    // record removes lapsed clicks.
    type(timeline, QStringLiteral("a"), 2.6);
    EXPECT_TRUE(timeline.clicks.empty());
    EXPECT_EQ(texts(timeline), QStringList{QStringLiteral("a")});
}

TEST(KeystrokeTimeline, NextDeadlineIsTheEarliestLapse)
{
    KeystrokeTimeline timeline;
    EXPECT_FALSE(timeline.nextDeadline(1.5));
    pressShortcut(timeline, QStringLiteral("C"), 0);
    timeline.addClick(at(1.2), QPointF());
    EXPECT_EQ(timeline.nextDeadline(1.5), at(1.5));
    KeystrokeTimeline other;
    pressShortcut(other, QStringLiteral("C"), 0);
    other.addClick(at(0.9), QPointF());
    EXPECT_EQ(other.nextDeadline(1.5), at(1.4));
}

TEST(KeystrokeTimeline, OneCounterNumbersEntriesAndClicks)
{
    KeystrokeTimeline timeline;
    pressShortcut(timeline, QStringLiteral("A"), 0);
    timeline.addClick(at(0.1), QPointF());
    pressShortcut(timeline, QStringLiteral("B"), 0.2);
    EXPECT_EQ(timeline.entries[0].id, 1);
    EXPECT_EQ(timeline.clicks[0].id, 2);
    EXPECT_EQ(timeline.entries[1].id, 3);
    EXPECT_EQ(timeline.nextID, 3);
}

TEST(KeystrokeTimeline, RemoveExpiredKeepsTheOrderOfTheRest)
{
    KeystrokeTimeline timeline;
    pressShortcut(timeline, QStringLiteral("A"), 0);
    pressShortcut(timeline, QStringLiteral("B"), 1.0);
    pressShortcut(timeline, QStringLiteral("C"), 1.2);
    timeline.removeExpired(at(1.5), 1.5);
    EXPECT_EQ(texts(timeline), (QStringList{QStringLiteral("Ctrl+B"), QStringLiteral("Ctrl+C")}));
}
