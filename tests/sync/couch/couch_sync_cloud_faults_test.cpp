// The CouchDB backend against servers that misbehave: error statuses, garbage, replies over the
// cap, connections cut mid-reply.
#include "sync/couch/couch_sync_cloud.h"

#include "platform/secrets/secret_store.h"
#include "platform/user_defaults.h"
#include "support/log.h"
#include "support/manual_scheduler.h"
#include "sync/fixtures/await_task.h"
#include "sync/fixtures/memory_collection.h"
#include "sync/sync_service.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <list>

#include <gtest/gtest.h>

using namespace vl::sync;
using vl::test::awaitTask;

namespace {

const QString kFaultPassphrase = QStringLiteral("fault passphrase");
const QByteArray kServerText = "SERVER-WORDS-THAT-MUST-NOT-BE-LOGGED";

// Answers like a CouchDB that holds a zone made with kFaultPassphrase, except for the one path
// prefix the test scripts.
class FaultyServer {
public:
    FaultyServer()
    {
        const QByteArray salt(SyncContentCipher::kSaltBytes, 's');
        const QByteArray key = *SyncContentCipher::deriveKey(kFaultPassphrase, salt, SyncContentCipher::Limits::minimum());
        marker = QJsonDocument(QJsonObject{{QStringLiteral("_id"), QStringLiteral("marker")},
                                           {QStringLiteral("_rev"), QStringLiteral("1-a")},
                                           {QStringLiteral("zone"), QStringLiteral("zone-1")},
                                           {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
                                           {QStringLiteral("keyId"), SyncContentCipher::keyID(key)}})
                     .toJson(QJsonDocument::Compact);
        server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            ++requests[path];
            if (holdsLongPolls && request.query().queryItemValue(QStringLiteral("feed")) == QStringLiteral("longpoll")) {
                // Held open, as a server does until something changes.
                heldPolls.push_back(std::move(responder));
                return;
            }
            if (!scriptedPath.isEmpty() && path.contains(scriptedPath)) {
                responder.write(scriptedBody, "application/json", QHttpServerResponder::StatusCode(scriptedStatus));
                return;
            }
            if (path == QStringLiteral("/_session"))
                responder.write(QByteArray(R"({"ok":true,"userCtx":{"name":"alice","roles":[]}})"), "application/json");
            else if (path == QStringLiteral("/"))
                responder.write(QByteArray(R"({"couchdb":"Welcome","uuid":"server-uuid"})"), "application/json");
            else if (path.endsWith(QStringLiteral("/marker")))
                responder.write(marker, "application/json");
            else if (path.endsWith(QStringLiteral("/_changes")))
                responder.write(QByteArray(R"({"results":[],"last_seq":0})"), "application/json");
            else
                responder.write(QByteArray(R"({"error":"not_found"})"), "application/json",
                                QHttpServerResponder::StatusCode::NotFound);
        });
        port = server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)); }

    QHttpServer server;
    quint16 port = 0;
    QByteArray marker;
    QString scriptedPath;
    int scriptedStatus = 200;
    QByteArray scriptedBody;
    std::map<QString, int> requests;
    bool holdsLongPolls = false;
    std::list<QHttpServerResponder> heldPolls;
};

struct FaultClient {
    explicit FaultClient(const QUrl& address, qint64 replyCap = qint64(16) << 20)
    {
        defaults = std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("app.json")));
        CouchSyncCloud::Options options;
        options.defaults = defaults.get();
        options.secrets = &secrets;
        options.limits = SyncContentCipher::Limits::minimum();
        options.replyCap = replyCap;
        cloud = std::make_shared<CouchSyncCloud>(options);
        result = awaitTask(cloud->signIn(address.toString(), QStringLiteral("alice"), QStringLiteral("pw"), kFaultPassphrase));
    }
    QTemporaryDir folder;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    vl::platform::SimulatedSecretStore secrets;
    std::shared_ptr<CouchSyncCloud> cloud;
    CouchSyncCloud::SignInResult result{};
};

SyncOutgoing settingsItem(const QString& id)
{
    return SyncOutgoing{SyncChange(QStringLiteral("settings"), id, 0, false, SyncValue::number(1)), std::nullopt};
}

} // namespace

