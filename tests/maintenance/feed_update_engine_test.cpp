// The update engine end to end against a local TLS server trusted through SSL_CERT_FILE: a signed
// release is downloaded, verified, unpacked and offered; installing swaps it in a temporary home.
// A tampered archive, a signed downgrade and a redirect to http change nothing.
#include "maintenance/feed_update_engine.h"
#include "maintenance/fixtures/update_release_fixture.h"
#include "maintenance/updater_controller.h"
#include "maintenance/user_installation.h"
#include "maintenance/update_window.h"

#include "support/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sodium.h>

namespace vl::test {
namespace {

using maintenance::UpdateStatus;

QByteArray readFixture(const QString& name)
{
    QFile file(QStringLiteral(VL_FIXTURES_DIR) + QStringLiteral("/tls/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FeedUpdateEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("SSL_CERT_FILE", QStringLiteral(VL_FIXTURES_DIR "/tls/ca.pem").toLocal8Bit());
        ASSERT_GE(sodium_init(), 0);
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
        server.route(QStringLiteral("/feed.xml"), [this] { return QHttpServerResponse("application/rss+xml", feed); });
        server.route(QStringLiteral("/vellumet-0.2.0.tar.gz"),
                     [this] { return QHttpServerResponse("application/gzip", served); });
        server.route(QStringLiteral("/plain"), [this] {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.setHeader("Location", QStringLiteral("http://127.0.0.1:%1/vellumet-0.2.0.tar.gz").arg(port).toUtf8());
            return response;
        });
        server.sslSetup(QSslCertificate(readFixture(QStringLiteral("server.pem"))),
                        QSslKey(readFixture(QStringLiteral("server.key")), QSsl::Rsa));
        port = server.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
        log = std::make_shared<support::CapturingLogSink>();
        support::Log::addSink(log);
    }
    void TearDown() override { support::Log::removeSink(log); }

    QByteArray sign(const QByteArray& content) const
    {
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(content.constData()),
                             static_cast<size_t>(content.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }

    // The feed offers `signed_` under its signature; the server sends `sent`.
    void offer(const QByteArray& signedArchive, const QByteArray& sent, const QString& path = QStringLiteral("/vellumet-0.2.0.tar.gz"))
    {
        served = sent;
        feed = QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:vl="https://vellumet.invalid/xmlns"><channel><title>Vellumet</title>
<item><title>0.2.0</title><vl:version>0.2.0</vl:version><vl:architecture>%1</vl:architecture>
<description># Vellumet 0.2.0
- Faster search</description>
<enclosure url="https://localhost:%2%3" length="%4" vl:edSignature="%5"/></item>
<item><vl:version>0.1.0</vl:version><enclosure url="https://localhost:%2/old" length="1" vl:edSignature="%5"/></item>
</channel></rss>)")
                   .arg(QSysInfo::currentCpuArchitecture())
                   .arg(port)
                   .arg(path)
                   .arg(signedArchive.size())
                   .arg(QString::fromLatin1(sign(signedArchive).toBase64()))
                   .toUtf8();
    }

    std::unique_ptr<maintenance::UpdaterController> makeController()
    {
        return makeUpdaterController(QUrl(QStringLiteral("https://localhost:%1/feed.xml").arg(port)), publicKey, home.path(),
                                     policy, engine, quits);
    }

    void installRunning()
    {
        maintenance::UserInstallation installation(home.path());
        const auto partial = installation.preparePartial(QStringLiteral("0.1.0"));
        QFile(*partial + QStringLiteral("/vellumet")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(installation.activate(QStringLiteral("0.1.0")));
        installation.confirmReady(QStringLiteral("0.1.0"));
    }

    QStringList tree() const { return installationTree(home.path()); }

    // Runs one user-initiated check to its end.
    void check(maintenance::UpdaterController& controller)
    {
        bool finished = false;
        controller.changeHandler = [&](const maintenance::UpdateSnapshot&) {};
        controller.start();
        const auto before = controller.snapshot();
        (void)before;
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->canCheckForUpdates(); }, 20000));
        controller.checkForUpdates();
        finished = QTest::qWaitFor([&] { return engine->canCheckForUpdates(); }, 30000);
        ASSERT_TRUE(finished);
    }

