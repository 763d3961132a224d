// The first sensitive snippet saved against a keyring that does not exist yet, in the real
// executable: the keyring daemon (gnome-keyring on the test's own session bus) asks for the new
// keyring's password in a window of another toolkit, whose focus events reach the program's
// secure-input watcher while the save waits. Afterwards the program still answers: Super+Space
// opens the panel at once, and a second start with --quit ends it.
#include "app/x11/desktop_test.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace vl::test {
namespace {

class KeyringPromptX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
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

    QProcess keyring;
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

    // Name, keyword and text; the text field keeps Tab, so Shift+Tab goes round (keyword, name,
    // Save, Cancel) to the Sensitive switch; Space turns it on and Return saves.
    ASSERT_TRUE(type(QStringLiteral("Vault")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral(";vk")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral("hidden words")));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(key(QStringLiteral("Return")));

    // The keyring's prompt takes the keyboard: the new password twice, then Continue.
    // The prompter is started on the bus when the keyring first asks: a toolkit's program of its own,
    // which a loaded machine can take many seconds to bring up.
    std::optional<qulonglong> prompt;
    const auto promptUnseen = [&] {
        return "the library " + std::string(libraryHolds("Vault") ? "holds" : "lacks") + " the snippet; "
               + std::to_string(processesNamed(QStringLiteral("gcr-prompter"))) + " prompter processes; the keyring "
               + (keyring.state() == QProcess::Running ? "runs" : "ended") + ": "
               + keyring.readAllStandardError().toStdString() + "; " + desktopDescription();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return (prompt = promptWindow()).has_value(); }, 3 * kTimeoutMs))
        << "the keyring's prompt never showed; " << promptUnseen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == prompt; }, kTimeoutMs))
        << "the keyring's prompt " << QString::number(*prompt, 16).toStdString() << " never had the keyboard; "
        << promptUnseen();
    ASSERT_TRUE(type(QStringLiteral("throwaway-pass")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral("throwaway-pass")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !promptWindow(); }, kTimeoutMs)) << "the prompt stayed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return libraryHolds("\"isSensitive\":true"); }, kTimeoutMs))
        << "the sensitive snippet was not saved: " << errors();
    // The program had two seconds to stop answering once the prompt went.
    QTest::qWait(2000);

    // Super+Space opens the panel. The program that froze here never answered again, so the wait
    // is one a loaded machine meets, not a second.
    ASSERT_TRUE(key(QStringLiteral("super+space")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs))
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
