// Spoken announcements: the simulated backend records them, the shared announcer can be replaced
// for tests, and the system one raises a notification element on the accessibility bus while a
// screen reader listens, and only logs otherwise.
#include "platform/ui/accessibility_announcer.h"

#include "support/log.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>

using vl::platform::AccessibilityAnnouncer;
using vl::platform::Announcement;
using vl::platform::AnnouncementPriority;
using vl::platform::SimulatedAccessibilityAnnouncer;
using vl::platform::SystemAccessibilityAnnouncer;

namespace {

struct SeenEvent {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};

std::vector<SeenEvent>& seenEvents()
{
    static std::vector<SeenEvent> events;
    return events;
}

void recordEvent(QAccessibleEvent* event)
{
    QAccessibleInterface* element = event->accessibleInterface();
    seenEvents().push_back({event->type(), element ? element->role() : QAccessible::NoRole,
                            element ? element->text(QAccessible::Name) : QString()});
}

TEST(AccessibilityAnnouncerTest, TheSimulatedAnnouncerRecordsInOrder)
{
    SimulatedAccessibilityAnnouncer announcer;
    announcer.announce(QStringLiteral("Copied"), AnnouncementPriority::high);
    announcer.announce(QStringLiteral("Saved"), AnnouncementPriority::low);
    EXPECT_EQ(announcer.announcements(),
              (QList<Announcement>{{QStringLiteral("Copied"), AnnouncementPriority::high},
                                   {QStringLiteral("Saved"), AnnouncementPriority::low}}));
    announcer.clear();
    EXPECT_TRUE(announcer.announcements().isEmpty());
}

TEST(AccessibilityAnnouncerTest, TheSharedAnnouncerCanBeReplacedForTests)
{
    SimulatedAccessibilityAnnouncer announcer;
    AccessibilityAnnouncer::setSharedForTesting(&announcer);
    vl::platform::announceForAccessibility(QStringLiteral("Shortcut recorded"));
    AccessibilityAnnouncer::setSharedForTesting(nullptr);
    EXPECT_EQ(announcer.announcements(),
              (QList<Announcement>{{QStringLiteral("Shortcut recorded"), AnnouncementPriority::high}}));
    EXPECT_NE(&AccessibilityAnnouncer::shared(), &announcer);
}

TEST(AccessibilityAnnouncerTest, WithoutAScreenReaderTheSystemAnnouncerOnlyLogs)
{
    vl::support::ScopedLogCapture capture;
    bool posted = false;
    SystemAccessibilityAnnouncer announcer({[] { return false; }, [&](QAccessibleEvent*) { posted = true; }});
    announcer.announce(QStringLiteral("Copied to Clipboard"), AnnouncementPriority::high);
    EXPECT_EQ(capture.messages(QStringLiteral("AccessibilityAnnouncer")),
              QStringList{QStringLiteral("announcement not heard reason=no-screen-reader priority=high text=")
                          + vl::support::privateValue(QStringLiteral("Copied to Clipboard"))});
    EXPECT_FALSE(posted);
}

TEST(AccessibilityAnnouncerTest, WithAScreenReaderTheTextShowsAndAlertsAsANotification)
{
    seenEvents().clear();
    {
        SystemAccessibilityAnnouncer announcer({[] { return true; }, recordEvent});
        announcer.announce(QStringLiteral("Copied to Clipboard"), AnnouncementPriority::high);
        announcer.announce(QStringLiteral("Saved"), AnnouncementPriority::high);
    }

    std::vector<QAccessible::Event> types;
    for (const SeenEvent& event : seenEvents()) {
        types.push_back(event.type);
        EXPECT_EQ(event.role, QAccessible::Notification);
    }
    const std::vector<QAccessible::Event> once{QAccessible::NameChanged, QAccessible::ObjectShow, QAccessible::Alert};
    std::vector<QAccessible::Event> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(types, twice);
    ASSERT_EQ(seenEvents().size(), 6u);
    EXPECT_EQ(seenEvents()[2].name, QStringLiteral("Copied to Clipboard"));
    EXPECT_EQ(seenEvents()[5].name, QStringLiteral("Saved"));
}

} // namespace
