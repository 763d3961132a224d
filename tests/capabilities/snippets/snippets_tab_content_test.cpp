// The Snippets tab over a real store (a library file in a temporary folder, an in-memory keyring):
// its states for a query, what Return, Ctrl+C, Ctrl+V, Ctrl+N, Ctrl+E and the delete key do,
// the deletion confirmation and its failure notice, the row menu's actions, clicks routed
// through the panel, and a results view that follows the library.
#include "capabilities/snippets/snippets_descriptor.h"
#include "capabilities/snippets/tab/snippets_tab_content.h"

#include "framework/notices/notch_notice_presenting.h"
#include "core/capability_catalog.h"
#include "quicksearch/views/quick_search_row_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vl::app::QuickSearchContentActions;
using vl::snippets::Snippet;
using vl::snippets::SnippetDraft;
using vl::snippets::SnippetEditorRequest;
using vl::snippets::SnippetHandOver;
using vl::snippets::SnippetLibraryState;
using vl::snippets::SnippetsTabContent;
using vl::snippets::SnippetStore;
using vl::snippets::SnippetTabContent;
using vl::snippets::SnippetTabResults;

namespace {

// Remembers every notice asked for.
class SnippetsTabNotices final : public vl::app::NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString& message, const QString& systemImage, const QColor&,
                                 const std::optional<QString>&, std::optional<double>) override
    {
        shown.append(message + QLatin1Char('|') + systemImage);
        return 1;
    }
    QStringList shown;
};

// What reached the panel through the content actions and the hand-over hooks.
struct PanelRecord {
    QStringList copied;   // "text" or "text (concealed)"
    QStringList pasted;
    QStringList warnings;
    QStringList settingsOpened;
    std::vector<int> deleteRows;
};

class SnippetsTabContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::core::CapabilityCatalog::resetForTesting();
        vl::core::CapabilityCatalog::registerDescriptors({vl::snippets::snippetsDescriptor()});
        store = makeStore();
        tab = makeTab();
    }
    void TearDown() override { vl::core::CapabilityCatalog::resetForTesting(); }

    QString libraryPath() const { return folder.filePath(QStringLiteral("snippets/snippets.json")); }

    std::unique_ptr<SnippetStore> makeStore()
    {
        vl::foundation::JSONFileStoreConfiguration configuration;
        configuration.path = libraryPath();
        configuration.name = QStringLiteral("snippets");
        configuration.copiesFolder = folder.filePath(QStringLiteral("copies"));
        configuration.recovery = vl::foundation::JSONFileRecovery::keepACopy;
        SnippetStore::Environment environment;
        environment.file = std::make_unique<vl::snippets::SnippetsFile>(configuration);
        environment.secrets = secrets;
        environment.now = [this] { return now; };
        return std::make_unique<SnippetStore>(std::move(environment));
    }

    std::unique_ptr<SnippetsTabContent> makeTab()
    {
        SnippetsTabContent::Environment environment;
        environment.store = store.get();
        environment.isEnabled = [this] { return snippetsOn; };
        environment.notices = &notices;
        environment.copyText = [this](const SnippetHandOver& handOver, const QuickSearchContentActions&) {
            record.copied.append(handOver.text + (handOver.concealed ? QStringLiteral(" (concealed)") : QString()));
            if (handOver.used)
                handOver.used();
        };
        environment.pasteText = [this](const SnippetHandOver& handOver, const QuickSearchContentActions&) {
            record.pasted.append(handOver.text + (handOver.concealed ? QStringLiteral(" (concealed)") : QString()));
            if (handOver.used)
                handOver.used();
        };
        return std::make_unique<SnippetsTabContent>(std::move(environment));
    }

    QuickSearchContentActions actions()
    {
        QuickSearchContentActions made;
        made.warn = [this](const QString& text) { record.warnings.append(text); };
        made.openSettings = [this](const vl::core::SettingsSection& section) {
            record.settingsOpened.append(section.launchToken + (section.shellTitle ? QStringLiteral(" titled") : QString()));
        };
        made.deleteRow = [this](int row) { record.deleteRows.push_back(row); };
        return made;
    }

    Snippet add(const QString& name, const QString& keyword, const QString& text, bool sensitive = false)
    {
        now = now.addSecs(1);
        return store->create(SnippetDraft{name, keyword, text, sensitive});
    }

    QStringList names(const QString& query) const
    {
        QStringList found;
        for (const Snippet& shown : tab->content(query).entries)
            found.append(shown.name);
        return found;
    }

    // Makes the library unreadable: a folder stands where the file is, and the store reads again.
    void makeReadOnly()
    {
        QFile::remove(libraryPath());
        ASSERT_TRUE(QDir().mkpath(libraryPath()));
        store->reload();
        ASSERT_EQ(store->libraryState(), SnippetLibraryState::readOnly());
    }

    QTemporaryDir folder;
    std::shared_ptr<vl::snippets::InMemorySnippetSecretStore> secrets =
        std::make_shared<vl::snippets::InMemorySnippetSecretStore>();
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    bool snippetsOn = true;
    SnippetsTabNotices notices;
    PanelRecord record;
    std::unique_ptr<SnippetStore> store;
    std::unique_ptr<SnippetsTabContent> tab;
};

