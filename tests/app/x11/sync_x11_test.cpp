// Sync between two computers, end to end: two real `vellumet` processes, each with its own home,
// X server (with openbox), session bus and keyring, sync through one pouchdb-server, each behind
// a proxy of the test's own that can cut its network. As a user would:
// - A signs in to the server on its Settings → Account page and turns sync on; B signs in and
//   joins once it confirmed;
// - a snippet and a sensitive snippet made on A: B's Snippets tab finds the first once B opens
//   Quick Search (Return copies its text), and the sensitive text is in B's keyring;
// - one snippet edited on both while B is cut off ends on both as A's version plus a copy of B's
//   named "… (from <host name>)";
// - A cut off in the middle of uploading 3,000 imported snippets says "Can't reach your sync
//   server. Will try again."; back online the server holds each once and B all of them;
// - no server document holds a snippet's name or text in clear;
// - Delete Synced Data on A turns B off with its note.
#include "app/x11/desktop_tools.h"
#include "app/x11/sync_computer.h"
#include "app/x11/sync_test_proxy.h"
#include "common/test_support.h"
#include "sync/fixtures/pouchdb_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vl::test {
namespace {

const QString kDatabase = QStringLiteral("vellumet-sync");
const QString kPassphrase = QStringLiteral("wombat burrow passphrase");
constexpr int kImported = 3000;
// Syncing thousands of snippets takes longer than a control takes to show.
constexpr int kSyncTimeoutMs = 90000;

class SyncX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        for (const char* tool : {"Xvfb", "xdotool", "xclip", "secret-tool", "gnome-keyring-daemon", "zip"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing; scripts/setup --tests installs it";
        const QString started = server.start();
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        proxyA = std::make_unique<SyncTestProxy>(quint16(server.address().port()));
        proxyB = std::make_unique<SyncTestProxy>(quint16(server.address().port()));
        ASSERT_NE(proxyA->port(), 0);
        ASSERT_NE(proxyB->port(), 0);
        for (SyncComputer* computer : {&a, &b}) {
            const QString desktop = computer->startDesktop();
            ASSERT_TRUE(desktop.isEmpty()) << computer->name().toStdString() << ": " << desktop.toStdString();
            const QString program = computer->startApplication();
            ASSERT_TRUE(program.isEmpty()) << computer->name().toStdString() << ": " << program.toStdString();
        }
    }

    // What the computer's window shows, for a failure's message.
    static std::string shows(SyncComputer& computer)
    {
        return computer.name().toStdString() + " shows: " + computer.labels().join(QStringLiteral(" | ")).toStdString()
            + "\n" + computer.name().toStdString() + ": " + computer.keyboardState().toStdString() + "\n"
            + computer.errors();
    }

    // The editor sheet, saved, leaves the settings window it opened over (the panel closed when
    // that window took the keyboard); it is closed before the next hot key. An Escape sent before
    // it has the keyboard back reaches no window; left open, it could take the keyboard back only
    // after the next hot key showed the panel, which closes when it loses the keyboard.
    void closeEditor(SyncComputer& computer)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return computer.showsSettings(); }, kTimeoutMs))
            << "no settings window under the sheet; " << shows(computer);
        ASSERT_NO_FATAL_FAILURE(closeSettings(computer));
    }

    // Escape until the settings window is gone (a first one may clear a search). A press counts
    // only once the window has the keyboard: after a sheet over it closed, a loaded window manager
    // may take seconds to give it back.
    void closeSettings(SyncComputer& computer)
    {
        for (int presses = 0; presses < 3 && computer.showsSettings(); ++presses) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return computer.programHasKeyboard() || !computer.showsSettings(); },
                                        kTimeoutMs))
                << "the settings window never took the keyboard; " << shows(computer);
            if (!computer.showsSettings())
                break;
            ASSERT_TRUE(computer.key(QStringLiteral("Escape")));
            if (QTest::qWaitFor([&] { return !computer.showsSettings(); }, 5000))
                break;
        }
        ASSERT_FALSE(computer.showsSettings()) << "the settings window stayed; " << shows(computer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !computer.programHasKeyboard(); }, kTimeoutMs));
    }

    // Super+Space, then Ctrl+, : the settings window; then the sidebar's page `page`.
    void openSettingsPage(SyncComputer& computer, const QString& page)
    {
        if (!computer.showsSettings()) {
            ASSERT_TRUE(computer.openPanel()) << shows(computer);
            ASSERT_TRUE(computer.key(QStringLiteral("ctrl+comma")));
        }
        const auto row = page == QStringLiteral("Account")
                             ? computer.waitFor(QStringLiteral("push button"), QStringLiteral(", Account"), true)
                             : computer.waitFor(QStringLiteral("push button"), page);
        ASSERT_TRUE(row) << "no sidebar row " << page.toStdString() << "; " << shows(computer);
        ASSERT_TRUE(computer.press(*row));
    }

    // The Account page's sign-in form, filled in and sent, as a user types it.
    void signIn(SyncComputer& computer, quint16 port)
    {
        openSettingsPage(computer, QStringLiteral("Account"));
        const std::pair<QString, QString> fields[] = {
            {QStringLiteral("Server address"), QStringLiteral("http://127.0.0.1:%1/").arg(port)},
            {QStringLiteral("User name"), PouchdbServer::kUser},
            {QStringLiteral("Password"), PouchdbServer::kPassword},
            {QStringLiteral("Sync passphrase"), kPassphrase},
        };
        for (const auto& [label, text] : fields) {
            const auto field = computer.waitFor(label == QStringLiteral("Password") || label == QStringLiteral("Sync passphrase")
                                                    ? QStringLiteral("password text|text|unknown")
                                                    : QStringLiteral("text"),
                                                label);
            ASSERT_TRUE(field) << "no field " << label.toStdString() << "; " << shows(computer);
            ASSERT_TRUE(computer.typeInto(*field, text));
        }
        const auto button = computer.find(QStringLiteral("push button"), QStringLiteral("Sign In"));
        ASSERT_TRUE(button) << shows(computer);
        ASSERT_TRUE(computer.press(*button));
    }

    // Quick Search's Snippets tab, Ctrl+N, and the new snippet's sheet filled in and saved.
    void makeSnippet(SyncComputer& computer, const QString& name, const QString& keyword, const QString& text,
                     bool sensitive)
    {
        ASSERT_TRUE(computer.openPanel()) << shows(computer);
        ASSERT_TRUE(computer.key(QStringLiteral("ctrl+2")));
        ASSERT_TRUE(computer.key(QStringLiteral("ctrl+n")));
        ASSERT_TRUE(computer.waitFor(QStringLiteral("text"), QStringLiteral("Name"))) << shows(computer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return computer.programHasKeyboard(); }, kTimeoutMs));
        ASSERT_TRUE(computer.type(name));
        ASSERT_TRUE(computer.key(QStringLiteral("Tab")));
        ASSERT_TRUE(computer.type(keyword));
        ASSERT_TRUE(computer.key(QStringLiteral("Tab")));
        ASSERT_TRUE(computer.type(text));
        if (sensitive) {
            const auto toggle = computer.find(QStringLiteral("check box"), QStringLiteral("Sensitive"));
            ASSERT_TRUE(toggle) << shows(computer);
            ASSERT_TRUE(computer.click(*toggle));
        }
        const auto save = computer.find(QStringLiteral("push button"), QStringLiteral("Save"));
        ASSERT_TRUE(save) << shows(computer);
        ASSERT_TRUE(computer.press(*save));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !computer.find(QStringLiteral("text"), QStringLiteral("Name")); }, kTimeoutMs))
            << "the sheet stayed; " << shows(computer);
        ASSERT_NO_FATAL_FAILURE(closeEditor(computer));
    }

    // Quick Search's Snippets tab filtered by `query`, Ctrl+E on the first row, a new text.
    void editSnippet(SyncComputer& computer, const QString& query, const QString& text)
    {
        ASSERT_TRUE(computer.openPanel()) << shows(computer);
        ASSERT_TRUE(computer.key(QStringLiteral("ctrl+2")));
        // The panel keeps what was typed the last time.
        ASSERT_TRUE(computer.key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(computer.type(query));
        // Ctrl+E edits the selected row: wait until the list holds the query's snippet alone, or a
        // loaded machine edits the row that was first before the filter ran (the sensitive one).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return computer.find(QStringLiteral("list item"), query, true)
                       && !computer.find(QStringLiteral("list item"), QStringLiteral("Vault code"), true);
            },
            kTimeoutMs))
            << "the Snippets tab never showed " << query.toStdString() << " alone; " << shows(computer);
        ASSERT_TRUE(computer.key(QStringLiteral("ctrl+e")));
        const auto field = computer.waitFor(QStringLiteral("text"), QStringLiteral("Snippet"));
        ASSERT_TRUE(field) << "no snippet text field; " << shows(computer);
        ASSERT_TRUE(computer.typeInto(*field, text));
        const auto save = computer.find(QStringLiteral("push button"), QStringLiteral("Save"));
        ASSERT_TRUE(save) << shows(computer);
        ASSERT_TRUE(computer.press(*save));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !computer.find(QStringLiteral("text"), QStringLiteral("Snippet")); }, kTimeoutMs))
            << "the sheet stayed; " << shows(computer);
        ASSERT_NO_FATAL_FAILURE(closeEditor(computer));
    }

    // The computer's snippet library as the program saved it.
    static QJsonArray library(const SyncComputer& computer)
    {
        QFile file(computer.homePath(QStringLiteral("data/Vellumet/snippets/snippets.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("contents")).toArray();
    }

    static std::optional<QJsonObject> snippetNamed(const QJsonArray& snippets, const QString& name)
    {
        for (const QJsonValue& snippet : snippets)
            if (snippet[QStringLiteral("name")].toString() == name)
                return snippet.toObject();
        return std::nullopt;
    }

    static QSet<QString> ids(const QJsonArray& snippets)
    {
        QSet<QString> found;
        for (const QJsonValue& snippet : snippets)
            found.insert(snippet[QStringLiteral("id")].toString().toLower());
        return found;
    }

    // The server's documents, read directly (not through a proxy).
    QJsonArray serverDocuments()
    {
        QByteArray body;
        if (server.request("GET", kDatabase + QStringLiteral("/_all_docs?include_docs=true"), {}, &body) != 200)
            return {};
        QJsonArray documents;
        for (const QJsonValue& row : QJsonDocument::fromJson(body).object().value(QStringLiteral("rows")).toArray())
            documents.append(row[QStringLiteral("doc")]);
        return documents;
    }

    // The snippet ids the server holds records of, with how often each appears.
    QMap<QString, int> serverSnippets()
    {
        QMap<QString, int> found;
        for (const QJsonValue& document : serverDocuments())
            if (document[QStringLiteral("collection")].toString() == QStringLiteral("snippets")
                && !document[QStringLiteral("deleted")].toBool())
                ++found[document[QStringLiteral("id")].toString()];
        return found;
    }

    // An Alfred snippets export of `count` snippets, as another application writes it.
    QString writeExport(int count)
    {
        const QString folder = exportFolder.filePath(QStringLiteral("export"));
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            QFile file(folder + QStringLiteral("/snippet-%1.json").arg(i));
            if (!file.open(QIODevice::WriteOnly))
                return {};
            QJsonObject snippet;
            snippet.insert(QStringLiteral("uid"), QStringLiteral("import-%1").arg(i));
            snippet.insert(QStringLiteral("name"), QStringLiteral("Imported %1").arg(i));
            snippet.insert(QStringLiteral("snippet"), QString(QStringLiteral("imported text number %1 ").arg(i) + QString(600, QLatin1Char('x'))));
            snippet.insert(QStringLiteral("keyword"), QString());
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("alfredsnippet"), snippet}}).toJson(QJsonDocument::Compact));
        }
        const QString archive = exportFolder.filePath(QStringLiteral("many.alfredsnippets"));
        QProcess zip;
        zip.setWorkingDirectory(folder);
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral(".")});
        if (!zip.waitForFinished(60000) || zip.exitCode() != 0)
            return {};
        return archive;
    }

    PouchdbServer server;
    std::unique_ptr<SyncTestProxy> proxyA;
    std::unique_ptr<SyncTestProxy> proxyB;
    SyncComputer a{QStringLiteral("A")};
    SyncComputer b{QStringLiteral("B")};
    QTemporaryDir exportFolder;
};