TEST(CouchSyncCloudFaultsTest, SendStatusesMapToFailures)
{
    FaultyServer server;
    ASSERT_NE(server.port, 0);
    FaultClient client(server.address());
    ASSERT_EQ(client.result, CouchSyncCloud::SignInResult::signedIn);
    struct Case {
        int status;
        QByteArray body;
        std::optional<SyncFailure> failure;
        bool tooLarge;
    };
    const std::vector<Case> cases = {
        {401, kServerText, SyncFailure::signedOut(), false},
        {409, kServerText, SyncFailure::unexpected(409), false},
        {413, kServerText, std::nullopt, true},
        {429, kServerText, SyncFailure::unreachable(), false},
        {500, kServerText, SyncFailure::unreachable(), false},
        {503, kServerText, SyncFailure::unreachable(), false},
        {507, kServerText, SyncFailure::storageFull(), false},
        {418, kServerText, SyncFailure::unexpected(418), false},
        {201, "garbage " + kServerText, SyncFailure::unreachable(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.scriptedPath = QStringLiteral("_bulk_docs");
        server.scriptedStatus = c.status;
        server.scriptedBody = c.body;
        std::optional<SyncFailure> thrown;
        SyncSent sent;
        try {
            sent = awaitTask(client.cloud->sendChanges({settingsItem(QStringLiteral("a"))}, QStringLiteral("dev")));
        } catch (const SyncFailure& failure) {
            thrown = failure;
        }
        const std::optional<SyncFailure> failure = thrown ? thrown : sent.failure;
        EXPECT_EQ(failure, c.failure);
        if (c.tooLarge) {
            ASSERT_EQ(sent.results.size(), 1u);
            EXPECT_EQ(sent.results[0].status, SyncPushResult::Status::tooLarge);
        }
    }
}

TEST(CouchSyncCloudFaultsTest, AccountReadsTheServerStates)
{
    FaultyServer server;
    FaultClient client(server.address());
    ASSERT_EQ(client.result, CouchSyncCloud::SignInResult::signedIn);
    server.scriptedPath = QStringLiteral("/_session");
    server.scriptedStatus = 503;
    EXPECT_EQ(awaitTask(client.cloud->account()), SyncAccount::unavailable());
    server.scriptedStatus = 401;
    EXPECT_EQ(awaitTask(client.cloud->account()), SyncAccount::signedOut());
    server.scriptedPath.clear();
    EXPECT_EQ(awaitTask(client.cloud->account()), SyncAccount::available(QStringLiteral("server-uuid:alice")));
    // Cached until a 401: no more requests for it.
    const int sessions = server.requests[QStringLiteral("/_session")];
    awaitTask(client.cloud->account());
    EXPECT_EQ(server.requests[QStringLiteral("/_session")], sessions);
}

TEST(CouchSyncCloudFaultsTest, RepliesOverTheCapAreRefused)
{
    FaultyServer server;
    FaultClient client(server.address(), 4096);
    ASSERT_EQ(client.result, CouchSyncCloud::SignInResult::signedIn);
    server.scriptedPath = QStringLiteral("/_changes");
    server.scriptedBody = R"({"results":[],"last_seq":0,"padding":")" + QByteArray(8192, 'x') + R"("})";
    EXPECT_THROW(awaitTask(client.cloud->fetchChanges(std::nullopt)), SyncFailure);
    // Smaller pages were tried before giving up.
    EXPECT_GT(server.requests[QStringLiteral("/vellumet-sync/_changes")], 1);
}

TEST(CouchSyncCloudFaultsTest, RefusesPlainHttpToOtherComputers)
{
    FaultClient client(QUrl(QStringLiteral("http://sync.example.org/")));
    EXPECT_EQ(client.result, CouchSyncCloud::SignInResult::addressRefused);
    EXPECT_TRUE(client.secrets.items.empty());
}

TEST(CouchSyncCloudFaultsTest, NoKeyringMeansUnavailable)
{
    QTemporaryDir folder;
    vl::platform::UserDefaults defaults(folder.filePath(QStringLiteral("app.json")));
    vl::platform::SimulatedSecretStore secrets;
    secrets.unavailable = true;
    CouchSyncCloud::Options options;
    options.defaults = &defaults;
    options.secrets = &secrets;
    CouchSyncCloud cloud(options);
    EXPECT_FALSE(cloud.isAvailable());
    options.secrets = nullptr;
    EXPECT_FALSE(CouchSyncCloud(options).isAvailable());
}

TEST(CouchSyncCloudFaultsTest, ACutConnectionIsUnreachable)
{
    QTcpServer bare;
    ASSERT_TRUE(bare.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&bare, &QTcpServer::newConnection, [&bare] {
        QTcpSocket* socket = bare.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // A status line and half a body, then the connection drops.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n{\"ok\":tr");
            socket->flush();
            socket->disconnectFromHost();
        });
    });
    FaultClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(bare.serverPort())));
    EXPECT_EQ(client.result, CouchSyncCloud::SignInResult::unreachable);
    EXPECT_TRUE(client.secrets.items.empty());
}

