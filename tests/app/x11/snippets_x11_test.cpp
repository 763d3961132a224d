// Keyword expansion in the real executable, on an X server with a real window manager: a snippet
// placed in the library file, expansion switched on, and the keyword typed (through XTest, by
// xdotool, or on the server's own keyboard by a hand) into a text field of another program (this
// test) becomes the snippet's text, while the clipboard the user had comes back afterwards. Keys
// typed on right after the keyword land after the snippet. Typed into a password field of another
// program, the same keyword stays as typed.
#include "app/x11/desktop_test.h"
#include "app/x11/keyboard_hand.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace vl::test {
namespace {

// The keysym of a character the hand types without Shift.
std::uint32_t snippetsKeysym(QChar character)
{
    if (character == QLatin1Char(' '))
        return XKB_KEY_space;
    if (character == QLatin1Char(';'))
        return XKB_KEY_semicolon;
    if (character == QLatin1Char('.'))
        return XKB_KEY_period;
    return character.unicode();
}

// Taps each character's key on the hand, one after the other, as fast as the server takes them.
bool handTypes(KeyboardHand& hand, const QString& text)
{
    for (QChar character : text) {
        if (!hand.press(snippetsKeysym(character)) || !hand.release(snippetsKeysym(character)))
            return false;
    }
    return true;
}

// The window that owns the clipboard now, read on a connection of its own (this test's Qt does
// not take part, so it need not run its event loop).
std::optional<xcb_window_t> clipboardOwner()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::optional<xcb_window_t> owner;
    if (!xcb_connection_has_error(connection)) {
        const char name[] = "CLIPBOARD";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr), &free);
        if (atom) {
            std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> reply(
                xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
                &free);
            if (reply)
                owner = reply->owner;
        }
    }
    xcb_disconnect(connection);
    return owner;
}

class SnippetsX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        // The accessibility bus runs before the program starts, as a desktop session starts it at
        // login. Started later by the program's first look at accessibility, it would come up while
        // the first keys are typed, and Qt's accessibility bridge in the program then asks it for
        // its state with a call that holds the program's main thread (0.1-0.4 s on a loaded
        // machine): keys typed meanwhile reach the monitor too late to be read as typing.
        ASSERT_TRUE(busSend({QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
                             QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")}));
        // Snippets on, expansion on.
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("snippets")}, [](platform::UserDefaults& defaults) {
            defaults.set(QStringLiteral("expandsSnippetKeywords"), true);
        });

        // One snippet in the library, as the program writes it.
        const QString library = home.filePath(QStringLiteral("data/Vellumet/snippets"));
        QDir().mkpath(library);
        QFile file(library + QStringLiteral("/snippets.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"contents":[{"createdAt":0,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","isSensitive":false,)"
                   R"("keyword":";zq","name":"Ship","text":"Shipped today","updatedAt":0},)"
                   R"({"createdAt":0,"id":"1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","isSensitive":false,)"
                   R"("keyword":";zW","name":"Wrote","text":"Wrote it","updatedAt":0}],"version":1})");
    }

    // Starts the text field program as a password field on the test's session bus, with its
    // accessibility on, and waits until it has the keyboard.
    void startPasswordTarget(const QString& title)
    {
        QProcessEnvironment targetEnvironment = QProcessEnvironment::systemEnvironment();
        targetEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                 environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        targetEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        startTarget(title, targetEnvironment, {QStringLiteral("--password")});
    }

    // A text field of this test, in front with the keyboard.
    void showField(QLineEdit& field, const QString& title)
    {
        field.setWindowTitle(title);
        field.resize(400, 60);
        showInFront(field);
    }

    // The target's field holds exactly the text (its last printed line says so).
    bool targetHolds(const QString& text)
    {
        const QStringList lines = targetText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return !lines.isEmpty() && lines.last() == QStringLiteral("text: ") + text;
    }

    // Starts the program and waits until its expansion listens and its launch work is done: keys
    // typed while that work holds the program's main thread reach its monitor late (past 0.1 s on
    // a loaded machine), and late keys are not read as typing. The password-field watcher's start
    // on its own thread is part of that work: it opens GIO, and while the loader's lock is held the
    // main thread waits at the first key of a keyword (which starts the clipboard's read thread).
    void startListening()
    {
        startApplication();
        ASSERT_TRUE(logged(QStringLiteral("listening=1"))) << log().toStdString();
        ASSERT_TRUE(logged(QStringLiteral("launch work done"))) << log().toStdString();
        ASSERT_TRUE(logged(QStringLiteral("secure input watcher started"))) << log().toStdString();
    }
};

