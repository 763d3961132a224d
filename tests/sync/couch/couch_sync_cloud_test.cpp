#include "sync/couch/couch_sync_cloud.h"

#include "platform/secrets/secret_store.h"
#include "platform/user_defaults.h"
#include "support/log.h"
#include "sync/fixtures/await_task.h"
#include "sync/fixtures/pouchdb_server.h"
#include "common/test_support.h"
#include "common/trickling_server.h"
#include "sync/couch/couch_connection.h"

#include <QCoreApplication>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

using namespace vl::sync;
using vl::test::awaitTask;
using vl::test::PouchdbServer;
using SignIn = CouchSyncCloud::SignInResult;

namespace {

const QString kPassphrase = QStringLiteral("a long sync passphrase");

struct Computer {
    explicit Computer(const QString& database)
    {
        defaults = std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("app.json")));
        CouchSyncCloud::Options options;
        options.defaults = defaults.get();
        options.secrets = &secrets;
        options.limits = SyncContentCipher::Limits::minimum();
        options.database = database;
        options.pageSize = 3;
        cloud = std::make_unique<CouchSyncCloud>(options);
    }
    QTemporaryDir folder;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    vl::platform::SimulatedSecretStore secrets;
    std::unique_ptr<CouchSyncCloud> cloud;
};

SyncOutgoing change(const QString& id, SyncValue value, qint64 base = 0, std::optional<QByteArray> fields = {})
{
    return SyncOutgoing{SyncChange(QStringLiteral("snippets"), id, base, false, std::move(value)), std::move(fields)};
}

class CouchSyncCloudTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new PouchdbServer();
        startError = server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        static int counter = 0;
        database = QStringLiteral("sync-test-%1").arg(++counter);
        a = std::make_unique<Computer>(database);
        b = std::make_unique<Computer>(database);
    }
    void TearDown() override { EXPECT_TRUE(server->isRunning()) << "pouchdb-server exited"; }

    SignIn signIn(Computer& computer, const QString& passphrase = kPassphrase, const QString& password = PouchdbServer::kPassword)
    {
        return awaitTask(computer.cloud->signIn(server->address().toString(), PouchdbServer::kUser, password, passphrase));
    }

    QJsonObject rawDocument(const QString& id)
    {
        QByteArray body;
        server->request("GET", database + u'/' + id, {}, &body);
        return QJsonDocument::fromJson(body).object();
    }

    static inline PouchdbServer* server = nullptr;
    static inline QString startError;
    QString database;
    std::unique_ptr<Computer> a, b;
};

} // namespace

TEST_F(CouchSyncCloudTest, SignInKeepsPasswordAndKeyButNeverThePassphrase)
{
    EXPECT_EQ(awaitTask(a->cloud->account()), SyncAccount::signedOut());
    ASSERT_EQ(signIn(*a), SignIn::signedIn);
    const SyncAccount account = awaitTask(a->cloud->account());
    ASSERT_TRUE(account.isAvailable());
    EXPECT_TRUE(account.user.endsWith(QStringLiteral(":alice")));
    ASSERT_EQ(a->secrets.items.size(), 1u);
    const QByteArray secret = a->secrets.items.begin()->second.secret;
    EXPECT_FALSE(secret.contains(kPassphrase.toUtf8()));
    EXPECT_TRUE(secret.contains(PouchdbServer::kPassword.toUtf8()));
    a->defaults->synchronize();
    QFile file(a->defaults->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains(kPassphrase.toUtf8()));
    EXPECT_FALSE(stored.contains(PouchdbServer::kPassword.toUtf8()));

    EXPECT_EQ(signIn(*b, kPassphrase, QStringLiteral("wrong")), SignIn::wrongCredentials);
    EXPECT_TRUE(b->secrets.items.empty());
}

