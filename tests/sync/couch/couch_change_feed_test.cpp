// The change feed the CouchDB backend holds open while sync is on, against a bare server whose
// long polls fail at once (as when the network is not up yet after a wake): the watch ends rather
// than asking again and again, and the next fetch that reaches the server starts it anew.
#include "sync/couch/couch_sync_cloud.h"

#include "common/test_support.h"
#include "platform/secrets/secret_store.h"
#include "platform/user_defaults.h"
#include "sync/fixtures/await_task.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::sync;

namespace {

const QString kFeedPassphrase = QStringLiteral("feed passphrase");

// Answers one request per connection like a CouchDB holding a zone made with kFeedPassphrase,
// but cuts every long poll of the change feed without a word.
class CuttingFeedServer {
public:
    CuttingFeedServer()
    {
        const QByteArray salt(SyncContentCipher::kSaltBytes, 's');
        const QByteArray key = *SyncContentCipher::deriveKey(kFeedPassphrase, salt, SyncContentCipher::Limits::minimum());
        m_marker = QJsonDocument(QJsonObject{{QStringLiteral("_id"), QStringLiteral("marker")},
                                             {QStringLiteral("_rev"), QStringLiteral("1-a")},
                                             {QStringLiteral("zone"), QStringLiteral("zone-1")},
                                             {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
                                             {QStringLiteral("keyId"), SyncContentCipher::keyID(key)}})
                       .toJson(QJsonDocument::Compact);
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

    int longPolls = 0;

private:
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
            buffer->remove(0, end + 4);
            if (line.contains("feed=longpoll")) {
                ++longPolls;
                socket->abort();
                return;
            }
            QByteArray body;
            if (line.contains(" /_session"))
                body = R"({"ok":true,"userCtx":{"name":"alice","roles":[]}})";
            else if (line.contains("/marker"))
                body = m_marker;
            else if (line.contains("/_changes"))
                body = R"({"results":[],"last_seq":7})";
            else
                body = R"({"couchdb":"Welcome","uuid":"server-uuid"})";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QByteArray m_marker;
};

TEST(CouchChangeFeedTest, AFeedThatFailsAtOnceEndsTheWatchUntilTheNextFetch)
{
    CuttingFeedServer server;
    QTemporaryDir folder;
    vl::platform::UserDefaults defaults(folder.filePath(QStringLiteral("app.json")));
    vl::platform::SimulatedSecretStore secrets;
    CouchSyncCloud::Options options;
    options.defaults = &defaults;
    options.secrets = &secrets;
    options.limits = SyncContentCipher::Limits::minimum();
    CouchSyncCloud cloud(options);
    ASSERT_EQ(vl::test::awaitTask(cloud.signIn(server.address().toString(), QStringLiteral("alice"), QStringLiteral("pw"),
                                               kFeedPassphrase)),
              CouchSyncCloud::SignInResult::signedIn);
    cloud.setOnChange([] {});

    const SyncFetched first = vl::test::awaitTask(cloud.fetchChanges(std::nullopt));
    ASSERT_TRUE(first.state);
    ASSERT_TRUE(vl::test::waitUntil([&] { return server.longPolls >= 1; }));
    // One poll, which Qt itself sends once more when a kept-alive connection closes before any
    // answer; asked again at once, the polls would go on and on within this wait.
    EXPECT_FALSE(vl::test::waitUntil([&] { return server.longPolls > 2; }, std::chrono::milliseconds(1000)));
    const int afterFirst = server.longPolls;

    // The next pass's fetch reaches the server and starts watching again.
    vl::test::awaitTask(cloud.fetchChanges(first.state));
    EXPECT_TRUE(vl::test::waitUntil([&] { return server.longPolls > afterFirst; }));
    EXPECT_FALSE(vl::test::waitUntil([&] { return server.longPolls > afterFirst + 2; }, std::chrono::milliseconds(1000)));
}

} // namespace
