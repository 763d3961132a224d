// The first sensitive snippet saved against a keyring that does not exist yet, in the real
// executable: the keyring daemon (gnome-keyring on the test's own session bus) asks for the new
// keyring's password in a window of another toolkit, whose focus events reach the program's
// secure-input watcher while the save waits. Afterwards the program still answers: Super+Space
// opens the panel at once, and a second start with --quit ends it. The sheet is filled field by
// field, each read back through the accessibility bus before the save, so that a key a loaded
// machine sent elsewhere fails where it went astray.
#include "app/x11/accessible_tree.h"
#include "app/x11/desktop_test.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <iostream>

namespace vl::test {
namespace {

class KeyringPromptX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        // The sheet's fields are read through the accessibility bus before the save: Qt publishes
        // its widgets there only when asked.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("snippets")}, [](platform::UserDefaults& defaults) {
            defaults.set(QStringLiteral("quickSearchTabOrder"),
                         QStringList{QStringLiteral("search"), QStringLiteral("snippets")});
        });

        // The secrets component alone, with no keyring yet: the first item stored makes the
        // daemon ask for a new keyring's password (through the system prompter it starts on
        // the bus).
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        ASSERT_FALSE(daemon.isEmpty()) << "gnome-keyring-daemon is missing; scripts/setup installs it";
        keyring.setProcessEnvironment(environment);
        keyring.setStandardOutputFile(QProcess::nullDevice());
        keyring.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets")});
        ASSERT_TRUE(keyring.waitForStarted(kTimeoutMs));
        const QString address = environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("keyring-prompt-test"));
        const bool owned = QTest::qWaitFor(
            [&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); },
            kTimeoutMs);
        QDBusConnection::disconnectFromBus(QStringLiteral("keyring-prompt-test"));
        ASSERT_TRUE(owned) << "the keyring never took the Secret Service name: "
                           << keyring.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        stopProcess(keyring);
        DesktopTest::TearDown();
    }

    // The library file holds the text.
    bool libraryHolds(const QByteArray& text)
    {
        QFile file(home.filePath(QStringLiteral("data/Vellumet/snippets/snippets.json")));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    }

    static std::optional<qulonglong> promptWindow()
    {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--classname"), QStringLiteral("gcr-prompter")});
        bool ok = false;
        const qulonglong id = found ? found->section(QLatin1Char('\n'), 0, 0).toULongLong(&ok) : 0;
        return ok ? std::optional<qulonglong>(id) : std::nullopt;
    }

    // Processes on this machine by that name (their command's first 15 characters).
    static int processesNamed(const QString& name)
    {
        int count = 0;
        const QDir processes(QStringLiteral("/proc"));
        for (const QString& entry : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(processes.filePath(entry + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll().trimmed()) == name.left(15))
                ++count;
        }
        return count;
    }

    // What the sheets and prompts show, for a failure's message.
    std::string shows() { return tree.labels().join(QStringLiteral(" | ")).toStdString(); }

    // Where the save stands, for a failure's message: the library, the prompter, the keyring's
    // words, the desktop and what the program shows.
    std::string saveState()
    {
        keyringSaid += keyring.readAllStandardError();
        const bool prompting = promptWindow().has_value();
        return "the library " + std::string(libraryHolds("Vault") ? "holds" : "lacks") + " the snippet; "
               + std::to_string(processesNamed(QStringLiteral("gcr-prompter"))) + " prompter processes, prompt window "
               + (prompting ? "shows" : "gone") + "; the keyring "
               + (keyring.state() == QProcess::Running ? "runs" : "ended") + " and says: " + keyringSaid.toStdString()
               + "; " + desktopDescription() + "; the program shows: "
               // A program still waiting on the keyring answers nothing on the accessibility bus.
               + (prompting ? std::string("(not asked while a prompt shows)") : shows());
    }

    // Gives the field the keyboard, types the text into it by hand and waits until the field holds
    // it: a key a loaded machine lost or sent elsewhere shows here, before anything is saved.
    void fill(const AccessibleTree::Control& field, const QString& text)
    {
        ASSERT_TRUE(tree.focus(field)) << field.name.toStdString() << " took no focus; " << shows();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree.has(field, AccessibleTree::State::focused).value_or(false); },
                                    kTimeoutMs))
            << field.name.toStdString() << " never had the focus; " << shows();
        ASSERT_TRUE(typeByHand(text));
        std::optional<QString> held;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (held = tree.text(field)) == text; }, kTimeoutMs))
            << field.name.toStdString() << " holds \"" << held.value_or(QStringLiteral("(unreadable)")).toStdString()
            << "\", not \"" << text.toStdString() << "\"; " << shows();
    }

    // Return from the control saves the sheet.
    void saveFrom(const AccessibleTree::Control& control)
    {
        ASSERT_TRUE(tree.focus(control)) << shows();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree.has(control, AccessibleTree::State::focused).value_or(false); },
                                    kTimeoutMs))
            << control.name.toStdString() << " never had the focus; " << shows();
        ASSERT_TRUE(tap(QStringLiteral("Return")));
    }

    // The keyring's prompt takes the keyboard: the new password twice, then Continue, and the
    // prompt goes. The prompter is started on the bus when the keyring first asks: a toolkit's
    // program of its own, which a loaded machine can take many seconds to bring up.
    void answerPrompt()
    {
        std::optional<qulonglong> prompt;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (prompt = promptWindow()).has_value(); }, 3 * kTimeoutMs))
            << "the keyring's prompt never showed; " << saveState();
        // The keyboard by the X server's word too: openbox names a window active before it has the
        // input focus, and keys sent in between reach the window that had it (the program's sheet).
        const auto prompter = xdotoolOutputOnce({QStringLiteral("getwindowpid"), QString::number(*prompt)});
        ASSERT_TRUE(prompter) << "the keyring's prompt names no process; " << saveState();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto window = keyWindowOf(prompter->toLongLong());
                return window && window->id == *prompt;
            },
            kTimeoutMs))
            << "the keyring's prompt " << QString::number(*prompt, 16).toStdString() << " never had the keyboard; "
            << saveState();
        // Typed by hand while the program waits on the keyring (it answers nothing on the
        // accessibility bus until the keyring has answered it).
        ASSERT_TRUE(typeByHand(QStringLiteral("throwaway-pass")));
        ASSERT_TRUE(tap(QStringLiteral("Tab")));
        ASSERT_TRUE(typeByHand(QStringLiteral("throwaway-pass")));
        ASSERT_TRUE(tap(QStringLiteral("Return")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !promptWindow(); }, kTimeoutMs)) << "the prompt stayed";
    }

    QProcess keyring;
    // What the keyring has written to its error output so far.
    QByteArray keyringSaid;
    AccessibleTree tree{environment, QStringLiteral("keyring-prompt")};
};