TEST_F(SyncX11Test, TwoComputersSyncSnippetsThroughTheirServerAndSurviveACutNetwork)
{
    // ---- A turns sync on; B joins after the confirmation --------------------------------------
    ASSERT_NO_FATAL_FAILURE(signIn(a, proxyA->port()));
    const auto turnOn = a.waitFor(QStringLiteral("push button"), QStringLiteral("Turn On Sync"), false, kSyncTimeoutMs);
    ASSERT_TRUE(turnOn) << shows(a);
    ASSERT_TRUE(a.press(*turnOn));
    ASSERT_TRUE(a.waitFor(QStringLiteral("label"), QStringLiteral("Synced just now"), false, kSyncTimeoutMs)) << shows(a);
    ASSERT_NO_FATAL_FAILURE(closeSettings(a));

    ASSERT_NO_FATAL_FAILURE(signIn(b, proxyB->port()));
    // The server already holds synced data: the first press only asks.
    const auto join = b.waitFor(QStringLiteral("push button"), QStringLiteral("Turn On Sync…"), false, kSyncTimeoutMs);
    ASSERT_TRUE(join) << shows(b);
    ASSERT_TRUE(b.press(*join));
    const auto confirm = b.waitFor(QStringLiteral("push button"), QStringLiteral("Turn On Sync"));
    ASSERT_TRUE(confirm) << "no confirmation; " << shows(b);
    ASSERT_TRUE(b.find(QStringLiteral("push button"), QStringLiteral("Cancel"))) << shows(b);
    ASSERT_TRUE(b.press(*confirm));
    ASSERT_TRUE(b.waitFor(QStringLiteral("label"), QStringLiteral("Synced just now"), false, kSyncTimeoutMs)) << shows(b);
    ASSERT_NO_FATAL_FAILURE(closeSettings(b));

    // ---- A snippet made on A shows in B's Snippets tab; a sensitive one's text is in B's keyring
    {
        // What B takes in applies every capability again, its hot keys among them. Meanwhile
        // another program keeps asking B's X server for Super+Space: a grant means that B had let
        // its hot key go, when a press reaches another window (or the other program keeps the key).
        HotKeyRival rival(b.environment().value(QStringLiteral("DISPLAY")));
        ASSERT_NO_FATAL_FAILURE(makeSnippet(a, QStringLiteral("Wombat facts"), QStringLiteral(";wf"),
                                            QStringLiteral("Wombats dig burrows"), false));
        ASSERT_NO_FATAL_FAILURE(makeSnippet(a, QStringLiteral("Vault code"), QStringLiteral(";vc"),
                                            QStringLiteral("tunnel 4417"), true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return serverSnippets().size() == 2; }, kSyncTimeoutMs))
            << "the server holds " << serverSnippets().size() << " snippets; " << shows(a);
        ASSERT_TRUE(QTest::qWaitFor([&] { return snippetNamed(library(b), QStringLiteral("Vault code")).has_value(); },
                                    kSyncTimeoutMs))
            << "B never took the snippets in; " << shows(b);
        ASSERT_TRUE(b.logged(QStringLiteral("sync stage=applied"))) << shows(b);
        const int asked = rival.asked();
        EXPECT_EQ(rival.stop(), 0) << "B let Super+Space go while it applied what it synced (the other program asked "
                                   << asked << " times)";
    }

    // B opens Quick Search: its Snippets tab finds the snippet, and Return copies its text.
    bool copied = QTest::qWaitFor(
        [&] {
            if (!b.openPanel() || !b.key(QStringLiteral("ctrl+2")) || !b.key(QStringLiteral("ctrl+a"))
                || !b.type(QStringLiteral("Wombat facts")))
                return false;
            // Until the snippet has synced the tab lists nothing to copy.
            if (!b.waitFor(QStringLiteral("list item"), QStringLiteral("Wombat facts"), true, 3000)) {
                b.closePanel();
                return false;
            }
            b.key(QStringLiteral("Return"));
            if (QTest::qWaitFor([&] { return b.clipboard() == QStringLiteral("Wombats dig burrows"); }, 3000))
                return true;
            b.closePanel();
            return false;
        },
        kSyncTimeoutMs);
    ASSERT_TRUE(copied) << "B's clipboard holds \"" << b.clipboard().toStdString() << "\"; " << shows(b);

    ASSERT_TRUE(QTest::qWaitFor([&] { return snippetNamed(library(b), QStringLiteral("Vault code")).has_value(); },
                                kSyncTimeoutMs));
    const QJsonObject vault = *snippetNamed(library(b), QStringLiteral("Vault code"));
    EXPECT_TRUE(vault[QStringLiteral("isSensitive")].toBool());
    EXPECT_TRUE(vault[QStringLiteral("text")].toString().isEmpty()) << "the sensitive text is in B's library file";
    EXPECT_EQ(b.keyringSecret(vault[QStringLiteral("id")].toString().toUpper()), QByteArray("tunnel 4417"))
        << "B's keyring does not hold the sensitive text";

    // ---- One snippet edited on both while B is cut off: A's version and a copy of B's ------------
    const QString wombatID = snippetNamed(library(a), QStringLiteral("Wombat facts"))->value(QStringLiteral("id")).toString().toLower();
    const auto serverVersion = [&] {
        QByteArray body;
        server.request("GET", kDatabase + QStringLiteral("/snippets.") + wombatID, {}, &body);
        return QJsonDocument::fromJson(body).object().value(QStringLiteral("version")).toInteger();
    };
    const qint64 versionBefore = serverVersion();
    ASSERT_GT(versionBefore, 0);
    proxyB->cut();
    ASSERT_NO_FATAL_FAILURE(editSnippet(a, QStringLiteral("Wombat facts"), QStringLiteral("Wombats sleep sixteen hours")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverVersion() > versionBefore; }, kSyncTimeoutMs)) << shows(a);
    const int droppedBefore = proxyB->droppedConnections();
    ASSERT_NO_FATAL_FAILURE(editSnippet(b, QStringLiteral("Wombat facts"), QStringLiteral("Wombats are marsupials")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto wombat = snippetNamed(library(b), QStringLiteral("Wombat facts"));
            return wombat && wombat->value(QStringLiteral("text")).toString() == QStringLiteral("Wombats are marsupials");
        },
        kTimeoutMs));
    // B tries to send its edit (two seconds after it) and fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxyB->droppedConnections() > droppedBefore; }, kSyncTimeoutMs))
        << "B never tried to send its edit";
    ASSERT_TRUE(proxyB->restore());
    // B's Account page, shown, tries again at once when the server could not be reached.
    ASSERT_NO_FATAL_FAILURE(openSettingsPage(b, QStringLiteral("Account")));
    ASSERT_NO_FATAL_FAILURE(closeSettings(b));

    const QString copyName = QStringLiteral("Wombat facts (from %1)").arg(QHostInfo::localHostName());
    for (SyncComputer* computer : {&a, &b}) {
        const bool settled = QTest::qWaitFor(
            [&] {
                const QJsonArray snippets = library(*computer);
                const auto wombat = snippetNamed(snippets, QStringLiteral("Wombat facts"));
                const auto copy = snippetNamed(snippets, copyName);
                return wombat && copy
                    && wombat->value(QStringLiteral("text")).toString() == QStringLiteral("Wombats sleep sixteen hours")
                    && copy->value(QStringLiteral("text")).toString() == QStringLiteral("Wombats are marsupials");
            },
            kSyncTimeoutMs);
        EXPECT_TRUE(settled) << computer->name().toStdString() << " holds "
                             << QJsonDocument(library(*computer)).toJson(QJsonDocument::Compact).toStdString();
    }
    ASSERT_EQ(library(a).size(), 3);
    ASSERT_EQ(library(b).size(), 3);

    // ---- A cut off in the middle of uploading 3,000 imported snippets ---------------------------
    const QString archive = writeExport(kImported);
    ASSERT_FALSE(archive.isEmpty());
    const qsizetype before = serverSnippets().size();
    // Four uploads of 250 go through; the fifth meets a cut network.
    proxyA->cutBefore(QByteArrayLiteral("/_bulk_docs"), 5);
    ASSERT_NO_FATAL_FAILURE(openSettingsPage(a, QStringLiteral("Snippets")));
    const auto import = a.waitFor(QStringLiteral("push button"), QStringLiteral("Import from Alfred…"));
    ASSERT_TRUE(import) << shows(a);
    ASSERT_TRUE(a.press(*import));
    // The file chooser: the archive's path typed once its file name field has the keyboard (the
    // settings window had it a moment before), and Return only once the field holds all of it.
    ASSERT_TRUE(a.waitFor(QStringLiteral("push button"), QStringLiteral("Import"))) << "no file chooser; " << shows(a);
    const auto fileName = a.waitFor(QStringLiteral("text"), QStringLiteral("File name"), true);
    ASSERT_TRUE(fileName) << "no file name field; " << shows(a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.has(*fileName, AccessibleTree::State::focused).value_or(false); }, kTimeoutMs))
        << "the file name field never had the keyboard; " << a.keyboardState().toStdString() << "; " << shows(a);
    ASSERT_TRUE(a.type(archive));
    std::optional<QString> typed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (typed = a.text(*fileName)) == archive; }, kTimeoutMs))
        << "the file name field holds " << typed.value_or(QStringLiteral("(unreadable)")).toStdString() << "; " << shows(a);
    ASSERT_TRUE(a.key(QStringLiteral("Return")));
    const auto done = a.waitFor(QStringLiteral("push button"), QStringLiteral("OK"), false, kSyncTimeoutMs);
    ASSERT_TRUE(done) << "no import alert; " << shows(a);
    ASSERT_TRUE(a.press(*done));
    ASSERT_EQ(library(a).size(), kImported + 3) << a.keyboardState().toStdString() << "; " << shows(a);

    ASSERT_TRUE(QTest::qWaitFor([&] { return proxyA->isCut(); }, kSyncTimeoutMs)) << "the upload never reached its fifth part";
    ASSERT_NO_FATAL_FAILURE(openSettingsPage(a, QStringLiteral("Account")));
    EXPECT_TRUE(a.waitFor(QStringLiteral("label"), QStringLiteral("Can't reach your sync server. Will try again."), false,
                          kSyncTimeoutMs))
        << shows(a);
    const qsizetype midway = serverSnippets().size();
    EXPECT_GT(midway, before) << "nothing was uploaded before the cut";
    EXPECT_LT(midway, before + kImported) << "everything was uploaded before the cut";

    ASSERT_TRUE(proxyA->restore());
    // The program tries again on its own within a minute; the user need not wait: the Account
    // page, shown again, tries at once.
    ASSERT_NO_FATAL_FAILURE(openSettingsPage(a, QStringLiteral("Snippets")));
    ASSERT_NO_FATAL_FAILURE(openSettingsPage(a, QStringLiteral("Account")));
    const QSet<QString> everything = ids(library(a));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverSnippets().size() == everything.size(); }, kSyncTimeoutMs))
        << "the server holds " << serverSnippets().size() << " of " << everything.size() << "; " << shows(a);
    const QMap<QString, int> held = serverSnippets();
    EXPECT_EQ(QSet<QString>(held.keyBegin(), held.keyEnd()), everything);
    for (auto it = held.begin(); it != held.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " is held " << it.value() << " times";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ids(library(b)) == everything; }, kSyncTimeoutMs))
        << "B holds " << library(b).size() << " of " << everything.size() << " snippets";
    ASSERT_TRUE(a.waitFor(QStringLiteral("label"), QStringLiteral("Synced just now"), false, kSyncTimeoutMs)) << shows(a);

    // ---- No server document holds a snippet's name or text in clear ------------------------------
    const QByteArray stored = QJsonDocument(serverDocuments()).toJson(QJsonDocument::Compact);
    for (const char* clear : {"Wombat", "wombat", "Vault code", "tunnel 4417", "marsupials", "sixteen hours", "Imported 17",
                              "imported text number"})
        EXPECT_FALSE(stored.contains(clear)) << "the server holds \"" << clear << "\" in clear";

    // ---- Delete Synced Data on A turns B off with its note ---------------------------------------
    // The page is drawn anew whenever the service's state changes: press the button on screen.
    std::optional<SyncComputer::Control> confirmDelete;
    for (int attempt = 0; attempt < 3 && !confirmDelete; ++attempt) {
        const auto remove = a.waitFor(QStringLiteral("push button"), QStringLiteral("Delete Synced Data…"));
        ASSERT_TRUE(remove) << shows(a);
        ASSERT_TRUE(a.press(*remove));
        confirmDelete = a.waitFor(QStringLiteral("push button"), QStringLiteral("Delete"), false, 5000);
    }
    ASSERT_TRUE(confirmDelete) << "no confirmation; " << shows(a);
    ASSERT_TRUE(a.press(*confirmDelete));
    EXPECT_TRUE(a.waitFor(QStringLiteral("push button"), QStringLiteral("Turn On Sync"), false, kSyncTimeoutMs)) << shows(a);

    // B opens Quick Search, which runs a pass when the last is old enough; else its change feed
    // finds the data gone.
    ASSERT_TRUE(b.openPanel()) << shows(b);
    ASSERT_TRUE(b.closePanel()) << shows(b);
    ASSERT_NO_FATAL_FAILURE(openSettingsPage(b, QStringLiteral("Account")));
    EXPECT_TRUE(b.waitFor(QStringLiteral("label"),
                          QStringLiteral("Sync turned off because its data was deleted on another computer."), false,
                          kSyncTimeoutMs))
        << shows(b);
    EXPECT_TRUE(b.find(QStringLiteral("push button"), QStringLiteral("Turn On Sync"))) << shows(b);
    EXPECT_EQ(ids(library(b)), everything) << "B lost snippets when sync turned off";
}

} // namespace
} // namespace vl::test
