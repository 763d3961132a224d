// Two computers with their own device ids, keyrings and settings, one pouchdb-server: joining,
// write conflicts, and data deleted on one of them.
#include "platform/secrets/secret_store.h"
#include "platform/user_defaults.h"
#include "support/manual_scheduler.h"
#include "sync/couch/couch_sync_cloud.h"
#include "sync/fixtures/await_task.h"
#include "sync/fixtures/memory_collection.h"
#include "sync/fixtures/pouchdb_server.h"
#include "sync/sync_service.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::sync;
using vl::test::awaitTask;
using vl::test::PouchdbServer;

namespace {

SyncValue text(const char* value) { return SyncValue::string(QString::fromUtf8(value)); }

struct Client {
    Client(const PouchdbServer& server, const QString& database)
    {
        defaults = std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("app.json")));
        CouchSyncCloud::Options options;
        options.defaults = defaults.get();
        options.secrets = &secrets;
        options.limits = SyncContentCipher::Limits::minimum();
        options.database = database;
        cloud = std::make_shared<CouchSyncCloud>(options);
        SyncEngine::Parts parts;
        parts.cloud = cloud;
        parts.store = std::make_shared<SyncStore>(*defaults);
        parts.collections = {&settings};
        engine = std::make_shared<SyncEngine>(std::move(parts));
        service = std::make_unique<SyncService>(engine, SyncService::Seams{&scheduler, &scheduler, nullptr, nullptr});
        service->loadInitialValues();
        signedIn = awaitTask(cloud->signIn(server.address().toString(), PouchdbServer::kUser, PouchdbServer::kPassword,
                                           QStringLiteral("shared passphrase")));
    }
    void pass() { QCoro::waitFor(service->runPass(false)); }

    QTemporaryDir folder;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    vl::platform::SimulatedSecretStore secrets;
    std::shared_ptr<CouchSyncCloud> cloud;
    vl::test::MemoryCollection settings{QStringLiteral("settings"), QStringLiteral("Settings")};
    vl::support::ManualScheduler scheduler;
    std::shared_ptr<SyncEngine> engine;
    std::unique_ptr<SyncService> service;
    CouchSyncCloud::SignInResult signedIn{};
};

class TwoClientsTest : public ::testing::Test {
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
    void SetUp() override { ASSERT_TRUE(startError.isEmpty()) << startError.toStdString(); }
    void TearDown() override { EXPECT_TRUE(server->isRunning()) << "pouchdb-server exited"; }

    static inline PouchdbServer* server = nullptr;
    static inline QString startError;
};

} // namespace

TEST_F(TwoClientsTest, JoinConflictAndDeletion)
{
    const QString database = QStringLiteral("two-clients");
    Client a(*server, database);
    ASSERT_EQ(a.signedIn, CouchSyncCloud::SignInResult::signedIn);
    a.settings.values[QStringLiteral("theme")] = text("dark");
    QCoro::waitFor(a.service->turnOn(false));
    ASSERT_TRUE(a.service->isOn());
    ASSERT_EQ(a.service->status(), SyncService::Status::synced);

    // B finds data and asks first; joining replaces its settings and drops what the server lacks.
    Client b(*server, database);
    ASSERT_EQ(b.signedIn, CouchSyncCloud::SignInResult::signedIn);
    b.settings.values[QStringLiteral("onlyHere")] = text("x");
    QCoro::waitFor(b.service->turnOn(false));
    EXPECT_FALSE(b.service->isOn());
    EXPECT_EQ(b.service->hasSyncedData(), true);
    QCoro::waitFor(b.service->turnOn(true));
    ASSERT_TRUE(b.service->isOn());
    EXPECT_EQ(b.settings.values, (std::map<QString, SyncValue>{{QStringLiteral("theme"), text("dark")}}));
    EXPECT_NE(a.engine->store().deviceID(), b.engine->store().deviceID());

    // Both edit the same item: A saves between B's fetch and B's send, so B's save conflicts,
    // takes a second round, keeps its own edit on top of A's version and wins.
    a.settings.values[QStringLiteral("other")] = text("1");
    a.pass();
    b.settings.values[QStringLiteral("theme")] = text("blue");
    b.settings.duringApply = [&a]() -> QCoro::Task<void> {
        a.settings.values[QStringLiteral("theme")] = text("light");
        co_await a.service->runPass(false);
    };
    const int applies = b.settings.applyCount;
    b.pass();
    EXPECT_EQ(a.settings.values.at(QStringLiteral("theme")), text("light"));
    EXPECT_EQ(b.settings.applyCount, applies + 2); // the fetched records, then the conflict's
    EXPECT_EQ(b.service->status(), SyncService::Status::synced);
    EXPECT_EQ(b.settings.values.at(QStringLiteral("theme")), text("blue"));
    a.pass();
    EXPECT_EQ(a.settings.values.at(QStringLiteral("theme")), text("blue"));

    // Nothing on the server is readable without the key.
    QByteArray raw;
    ASSERT_EQ(server->request("GET", database + QStringLiteral("/settings.theme"), {}, &raw), 200);
    EXPECT_FALSE(raw.contains("blue"));
    EXPECT_EQ(QJsonDocument::fromJson(raw).object().value(QStringLiteral("version")).toInt(), 3);

    // A deletes the synced data: B turns off with its note at its next pass.
    QCoro::waitFor(a.service->deleteSyncedData());
    EXPECT_FALSE(a.service->isOn());
    b.pass();
    EXPECT_FALSE(b.service->isOn());
    EXPECT_EQ(b.service->stopped(), SyncStore::Stop::deletedElsewhere);
    EXPECT_EQ(b.settings.values.at(QStringLiteral("theme")), text("blue"));
}
