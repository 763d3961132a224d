#include "capabilities/snippets/sync/snippets_sync_collection.h"

#include "capabilities/snippets/store/snippet_store.h"
#include "capabilities/snippets/sync/synced_snippet.h"
#include "foundation/json_file_store.h"
#include "support/log.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vl::snippets::InMemorySnippetSecretStore;
using vl::snippets::Snippet;
using vl::snippets::SnippetsFile;
using vl::snippets::SnippetStore;
using vl::snippets::SnippetsSyncCollection;
using vl::snippets::SnippetSyncJournal;
using vl::snippets::SnippetSyncPending;
using vl::snippets::SyncedSnippet;
using vl::sync::SyncChange;
using vl::sync::SyncLedger;
using vl::sync::SyncLedgerEntry;
using vl::sync::SyncRecord;
using vl::sync::SyncValue;

namespace {

QUuid collectionID(char letter)
{
    return QUuid::fromString(QStringLiteral("%1-0000-4000-8000-000000000000").arg(QString(8, QChar(letter))));
}

Snippet entry(char letter, const QString& text = QStringLiteral("text"), bool sensitive = false)
{
    Snippet snippet;
    snippet.id = collectionID(letter);
    snippet.name = QStringLiteral("Snippet %1").arg(QChar(letter));
    snippet.text = sensitive ? QString() : text;
    snippet.isSensitive = sensitive;
    snippet.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    snippet.updatedAt = snippet.createdAt;
    return snippet;
}

Snippet rewritten(Snippet snippet)
{
    if (!snippet.isSensitive)
        snippet.text = QStringLiteral("rewritten");
    snippet.updatedAt = snippet.updatedAt.addSecs(60);
    return snippet;
}

std::set<QUuid> letters(const std::string& chosen)
{
    std::set<QUuid> set;
    for (char letter : chosen)
        set.insert(collectionID(letter));
    return set;
}

std::pair<QString, SyncLedgerEntry> ledgered(const Snippet& snippet, qint64 version)
{
    return {SyncedSnippet::recordID(snippet.id), SyncLedgerEntry{version, SyncedSnippet::signature(snippet), {}}};
}

std::pair<QString, SyncLedgerEntry> ledgeredGone(char letter, qint64 version)
{
    return {SyncedSnippet::recordID(collectionID(letter)), SyncLedgerEntry{version, SyncValue(), {}}};
}

template <class T>
T awaitCollection(QCoro::Task<T> task)
{
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<void> { result = co_await std::move(task); }());
    return std::move(*result);
}

class SnippetsSyncCollectionTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<InMemorySnippetSecretStore> secrets = std::make_shared<InMemorySnippetSecretStore>();
    std::unique_ptr<SnippetStore> store;
    bool capabilityOn = true;
    int nameAsked = 0;
    std::unique_ptr<SnippetsSyncCollection> collection;

    QString path() const { return folder.filePath(QStringLiteral("snippets/snippets.json")); }

    void SetUp() override { reopen(); }

    void reopen()
    {
        collection.reset();
        store.reset();
        vl::foundation::JSONFileStoreConfiguration configuration;
        configuration.path = path();
        configuration.name = QStringLiteral("snippets");
        configuration.copiesFolder = folder.filePath(QStringLiteral("copies"));
        configuration.recovery = vl::foundation::JSONFileRecovery::keepACopy;
        SnippetStore::Environment environment;
        environment.file = std::make_unique<SnippetsFile>(configuration);
        environment.secrets = secrets;
        store = std::make_unique<SnippetStore>(std::move(environment));
        SnippetsSyncCollection::Environment syncing;
        syncing.store = store.get();
        syncing.isOn = [this] { return capabilityOn; };
        syncing.now = [] { return QDateTime::fromSecsSinceEpoch(1700009999, Qt::UTC); };
        collection = std::make_unique<SnippetsSyncCollection>(std::move(syncing));
    }

    void library(const std::vector<Snippet>& snippets, const SnippetSyncPending& pending)
    {
        store->save(snippets, pending);
        SnippetSyncJournal journal = store->syncJournal();
        journal.pending = pending;
        store->setSyncJournal(journal);
    }

    SnippetsSyncCollection::DeviceName deviceName(const QString& name)
    {
        return [this, name]() -> QCoro::Task<QString> {
            ++nameAsked;
            co_return name;
        };
    }

    SnippetsSyncCollection::Applied apply(const std::vector<SyncRecord>& records, const SyncLedger& ledger,
                                          const QString& computer = QStringLiteral("Laptop"))
    {
        return awaitCollection(collection->apply(records, ledger, false, deviceName(computer)));
    }

    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

