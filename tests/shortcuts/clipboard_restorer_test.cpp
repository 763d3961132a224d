// The user's clipboard comes back after a paste that borrowed it: once the program the paste went
// to has read the borrowed contents (where the clipboard can tell), at the latest after the
// deadline; at once after the delay where it cannot tell; never over a newer copy.
#include "shortcuts/clipboard_restorer.h"

#include "platform/pasteboard/simulated_pasteboard.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vl::platform::PasteboardItem;
using vl::shortcuts::ClipboardRestorer;
using vl::shortcuts::PasteboardSnapshot;

class ClipboardRestorerTest : public ::testing::Test {
protected:
    // The user's text, then the borrowed one written for a paste, and its restore scheduled.
    void borrow()
    {
        pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("the user's")));
        const PasteboardSnapshot snapshot = PasteboardSnapshot::capture(pasteboard);
        pasteboard.write(PasteboardItem::text(QStringLiteral("borrowed")));
        restorer.scheduleRestore(snapshot);
    }

    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedPasteboard pasteboard;
    ClipboardRestorer restorer{pasteboard, scheduler, 500ms};
};

TEST_F(ClipboardRestorerTest, TheBorrowedContentsStayUntilTheyAreRead)
{
    pasteboard.countReadsByOthers(true);
    borrow();
    scheduler.advance(2s);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("borrowed")) << "nobody has read it yet";
    pasteboard.readByOtherApplication();
    scheduler.advance(ClipboardRestorer::readCheckInterval);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("the user's"));
}

TEST_F(ClipboardRestorerTest, UnreadContentsGoAtTheDeadline)
{
    pasteboard.countReadsByOthers(true);
    borrow();
    scheduler.advance(ClipboardRestorer::readDeadline - 100ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("borrowed"));
    scheduler.advance(200ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("the user's"));
}

TEST_F(ClipboardRestorerTest, WithoutReadCountsTheDelayDecidesAndANewCopyIsKept)
{
    borrow();
    scheduler.advance(499ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("borrowed"));
    scheduler.advance(1ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("the user's"));

    pasteboard.countReadsByOthers(true);
    borrow();
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("copied since")));
    scheduler.advance(ClipboardRestorer::readDeadline);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("copied since"));
}

} // namespace
