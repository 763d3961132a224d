// What an update must be before anything of it is installed, end to end over TLS: a release whose
// signature is empty, missing or made by another key installs nothing, and a download stops at
// the length the feed gave (a server that sends one byte more, or never stops sending).
#include "maintenance/feed_update_engine.h"
#include "maintenance/fixtures/update_release_fixture.h"
#include "maintenance/updater_controller.h"
#include "maintenance/user_installation.h"

#include "common/endless_body.h"
#include "common/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

namespace vl::test {
namespace {

using maintenance::UpdateStatus;

QByteArray guardTlsFixture(const char* name)
{
    QFile file(QStringLiteral(VL_FIXTURES_DIR "/tls/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A TLS server that answers "/feed.xml" with the feed and "/release.tar.gz" with a scripted
// head and body, or with bytes for as long as the client reads them.
class GuardTlsServer : public QObject {
public:
    QByteArray feed;
    QByteArray releaseHead;
    QByteArray releaseBody;
    bool endless = false;
    bool releaseClientClosed = false;
    EndlessBody endlessBody;

    GuardTlsServer()
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(guardTlsFixture("server.pem")));
        configuration.setPrivateKey(QSslKey(guardTlsFixture("server.key"), QSsl::Rsa));
        m_server.setSslConfiguration(configuration);
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (auto* socket = static_cast<QSslSocket*>(m_server.nextPendingConnection()))
                serve(socket);
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void serve(QSslSocket* socket)
    {
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            QByteArray request = socket->property("request").toByteArray() + socket->readAll();
            socket->setProperty("request", request);
            if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
            if (path == "/feed.xml") {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(feed.size()) + "\r\n\r\n" + feed);
                socket->disconnectFromHost();
                return;
            }
            QObject::connect(socket, &QSslSocket::disconnected, this, [this] { releaseClientClosed = true; });
            socket->write(releaseHead);
            if (!endless) {
                socket->write(releaseBody);
                socket->disconnectFromHost();
                return;
            }
            endlessBody.pourInto(socket);
        });
    }
    QSslServer m_server;
};

QByteArray releaseHeadWithLength(std::optional<qint64> length)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/gzip\r\nConnection: close\r\n";
    if (length)
        head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    return head + "\r\n";
}

class UpdateDownloadGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("SSL_CERT_FILE", QStringLiteral(VL_FIXTURES_DIR "/tls/ca.pem").toLocal8Bit());
        ASSERT_GE(sodium_init(), 0);
        publicKey = makeKeyPair(secretKey);
        ASSERT_NE(server.port(), 0);
        // The running version, installed as the per-user installation.
        maintenance::UserInstallation installation(home.path());
        const auto partial = installation.preparePartial(QStringLiteral("0.1.0"));
        ASSERT_TRUE(partial);
        QFile(*partial + QStringLiteral("/vellumet")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(installation.activate(QStringLiteral("0.1.0")));
        installation.confirmReady(QStringLiteral("0.1.0"));
    }

    static QByteArray makeKeyPair(QByteArray& secret)
    {
        QByteArray key(crypto_sign_PUBLICKEYBYTES, '\0');
        secret = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(key.data()), reinterpret_cast<unsigned char*>(secret.data()));
        return key;
    }

    static QByteArray signWith(const QByteArray& secret, const QByteArray& content)
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(content.constData()), size_t(content.size()),
                             reinterpret_cast<const unsigned char*>(secret.constData()));
        return signature;
    }

    // The feed offers 0.2.0 of `length` bytes; `signatureAttribute` is the enclosure's signature
    // attribute as written (empty: none).
    void offer(qint64 length, const QString& signatureAttribute)
    {
        server.feed = QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:vl="https://vellumet.invalid/xmlns"><channel><title>Vellumet</title>
<item><title>0.2.0</title><vl:version>0.2.0</vl:version><vl:architecture>%1</vl:architecture>
<enclosure url="https://localhost:%2/release.tar.gz" length="%3" %4/></item>
</channel></rss>)")
                          .arg(QSysInfo::currentCpuArchitecture())
                          .arg(server.port())
                          .arg(length)
                          .arg(signatureAttribute)
                          .toUtf8();
    }
    static QString signatureAttribute(const QByteArray& signature)
    {
        return QStringLiteral(R"(vl:edSignature="%1")").arg(QString::fromLatin1(signature.toBase64()));
    }

    QStringList installedTree() const { return installationTree(home.path()); }

    // One user-initiated check, to its end; then a restart is asked for, as the user would once
    // an update says it is ready. Nothing may be installed by either.
    void expectNothingInstalled(const char* name)
    {
        SCOPED_TRACE(name);
        const QStringList before = installedTree();
        auto controller = makeUpdaterController(QUrl(QStringLiteral("https://localhost:%1/feed.xml").arg(server.port())),
                                                publicKey, home.path(), policy, engine, quits);
        controller->start();
        ASSERT_TRUE(waitUntil([&] { return engine->canCheckForUpdates(); }, std::chrono::milliseconds(60000)));
        controller->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return engine->canCheckForUpdates(); }, std::chrono::milliseconds(60000)))
            << "the check ends on its own";
        // Refused at the feed (no update) or after the download (failed): never ready.
        const UpdateStatus::Kind kind = controller->snapshot().status.kind;
        EXPECT_TRUE(kind == UpdateStatus::Kind::failed || kind == UpdateStatus::Kind::current) << int(kind);
        EXPECT_FALSE(controller->snapshot().canRestart);
        controller->restartToUpdate();
        maintenance::UserInstallation installation(home.path());
        EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.1.0"));
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(installedTree(), before);
        EXPECT_TRUE(QDir(home.filePath(QStringLiteral(".cache/Vellumet/updates"))).isEmpty());
    }

    QTemporaryDir home;
    QByteArray publicKey;
    QByteArray secretKey;
    GuardTlsServer server;
    maintenance::UpdateInstallationSafetyPolicy policy;
    maintenance::FeedUpdateEngine* engine = nullptr;
    int quits = 0;
};