TEST_F(SnippetsTabContentTest, TheStateFollowsTheCapabilityTheLibraryAndTheQuery)
{
    using Kind = SnippetTabContent::Kind;
    EXPECT_EQ(tab->content(QString()).kind, Kind::empty);
    EXPECT_EQ(tab->content(QStringLiteral("anything")).kind, Kind::empty);
    add(QStringLiteral("Support reply"), QStringLiteral(";ship"), QStringLiteral("Thanks for\nwriting"));
    add(QStringLiteral("Address"), QString(), QStringLiteral("1 Main Street"));

    EXPECT_EQ(tab->content(QString()).kind, Kind::entries);
    EXPECT_EQ(tab->rowCount(QString()), 2);
    EXPECT_EQ(names(QStringLiteral("ship")), QStringList{QStringLiteral("Support reply")});
    // Spaces at the ends change nothing.
    EXPECT_EQ(names(QStringLiteral("  ship \n")), names(QStringLiteral("ship")));
    EXPECT_EQ(tab->content(QStringLiteral("zzz")).kind, Kind::noMatches);
    EXPECT_EQ(tab->rowCount(QStringLiteral("zzz")), 0);

    snippetsOn = false;
    EXPECT_EQ(tab->content(QString()).kind, Kind::disabled);
    EXPECT_EQ(tab->rowCount(QString()), 0);
    snippetsOn = true;

    makeReadOnly();
    EXPECT_EQ(tab->content(QString()).kind, Kind::unreadable);
    EXPECT_EQ(tab->rowCount(QString()), 0);
    // Off wins over unreadable.
    snippetsOn = false;
    EXPECT_EQ(tab->content(QString()).kind, Kind::disabled);
}