TEST_F(SnippetsX11Test, TypedKeywordInAnotherProgramBecomesTheSnippetAndTheClipboardComesBack)
{
    QLineEdit field;
    ASSERT_NO_FATAL_FAILURE(showField(field, QStringLiteral("snippets front window")));
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));

    ASSERT_NO_FATAL_FAILURE(startListening());

    // The first word shows that the keys reach the field at all.
    ASSERT_TRUE(type(QStringLiteral("hi ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi "); }, kTimeoutMs))
        << "typing never reached the field: " << field.text().toStdString();
    QElapsedTimer expanding;
    expanding.start();
    ASSERT_TRUE(type(QStringLiteral(";zq")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi Shipped today"); }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString() << "\n"
        << errors();
    std::cout << "last key of the keyword to the snippet's text: " << expanding.elapsed()
              << " ms (xdotool calls included)" << std::endl;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("what the user copied"); }, kTimeoutMs))
        << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString();
}

// A typist's keys right after a keyword, on the server's own keyboard: the keyword's last key still
// held down, " b" typed at once, then " c" while the expansion runs, and the keyword's key let go
// meanwhile. This test's field stands for a program slow to handle its keys: it takes none of them
// until the program has put the snippet on the clipboard (the user's copy is xclip's). Whatever the
// field got before the program held the keys is erased with the keyword and typed again after the
// snippet; the rest waited for the text. So the field ends with the snippet and then every key in
// the order typed, none erased; the key held across the expansion is let go for every program
// (pressed again, it types again) and no key stays down; the user's copy comes back.
TEST_F(SnippetsX11Test, KeysTypedRightAfterAKeywordLandAfterTheSnippetInTheOrderTyped)
{
    KeyboardHand hand;
    ASSERT_TRUE(hand.isReady()) << hand.error().toStdString();
    QLineEdit field;
    ASSERT_NO_FATAL_FAILURE(showField(field, QStringLiteral("snippets typist window")));
    ASSERT_TRUE(copyWithXclip("what the user copied"));
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_TRUE(handTypes(hand, QStringLiteral("hi ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi "); }, kTimeoutMs))
        << "typing never reached the field: " << field.text().toStdString();
    const std::optional<xcb_window_t> usersCopy = clipboardOwner();
    ASSERT_TRUE(usersCopy && *usersCopy != XCB_NONE);

    // From here on this process runs no event loop until the snippet is on the clipboard.
    ASSERT_TRUE(handTypes(hand, QStringLiteral(";z")));
    ASSERT_TRUE(hand.press(XKB_KEY_q));
    ASSERT_TRUE(handTypes(hand, QStringLiteral(" b")));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (clipboardOwner() == usersCopy && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(clipboardOwner(), usersCopy) << "the snippet never went onto the clipboard\n" << log().toStdString();
    ASSERT_TRUE(hand.release(XKB_KEY_q));
    ASSERT_TRUE(handTypes(hand, QStringLiteral(" c")));

    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi Shipped today b c"); }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString() << "\n" << log().toStdString();
    ASSERT_TRUE(logged(QStringLiteral("keys given back"))) << log().toStdString();
    ASSERT_TRUE(handTypes(hand, QStringLiteral(" q")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi Shipped today b c q"); }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysDownOnTheServer().empty(); }, kTimeoutMs))
        << "keys still down: " << ::testing::PrintToString(keysDownOnTheServer());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("what the user copied"); }, kTimeoutMs))
        << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString();
}

// A typist faster than the program: every key after the keyword reaches this test's field before
// the program can hold any (the hand keeps the program's requests waiting while it types). What the
// field got after the keyword is erased with it and typed again after the snippet; a Delete among
// those keys took back the character before it, and the field ends as the user typed it, with the
// snippet in place of the keyword. A Delete that reached into the keyword leaves everything as typed.
TEST_F(SnippetsX11Test, KeysThatReachTheFieldBeforeTheProgramHoldsThemFollowTheSnippet)
{
    struct Case {
        const char* name;
        QString typed; // '\b' is the Delete key
        QString landed;
    };
    const Case cases[] = {
        {"characters with a Delete among them", QStringLiteral(";zqab\bc"), QStringLiteral("Shipped todayac")},
        {"a Delete into the keyword", QStringLiteral(";zq\b\bx"), QStringLiteral(";x")},
    };
    KeyboardHand hand;
    ASSERT_TRUE(hand.isReady()) << hand.error().toStdString();
    QLineEdit field;
    ASSERT_NO_FATAL_FAILURE(showField(field, QStringLiteral("snippets fast typist window")));
    ASSERT_NO_FATAL_FAILURE(startListening());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field.clear();
        ASSERT_TRUE(handTypes(hand, QStringLiteral("hi ")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi "); }, kTimeoutMs))
            << "typing never reached the field: " << field.text().toStdString();
        ASSERT_TRUE(hand.keepOthersWaiting(true));
        for (QChar character : c.typed) {
            if (character == QLatin1Char('\b')) {
                ASSERT_TRUE(hand.press(XKB_KEY_BackSpace) && hand.release(XKB_KEY_BackSpace));
            } else {
                ASSERT_TRUE(handTypes(hand, QString(character)));
            }
        }
        ASSERT_TRUE(hand.keepOthersWaiting(false));
        const QString landed = QStringLiteral("hi ") + c.landed;
        EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == landed; }, kTimeoutMs))
            << "the field holds: " << field.text().toStdString() << "\n" << log().toStdString();
        // A key typed afterwards follows: nothing is kept back any longer.
        ASSERT_TRUE(handTypes(hand, QStringLiteral(".")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == landed + QStringLiteral("."); }, kTimeoutMs))
            << "the field holds: " << field.text().toStdString() << "\n" << log().toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysDownOnTheServer().empty(); }, kTimeoutMs))
        << "keys still down: " << ::testing::PrintToString(keysDownOnTheServer());
}