TEST_F(UpdateDownloadGuardTest, AReleaseWithoutOurSignatureInstallsNothing)
{
    const QByteArray archive = makeReleaseArchive(QStringLiteral("0.2.0"));
    server.releaseHead = releaseHeadWithLength(archive.size());
    server.releaseBody = archive;
    QByteArray otherSecret;
    makeKeyPair(otherSecret);
    struct Case {
        const char* name;
        QString attribute;
    };
    const Case cases[] = {
        {"an empty signature", QStringLiteral(R"(vl:edSignature="")")},
        {"no signature", QString()},
        {"a signature by another key", signatureAttribute(signWith(otherSecret, archive))},
        {"our signature of other bytes", signatureAttribute(signWith(secretKey, makeReleaseArchive(QStringLiteral("0.2.1"))))},
        {"a signature of zeros", signatureAttribute(QByteArray(crypto_sign_BYTES, '\0'))},
    };
    for (const Case& c : cases) {
        offer(archive.size(), c.attribute);
        expectNothingInstalled(c.name);
    }
}

// The feed already drops an item without a 64-byte signature; the engine checks a finished
// download by itself all the same, whatever item it is handed.
TEST_F(UpdateDownloadGuardTest, AFinishedDownloadWithoutOurSignatureInstallsNothing)
{
    const QByteArray archive = makeReleaseArchive(QStringLiteral("0.2.0"));
    QByteArray otherSecret;
    makeKeyPair(otherSecret);
    struct Case {
        const char* name;
        QByteArray signature;
    };
    const Case cases[] = {
        {"an empty signature", QByteArray()},
        {"a signature by another key", signWith(otherSecret, archive)},
        {"a short signature", signWith(secretKey, archive).left(32)},
    };
    // A feed with nothing usable in it: the check at start downloads nothing.
    offer(archive.size(), QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = installedTree();
        auto controller = makeUpdaterController(QUrl(QStringLiteral("https://localhost:%1/feed.xml").arg(server.port())),
                                                publicKey, home.path(), policy, engine, quits);
        controller->start();
        ASSERT_TRUE(waitUntil([&] { return engine->canCheckForUpdates(); }, std::chrono::milliseconds(60000)));
        const QString path = home.filePath(QStringLiteral("0.2.0.download"));
        QFile download(path);
        ASSERT_TRUE(download.open(QIODevice::WriteOnly));
        download.write(archive);
        download.close();
        maintenance::UpdateItem item;
        item.version = QStringLiteral("0.2.0");
        item.enclosureURL = QUrl(QStringLiteral("https://localhost:%1/release.tar.gz").arg(server.port()));
        item.enclosureLength = archive.size();
        item.signature = c.signature;
        engine->checkDownload(item, path);
        ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(path); }, std::chrono::milliseconds(60000)))
            << "the checked download stays";
        EXPECT_FALSE(controller->snapshot().canRestart);
        controller->restartToUpdate();
        EXPECT_EQ(maintenance::UserInstallation(home.path()).currentVersion(), QStringLiteral("0.1.0"));
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(installedTree(), before);
    }
}

TEST_F(UpdateDownloadGuardTest, ADownloadStopsAtTheLengthTheFeedGave)
{
    const QByteArray archive = makeReleaseArchive(QStringLiteral("0.2.0"));
    offer(archive.size(), signatureAttribute(signWith(secretKey, archive)));
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray body; // empty: endless
    };
    const Case cases[] = {
        {"one byte more, announced", releaseHeadWithLength(archive.size() + 1), archive + 'x'},
        {"one byte more, unannounced", releaseHeadWithLength(std::nullopt), archive + 'x'},
        {"a server that never stops sending", releaseHeadWithLength(std::nullopt), QByteArray()},
    };
    for (const Case& c : cases) {
        server.releaseHead = c.head;
        server.releaseBody = c.body;
        server.endless = c.body.isEmpty();
        server.releaseClientClosed = false;
        server.endlessBody = {};
        expectNothingInstalled(c.name);
        EXPECT_TRUE(waitUntil([&] { return server.releaseClientClosed; }, std::chrono::milliseconds(30000)))
            << c.name << ": the download's connection is closed";
        EXPECT_FALSE(server.endlessBody.gaveUp) << c.name << ": the download read on past its length until the server stopped";
    }
}

} // namespace
} // namespace vl::test