struct OutgoingCase {
    const char* title;
    std::vector<Snippet> library;
    SnippetSyncPending pending;
    SyncLedger ledger;
    std::map<QString, SyncValue> tooLarge;
    // "<letter><base>" for a snippet, "-<letter><base>" for a deletion, in the order sent.
    std::vector<std::string> sent;
    SnippetSyncPending pendingAfter;
};

std::vector<OutgoingCase> outgoingCases()
{
    const Snippet a = entry('a'), b = entry('b'), c = entry('c');
    Snippet aTwice = rewritten(a);
    aTwice.name = QStringLiteral("second occurrence");
    return {
        {"never synced is sent with base 0 even when not pending", {a}, {}, {}, {}, {"a0"}, {}},
        {"synced and unchanged leaves changed, not sent", {a}, {letters("a"), {}}, {ledgered(a, 3)}, {}, {}, {}},
        {"synced and edited is sent on its version", {rewritten(a)}, {letters("a"), {}}, {ledgered(a, 3)}, {},
         {"a3"}, {letters("a"), {}}},
        {"synced, differing, but not pending is not sent", {rewritten(a)}, {}, {ledgered(a, 3)}, {}, {}, {}},
        {"refused as too large and unchanged since is held back", {a}, {letters("a"), {}}, {},
         {{SyncedSnippet::recordID(a.id), SyncedSnippet::signature(a)}}, {}, {letters("a"), {}}},
        {"a changed too-large snippet is offered again", {rewritten(a)}, {letters("a"), {}}, {},
         {{SyncedSnippet::recordID(a.id), SyncedSnippet::signature(a)}}, {"a0"}, {letters("a"), {}}},
        {"deletion of a live record is sent and stays pending", {}, {{}, letters("a")}, {ledgered(a, 4)}, {},
         {"-a4"}, {{}, letters("a")}},
        {"deletion refused as too large is held back", {}, {{}, letters("a")}, {ledgered(a, 4)},
         {{SyncedSnippet::recordID(a.id), SyncValue()}}, {}, {{}, letters("a")}},
        {"deletion already confirmed leaves deleted", {}, {{}, letters("a")}, {ledgeredGone('a', 5)}, {}, {}, {}},
        {"deleted then made again leaves deleted", {a}, {letters("a"), letters("a")}, {ledgered(a, 1)}, {}, {},
         {}},
        {"changes come out ordered by id", {b, a, c}, {}, {}, {}, {"a0", "b0", "c0"}, {}},
        {"an id twice is sent once, from its first occurrence", {a, aTwice}, {}, {}, {}, {"a0"}, {}},
        {"changed ids of snippets gone are dropped", {b}, {letters("ab"), {}}, {ledgered(b, 1)}, {}, {}, {}},
    };
}

class SnippetsOutgoingTable : public SnippetsSyncCollectionTest, public ::testing::WithParamInterface<OutgoingCase> {};

} // namespace

