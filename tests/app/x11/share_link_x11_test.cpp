// Share Link in the real executable against the real vellumet-share-server, on an X server with
// openbox, a sound server, a session bus and an unlocked keyring of the test's own. The server
// answers HTTPS with the tests' certificate (the program trusts the tests' authority through
// SSL_CERT_FILE) over a data folder in the test's home; Settings › ScreenGrabs › Sharing › Server
// names it. Sign In… in Settings opens the server's one-time page in "the browser" (xdg-open is a
// stand-in that writes the address down), where the test, as the owner, sets the password over
// HTTPS. A take as a user records it, with words spoken into the microphone, then Share Link in the
// ScreenGrabs tab: the clipboard holds the https link on the server's host, the upload completes on
// the server, the stored video is H.264 with AAC, the link's page answers 200 with its <video>, and
// the agent document that Share Link started reaches the server: its recording.md with the spoken
// words and a frame it names answer from the link. Stop Sharing… and its question in
// Settings remove the share on the server. The computer's token is in the keyring and in no log,
// settings file or shares.json. The Sharing groups are kept as pictures in the screenshots.
#include "app/x11/share_link_x11_fixture.h"

namespace vl::test {
namespace {

TEST_F(ShareLinkX11Test, SignInShareLinkUploadAndStopSharingAgainstTheRealServer)
{
    VL_REQUIRE_PACKAGE(QFile::exists(shareLinkSpeech), "pocketsphinx-en-us", "the pocketsphinx test recording");
    startApplication();
    ASSERT_NO_FATAL_FAILURE(openSharingSettings());

    // Signed out: Sign In… opens the server's one-time page in the browser.
    saveScreenArea(settings, QStringLiteral("share_link_settings_signed_out"));
    const std::optional<QUrl> page = signInOpensAPage(QStringLiteral("share_link_signed_out"));
    ASSERT_TRUE(page);
    const QUrl opened = *page;
    EXPECT_EQ(opened.scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened.host(), QStringLiteral("localhost"));

    // The owner, in the browser: the first sign-in sets the server's password.
    ASSERT_NO_FATAL_FAILURE(signUpAsTheOwner(opened));

    // Settings, opened again, shows the account signed in: its storage and no links yet.
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    ASSERT_NO_FATAL_FAILURE(openSharingSettings());
    ASSERT_TRUE(waitForWords(QStringLiteral("Nothing shared yet"), content(), QStringLiteral("share_link_signed_in")))
        << "the page shows: " << joined(lastLines).toStdString() << log().toStdString();
    saveScreenArea(settings, QStringLiteral("share_link_settings_signed_in"));
    ASSERT_NO_FATAL_FAILURE(closeSettings());

    // A take, as a user records one.
    ASSERT_NO_FATAL_FAILURE(startScreenTake());
    // The movie's first fragment (two seconds of footage) is on disk.
    const QDir captures(home.filePath(QStringLiteral("data/Vellumet/screengrabs/recordings")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList takes = captures.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return takes.size() == 1
                && QFileInfo(captures.filePath(takes.first() + QStringLiteral("/video-1.mov"))).size() > 16 * 1024;
        },
        kTimeoutMs))
        << log().toStdString();
    // Words into the microphone, as someone speaking; then two more fragments of the movie, so that
    // the sound after them is in the take too.
    const QString movie = captures.filePath(captures.entryList(QDir::Dirs | QDir::NoDotAndDotDot).first() + QStringLiteral("/video-1.mov"));
    QProcessEnvironment speakerEnvironment = QProcessEnvironment::systemEnvironment();
    speakerEnvironment.insert(QStringLiteral("PULSE_SERVER"), environment.value(QStringLiteral("PULSE_SERVER")));
    speaker.setProcessEnvironment(speakerEnvironment);
    speaker.start(QStringLiteral("pacat"), {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                            QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                                            QStringLiteral("-d"), QStringLiteral("micsink"), shareLinkSpeech});
    ASSERT_TRUE(speaker.waitForFinished(60000)) << "pacat never finished";
    ASSERT_EQ(speaker.exitCode(), 0) << speaker.readAllStandardError().toStdString();
    for (int fragment = 0; fragment < 2; ++fragment) {
        const qint64 before = QFileInfo(movie).size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(movie).size() > before; }, kTimeoutMs)) << log().toStdString();
    }
    // Saved as it is from its review, the take is shared from the ScreenGrabs tab.
    ASSERT_NO_FATAL_FAILURE(stopAndSaveTheReview());
    QString link;
    ASSERT_NO_FATAL_FAILURE(shareLinkFromTheTab(QStringLiteral("share_link"), link));
    saveScreenArea(QRect(0, 0, 1920, 200), QStringLiteral("share_link_notice"));
    const QString id = QUrl(link).path().section(u'/', 2, 2);
    ASSERT_FALSE(id.isEmpty());

    // The upload completes on the server: the video joined, the share ready.
    const QString shareFolder = serverShares() + u'/' + id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedShare(id).value(QStringLiteral("ready")).toBool(); }, kTimeoutMs * 6))
        << log().toStdString();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                            QStringLiteral("-of"), QStringLiteral("json"), shareFolder + QStringLiteral("/video.mp4")});
    ASSERT_TRUE(probe.waitForFinished(kTimeoutMs));
    QStringList codecs;
    for (const QJsonValue& stream :
         QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray())
        codecs << stream.toObject().value(QStringLiteral("codec_name")).toString();
    EXPECT_TRUE(codecs.contains(QStringLiteral("h264"))) << codecs.join(u' ').toStdString();
    EXPECT_TRUE(codecs.contains(QStringLiteral("aac"))) << codecs.join(u' ').toStdString();
    const ShareLinkPage watched = shareLinkBrowse("GET", QUrl(link));
    EXPECT_EQ(watched.status, 200);
    EXPECT_TRUE(watched.body.contains("<video")) << watched.body.toStdString();

    // The agent document Share Link started: once built it goes to the share, and the link serves
    // its Markdown, with the spoken words, and the frames it names.
    const QString documentLink = serverText + QStringLiteral("/s/") + id + QStringLiteral("/agent/recording.md");
    ShareLinkPage markdown;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (markdown = shareLinkBrowse("GET", QUrl(documentLink))).status == 200; }, 300000))
        << markdown.status << " " << markdown.body.toStdString() << log().toStdString();
    const QString text = QString::fromUtf8(markdown.body);
    EXPECT_TRUE(text.contains(QStringLiteral("\n# Recording "))) << text.left(400).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Prepared by Vellumet unknown"))) << "the document names the version";
    static const QRegularExpression spoken(QStringLiteral("\\[0:0\\d\\] .*\\b(go|forward|ten|meters)\\b"));
    EXPECT_TRUE(spoken.match(text.section(QStringLiteral("## Transcript"), 1)).hasMatch()) << text.toStdString();
    const auto frameName = QRegularExpression(QStringLiteral("frames/[A-Za-z0-9-]+\\.jpg")).match(text);
    ASSERT_TRUE(frameName.hasMatch()) << text.toStdString();
    const ShareLinkPage frame = shareLinkBrowse("GET", QUrl(documentLink).resolved(QUrl(frameName.captured(0))));
    EXPECT_EQ(frame.status, 200) << frameName.captured(0).toStdString();
    EXPECT_TRUE(frame.body.startsWith("\xFF\xD8\xFF")) << "the frame is not a JPEG";
    // The clicks and keys it refers to as in the take folder ("../input-1.json") are served there.
    QFile takeInput(QFileInfo(movie).dir().filePath(QStringLiteral("input-1.json")));
    ASSERT_TRUE(takeInput.open(QIODevice::ReadOnly));
    const auto reference = QRegularExpression(QStringLiteral("`(\\.\\./input-1\\.json)`")).match(text);
    ASSERT_TRUE(reference.hasMatch()) << text.toStdString();
    const ShareLinkPage input = shareLinkBrowse("GET", QUrl(documentLink).resolved(QUrl(reference.captured(1))));
    EXPECT_EQ(input.status, 200);
    EXPECT_TRUE(input.body == takeInput.readAll()) << input.body.left(200).toStdString();

    // Settings lists the link; Stop Sharing… asks, Stop Sharing removes it on the server.
    ASSERT_NO_FATAL_FAILURE(openSharingSettings());
    const auto stop = waitForWords(QStringLiteral("Stop Sharing"), content(), QStringLiteral("share_link_links"));
    ASSERT_TRUE(stop) << "no Stop Sharing…; the page shows: " << joined(lastLines).toStdString();
    saveScreenArea(settings, QStringLiteral("share_link_settings_link"));
    const auto stopWord = wordIn(stop->frame.adjusted(-4, -4, 4, 4), QStringLiteral("Stop"));
    ASSERT_TRUE(click(stopWord ? stopWord->center() : stop->frame.center()));
    const auto question = waitForWords(QStringLiteral("link stops working"), content(), QStringLiteral("share_link_question"));
    ASSERT_TRUE(question) << "no question; the page shows: " << joined(lastLines).toStdString();
    saveScreenArea(settings, QStringLiteral("share_link_settings_stop_question"));
    // The question's buttons stand under it; Stop Sharing is the first.
    const QRect below(content().x(), question->frame.bottom(), content().width(), 80);
    std::optional<QRect> confirm;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (confirm = wordIn(below, QStringLiteral("Stop"))).has_value(); }, kTimeoutMs))
        << joined(screenWords(below)).toStdString();
    ASSERT_TRUE(click(confirm->center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(shareFolder); }, kTimeoutMs * 2)) << log().toStdString();
    EXPECT_EQ(shareLinkBrowse("GET", QUrl(link)).status, 404);

    // The token: in the keyring, and nowhere else the program writes.
    QProcess lookup;
    lookup.setProcessEnvironment(environment);
    lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"),
                                                 QStringLiteral("vellumet-share-link"), QStringLiteral("account"),
                                                 QUrl(serverText).toString() });
    ASSERT_TRUE(lookup.waitForFinished(kTimeoutMs));
    QByteArray token = lookup.readAllStandardOutput().trimmed();
    if (token.isEmpty()) {
        QProcess search;
        search.setProcessEnvironment(environment);
        search.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--unlock"),
                                                     QStringLiteral("service"), QStringLiteral("vellumet-share-link")});
        ASSERT_TRUE(search.waitForFinished(kTimeoutMs));
        const auto m = QRegularExpression(QStringLiteral("secret = (\\S+)")).match(QString::fromUtf8(search.readAllStandardOutput()));
        token = m.captured(1).toUtf8();
    }
    ASSERT_GE(token.size(), 43) << "no token in the keyring";
    EXPECT_FALSE(log().toUtf8().contains(token));
    for (const QString& folder : {QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("cache")}) {
        QDirIterator it(home.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/keyrings/")))
                continue;
            QFile file(path);
            if (file.size() < 64 * 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
                EXPECT_FALSE(file.readAll().contains(token)) << path.toStdString();
            }
        }
    }
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

} // namespace
} // namespace vl::test
