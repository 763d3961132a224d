// A Share Link whose upload is cut halfway, in the real executable against the real
// vellumet-share-server: the fixture is the Share Link tests' one. A file of its own, so that it
// runs as a ctest entry of its own: the three cases of that fixture in one entry took 680 s on
// two busy cores, beyond the entry's 600 s limit.
#include "app/x11/share_link_x11_fixture.h"

namespace vl::test {
namespace {

// A share whose upload is cut halfway goes on after the program starts again: the real server on
// plain HTTP on loopback behind a proxy that cuts the connection just before the video's second
// part; the program is quit and started again with the network back, and the share finishes. The
// proxy then cuts before any first part: the share finishing shows that only the missing parts
// were sent.
class ShareResumeX11Test : public ShareLinkX11Test {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        ASSERT_NO_FATAL_FAILURE(startSoundServer());
        ASSERT_NO_FATAL_FAILURE(startKeyring());
        ASSERT_NO_FATAL_FAILURE(startShareServer(false));
        proxy = std::make_unique<SyncTestProxy>(shareServerPort);
        ASSERT_NE(proxy->port(), 0);
        serverText = QStringLiteral("http://127.0.0.1:") + QString::number(proxy->port());
        ASSERT_NO_FATAL_FAILURE(prepareBrowserAndSettings());
    }

    void TearDown() override
    {
        if (noise.state() != QProcess::NotRunning)
            stopProcess(noise);
        ShareLinkX11Test::TearDown();
        proxy.reset();
    }

    std::unique_ptr<SyncTestProxy> proxy;
    QProcess noise;
};

TEST_F(ShareResumeX11Test, AShareCutHalfwayFinishesAfterARestartSendingOnlyWhatIsMissing)
{
    startApplication();
    // Signed in as the server's owner, as in the test above.
    ASSERT_NO_FATAL_FAILURE(openSharingSettings());
    const std::optional<QUrl> page = signInOpensAPage(QStringLiteral("share_resume_signed_out"));
    ASSERT_TRUE(page);
    ASSERT_NO_FATAL_FAILURE(signUpAsTheOwner(*page));
    ASSERT_NO_FATAL_FAILURE(closeSettings());

    // A take of a screen full of changing text, so that its shared video has several parts.
    noise.setProcessEnvironment(environment);
    noise.start(QStringLiteral("xterm"),
                {QStringLiteral("-fullscreen"), QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                 QStringLiteral("9"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("while :; do head -c 200000 /dev/urandom | base64 -w 300; done")});
    ASSERT_TRUE(noise.waitForStarted(kTimeoutMs));
    ASSERT_NO_FATAL_FAILURE(startScreenTake());
    QElapsedTimer recording;
    recording.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.elapsed() >= 20000; }, 80000));
    ASSERT_NO_FATAL_FAILURE(stopAndSaveTheReview());

    // Share Link; the connection is cut just before the video's second part goes out.
    proxy->cutBefore(QByteArrayLiteral("/video/parts/2 HTTP"), 1);
    QString link;
    ASSERT_NO_FATAL_FAILURE(shareLinkFromTheTab(QStringLiteral("share_resume"), link));
    const QString id = QUrl(link).path().section(u'/', 2, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy->isCut(); }, 240000)) << "the second part never went: " << log().toStdString();
    // The program tries again and finds no network.
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy->droppedConnections() > 0; }, kTimeoutMs * 2)) << log().toStdString();

    // Quit as a user quits, network back, started again: the upload goes on, never sending the first part again.
    QProcess quit;
    quit.setProcessEnvironment(environment);
    quit.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {QStringLiteral("--quit")});
    ASSERT_TRUE(quit.waitForFinished(kTimeoutMs));
    ASSERT_TRUE(application.waitForFinished(kTimeoutMs)) << log().toStdString();
    ASSERT_TRUE(proxy->restore());
    proxy->cutBefore(QByteArrayLiteral("/video/parts/1 HTTP"), 1);
    startApplication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedShare(id).value(QStringLiteral("ready")).toBool(); }, 240000))
        << "cut again: " << proxy->isCut() << "\n" << log().toStdString();
    EXPECT_FALSE(proxy->isCut()) << "the first part was sent again";
    EXPECT_EQ(shareLinkBrowse("GET", QUrl(link)).status, 200);
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

} // namespace
} // namespace vl::test