TEST_F(CouchSyncCloudTest, ZoneRecordsAndChangesBetweenTwoComputers)
{
    ASSERT_EQ(signIn(*a), SignIn::signedIn);
    EXPECT_FALSE(awaitTask(a->cloud->fetchZone()));
    awaitTask(a->cloud->createZone());
    EXPECT_TRUE(awaitTask(a->cloud->fetchZone()));

    std::vector<SyncOutgoing> items;
    for (int i = 0; i < 7; ++i)
        items.push_back(change(QStringLiteral("id-%1").arg(i), SyncValue::string(QStringLiteral("secret text %1").arg(i))));
    const SyncSent sent = awaitTask(a->cloud->sendChanges(items, QStringLiteral("device-a")));
    EXPECT_FALSE(sent.failure);
    ASSERT_EQ(sent.results.size(), 7u);
    EXPECT_EQ(sent.results[0].status, SyncPushResult::Status::ok);
    EXPECT_EQ(sent.results[0].version, 1);

    // No server document holds the text in clear.
    const QJsonObject raw = rawDocument(QStringLiteral("snippets.id-0"));
    EXPECT_EQ(raw.value(QStringLiteral("collection")).toString(), QStringLiteral("snippets"));
    EXPECT_FALSE(QJsonDocument(raw).toJson().contains("secret text"));

    // The same passphrase on another computer opens it; pages of 3 bring all 7.
    ASSERT_EQ(signIn(*b), SignIn::signedIn);
    const SyncFetched first = awaitTask(b->cloud->fetchChanges(std::nullopt));
    EXPECT_FALSE(first.deletion);
    ASSERT_EQ(first.records.size(), 7u);
    EXPECT_EQ(first.records[3].content, SyncValue::string(QStringLiteral("secret text 3")));
    EXPECT_EQ(first.records[3].device, QStringLiteral("device-a"));
    ASSERT_TRUE(first.state);

    // An unchanged zone brings nothing new from the saved position.
    const SyncFetched again = awaitTask(b->cloud->fetchChanges(first.state));
    EXPECT_TRUE(again.records.empty());

    // B edits on top of version 1 with the bookkeeping it received; A's stale save then conflicts.
    const SyncRecord& received = first.records[0];
    const SyncSent edited = awaitTask(b->cloud->sendChanges(
        {change(received.id, SyncValue::string(QStringLiteral("from b")), 1, received.systemFields)}, QStringLiteral("device-b")));
    ASSERT_EQ(edited.results.size(), 1u);
    EXPECT_EQ(edited.results[0].status, SyncPushResult::Status::ok);
    EXPECT_EQ(edited.results[0].version, 2);
    const SyncSent stale = awaitTask(a->cloud->sendChanges(
        {change(received.id, SyncValue::string(QStringLiteral("from a")), 1, sent.results[0].systemFields)}, QStringLiteral("device-a")));
    ASSERT_EQ(stale.results.size(), 1u);
    EXPECT_EQ(stale.results[0].status, SyncPushResult::Status::conflict);
    ASSERT_TRUE(stale.results[0].server);
    EXPECT_EQ(stale.results[0].server->content, SyncValue::string(QStringLiteral("from b")));
    EXPECT_EQ(stale.results[0].server->version, 2);
}

TEST_F(CouchSyncCloudTest, AnotherPassphraseReadsSignedOutAndWritesNothing)
{
    ASSERT_EQ(signIn(*a), SignIn::signedIn);
    awaitTask(a->cloud->createZone());
    const QJsonObject markerBefore = rawDocument(QStringLiteral("marker"));
    EXPECT_EQ(signIn(*b, QStringLiteral("another passphrase")), SignIn::passphraseMismatch);
    EXPECT_TRUE(b->secrets.items.empty());
    EXPECT_FALSE(b->defaults->contains(CouchSyncCloud::kAddressKey));
    EXPECT_EQ(rawDocument(QStringLiteral("marker")), markerBefore);
}