TEST_F(SnippetsTabContentTest, ALaterBuildsLibraryIsListed)
{
    QDir().mkpath(QFileInfo(libraryPath()).path());
    QFile file(libraryPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"version":2,"contents":[{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"Later",)"
               R"("text":"from a later build","createdAt":0,"updatedAt":0}]})");
    file.close();
    store = makeStore();
    tab = makeTab();
    ASSERT_EQ(store->libraryState(), SnippetLibraryState::laterBuildsFile());
    EXPECT_EQ(names(QString()), QStringList{QStringLiteral("Later")});
}

TEST_F(SnippetsTabContentTest, ReturnAndCtrlCCopyCtrlVPastesAndTheUseMovesTheSnippetFirst)
{
    add(QStringLiteral("Alpha"), QString(), QStringLiteral("alpha text"));
    add(QStringLiteral("Beta"), QString(), QStringLiteral("beta text"));
    ASSERT_EQ(names(QString()), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_TRUE(tab->canPaste(0, QString()));

    // Return on the second row copies Beta; its use puts it first.
    now = now.addSecs(60);
    tab->activate(1, QString(), actions());
    EXPECT_EQ(record.copied, QStringList{QStringLiteral("beta text")});
    EXPECT_EQ(names(QString()), (QStringList{QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    EXPECT_EQ(store->snippets().at(1).lastUsedAt, now);

    // Ctrl+Return, Ctrl+C and a Ctrl-click copy as well; Ctrl+V pastes.
    now = now.addSecs(60);
    tab->activateWithCommand(1, QString(), actions());
    EXPECT_EQ(names(QString()), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    now = now.addSecs(60);
    tab->copy(1, QString(), actions());
    now = now.addSecs(60);
    tab->commandClick(0, QString(), actions());
    EXPECT_EQ(record.copied, (QStringList{QStringLiteral("beta text"), QStringLiteral("alpha text"),
                                          QStringLiteral("beta text"), QStringLiteral("beta text")}));
    tab->paste(0, QStringLiteral("alp"), actions());
    EXPECT_EQ(record.pasted, QStringList{QStringLiteral("alpha text")});

    // Outside the rows nothing happens.
    tab->activate(2, QString(), actions());
    tab->paste(-1, QString(), actions());
    tab->copy(0, QStringLiteral("zzz"), actions());
    EXPECT_EQ(record.copied.size(), 4);
    EXPECT_EQ(record.pasted.size(), 1);
}

TEST_F(SnippetsTabContentTest, ASensitiveSnippetHandsOverItsKeyringTextConcealedOrWarns)
{
    const Snippet pin = add(QStringLiteral("Pin"), QString(), QStringLiteral("4321"), true);
    tab->activate(0, QString(), actions());
    EXPECT_EQ(record.copied, QStringList{QStringLiteral("4321 (concealed)")});
    ASSERT_TRUE(store->snippets().front().lastUsedAt.has_value());
    const QDateTime used = *store->snippets().front().lastUsedAt;

    // The keyring entry is gone: a warning, nothing handed over, no use recorded.
    secrets->texts.erase(pin.id);
    now = now.addSecs(60);
    tab->paste(0, QString(), actions());
    tab->copy(0, QString(), actions());
    EXPECT_TRUE(record.pasted.isEmpty());
    EXPECT_EQ(record.copied.size(), 1);
    EXPECT_EQ(record.warnings, QStringList(2, QStringLiteral("Couldn’t read this snippet from the keyring")));
    EXPECT_EQ(store->snippets().front().lastUsedAt, used);
}

TEST_F(SnippetsTabContentTest, CommandKeysAskForTheEditorAndOpenTheSnippetsPage)
{
    EXPECT_EQ(tab->commandKeys(), (std::set<QString>{QStringLiteral("n"), QStringLiteral("e")}));
    const QString page = QStringLiteral("snippets");

    // An empty library: Ctrl+E does nothing at all, Ctrl+N asks for a new snippet.
    tab->performCommandKey(QStringLiteral("e"), 0, QString(), actions());
    EXPECT_TRUE(record.settingsOpened.isEmpty());
    EXPECT_FALSE(store->editorRequest().has_value());
    tab->performCommandKey(QStringLiteral("n"), 0, QString(), actions());
    EXPECT_EQ(store->editorRequest(), SnippetEditorRequest::makeNew());
    EXPECT_EQ(record.settingsOpened, QStringList{page});

    // Ctrl+E on a row edits its snippet; other characters and no match do nothing.
    const Snippet first = add(QStringLiteral("First"), QString(), QStringLiteral("one"));
    record.settingsOpened.clear();
    tab->performCommandKey(QStringLiteral("e"), 0, QString(), actions());
    EXPECT_EQ(store->editorRequest(), SnippetEditorRequest::edit(first.id));
    EXPECT_EQ(record.settingsOpened, QStringList{page});
    for (const QString& key : {QStringLiteral("E"), QStringLiteral("x"), QStringLiteral("")})
        tab->performCommandKey(key, 0, QString(), actions());
    tab->performCommandKey(QStringLiteral("e"), 0, QStringLiteral("zzz"), actions());
    EXPECT_EQ(record.settingsOpened.size(), 1);

    // Turned off: neither key does anything.
    snippetsOn = false;
    store->setEditorRequest(std::nullopt);
    tab->performCommandKey(QStringLiteral("n"), 0, QString(), actions());
    tab->performCommandKey(QStringLiteral("e"), 0, QString(), actions());
    EXPECT_EQ(record.settingsOpened.size(), 1);
    EXPECT_FALSE(store->editorRequest().has_value());
}

TEST_F(SnippetsTabContentTest, ALibraryThatCannotBeWrittenGetsNoEditorRequestButSettingsOpen)
{
    add(QStringLiteral("First"), QString(), QStringLiteral("one"));
    makeReadOnly();
    tab->performCommandKey(QStringLiteral("n"), 0, QString(), actions());
    EXPECT_FALSE(store->editorRequest().has_value());
    EXPECT_EQ(record.settingsOpened, QStringList{QStringLiteral("snippets")});
    // No rows while unreadable: Ctrl+E does nothing.
    tab->performCommandKey(QStringLiteral("e"), 0, QString(), actions());
    EXPECT_EQ(record.settingsOpened.size(), 1);
}

TEST_F(SnippetsTabContentTest, TheDeleteKeyAsksFirstAndConfirmingRemovesTheSnippetAndItsKeyringText)
{
    add(QStringLiteral("Support reply"), QStringLiteral(";ship"), QStringLiteral("Thanks"));
    const Snippet pin = add(QStringLiteral("Pin"), QString(), QStringLiteral("4321"), true);
    EXPECT_FALSE(tab->deleteRow(0, QString()));
    EXPECT_FALSE(tab->deletionConfirmation(5, QString()).has_value());

    const auto ask = tab->deletionConfirmation(0, QStringLiteral("ship"));
    ASSERT_TRUE(ask.has_value());
    EXPECT_EQ(ask->title, QStringLiteral("Delete this snippet?"));
    EXPECT_EQ(ask->message, QStringLiteral("“Support reply” will be removed from this computer."));
    EXPECT_EQ(ask->confirmTitle, QStringLiteral("Delete"));
    // Not confirmed yet: nothing changed.
    EXPECT_EQ(store->snippets().size(), 2u);
    ask->deleteAction();
    EXPECT_EQ(names(QString()), QStringList{QStringLiteral("Pin")});

    const auto pinAsk = tab->deletionConfirmation(0, QString());
    ASSERT_TRUE(pinAsk.has_value());
    pinAsk->deleteAction();
    EXPECT_TRUE(store->snippets().empty());
    EXPECT_EQ(secrets->texts.count(pin.id), 0u);
    EXPECT_TRUE(notices.shown.isEmpty());
}

TEST_F(SnippetsTabContentTest, AConfirmedDeletionThatFailsShowsTheNoticeAndKeepsTheSnippet)
{
    const QString notice = QStringLiteral("Couldn’t delete the snippet|exclamationmark.triangle.fill");
    add(QStringLiteral("Keep me"), QString(), QStringLiteral("text"));
    // The file cannot be written (a file stands where its folder must be): the snippet stays.
    const auto ask = tab->deletionConfirmation(0, QString());
    ASSERT_TRUE(ask.has_value());
    const QString libraryFolder = QFileInfo(libraryPath()).path();
    ASSERT_TRUE(QDir(libraryFolder).removeRecursively());
    QFile blocker(libraryFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ask->deleteAction();
    EXPECT_EQ(notices.shown, QStringList{notice});
    EXPECT_EQ(names(QString()), QStringList{QStringLiteral("Keep me")});

    // The library became read-only meanwhile: the same notice.
    QFile::remove(libraryFolder);
    store = makeStore();
    tab = makeTab();
    add(QStringLiteral("Keep me too"), QString(), QStringLiteral("text"));
    const auto again = tab->deletionConfirmation(0, QString());
    ASSERT_TRUE(again.has_value());
    makeReadOnly();
    again->deleteAction();
    EXPECT_EQ(notices.shown, (QStringList{notice, notice}));
}

TEST_F(SnippetsTabContentTest, AConfirmationOutlivingItsTabDeletesNothing)
{
    add(QStringLiteral("Keep me"), QString(), QStringLiteral("text"));
    const auto late = tab->deletionConfirmation(0, QStringLiteral("keep"));
    ASSERT_TRUE(late.has_value());
    tab.reset();
    late->deleteAction();
    EXPECT_EQ(store->snippets().size(), 1u);
}

TEST_F(SnippetsTabContentTest, TheRowActionsActOnTheirOwnSnippetAndNothingOnceTheTabIsGone)
{
    const Snippet alpha = add(QStringLiteral("Alpha"), QString(), QStringLiteral("alpha text"));
    const Snippet beta = add(QStringLiteral("Beta"), QString(), QStringLiteral("beta text"));
    auto made = tab->makeActions(QString(), actions());

    // The menu's "Delete…" on a row that is not selected asks for that row.
    made.requestDelete(beta);
    made.requestDelete(Snippet{});
    EXPECT_EQ(record.deleteRows, std::vector<int>{1});
    made.copy(alpha);
    made.paste(beta);
    EXPECT_EQ(record.copied, QStringList{QStringLiteral("alpha text")});
    EXPECT_EQ(record.pasted, QStringList{QStringLiteral("beta text")});
    made.edit(alpha);
    EXPECT_EQ(store->editorRequest(), SnippetEditorRequest::edit(alpha.id));
    made.create();
    EXPECT_EQ(store->editorRequest(), SnippetEditorRequest::makeNew());
    made.openSettings();
    EXPECT_EQ(record.settingsOpened, QStringList(3, QStringLiteral("snippets")));

    tab.reset();
    store->setEditorRequest(std::nullopt);
    made.edit(alpha);
    made.create();
    made.requestDelete(alpha);
    made.copy(alpha);
    EXPECT_FALSE(store->editorRequest().has_value());
    EXPECT_EQ(record.settingsOpened.size(), 3);
    EXPECT_EQ(record.deleteRows.size(), 1u);
    EXPECT_EQ(record.copied.size(), 1);
}

TEST_F(SnippetsTabContentTest, TheResultsViewRoutesClicksByIdentityAndFollowsTheLibrary)
{
    add(QStringLiteral("Alpha"), QString(), QStringLiteral("alpha text"));
    const Snippet beta = add(QStringLiteral("Beta"), QString(), QStringLiteral("beta text"));
    std::vector<std::optional<int>> routed;
    vl::app::QuickSearchContentContext context;
    context.query = QString();
    context.selection = 0;
    context.actions = actions();
    context.clickRow = [&routed](const vl::core::QuickSearchClick&, const vl::app::QuickSearchRowFinder& finder) {
        // The panel finds the row under its current query, which has since narrowed.
        routed.push_back(finder(QStringLiteral("bet")));
        routed.push_back(finder(QStringLiteral("alp")));
    };
    std::unique_ptr<QWidget> view(tab->resultsView(context));
    auto* results = qobject_cast<SnippetTabResults*>(view.get());
    ASSERT_NE(results, nullptr);
    view->resize(640, 400);
    view->show();
    ASSERT_NE(results->list(), nullptr);
    EXPECT_EQ(results->list()->rowCount(), 2);

    // A click on Beta's row (second) reaches the panel with a finder for Beta.
    QCoreApplication::processEvents();
    const QRect second = results->list()->rowRect(1);
    ASSERT_FALSE(second.isEmpty());
    QTest::mouseClick(results->list()->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(routed.size(), 2u);
    EXPECT_EQ(routed[0], 0);
    EXPECT_EQ(routed[1], std::nullopt);

    // The library changes while the view shows: it follows.
    store->remove({beta.id});
    EXPECT_EQ(results->content().entries.size(), 1u);
    EXPECT_EQ(results->content().entries.front().name, QStringLiteral("Alpha"));
    store->remove({results->content().entries.front().id});
    EXPECT_EQ(results->content().kind, SnippetTabContent::Kind::empty);
}

} // namespace