// The settings window opened from the panel and closed with Escape leaves the program without a
// window; the keyword typed then into another program's window that took the keyboard becomes the
// snippet. (Qt went on calling the program active after its last window closed, so the expansion
// took the keys for ones typed into the program itself.)
TEST_F(SnippetsX11Test, AKeywordTypedAfterTheSettingsWindowClosedBecomesTheSnippet)
{
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(openSettingsFromThePanel()) << "no settings window";
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !applicationShowsAWindow(); }, kTimeoutMs)) << "the settings window stayed";

    QLineEdit field;
    ASSERT_NO_FATAL_FAILURE(showField(field, QStringLiteral("snippets window after settings")));
    ASSERT_TRUE(type(QStringLiteral("hi ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi "); }, kTimeoutMs))
        << "typing never reached the field: " << field.text().toStdString();
    ASSERT_TRUE(type(QStringLiteral(";zq")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi Shipped today"); }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString() << "\n"
        << log().toStdString();
}

// A default xterm has no key that pastes the clipboard: the keyword typed there becomes the
// snippet's text (offered as the primary selection, pasted with Shift+Insert), nothing typed is
// lost, and the keys typed next follow it. The terminal's program reads every byte as it arrives,
// so its file shows what the terminal got, in order. (How soon the text lands against a typist's
// next keys is measured by bench/snippet_latency.sh, not timed here.)
TEST_F(SnippetsX11Test, AKeywordTypedIntoADefaultXtermBecomesTheSnippet)
{
    const QString output = home.filePath(QStringLiteral("terminal.txt"));
    target.start(QStringLiteral("xterm"), terminalReaderArguments(QStringLiteral("snippets xterm"), output));
    ASSERT_TRUE(target.waitForStarted(kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs)) << "xterm did not take the keyboard";
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));
    ASSERT_NO_FATAL_FAILURE(startListening());

    ASSERT_TRUE(type(QStringLiteral("a ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminalReaderText(output) == QStringLiteral("a "); }, kTimeoutMs))
        << "typing never reached the terminal: " << terminalReaderText(output).toStdString();
    ASSERT_TRUE(type(QStringLiteral(";zq")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminalReaderText(output) == QStringLiteral("a Shipped today"); },
                                kTimeoutMs))
        << "the terminal's program read: " << terminalReaderText(output).toStdString() << "\n"
        << log().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("paste chord terminal=true selection=true"))) << log().toStdString();
    ASSERT_TRUE(type(QStringLiteral(" b")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminalReaderText(output) == QStringLiteral("a Shipped today b"); },
                                kTimeoutMs))
        << "the terminal's program read: " << terminalReaderText(output).toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("what the user copied"); }, kTimeoutMs))
        << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString();
}