TEST_F(KeyringPromptX11Test, TheProgramStillAnswersAfterTheKeyringAskedForItsFirstPassword)
{
    startApplication();

    // Quick Search's Snippets tab, Ctrl+N: the new snippet's sheet.
    openTab(2);
    ASSERT_TRUE(key(QStringLiteral("ctrl+n")));
    std::optional<qulonglong> sheet;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = visibleWindowNamed(QStringLiteral("New Snippet"))).has_value(); },
                                kTimeoutMs))
        << "the snippet sheet never showed: " << errors();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(*sheet)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == sheet; }, kTimeoutMs));

    // Name, keyword and text, each field found and read back through the accessibility bus; then
    // the Sensitive switch, on, and Return from it saves.
    const auto findShowing = [&](const QString& role, const QString& name) {
        const auto found = tree.waitFor(role, name);
        EXPECT_TRUE(found) << "the sheet shows no " << role.toStdString() << " \"" << name.toStdString() << "\"; "
                           << shows();
        return found;
    };
    const auto name = findShowing(QStringLiteral("text"), QStringLiteral("Name"));
    const auto keyword = findShowing(QStringLiteral("text"), QStringLiteral("Keyword"));
    const auto text = findShowing(QStringLiteral("text"), QStringLiteral("Snippet"));
    const auto sensitive = findShowing(QStringLiteral("check box"), QStringLiteral("Sensitive"));
    const auto save = findShowing(QStringLiteral("push button"), QStringLiteral("Save"));
    ASSERT_TRUE(name && keyword && text && sensitive && save);
    ASSERT_NO_FATAL_FAILURE(fill(*name, QStringLiteral("Vault")));
    ASSERT_NO_FATAL_FAILURE(fill(*keyword, QStringLiteral(";vk")));
    ASSERT_NO_FATAL_FAILURE(fill(*text, QStringLiteral("hidden words")));
    ASSERT_EQ(tree.has(*sensitive, AccessibleTree::State::checked), false) << shows();
    ASSERT_TRUE(tree.focus(*sensitive)) << shows();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.has(*sensitive, AccessibleTree::State::focused).value_or(false); },
                                kTimeoutMs))
        << "the Sensitive switch never had the focus; " << shows();
    ASSERT_TRUE(tap(QStringLiteral("space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.has(*sensitive, AccessibleTree::State::checked).value_or(false); },
                                kTimeoutMs))
        << "the Sensitive switch stayed off; " << shows();
    // The values entered are still there, the text now hidden, and Save takes them.
    EXPECT_EQ(tree.text(*name), QStringLiteral("Vault")) << shows();
    EXPECT_EQ(tree.text(*keyword), QStringLiteral(";vk")) << shows();
    EXPECT_TRUE(tree.find(QStringLiteral("label"), QStringLiteral("Snippet, hidden"))) << shows();
    ASSERT_EQ(tree.has(*save, AccessibleTree::State::enabled), true) << shows();
    ASSERT_NO_FATAL_FAILURE(saveFrom(*sensitive));

    ASSERT_NO_FATAL_FAILURE(answerPrompt());

    // gnome-keyring now and then refuses the new keyring on a loaded machine, on its own exchange
    // with its prompter ("couldn't create new collection: Cannot import an invalid key", the same
    // with secret-tool in place of this program). The program then says so and keeps the sheet
    // as it was, and the user's second Save asks for the password again.
    const auto saved = [&] { return libraryHolds("\"isSensitive\":true"); };
    const auto refused = [&] {
        keyringSaid += keyring.readAllStandardError();
        return keyringSaid.contains("couldn't create new collection");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved() || refused(); }, kTimeoutMs))
        << "the sensitive snippet was not saved; " << saveState();
    if (!saved()) {
        std::cout << "the keyring refused the new keyring: " << keyringSaid.toStdString() << "; saving again\n";
        EXPECT_TRUE(tree.waitFor(QStringLiteral("label"),
                                 QStringLiteral("The keyring didn\u2019t allow it. Nothing was changed.")))
            << "the keyring's refusal was not shown; " << shows();
        EXPECT_EQ(tree.text(*name), QStringLiteral("Vault")) << shows();
        EXPECT_FALSE(libraryHolds("Vault"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto window = keyWindowOf(application.processId());
                return window && window->id == *sheet;
            },
            kTimeoutMs))
            << "the sheet never had the keyboard back; " << desktopDescription();
        ASSERT_NO_FATAL_FAILURE(saveFrom(*sensitive));
        ASSERT_NO_FATAL_FAILURE(answerPrompt());
    }
    EXPECT_TRUE(QTest::qWaitFor(saved, kTimeoutMs)) << "the sensitive snippet was not saved; " << saveState();

    // A program that freezes on the prompt's focus events does so as it takes them in: its main
    // thread, held by the keyring's call while the prompt showed, takes the watcher's word on the
    // prompt's password fields once the keyring has answered, and says so in its log. Secure input
    // went on for those fields and is off again once the program has taken in their going.
    const auto secureInputOffAgain = [&] {
        return log().contains(QStringLiteral("secure input=1")) && loggedSecureInput() == false;
    };
    ASSERT_TRUE(QTest::qWaitFor(secureInputOffAgain, kTimeoutMs))
        << "the program never took in the focus leaving the prompt's password fields: " << desktopDescription();

    // Super+Space opens the panel from where the sheet left the keyboard: the settings window, the
    // program's only window on the screen, so that the press is known to open the panel rather
    // than put it away. The program that froze here never answered again, so the wait is one a
    // loaded machine meets, not a second.
    std::optional<KeyWindow> settings;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settings = keyWindowOf(application.processId());
            const auto shown = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(application.processId())});
            return settings && shown && shown->split(u'\n', Qt::SkipEmptyParts)
                                            == QStringList{QString::number(settings->id)};
        },
        kTimeoutMs))
        << "the settings window under the sheet never had the keyboard alone: " << desktopDescription();
    ASSERT_TRUE(key(QStringLiteral("super+space")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto window = keyWindowOf(application.processId());
            return window && window->id != settings->id;
        },
        kTimeoutMs))
        << "the panel never took the keyboard: " << desktopDescription();

    // A second start with --quit ends it.
    QProcess quit;
    quit.setProcessEnvironment(environment);
    quit.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {QStringLiteral("--quit")});
    ASSERT_TRUE(quit.waitForFinished(kTimeoutMs));
    EXPECT_EQ(quit.exitCode(), 0) << quit.readAllStandardError().toStdString();
    EXPECT_TRUE(application.waitForFinished(kTimeoutMs)) << "the program did not end after --quit";
}

} // namespace
} // namespace vl::test