TEST_F(CouchSyncCloudTest, SignedInBeforeTheZoneExistedAsksForThePassphraseAgain)
{
    // B chose its own salt while the server held nothing; A then made the zone with its own.
    ASSERT_EQ(signIn(*a), SignIn::signedIn);
    ASSERT_EQ(signIn(*b), SignIn::signedIn);
    awaitTask(a->cloud->createZone());
    EXPECT_THROW(awaitTask(b->cloud->fetchChanges(std::nullopt)), SyncFailure);
    EXPECT_EQ(awaitTask(b->cloud->account()), SyncAccount::signedOut());
    EXPECT_THROW(awaitTask(b->cloud->sendChanges({change(QStringLiteral("x"), SyncValue::number(1))}, QStringLiteral("b"))),
                 SyncFailure);
    EXPECT_EQ(server->request("GET", database + QStringLiteral("/snippets.x")), 404);
    // Signing in again reads the zone's salt, and the same passphrase opens it.
    ASSERT_EQ(signIn(*b), SignIn::signedIn);
    EXPECT_TRUE(awaitTask(b->cloud->account()).isAvailable());
    EXPECT_FALSE(awaitTask(b->cloud->fetchChanges(std::nullopt)).deletion);
}

TEST_F(CouchSyncCloudTest, ARecreatedDatabaseReadsAsDeleted)
{
    ASSERT_EQ(signIn(*a), SignIn::signedIn);
    awaitTask(a->cloud->createZone());
    ASSERT_EQ(signIn(*b), SignIn::signedIn);
    awaitTask(a->cloud->sendChanges({change(QStringLiteral("x"), SyncValue::number(1))}, QStringLiteral("a")));
    const SyncFetched seen = awaitTask(b->cloud->fetchChanges(std::nullopt));
    ASSERT_EQ(seen.records.size(), 1u);

    awaitTask(a->cloud->deleteZone());
    EXPECT_EQ(awaitTask(b->cloud->fetchChanges(seen.state)).deletion, SyncZoneDeletion::deleted);
    awaitTask(a->cloud->createZone());
    // A database made anew answers an old position with nothing: the marker tells.
    EXPECT_EQ(awaitTask(b->cloud->fetchChanges(seen.state)).deletion, SyncZoneDeletion::deleted);
    EXPECT_FALSE(awaitTask(b->cloud->fetchChanges(std::nullopt)).deletion);
}

TEST_F(CouchSyncCloudTest, ForgedOrMovedContentIsDropped)
{
    ASSERT_EQ(signIn(*a), SignIn::signedIn);
    awaitTask(a->cloud->createZone());
    awaitTask(a->cloud->sendChanges({change(QStringLiteral("one"), SyncValue::string(QStringLiteral("1"))),
                                     change(QStringLiteral("two"), SyncValue::string(QStringLiteral("2")))},
                                    QStringLiteral("a")));
    // Copy one's sealed content onto two, and mark a third as deleted with garbage content.
    QJsonObject one = rawDocument(QStringLiteral("snippets.one"));
    QJsonObject two = rawDocument(QStringLiteral("snippets.two"));
    two.insert(QStringLiteral("content"), one.value(QStringLiteral("content")));
    ASSERT_EQ(server->request("PUT", database + QStringLiteral("/snippets.two"), QJsonDocument(two).toJson()), 201);
    QJsonObject forged{{QStringLiteral("collection"), QStringLiteral("snippets")}, {QStringLiteral("id"), QStringLiteral("three")},
                       {QStringLiteral("version"), 1}, {QStringLiteral("deleted"), true}, {QStringLiteral("content"), QStringLiteral("AAAA")}};
    ASSERT_EQ(server->request("PUT", database + QStringLiteral("/snippets.three"), QJsonDocument(forged).toJson()), 201);
    const SyncFetched fetched = awaitTask(a->cloud->fetchChanges(std::nullopt));
    ASSERT_EQ(fetched.records.size(), 1u);
    EXPECT_EQ(fetched.records[0].id, QStringLiteral("one"));
}

