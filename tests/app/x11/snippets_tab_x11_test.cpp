// The Snippets tab in the real executable, on an X server with a real window manager (openbox,
// started here) and a text-field window of another process: the hot key (Super+Space, through
// XTest by xdotool) opens the panel, Ctrl+2 goes to the Snippets tab, Down picks the second
// snippet and Return copies its text to the clipboard; opened again, the snippet just used comes
// first and Ctrl+V pastes it into the other program's text field. Backspace asks before deleting;
// Cancel leaves the panel open with the keyboard (not the other program's window, where openbox puts
// it as the question goes).
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

namespace vl::test {
namespace {

class SnippetsTabX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        // The panel's reasons for showing, keeping and closing, for a failure's message.
        environment.insert(QStringLiteral("VL_LOG_DEBUG"), QStringLiteral("1"));
        // Quick Search and Snippets on, the Snippets tab saved second in the tab order
        // (capabilities new to these preferences may join the bar after them).
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("snippets")}, [](platform::UserDefaults& defaults) {
            defaults.set(QStringLiteral("quickSearchTabOrder"),
                         QStringList{QStringLiteral("search"), QStringLiteral("snippets")});
        });

        // Two snippets in the library, as the program writes it.
        const QString library = home.filePath(QStringLiteral("data/Vellumet/snippets"));
        QDir().mkpath(library);
        QFile file(library + QStringLiteral("/snippets.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"contents":[)"
                   R"({"createdAt":0,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","isSensitive":false,)"
                   R"("keyword":";wb","name":"Wombat reply","text":"Wombats dig burrows","updatedAt":0},)"
                   R"({"createdAt":0,"id":"1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9","isSensitive":false,)"
                   R"("name":"Greeting","text":"Hello there","updatedAt":0}],"version":1})");
    }

    // Super+Space, then Ctrl+2: the Snippets tab with nothing typed lists every snippet, the
    // most recently used first, then by name.
    void openSnippetsTab() { openTab(2); }
};

TEST_F(SnippetsTabX11Test, ReturnCopiesTheChosenSnippetAndCtrlVPastesItIntoAnotherProgram)
{
    ASSERT_NO_FATAL_FAILURE(startTarget(QStringLiteral("Snippet paste target"), environment));
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));

    startApplication();

    // Neither was used yet: Greeting, then Wombat reply. Down and Return copy the wombat's text
    // (the Search tab lists no snippet for an empty query); the panel closes.
    openSnippetsTab();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("Wombats dig burrows"); }, kTimeoutMs))
        << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString() << "\n"
        << errors();
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs))
        << "the text field did not get the keyboard back";
    EXPECT_FALSE(targetOutput.contains(QStringLiteral("text: ")))
        << "copying typed into the other program: " << targetOutput.toStdString();

    // Opened again while the copy's notice may still show, the wombat was just used and comes
    // first: Ctrl+V pastes it into the field.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    openSnippetsTab();
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(targetPrinted(QStringLiteral("text: Wombats dig burrows\n")))
        << "the text field shows: " << targetOutput.toStdString() << "\n"
        << errors();
}

// The question before a deletion is a window of its own: as it goes, openbox hands the keyboard to
// the other program's window (never to a utility window such as the panel). Answered Cancel, the
// panel stays with the keyboard, and Return then copies the snippet that was not deleted.
TEST_F(SnippetsTabX11Test, CancellingTheDeletionQuestionKeepsThePanelWithTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(startTarget(QStringLiteral("Snippet deletion target"), environment));
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));

    startApplication();
    openSnippetsTab();
    const auto panel = activeWindow();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    std::optional<qulonglong> question;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            question = activeWindow();
            return question && question != panel && panelHasKeyboard();
        },
        kTimeoutMs))
        << "the deletion question never took the keyboard; " << desktopDescription();

    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() != question; }, kTimeoutMs))
        << "Escape left the deletion question with the keyboard; " << desktopDescription();
    // Back with the keyboard as keys find it: named active by openbox and holding the X input
    // focus (openbox names the window before it has the focus, and a key sent in between goes to
    // the window that had it).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto window = keyWindowOf(application.processId());
            return window && window->id == *panel;
        },
        kTimeoutMs))
        << "the panel " << QString::number(panel.value_or(0), 16).toStdString()
        << " did not get the keyboard back (the other program "
        << (targetHasKeyboard() ? "has it" : "does not have it") << "); " << desktopDescription();

    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("Wombats dig burrows"); }, kTimeoutMs))
        << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString() << "\n"
        << errors();
    EXPECT_FALSE(targetOutput.contains(QStringLiteral("text: "))) << targetOutput.toStdString();
}

} // namespace
} // namespace vl::test
