// A fetch of changes against servers that never let it finish: a feed whose position never moves
// ends the pass as a server fault after the page that did not advance, a reply that trickles in
// for ever ends at the pass deadline, and stop() ends the pass in flight with no request after it.
// A page too large to read on the main thread is read on a worker, records and all.
#include "sync/couch/couch_record_mapping.h"
#include "sync/couch/couch_sync_cloud.h"

#include "platform/secrets/secret_store.h"
#include "platform/user_defaults.h"
#include "support/manual_scheduler.h"
#include "sync/fixtures/await_task.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <list>

namespace couch_fetch_budget {

using vl::sync::CouchSyncCloud;
using vl::sync::SyncContentCipher;
using vl::sync::SyncFailure;
using vl::sync::SyncFetched;

const QString kBudgetPassphrase = QStringLiteral("budget passphrase");
const QString kChangesPath = QStringLiteral("/vellumet-sync/_changes");

// A server holding a zone made with kBudgetPassphrase whose change feed misbehaves as asked.
class StuckServer {
public:
    enum class Feed { stuck, trickling, large };
    static constexpr int largePageRecords = 300;

    explicit StuckServer(Feed feed)
        : m_feed(feed)
    {
        const QByteArray salt(SyncContentCipher::kSaltBytes, 't');
        const QByteArray key = *SyncContentCipher::deriveKey(kBudgetPassphrase, salt, SyncContentCipher::Limits::minimum());
        m_cipher = std::make_unique<SyncContentCipher>(key);
        m_marker = QJsonDocument(QJsonObject{{QStringLiteral("_id"), QStringLiteral("marker")},
                                             {QStringLiteral("_rev"), QStringLiteral("1-a")},
                                             {QStringLiteral("zone"), QStringLiteral("zone-1")},
                                             {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
                                             {QStringLiteral("keyId"), SyncContentCipher::keyID(key)}})
                       .toJson(QJsonDocument::Compact);
        m_server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            ++requests[path];
            if (path == QStringLiteral("/_session"))
                responder.write(QByteArray(R"({"ok":true,"userCtx":{"name":"alice","roles":[]}})"), "application/json");
            else if (path.endsWith(QStringLiteral("/marker")))
                responder.write(m_marker, "application/json");
            else if (path == kChangesPath)
                answerChanges(request, std::move(responder));
            else
                responder.write(QByteArray(R"({"couchdb":"Welcome","uuid":"server-uuid"})"), "application/json");
        });
        port = m_server.listen(QHostAddress::LocalHost, 0);
        m_trickle.setInterval(50);
        QObject::connect(&m_trickle, &QTimer::timeout, [this] {
            for (QHttpServerResponder& responder : m_trickling)
                responder.writeBody(" ");
        });
    }

    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)); }

    quint16 port = 0;
    std::map<QString, int> requests;
    bool trickleStarted = false;

private:
    void answerChanges(const QHttpServerRequest& request, QHttpServerResponder&& responder)
    {
        if (m_feed == Feed::trickling) {
            // A status and a length, then a byte now and then: never quiet long enough to time out.
            responder.writeStatusLine();
            responder.writeHeader("Content-Type", "application/json");
            responder.writeHeader("Content-Length", "1000000"); // below the reply cap
            responder.writeBody("{");
            m_trickling.push_back(std::move(responder));
            trickleStarted = true;
            m_trickle.start();
            return;
        }
        if (m_feed == Feed::large) {
            // One page of sealed records, each with a long text: far above what is read inline.
            QJsonArray results;
            for (int i = 0; i < largePageRecords; ++i) {
                const vl::sync::SyncOutgoing item{
                    vl::sync::SyncChange(QStringLiteral("settings"), QStringLiteral("key-%1").arg(i), 0, false,
                                         vl::sync::SyncValue::string(QStringLiteral("v").repeated(2048))),
                    std::nullopt};
                results.append(QJsonObject{
                    {QStringLiteral("seq"), QString::number(i + 1)},
                    {QStringLiteral("id"), QStringLiteral("key-%1").arg(i)},
                    {QStringLiteral("doc"), vl::sync::CouchRecordMapping::document(item, QStringLiteral("other"),
                                                                                   QStringLiteral("zone-1"), *m_cipher)}});
            }
            responder.write(QJsonDocument(QJsonObject{{QStringLiteral("results"), results},
                                                      {QStringLiteral("last_seq"), QString::number(largePageRecords)}})
                                .toJson(QJsonDocument::Compact),
                            "application/json");
            return;
        }
        // A full page whose position is the same every time. After many requests it gives up and
        // answers a short page, so that a fetch that never checks ends anyway.
        const int limit = request.query().queryItemValue(QStringLiteral("limit")).toInt();
        QJsonArray results;
        if (requests[kChangesPath] < 60) {
            for (int i = 0; i < limit; ++i)
                results.append(QJsonObject{{QStringLiteral("seq"), QStringLiteral("7")},
                                           {QStringLiteral("id"), QStringLiteral("gone-%1").arg(i)},
                                           {QStringLiteral("deleted"), true}});
        }
        responder.write(QJsonDocument(QJsonObject{{QStringLiteral("results"), results},
                                                  {QStringLiteral("last_seq"), QStringLiteral("7")}})
                            .toJson(QJsonDocument::Compact),
                        "application/json");
    }

    Feed m_feed;
    std::unique_ptr<SyncContentCipher> m_cipher;
    QHttpServer m_server;
    QByteArray m_marker;
    QTimer m_trickle;
    std::list<QHttpServerResponder> m_trickling;
};