TEST_P(SnippetsOutgoingTable, SendsWhatTheLedgerLacks)
{
    const OutgoingCase& c = GetParam();
    SCOPED_TRACE(c.title);
    library(c.library, c.pending);
    const std::vector<SyncChange> changes = collection->outgoing(c.ledger, c.tooLarge);
    std::vector<std::string> sent;
    for (const SyncChange& change : changes) {
        EXPECT_EQ(change.collection, QStringLiteral("snippets"));
        const char letter = change.id.at(0).toLatin1();
        sent.push_back((change.deleted ? "-" : "") + std::string(1, letter) + std::to_string(change.baseVersion));
        if (!change.deleted) {
            const auto carried = SyncedSnippet::read(*SyncedSnippet::snippetID(change.id), change.content);
            ASSERT_TRUE(carried);
            const auto first = std::find_if(c.library.begin(), c.library.end(),
                                            [&](const Snippet& s) { return s.id == carried->snippet.id; });
            EXPECT_EQ(carried->snippet, *first);
            EXPECT_EQ(collection->ledgerValue(change), SyncedSnippet::signature(*first));
        } else {
            EXPECT_TRUE(collection->ledgerValue(change).isNull());
        }
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(store->syncJournal().pending, c.pendingAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnippetsOutgoingTable, ::testing::ValuesIn(outgoingCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(SnippetsSyncCollectionTest, SensitiveTextTravelsInTheRecordAndStaysInTheKeyringHere)
{
    const Snippet pin = entry('a', {}, true);
    secrets->texts[pin.id] = QStringLiteral("4711");
    const Snippet locked = entry('b', {}, true);
    secrets->texts[locked.id] = QStringLiteral("secret");
    secrets->unreadableIDs.insert(locked.id);
    library({pin, locked}, {});
    auto changes = collection->outgoing({}, {});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(*changes[0].content.member(QStringLiteral("text")), SyncValue::string(QStringLiteral("4711")));
    // The unreadable one is offered again once the keyring answers.
    secrets->unreadableIDs.clear();
    changes = collection->outgoing({}, {});
    EXPECT_EQ(changes.size(), 2u);

    // Received on another computer: the text goes to its keyring, never into its library file.
    SyncRecord record(QStringLiteral("snippets"), SyncedSnippet::recordID(collectionID('c')), 1, false, {},
                      SyncedSnippet::value(entry('c', {}, true), QStringLiteral("tiger")), std::nullopt);
    const auto applied = apply({record}, {});
    ASSERT_TRUE(applied.ledger);
    EXPECT_TRUE(applied.changed);
    EXPECT_EQ(secrets->texts.at(collectionID('c')), QStringLiteral("tiger"));
    EXPECT_FALSE(fileBytes().contains("tiger"));
    EXPECT_TRUE(store->snippet(collectionID('c'))->text.isEmpty());
}

TEST_F(SnippetsSyncCollectionTest, OffOrReadOnlyAppliesNothing)
{
    library({entry('a')}, {letters("a"), {}});
    const SnippetSyncJournal before = store->syncJournal();
    const SyncRecord removal(QStringLiteral("snippets"), SyncedSnippet::recordID(collectionID('a')), 2, true, {}, {},
                             std::nullopt);
    capabilityOn = false;
    EXPECT_FALSE(collection->isOn());
    auto applied = apply({removal}, {ledgered(entry('a'), 1)});
    EXPECT_FALSE(applied.ledger);
    EXPECT_FALSE(applied.changed);
    EXPECT_EQ(store->syncJournal(), before);
    EXPECT_EQ(store->snippets().size(), 1u);

    // A file from a later build makes the library read-only.
    capabilityOn = true;
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"version":2,"contents":[]})");
    file.close();
    reopen();
    EXPECT_FALSE(collection->isOn());
    applied = apply({removal}, {ledgered(entry('a'), 1)});
    EXPECT_FALSE(applied.ledger);
}

TEST_F(SnippetsSyncCollectionTest, BatchChangingNothingOnlyReplacesPendingSets)
{
    const Snippet a = entry('a');
    library({a}, {letters("a"), letters("z")});
    const QByteArray saved = fileBytes();
    // A newer record with the content this computer already has: the list stays, the file is not
    // written, and the id is no longer pending.
    const SyncRecord same(QStringLiteral("snippets"), SyncedSnippet::recordID(a.id), 3, false, {},
                          SyncedSnippet::value(a, a.text), std::nullopt);
    const auto applied = apply({same}, {ledgered(a, 2)});
    ASSERT_TRUE(applied.ledger);
    EXPECT_EQ(applied.ledger->at(SyncedSnippet::recordID(a.id)).version, 3);
    EXPECT_FALSE(applied.changed);
    EXPECT_EQ(fileBytes(), saved);
    EXPECT_EQ(store->syncJournal().pending, (SnippetSyncPending{{}, letters("z")}));
}

TEST_F(SnippetsSyncCollectionTest, ComputerNameIsFetchedOnceAndKeptForCopies)
{
    const Snippet base = entry('a');
    library({rewritten(base)}, {letters("a"), {}});
    Snippet theirs = base;
    theirs.text = QStringLiteral("theirs");
    theirs.updatedAt = base.updatedAt.addSecs(30);
    apply({}, {}, QStringLiteral("Laptop"));
    const auto applied = apply({SyncRecord(QStringLiteral("snippets"), SyncedSnippet::recordID(base.id), 2, false, {},
                                           SyncedSnippet::value(theirs, theirs.text), std::nullopt)},
                               {ledgered(base, 1)}, QStringLiteral("Renamed"));
    ASSERT_TRUE(applied.ledger);
    EXPECT_EQ(nameAsked, 1);
    ASSERT_EQ(store->snippets().size(), 2u);
    EXPECT_EQ(store->snippets()[0].text, QStringLiteral("theirs"));
    EXPECT_EQ(store->snippets()[1].name, QStringLiteral("Snippet a (from Laptop)"));
    EXPECT_EQ(store->snippets()[1].text, QStringLiteral("rewritten"));
}

TEST_F(SnippetsSyncCollectionTest, TheComputerNameOutlivesTheTaskThatGaveIt)
{
    // As the application reads it: on a worker thread, the task's result the only owner of the
    // text. The name kept for later copies must own its text too (a memory checker tells).
    const SnippetsSyncCollection::DeviceName fromWorker = []() -> QCoro::Task<QString> {
        QString read;
        read = co_await QtConcurrent::run([] { return QStringLiteral("Work").repeated(2); });
        co_return read;
    };
    const Snippet base = entry('a');
    library({rewritten(base)}, {letters("a"), {}});
    Snippet theirs = base;
    theirs.text = QStringLiteral("theirs");
    theirs.updatedAt = base.updatedAt.addSecs(30);
    ASSERT_TRUE(awaitCollection(collection->apply({}, {}, false, fromWorker)).ledger);
    // Other texts take the memory the name would have freed.
    QStringList filler;
    for (int i = 0; i < 1000; ++i)
        filler.append(QStringLiteral("filler-%1").arg(i).repeated(2));
    const auto applied = awaitCollection(collection->apply(
        {SyncRecord(QStringLiteral("snippets"), SyncedSnippet::recordID(base.id), 2, false, {},
                    SyncedSnippet::value(theirs, theirs.text), std::nullopt)},
        {ledgered(base, 1)}, false, fromWorker));
    ASSERT_TRUE(applied.ledger);
    ASSERT_EQ(store->snippets().size(), 2u);
    EXPECT_EQ(store->snippets()[1].name, QStringLiteral("Snippet a (from WorkWork)"));
}

TEST_F(SnippetsSyncCollectionTest, KeyringFailureDuringMergeIsLoggedAndNothingApplied)
{
    vl::support::ScopedLogCapture capture;
    const Snippet base = entry('a', {}, true);
    secrets->texts[base.id] = QStringLiteral("old");
    library({rewritten(base)}, {letters("a"), {}});
    secrets->unreadableIDs.insert(base.id);
    Snippet theirs = base;
    theirs.updatedAt = base.updatedAt.addSecs(30);
    const auto applied = apply({SyncRecord(QStringLiteral("snippets"), SyncedSnippet::recordID(base.id), 2, false, {},
                                           SyncedSnippet::value(theirs, QStringLiteral("new")), std::nullopt)},
                               {ledgered(base, 1)});
    EXPECT_FALSE(applied.ledger);
    EXPECT_EQ(secrets->texts.at(base.id), QStringLiteral("old"));
    const QStringList lines = capture.messages(QStringLiteral("snippets"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QStringLiteral("snippets-sync-apply")));
}

TEST_F(SnippetsSyncCollectionTest, StartOverIsAnsweredOnce)
{
    SnippetSyncJournal journal = store->syncJournal();
    journal.startsOver = true;
    store->setSyncJournal(journal);
    EXPECT_TRUE(collection->takeStartOver());
    EXPECT_FALSE(store->syncJournal().startsOver);
    EXPECT_FALSE(collection->takeStartOver());
    EXPECT_TRUE(collection->ledgerValues({ledgered(entry('a'), 1)}).empty());
}

TEST_F(SnippetsSyncCollectionTest, ObservedCallbackFollowsLocalChanges)
{
    int notices = 0;
    collection->observe([&] { ++notices; });
    store->save({entry('a')});
    EXPECT_EQ(notices, 1);
}