TEST(CouchSyncCloudFaultsTest, NoServerTextReachesTheLog)
{
    FaultyServer server;
    FaultClient client(server.address());
    ASSERT_EQ(client.result, CouchSyncCloud::SignInResult::signedIn);
    vl::support::ScopedLogCapture capture;
    QTemporaryDir folder;
    vl::platform::UserDefaults defaults(folder.filePath(QStringLiteral("state.json")));
    auto store = std::make_shared<SyncStore>(defaults);
    vl::test::MemoryCollection settings(QStringLiteral("settings"), QStringLiteral("Settings"));
    settings.values[QStringLiteral("a")] = SyncValue::number(1);
    SyncEngine::Parts parts;
    parts.cloud = client.cloud;
    parts.store = store;
    parts.collections = {&settings};
    auto engine = std::make_shared<SyncEngine>(std::move(parts));
    vl::support::ManualScheduler scheduler;
    SyncService service(engine, SyncService::Seams{&scheduler, &scheduler, nullptr, nullptr});
    defaults.set(SyncStore::kIsOn, vl::platform::DefaultsValue(true));
    defaults.set(SyncStore::kAccount, vl::platform::DefaultsValue(QStringLiteral("server-uuid:alice")));
    service.loadInitialValues();
    server.scriptedPath = QStringLiteral("_bulk_docs");
    server.scriptedStatus = 418;
    server.scriptedBody = kServerText;
    QCoro::waitFor(service.runPass(false));
    EXPECT_EQ(service.status(), SyncService::Status::unreachable);
    const QStringList lines = capture.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("sync failed stage=pass category=unexpected_418")));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QString::fromLatin1(kServerText))) << line.toStdString();
}

TEST(CouchSyncCloudFaultsTest, TheChangeFeedPausesWhenTheNetworkDropsIt)
{
    // A bare server that answers like CouchDB but drops every long poll at once, as a cut
    // network does.
    const QByteArray marker = FaultyServer().marker;
    QTcpServer bare;
    ASSERT_TRUE(bare.listen(QHostAddress::LocalHost, 0));
    int polls = 0;
    QObject::connect(&bare, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = bare.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&polls, &marker, socket] {
                const QByteArray request = socket->readAll();
                const QByteArray line = request.left(request.indexOf('\r'));
                if (line.contains("feed=longpoll")) {
                    ++polls;
                    socket->abort();
                    socket->deleteLater();
                    return;
                }
                QByteArray body = R"({"results":[],"last_seq":0})";
                if (line.contains("/_session"))
                    body = R"({"ok":true,"userCtx":{"name":"alice","roles":[]}})";
                else if (line.contains("/marker"))
                    body = marker;
                else if (line.startsWith("GET / "))
                    body = R"({"couchdb":"Welcome","uuid":"server-uuid"})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        }
    });
    FaultClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(bare.serverPort())));
    ASSERT_EQ(client.result, CouchSyncCloud::SignInResult::signedIn);
    client.cloud->setOnChange([] {});
    awaitTask(client.cloud->fetchChanges(std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls >= 1; }, 10000)) << "the feed was never polled";
    // The watch ends rather than asking again and again at once. (The network layer tries a
    // request once more by itself when a reused connection drops.)
    QTest::qWait(300);
    const int dropped = polls;
    EXPECT_LE(dropped, 2);
    QTest::qWait(300);
    EXPECT_EQ(polls, dropped);
    client.cloud->stop();
}

TEST(CouchSyncCloudFaultsTest, TheChangeFeedTellsWhenTheDatabaseIsGone)
{
    FaultyServer server;
    server.holdsLongPolls = true;
    FaultClient client(server.address());
    ASSERT_EQ(client.result, CouchSyncCloud::SignInResult::signedIn);
    int changes = 0;
    client.cloud->setOnChange([&changes] { ++changes; });
    awaitTask(client.cloud->fetchChanges(std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldPolls.size() == 1; }, 10000)) << "the feed was never polled";
    QCoreApplication::processEvents();
    changes = 0;
    // Deleted on another computer: the database is not found.
    server.heldPolls.front().write(QByteArray(R"({"error":"not_found","reason":"no_db_file"})"), "application/json",
                                   QHttpServerResponder::StatusCode::NotFound);
    server.heldPolls.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000)) << "the owner was not told";
    // The watch ended: it asks no more until a pass starts it again.
    const int polls = server.requests[QStringLiteral("/vellumet-sync/_changes")];
    QTest::qWait(200);
    EXPECT_EQ(server.requests[QStringLiteral("/vellumet-sync/_changes")], polls);
}