    QTemporaryDir home;
    QByteArray publicKey;
    QByteArray secretKey;
    QHttpServer server;
    quint16 port = 0;
    QByteArray feed;
    QByteArray served;
    maintenance::UpdateInstallationSafetyPolicy policy;
    maintenance::FeedUpdateEngine* engine = nullptr;
    int quits = 0;
    std::shared_ptr<support::CapturingLogSink> log;
};

TEST_F(FeedUpdateEngineTest, ASignedReleaseIsDownloadedVerifiedOfferedAndSwappedIn)
{
    installRunning();
    const QByteArray archive = makeReleaseArchive(QStringLiteral("0.2.0"));
    offer(archive, archive);
    auto controller = makeController();
    check(*controller);
    // A check already ran at start (automatic checks are on); the user's check finds the same.
    const auto snapshot = controller->snapshot();
    EXPECT_EQ(snapshot.status, UpdateStatus::withVersion(UpdateStatus::Kind::readyToRestart, QStringLiteral("0.2.0")));
    EXPECT_EQ(snapshot.statusText(), QStringLiteral("Version 0.2.0 is ready to install"));
    EXPECT_TRUE(snapshot.canRestart);
    ASSERT_NE(engine->window(), nullptr);
    EXPECT_EQ(engine->window()->titleText(), QStringLiteral("A new version of Vellumet is available!"));
    maintenance::UserInstallation installation(home.path());
    EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.1.0")) << "nothing is installed before the restart";
    EXPECT_TRUE(QFileInfo(installation.partialFolder(QStringLiteral("0.2.0")) + QStringLiteral("/vellumet")).isFile());

    controller->restartToUpdate();
    EXPECT_EQ(installation.currentVersion(), QStringLiteral("0.2.0"));
    EXPECT_EQ(installation.previousVersion(), QStringLiteral("0.1.0"));
    EXPECT_EQ(maintenance::UpdateRelaunch::requested(), installation.launcherScript());
    EXPECT_EQ(quits, 1);
    const QStringList lines = log->messages(QStringLiteral("updates"));
    EXPECT_TRUE(lines.contains(QStringLiteral("stage=ready version=0.2.0 build=7 elapsed_ms=0 failure=none")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FeedUpdateEngineTest, ATamperedArchiveFailsVerificationAndChangesNothing)
{
    installRunning();
    const QByteArray archive = makeReleaseArchive(QStringLiteral("0.2.0"));
    QByteArray tampered = archive;
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
    offer(archive, tampered);
    const QStringList before = tree();
    auto controller = makeController();
    check(*controller);
    EXPECT_EQ(controller->snapshot().status,
              UpdateStatus::failed(QStringLiteral("The downloaded update failed verification and was not installed")));
    EXPECT_FALSE(controller->snapshot().canRestart);
    ASSERT_NE(engine->window(), nullptr);
    EXPECT_EQ(engine->window()->messageText(),
              QStringLiteral("The downloaded update failed verification and was not installed"));
    EXPECT_EQ(tree(), before);
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral(".cache/Vellumet/updates"))).isEmpty());
}

TEST_F(FeedUpdateEngineTest, ASignedDowngradeOrARedirectToHttpIsRefused)
{
    installRunning();
    struct Case {
        const char* name;
        QString infoVersion;
        QString path;
        QString message;
    };
    const Case cases[] = {
        {"signed release that says it is 0.0.9", QStringLiteral("0.0.9"), QStringLiteral("/vellumet-0.2.0.tar.gz"),
         QStringLiteral("The downloaded update failed verification and was not installed")},
        {"signed release that says it is the running one", QStringLiteral("0.1.0"),
         QStringLiteral("/vellumet-0.2.0.tar.gz"),
         QStringLiteral("The downloaded update failed verification and was not installed")},
        {"redirect to http", QStringLiteral("0.2.0"), QStringLiteral("/plain"),
         QStringLiteral("The update could not be downloaded. Try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray archive = makeReleaseArchive(c.infoVersion);
        offer(archive, archive, c.path);
        const QStringList before = tree();
        auto controller = makeController();
        check(*controller);
        EXPECT_EQ(controller->snapshot().status, UpdateStatus::failed(c.message));
        EXPECT_EQ(tree(), before);
    }
}

} // namespace
} // namespace vl::test
