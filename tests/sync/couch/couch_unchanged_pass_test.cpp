// A pass with nothing new on either side, against pouchdb-server behind a counting proxy: it reads
// the marker and one page of the change feed, and nothing else, in under 2 KiB both ways.
#include "sync/couch/couch_record_mapping.h"
#include "sync/couch/couch_sync_cloud.h"

#include "platform/secrets/secret_store.h"
#include "platform/user_defaults.h"
#include "sync/fixtures/await_task.h"
#include "sync/fixtures/counting_proxy.h"
#include "sync/fixtures/memory_collection.h"
#include "sync/fixtures/pouchdb_server.h"
#include "sync/sync_engine.h"
#include "sync/sync_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::sync;
using vl::test::awaitTask;
using vl::test::PouchdbServer;

namespace {

TEST(CouchUnchangedPassTest, ReadsTheMarkerAndOnePageOfChangesOnly)
{
    PouchdbServer server;
    const QString error = server.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    vl::test::CountingProxy proxy(quint16(server.address().port()));

    QTemporaryDir folder;
    vl::platform::UserDefaults defaults(folder.filePath(QStringLiteral("app.json")));
    vl::platform::SimulatedSecretStore secrets;
    CouchSyncCloud::Options options;
    options.defaults = &defaults;
    options.secrets = &secrets;
    options.limits = SyncContentCipher::Limits::minimum();
    options.database = QStringLiteral("unchanged-pass");
    auto cloud = std::make_shared<CouchSyncCloud>(options);
    ASSERT_EQ(awaitTask(cloud->signIn(proxy.address().toString(), PouchdbServer::kUser, PouchdbServer::kPassword,
                                      QStringLiteral("unchanged passphrase"))),
              CouchSyncCloud::SignInResult::signedIn);
    awaitTask(cloud->createZone());

    vl::test::MemoryCollection snippets(QStringLiteral("snippets"), QStringLiteral("Snippets"));
    for (int i = 0; i < 20; ++i)
        snippets.values[QStringLiteral("item-%1").arg(i)] = SyncValue::string(QString(1024, QChar(u'a' + i)));
    SyncEngine::Parts parts;
    parts.cloud = cloud;
    parts.store = std::make_shared<SyncStore>(defaults);
    parts.collections = {&snippets};
    parts.build = QStringLiteral("1");
    SyncEngine engine(std::move(parts));
    // The upload, then the pass that reads it back (the feed's position was taken before it).
    awaitTask(engine.run(false));
    awaitTask(engine.run(false));
    ASSERT_TRUE(awaitTask(cloud->account()).isAvailable());

    proxy.reset();
    // As the service's iteration: the account (known by now), then the pass.
    EXPECT_TRUE(awaitTask(cloud->account()).isAvailable());
    awaitTask(engine.run(false));
    const QString database = QStringLiteral("/unchanged-pass/");
    EXPECT_EQ(proxy.requests, (QStringList{QStringLiteral("GET ") + database + CouchRecordMapping::kMarkerID,
                                           QStringLiteral("GET ") + database + QStringLiteral("_changes")}));
    EXPECT_LE(proxy.up + proxy.down, 2048) << proxy.up << " up, " << proxy.down << " down";
    EXPECT_TRUE(server.isRunning());
}

} // namespace