struct BudgetClient {
    explicit BudgetClient(const QUrl& address, vl::support::Scheduler* scheduler = nullptr, int pageSize = 4)
    {
        defaults = std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("app.json")));
        CouchSyncCloud::Options options;
        options.defaults = defaults.get();
        options.secrets = &secrets;
        options.limits = SyncContentCipher::Limits::minimum();
        options.pageSize = pageSize;
        options.scheduler = scheduler;
        cloud = std::make_shared<CouchSyncCloud>(options);
        result = vl::test::awaitTask(
            cloud->signIn(address.toString(), QStringLiteral("alice"), QStringLiteral("pw"), kBudgetPassphrase));
    }

    // Starts a fetch; `ended` turns true once it returned or threw.
    void startFetch()
    {
        [](std::shared_ptr<CouchSyncCloud> held, std::shared_ptr<bool> ended,
           std::shared_ptr<std::optional<SyncFailure>> failure) -> QCoro::Task<void> {
            try {
                co_await held->fetchChanges(std::nullopt);
            } catch (const SyncFailure& thrown) {
                *failure = thrown;
            }
            *ended = true;
        }(cloud, ended, failure);
    }

    QTemporaryDir folder;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    vl::platform::SimulatedSecretStore secrets;
    std::shared_ptr<CouchSyncCloud> cloud;
    CouchSyncCloud::SignInResult result{};
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    std::shared_ptr<std::optional<SyncFailure>> failure = std::make_shared<std::optional<SyncFailure>>();
};

TEST(CouchFetchBudgetTest, APageThatDoesNotAdvanceEndsThePassAsAServerFault)
{
    StuckServer server(StuckServer::Feed::stuck);
    BudgetClient client(server.address());
    ASSERT_EQ(client.result, CouchSyncCloud::SignInResult::signedIn);
    client.startFetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return *client.ended; }, 30000));
    EXPECT_EQ(*client.failure, SyncFailure::unreachable());
    // The first page moved the position from 0 to 7; the second stayed at 7.
    EXPECT_EQ(server.requests[kChangesPath], 2);
}

TEST(CouchFetchBudgetTest, PassesThatNeverFinishOnTheirOwnEndAtTheDeadlineOrAtStop)
{
    struct Case {
        const char* name;
        bool stops; // else: the pass deadline passes
    };
    const Case cases[] = {{"deadline", false}, {"stop", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StuckServer server(StuckServer::Feed::trickling);
        vl::support::ManualScheduler scheduler;
        BudgetClient client(server.address(), &scheduler);
        ASSERT_EQ(client.result, CouchSyncCloud::SignInResult::signedIn);
        client.startFetch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.trickleStarted; }, 30000));
        EXPECT_FALSE(*client.ended) << "the reply trickles on";
        if (c.stops)
            client.cloud->stop();
        else
            scheduler.advance(CouchSyncCloud::Options().passDeadline + std::chrono::seconds(1));
        EXPECT_TRUE(QTest::qWaitFor([&] { return *client.ended; }, 30000)) << "the pass is still open";
        EXPECT_EQ(*client.failure, SyncFailure::unreachable());
        // Not asked again with smaller pages: the one request was the whole pass.
        EXPECT_EQ(server.requests[kChangesPath], 1);
        if (!*client.ended)
            client.cloud.reset();
    }
}

TEST(CouchFetchBudgetTest, ALargePageIsReadWithAllItsRecords)
{
    StuckServer server(StuckServer::Feed::large);
    BudgetClient client(server.address(), nullptr, 500);
    ASSERT_EQ(client.result, CouchSyncCloud::SignInResult::signedIn);
    const SyncFetched fetched = vl::test::awaitTask(client.cloud->fetchChanges(std::nullopt));
    ASSERT_EQ(fetched.records.size(), size_t(StuckServer::largePageRecords));
    EXPECT_EQ(server.requests[kChangesPath], 1);
    EXPECT_TRUE(fetched.state);
}

} // namespace couch_fetch_budget
