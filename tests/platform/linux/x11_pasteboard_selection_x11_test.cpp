// The desktop's clipboard as the paste flows borrow it, against a real X server, with xclip as the
// other program that pastes:
// - the restore of the user's copy after a snippet's paste waits until another program has read
//   the snippet (the reads it counts), so that a program slow to answer the paste chord still
//   pastes the snippet and not the user's own copy;
// - a concealed text offered as the primary selection too (for a terminal that pastes only that
//   one) leaves it with the next write or clear of the clipboard: a middle click after the restore
//   pastes nothing of it;
// - what leaves is only this program's own offer: a selection the user made meanwhile in another
//   program stays through the restore.
#include "platform/pasteboard/linux/x11_pasteboard.h"
#include "shortcuts/clipboard_restorer.h"
#include "shortcuts/pasteboard_snapshot.h"
#include "support/manual_scheduler.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vl::platform {
namespace {

using namespace std::chrono_literals;

// What xclip, another program, pastes from `selection` ("clipboard" or "primary"); none when the
// selection gives no text. This program serves the selection meanwhile, from its event loop.
std::optional<std::string> pastedByXclip(const QString& selection)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), selection});
    QElapsedTimer timer;
    timer.start();
    while (xclip.state() != QProcess::NotRunning && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        xclip.waitForFinished(10);
    }
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished(3000);
        ADD_FAILURE() << "xclip never finished reading the " << selection.toStdString() << " selection";
        return std::nullopt;
    }
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return xclip.readAllStandardOutput().toStdString();
}

// Selects `text` in another program: xclip serves the primary selection from a child of its own
// until another program takes it. The child takes it after xclip has ended: the selection is
// xclip's once this program has been told it lost it.
bool selectedInAnotherProgram(const QByteArray& text)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("primary")});
    if (!xclip.waitForStarted(5000))
        return false;
    xclip.write(text);
    xclip.closeWriteChannel();
    return xclip.waitForFinished(10000) && xclip.exitStatus() == QProcess::NormalExit && xclip.exitCode() == 0;
}

// The ways the clipboard lets go of what the paste put there: the user's copy put back, or the
// clipboard emptied when the user had copied nothing. Each must succeed.
struct LetGo {
    const char* name;
    std::function<bool(X11Pasteboard&)> letGo;
};

const LetGo lettingGo[] = {
    {"the user's copy put back", [](X11Pasteboard& p) { return p.write(PasteboardItem::text(QStringLiteral("the user's copy"))); }},
    {"the clipboard emptied", [](X11Pasteboard& p) { return p.clear(); }},
};

class X11PasteboardSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty(), "xclip", "xclip");
        pasteboard = X11Pasteboard::connect();
        ASSERT_NE(pasteboard, nullptr);
    }
    void TearDown() override
    {
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }

    std::unique_ptr<X11Pasteboard> pasteboard;
};

TEST_F(X11PasteboardSelectionTest, TheUsersCopyComesBackOnlyOnceAnotherProgramHasReadTheSnippet)
{
    ASSERT_TRUE(pasteboard->write(PasteboardItem::text(QStringLiteral("the user's copy"))));
    const shortcuts::PasteboardSnapshot usersCopy = shortcuts::PasteboardSnapshot::capture(*pasteboard);
    ASSERT_TRUE(usersCopy.item.has_value());
    // The snippet goes onto the clipboard and the paste chord to the program in front.
    ASSERT_TRUE(pasteboard->write(PasteboardItem::text(QStringLiteral("the snippet"))));
    EXPECT_EQ(pasteboard->readsByOthers(), std::optional<qint64>(0)) << "nobody has read the snippet yet";
    support::ManualScheduler scheduler;
    shortcuts::ClipboardRestorer restorer(*pasteboard, scheduler, 500ms);
    restorer.scheduleRestore(usersCopy);

    // The restore's moment comes before the program in front, slow on a loaded machine, has
    // answered the chord: the snippet stays.
    scheduler.advance(500ms);
    scheduler.advance(shortcuts::ClipboardRestorer::readCheckInterval);
    EXPECT_EQ(pasteboard->string().value_or(QString()).toStdString(), "the snippet")
        << "the user's copy came back before any paste";

    // The program pastes at last: the snippet, and the read is counted.
    EXPECT_EQ(pastedByXclip(QStringLiteral("clipboard")), std::optional<std::string>("the snippet"));
    EXPECT_GE(pasteboard->readsByOthers().value_or(0), 1) << "another program's read of our write was not counted";

    // Then the user's copy comes back.
    scheduler.advance(shortcuts::ClipboardRestorer::readCheckInterval);
    EXPECT_EQ(pasteboard->string().value_or(QString()).toStdString(), "the user's copy");
    EXPECT_FALSE(restorer.pendingSnapshot().has_value());
    EXPECT_EQ(pastedByXclip(QStringLiteral("clipboard")), std::optional<std::string>("the user's copy"));
}

TEST_F(X11PasteboardSelectionTest, AConcealedTextOfferedAsThePrimarySelectionLeavesItWithTheClipboard)
{
    for (const LetGo& c : lettingGo) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pasteboard->write(PasteboardItem::concealedText(QStringLiteral("hunter2"))));
        ASSERT_TRUE(pasteboard->offerAsSelection());
        // A terminal pastes the primary selection (Shift+Insert, a middle click): the concealed
        // text, counted as a read of what was pasted.
        EXPECT_EQ(pastedByXclip(QStringLiteral("primary")), std::optional<std::string>("hunter2"));
        EXPECT_GE(pasteboard->readsByOthers().value_or(0), 1) << "a read of the primary selection was not counted";

        ASSERT_TRUE(c.letGo(*pasteboard));
        const std::optional<std::string> primary = pastedByXclip(QStringLiteral("primary"));
        EXPECT_FALSE(primary && primary->find("hunter2") != std::string::npos) << "a middle click still pastes the concealed text";
        const std::optional<std::string> clipboard = pastedByXclip(QStringLiteral("clipboard"));
        EXPECT_FALSE(clipboard && clipboard->find("hunter2") != std::string::npos);
    }
}

// After the concealed text's paste the user selects a line in a terminal: the primary selection is
// now that program's. The restore takes back only this program's own offer; it must not take the
// user's selection away with it (a middle click would then paste nothing, and the terminal drops
// its highlight).
TEST_F(X11PasteboardSelectionTest, TheClipboardLettingGoLeavesASelectionAnotherProgramMadeMeanwhile)
{
    for (const LetGo& c : lettingGo) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pasteboard->write(PasteboardItem::concealedText(QStringLiteral("hunter2"))));
        ASSERT_TRUE(pasteboard->offerAsSelection());
        ASSERT_TRUE(selectedInAnotherProgram("the user's selection")) << "xclip could not take the primary selection";
        // The selection is the other program's once this program has learned it lost it (a deadline
        // a loaded machine meets).
        constexpr qint64 deadlineMs = 15000;
        QElapsedTimer timer;
        timer.start();
        while (QGuiApplication::clipboard()->ownsSelection() && timer.elapsed() < deadlineMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(QGuiApplication::clipboard()->ownsSelection()) << "never told that xclip took the primary selection";

        ASSERT_TRUE(c.letGo(*pasteboard));
        EXPECT_EQ(pastedByXclip(QStringLiteral("primary")), std::optional<std::string>("the user's selection"))
            << "the restore took away a selection the user made in another program";
    }
}

} // namespace
} // namespace vl::platform