// The keyword's last character typed with Shift, held on the server's own keyboard as a hand holds
// it: the expansion waits until the user lets go. A key typed on while Shift is still down is kept
// meanwhile and comes after the snippet, still a capital; let go first, and the keys typed next
// follow the snippet as well. Shift is let go for every program: the keys typed after come in
// lower case. No key stays down.
TEST_F(SnippetsX11Test, AKeyTypedWhileTheKeywordsShiftIsHeldComesAfterTheSnippet)
{
    KeyboardHand hand;
    ASSERT_TRUE(hand.isReady()) << hand.error().toStdString();
    QLineEdit field;
    ASSERT_NO_FATAL_FAILURE(showField(field, QStringLiteral("snippets held shift window")));
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_TRUE(handTypes(hand, QStringLiteral("hi ;z")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi ;z"); }, kTimeoutMs))
        << "typing never reached the field: " << field.text().toStdString();

    // Typed on with Shift still down: W, then X.
    ASSERT_TRUE(hand.press(XKB_KEY_Shift_L));
    ASSERT_TRUE(handTypes(hand, QStringLiteral("wx")));
    ASSERT_TRUE(hand.release(XKB_KEY_Shift_L));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi Wrote itX"); }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString() << "\n" << log().toStdString();
    ASSERT_TRUE(handTypes(hand, QStringLiteral(".")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi Wrote itX."); }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString() << "\n" << log().toStdString();

    // Let go before typing on.
    ASSERT_TRUE(handTypes(hand, QStringLiteral(" ;z")));
    ASSERT_TRUE(hand.press(XKB_KEY_Shift_L));
    ASSERT_TRUE(handTypes(hand, QStringLiteral("w")));
    ASSERT_TRUE(hand.release(XKB_KEY_Shift_L));
    ASSERT_TRUE(handTypes(hand, QStringLiteral(" y")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi Wrote itX. Wrote it y"); }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString() << "\n" << log().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysDownOnTheServer().empty(); }, kTimeoutMs))
        << "keys still down: " << ::testing::PrintToString(keysDownOnTheServer());
}

TEST_F(SnippetsX11Test, TypedKeywordInAPasswordFieldOfAnotherProgramStaysAsTyped)
{
    startApplication();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept while typing a password"));

    // A window of this test to move the keyboard to and back from.
    QLineEdit elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("snippets other window"));
    elsewhere.resize(400, 60);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, kTimeoutMs));

    startPasswordTarget(QStringLiteral("snippets password window"));
    if (HasFatalFailure())
        return;
    // The program learns of the focus through the accessibility bus, a moment after the window
    // took it: typing starts once it has. A new application's accessibility bridge may send its
    // first focus before it knows anybody listens, so the keyboard goes to the other window and
    // back until the program has heard the password field.
    const auto activate = [](const QString& title) {
        const auto window = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
        return window && !window->isEmpty()
            && xdotoolOutput({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->section(QLatin1Char('\n'), 0, 0)});
    };
    bool heard = false;
    for (int attempt = 0; attempt < 5 && !heard; ++attempt) {
        heard = QTest::qWaitFor([&] { return loggedSecureInput() == true; }, 4000);
        if (!heard) {
            ASSERT_TRUE(activate(QStringLiteral("snippets other window")));
            ASSERT_TRUE(activate(QStringLiteral("snippets password window")));
        }
    }
    ASSERT_TRUE(heard) << "the password field never counted as one: " << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs));
    ASSERT_TRUE(type(QStringLiteral("pw ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHolds(QStringLiteral("pw ")); }, kTimeoutMs))
        << "typing never reached the password field: " << targetText().toStdString();
    // The keyword, then one more key: the field ends with exactly what was typed, nothing erased.
    ASSERT_TRUE(type(QStringLiteral(";zq!")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return targetHolds(QStringLiteral("pw ;zq!")); }, kTimeoutMs))
        << "the password field printed: " << targetText().toStdString() << "\n"
        << log().toStdString();
    // One more key after that: an expansion arriving late would have erased or pasted by now.
    ASSERT_TRUE(type(QStringLiteral(".")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return targetHolds(QStringLiteral("pw ;zq!.")); }, kTimeoutMs))
        << "the password field printed: " << targetText().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept while typing a password"));
}

// A password field whose focus event went out before the program listened (an application's first
// focus event may go out before its accessibility bridge has heard that anybody listens; here the
// field has the focus before the program even starts): the program asks the application in front
// which element has the focus, and is blind from the first key without the focus moving anywhere.
TEST_F(SnippetsX11Test, APasswordFieldFocusedBeforeTheProgramListenedIsBlindFromTheFirstKey)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept while typing a password"));
    startPasswordTarget(QStringLiteral("snippets early password window"));
    if (HasFatalFailure())
        return;
    startApplication();
    ASSERT_TRUE(targetHasKeyboard());
    EXPECT_TRUE(QTest::qWaitFor([&] { return loggedSecureInput() == true; }, 5000))
        << "the password field never counted as one: " << log().toStdString();
    // The keyword as the very first keys, and one more: the field ends with exactly what was typed.
    ASSERT_TRUE(type(QStringLiteral(";zq!")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return targetHolds(QStringLiteral(";zq!")); }, kTimeoutMs))
        << "the password field printed: " << targetText().toStdString() << "\n"
        << log().toStdString();
    ASSERT_TRUE(type(QStringLiteral(".")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return targetHolds(QStringLiteral(";zq!.")); }, kTimeoutMs))
        << "the password field printed: " << targetText().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept while typing a password"));
}

} // namespace
} // namespace vl::test