TEST_F(CouchSyncCloudTest, ADocumentDeletedOnTheServerIsSentAgainAsNew)
{
    ASSERT_EQ(signIn(*a), SignIn::signedIn);
    awaitTask(a->cloud->createZone());
    const SyncSent first = awaitTask(a->cloud->sendChanges({change(QStringLiteral("x"), SyncValue::number(1))}, QStringLiteral("a")));
    ASSERT_EQ(first.results.size(), 1u);
    const QString rev = rawDocument(QStringLiteral("snippets.x")).value(QStringLiteral("_rev")).toString();
    ASSERT_EQ(server->request("DELETE", database + QStringLiteral("/snippets.x?rev=") + rev), 200);
    const SyncSent again = awaitTask(a->cloud->sendChanges(
        {change(QStringLiteral("x"), SyncValue::number(2), 1, first.results[0].systemFields)}, QStringLiteral("a")));
    ASSERT_EQ(again.results.size(), 1u);
    EXPECT_EQ(again.results[0].status, SyncPushResult::Status::ok);
    EXPECT_FALSE(again.failure);
}

// A server that trickles a short answer a byte at a time, each within the request's time-out of
// silence: the request ends at twice that time-out, unanswered and timed out, with the client
// hanging up while the server was still answering.
TEST(CouchConnectionTest, ATrickledAnswerEndsAtTwiceTheTimeOut)
{
    vl::test::TricklingServer trickling(40, std::chrono::milliseconds(100));
    CouchConnection connection(1 << 20);
    connection.setServer(trickling.base(), QStringLiteral("user"), QStringLiteral("password"));
    const CouchReply reply = awaitTask(connection.request("GET", QStringLiteral("db"), {}, std::nullopt,
                                                          std::chrono::milliseconds(1000)));
    EXPECT_EQ(reply.status, 0);
    EXPECT_TRUE(reply.timedOut);
    // The server learns of the hang-up on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&trickling] { return trickling.clientHungUp; }, 10000));
    EXPECT_LT(trickling.sent, 40);
}

TEST(CouchConnectionTest, OnlyHttpsLeavesThisComputer)
{
    struct Case {
        const char* address;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"https://sync.example.org/", true}, {"https://sync.example.org:6984/couch/", true},
        {"http://127.0.0.1:5984/", true},    {"http://localhost:5984/", true},
        {"http://[::1]:5984/", true},        {"http://sync.example.org/", false},
        {"http://10.0.0.2:5984/", false},    {"ftp://sync.example.org/", false},
        {"https://bob:pw@sync.example.org/", false}, {"not a url", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(CouchConnection::isAcceptableAddress(QUrl(QString::fromUtf8(c.address))), c.accepted);
    }
}

TEST_F(CouchSyncCloudTest, TheChangeFeedTellsOfOtherComputersWrites)
{
    ASSERT_EQ(signIn(*a), SignIn::signedIn);
    awaitTask(a->cloud->createZone());
    ASSERT_EQ(signIn(*b), SignIn::signedIn);
    int notices = 0;
    b->cloud->setOnChange([&notices] { ++notices; });
    awaitTask(b->cloud->fetchChanges(std::nullopt));
    QCoreApplication::processEvents();
    notices = 0; // the sign-in's own notice
    awaitTask(a->cloud->sendChanges({change(QStringLiteral("x"), SyncValue::number(1))}, QStringLiteral("a")));
    EXPECT_TRUE(vl::test::waitUntil([&notices] { return notices > 0; }, std::chrono::seconds(20)));
    // Stopped, it stays quiet.
    b->cloud->stop();
    const int before = notices;
    awaitTask(a->cloud->sendChanges({change(QStringLiteral("y"), SyncValue::number(1))}, QStringLiteral("a")));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, before);
}
