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
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"
#include "app/x11/sync_test_proxy.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace vl::test {
namespace {

const QString kShareAuthority = QStringLiteral(VL_FIXTURES_DIR "/tls/ca.pem");
const QString shareLinkSpeech = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
constexpr char kOwnerPassword[] = "owner of the test server";
// What the program logs once the Sharing group has the server's answers.
const QString kRefreshed = QStringLiteral("sharing settings refreshed");

struct ShareLinkPage {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// The test's browser: HTTPS with the tests' authority, no cookies kept.
ShareLinkPage shareLinkBrowse(const QByteArray& method, const QUrl& url, const QByteArray& form = {})
{
    static QNetworkAccessManager* manager = [] {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(kShareAuthority));
        QSslConfiguration::setDefaultConfiguration(configuration);
        return new QNetworkAccessManager;
    }();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!form.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = manager->sendCustomRequest(request, method, form);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    ShareLinkPage page{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                       reply->rawHeader("Location")};
    reply->deleteLater();
    return page;
}

class ShareLinkX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        ASSERT_NO_FATAL_FAILURE(startSoundServer());
        // A microphone that hears what is played into the sink "micsink".
        ASSERT_TRUE(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                           QStringLiteral("sink_name=micsink"), QStringLiteral("rate=48000"), QStringLiteral("channels=1")}));
        ASSERT_TRUE(pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                           QStringLiteral("source_name=mic"), QStringLiteral("master=micsink.monitor")}));
        ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}));
        ASSERT_NO_FATAL_FAILURE(startKeyring());
        ASSERT_NO_FATAL_FAILURE(startShareServer());
        environment.insert(QStringLiteral("SSL_CERT_FILE"), kShareAuthority);
        ASSERT_NO_FATAL_FAILURE(prepareBrowserAndSettings());
    }

    // "The browser" (xdg-open writes down what it was asked to open), the panel's showing and
    // hiding in the log for a failure's message, and the settings: the panel on Super+Space,
    // Record Screen on Super+Shift+5, Stop Recording on Super+Shift+6, the share server at
    // `serverText`.
    void prepareBrowserAndSettings()
    {
        const QDir bin(home.filePath(QStringLiteral("bin")));
        ASSERT_TRUE(bin.mkpath(QStringLiteral(".")));
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened()).toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("VL_LOG_DEBUG"), QStringLiteral("1"));
        const QString server = serverText;
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("clipboardHistory"), QStringLiteral("screenshotTools")},
                      [server](platform::UserDefaults& defaults) {
                          defaults.set(QStringLiteral("capabilityShortcuts"),
                                       QByteArray(R"({"quickSearch": {"keyCode": 49, "modifiers": 256, "displayName": "⌘Space"},
                                                      "screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
                                                      "screencastStop": {"keyCode": 22, "modifiers": 768, "displayName": "⇧⌘6"}})"));
                          defaults.set(QStringLiteral("screengrabs.shareServer"), server);
                      });
    }

    void TearDown() override
    {
        // What the screen showed when the test failed, for a person to look at.
        if (HasFailure())
            saveScreenArea(QRect(0, 0, 1920, 1080), QStringLiteral("share_link_failure"));
        stopProcess(shareServer);
        stopProcess(keyring);
        if (speaker.state() != QProcess::NotRunning)
            stopProcess(speaker);
        DesktopTest::TearDown();
    }

    void startKeyring()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        ASSERT_FALSE(daemon.isEmpty()) << "gnome-keyring-daemon is missing; scripts/setup installs it";
        keyring.setProcessEnvironment(environment);
        keyring.setStandardOutputFile(QProcess::nullDevice());
        keyring.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        ASSERT_TRUE(keyring.waitForStarted(kTimeoutMs));
        // --unlock reads the new keyring's password up to the end of its input.
        keyring.write("throwaway-keyring-password");
        keyring.closeWriteChannel();
        const QString address = environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("share-link-test"));
        const bool owned = QTest::qWaitFor(
            [&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); },
            kTimeoutMs);
        QDBusConnection::disconnectFromBus(QStringLiteral("share-link-test"));
        ASSERT_TRUE(owned) << keyring.readAllStandardError().toStdString();
        // The keyring keeps a secret once it has made the login keyring from the password.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QProcess store;
                store.setProcessEnvironment(environment);
                store.start(QStringLiteral("secret-tool"), {QStringLiteral("store"), QStringLiteral("--label=probe"),
                                                            QStringLiteral("probe"), QStringLiteral("probe")});
                store.write("x");
                store.closeWriteChannel();
                return store.waitForFinished(kTimeoutMs) && store.exitCode() == 0;
            },
            kTimeoutMs));
    }

    void startShareServer()
    {
        shareServer.setProcessChannelMode(QProcess::SeparateChannels);
        shareServer.start(QStringLiteral(VL_SHARE_SERVER_EXECUTABLE),
                          {QStringLiteral("--data"), home.filePath(QStringLiteral("share-server")), QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:0"), QStringLiteral("--certificate"),
                           QStringLiteral(VL_FIXTURES_DIR "/tls/server.pem"), QStringLiteral("--key"),
                           QStringLiteral(VL_FIXTURES_DIR "/tls/server.key"), QStringLiteral("--keep-days"), QStringLiteral("7")});
        ASSERT_TRUE(shareServer.waitForStarted(kTimeoutMs));
        QByteArray said;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                said += shareServer.readAllStandardOutput();
                return said.contains("listening on") && said.endsWith('\n');
            },
            kTimeoutMs))
            << shareServer.readAllStandardError().toStdString();
        const auto match = QRegularExpression(QStringLiteral("listening on https://127.0.0.1:(\\d+)")).match(QString::fromUtf8(said));
        ASSERT_TRUE(match.hasMatch()) << said.toStdString();
        // The certificate names localhost.
        serverText = QStringLiteral("https://localhost:") + match.captured(1);
        // A server without an owner prints the code its first sign-up asks for.
        setUpCode = QRegularExpression(QStringLiteral("set-up code (\\S+)")).match(QString::fromUtf8(said)).captured(1);
        ASSERT_FALSE(setUpCode.isEmpty()) << said.toStdString();
    }

    QString opened() const { return home.filePath(QStringLiteral("opened.txt")); }
    QString serverShares() const { return home.filePath(QStringLiteral("share-server/shares")); }

    // The clipboard as another program reads it.
    static QString clipboard()
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        if (!xclip.waitForFinished(5000) || xclip.exitCode() != 0)
            return {};
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    bool click(const QPoint& at)
    {
        return xdotoolOutput({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("click"), QStringLiteral("1")})
            .has_value();
    }

    // Waits until `area` shows a word or words holding `text`; where.
    std::optional<ScreenLine> waitForWords(const QString& text, const QRect& area, const QString& picture,
                                           int timeoutMs = kTimeoutMs * 2)
    {
        std::optional<ScreenLine> found;
        if (!QTest::qWaitFor(
                [&] {
                    lastLines = screenLines(area, picture);
                    for (const ScreenLine& line : lastLines) {
                        if (line.text.contains(text, Qt::CaseInsensitive)) {
                            found = line;
                            break;
                        }
                    }
                    return found.has_value();
                },
                timeoutMs))
            return std::nullopt;
        return found;
    }

    // The word's own place in a line read off the screen (a line may hold several buttons).
    std::optional<QRect> wordIn(const QRect& area, const QString& word)
    {
        for (const ScreenLine& w : screenWords(area)) {
            if (w.text.contains(word, Qt::CaseInsensitive))
                return w.frame;
        }
        return std::nullopt;
    }

    // The panel in front with the keyboard. Super+Space opens it, but pressed while the panel is in
    // front it closes it: it is pressed only when the panel is not the active window, and then the
    // wait is for the panel itself (the window it was the first time), not for any window of the
    // program, such as one still closing.
    bool panelInFront()
    {
        // A hidden panel (Share Link dismisses it) can stay the active window for the window
        // manager until another window takes the keyboard: only a mapped one counts.
        const auto inFront = [&] {
            const auto window = activeWindow();
            if (!window || !panelHasKeyboard() || !applicationShows(*window))
                return false;
            return panelWindow ? *window == *panelWindow : *window != settingsWindow;
        };
        if (panelWindow && inFront())
            return true;
        if (!key(QStringLiteral("super+space")))
            return false;
        const bool shown = QTest::qWaitFor(inFront, kTimeoutMs);
        if (shown && !panelWindow)
            panelWindow = activeWindow();
        return shown;
    }

    // Which window has the keyboard and which of the program's windows show, for a failure's message.
    std::string desktopState()
    {
        const auto window = activeWindow();
        const auto listed = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                           QString::number(application.processId())});
        return QStringLiteral("active window %1, the panel %2, the program shows [%3]; its log:\n%4")
            .arg(window ? QString::number(*window, 16) : QStringLiteral("none"),
                 panelWindow ? QString::number(*panelWindow, 16) : QStringLiteral("unknown"),
                 listed ? listed->split(u'\n', Qt::SkipEmptyParts).join(u' ') : QString(), log())
            .toStdString();
    }

    // Whether the window is one of the program's mapped windows.
    bool applicationShows(qulonglong window)
    {
        const auto listed = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                           QString::number(application.processId())});
        return listed && listed->split(u'\n', Qt::SkipEmptyParts).contains(QString::number(window));
    }

    // Ctrl+, in the panel opens the settings window; its search finds ScreenGrabs' page.
    void openSharingSettings()
    {
        ASSERT_TRUE(panelInFront()) << desktopState();
        const auto panel = activeWindow();
        const qsizetype refreshes = log().count(kRefreshed);
        ASSERT_TRUE(key(QStringLiteral("ctrl+comma")));
        // The window fills the screen (less the window manager's frame) the first time it shows, a
        // moment after it shows, which a loaded machine makes late: its place is read once it has.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto window = activeWindow();
                if (!window || window == panel || !panelHasKeyboard())
                    return false;
                const auto frame = windowGeometry(*window);
                return frame && frame->width() >= screen.width() - 20 && frame->height() >= screen.height() - 60;
            },
            kTimeoutMs))
            << "the settings window never had the keyboard and the screen" << errors();
        settingsWindow = *activeWindow();
        settings = *windowGeometry(settingsWindow);
        // Opened again, the window is still on ScreenGrabs' page (its title heads the content).
        const QRect title(content().x(), content().y(), content().width(), 60);
        if (!waitForWords(QStringLiteral("ScreenGrabs"), title, QStringLiteral("share_link_page_title"), 3000)) {
            ASSERT_TRUE(type(QStringLiteral("ScreenGrabs"), 30));
            // The left column holds the window's menu bar (when it shows one), the search field and
            // the list below it. The field reads the whole query once the program has taken every
            // key: a loaded program takes them late, and an entry read in a list that a later key
            // still narrows moves up from under the click. So the entry is clicked once the field
            // and an entry below it both read "ScreenGrabs", read twice in the same place; a click
            // on the field itself would leave the window on the page it was on.
            const QRect column(settings.x(), settings.y(), 240, settings.height());
            std::optional<ScreenLine> entry;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    lastLines = screenLines(column, QStringLiteral("share_link_search"));
                    int matching = 0;
                    std::optional<ScreenLine> lowest;
                    for (const ScreenLine& line : lastLines) {
                        if (!line.text.contains(QStringLiteral("ScreenGrabs"), Qt::CaseInsensitive))
                            continue;
                        ++matching;
                        if (!lowest || line.frame.top() > lowest->frame.top())
                            lowest = line;
                    }
                    const std::optional<ScreenLine> seen = matching >= 2 ? lowest : std::nullopt;
                    const bool still = seen && entry && seen->frame == entry->frame;
                    entry = seen;
                    return still;
                },
                kTimeoutMs * 2))
                << "the search field and the sidebar show: " << joined(lastLines).toStdString();
            ASSERT_TRUE(click(entry->frame.center()));
            ASSERT_TRUE(waitForWords(QStringLiteral("ScreenGrabs"), title, QStringLiteral("share_link_page_title")))
                << "the entry did not open ScreenGrabs' page: " << joined(lastLines).toStdString();
        }
        // Shown, the Sharing group asks the server for the account and the links; what the page
        // offers (Sign In…, the links) comes with the answers, which are in before it is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log().count(kRefreshed) > refreshes; }, kTimeoutMs * 2))
            << "the Sharing group never heard from the server: " << log().toStdString();
        // The Sharing group is low on the page: the wheel brings it up.
        ASSERT_TRUE(scrollTo(QStringLiteral("Cancel stops the upload"))) << "no Sharing group; the window shows: " << joined(lastLines).toStdString();
    }

    // Turns the wheel over the page until it shows `text` (each turn read off the screen).
    bool scrollTo(const QString& text)
    {
        const QPoint middle = content().center();
        for (int turn = 0; turn < 80; ++turn) {
            lastLines = screenLines(content(), {});
            for (const ScreenLine& line : lastLines) {
                if (line.text.contains(text, Qt::CaseInsensitive))
                    return true;
            }
            xdotoolOutput({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                           QStringLiteral("click"), QStringLiteral("5")});
        }
        return false;
    }

    QRect content() const { return QRect(settings.x() + 240, settings.y(), settings.width() - 240, settings.height()); }

    // The owner's first sign-in form: the set-up code the server printed, the password twice, and
    // the box that says the computer shows the page's code.
    QByteArray ownerSignUpForm() const
    {
        const QByteArray password = QUrl::toPercentEncoding(QString::fromLatin1(kOwnerPassword));
        return "setup=" + setUpCode.toLatin1() + "&password=" + password + "&repeat=" + password + "&match=yes";
    }

    QProcess keyring;
    QProcess shareServer;
    QProcess speaker;
    QString serverText;
    QString setUpCode;
    std::optional<qulonglong> panelWindow;
    qulonglong settingsWindow = 0;
    QRect settings;
    std::vector<ScreenLine> lastLines;
};

TEST_F(ShareLinkX11Test, SignInShareLinkUploadAndStopSharingAgainstTheRealServer)
{
    VL_REQUIRE_PACKAGE(QFile::exists(shareLinkSpeech), "pocketsphinx-en-us", "the pocketsphinx test recording");
    startApplication();
    ASSERT_NO_FATAL_FAILURE(openSharingSettings());

    // Signed out: Sign In… opens the server's one-time page in the browser.
    const auto signIn = waitForWords(QStringLiteral("Sign In"), content(), QStringLiteral("share_link_signed_out"));
    ASSERT_TRUE(signIn) << "no Sign In…; the page shows: " << joined(lastLines).toStdString() << log().toStdString();
    saveScreenArea(settings, QStringLiteral("share_link_settings_signed_out"));
    const auto button = wordIn(signIn->frame.adjusted(-4, -4, 4, 4), QStringLiteral("Sign"));
    ASSERT_TRUE(click(button ? button->center() : signIn->frame.center()));
    QString page;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(opened());
            page = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
            return !page.isEmpty();
        },
        kTimeoutMs))
        << "nothing was opened: " << log().toStdString();
    const QUrl opened(page);
    EXPECT_EQ(opened.scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened.host(), QStringLiteral("localhost"));

    // The owner, in the browser: the first sign-in sets the server's password.
    ShareLinkPage shown = shareLinkBrowse("GET", opened);
    if (shown.status == 303) {
        // Sign In… asks for /login/, which sends a server without an owner to its sign-up page.
        const QUrl next = opened.resolved(QUrl(QString::fromLatin1(shown.location)));
        shown = shareLinkBrowse("GET", next);
        ASSERT_EQ(shown.status, 200) << shown.body.toStdString();
        shown = shareLinkBrowse("POST", next, ownerSignUpForm());
    } else {
        shown = shareLinkBrowse("POST", opened, ownerSignUpForm());
    }
    ASSERT_EQ(shown.status, 200) << shown.body.toStdString();
    ASSERT_TRUE(shown.body.contains("signed in")) << shown.body.toStdString();

    // Settings, opened again, shows the account signed in: its storage and no links yet.
    ASSERT_TRUE(key(QStringLiteral("alt+F4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowGeometry(settingsWindow) || activeWindow() != settingsWindow; }, kTimeoutMs));
    ASSERT_NO_FATAL_FAILURE(openSharingSettings());
    ASSERT_TRUE(waitForWords(QStringLiteral("Nothing shared yet"), content(), QStringLiteral("share_link_signed_in")))
        << "the page shows: " << joined(lastLines).toStdString() << log().toStdString();
    saveScreenArea(settings, QStringLiteral("share_link_settings_signed_in"));
    // Closed (Alt+F4, the window manager's close), so that the panel is what takes the keyboard next.
    ASSERT_TRUE(key(QStringLiteral("alt+F4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowGeometry(settingsWindow) || activeWindow() != settingsWindow; }, kTimeoutMs));

    // A take, as a user records one; its review opens in front.
    ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker opened"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(logged(QStringLiteral("screencast started target=display"))) << log().toStdString();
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
    ASSERT_TRUE(key(QStringLiteral("super+shift+6")));
    ASSERT_TRUE(logged(QStringLiteral("screencast stopped displays=1"))) << log().toStdString();
    std::optional<qulonglong> review;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (review = visibleWindowNamed(QStringLiteral("Edit Recording"))).has_value(); },
                                kTimeoutMs))
        << log().toStdString();
    // Saved as it is (Return), the take is in the ScreenGrabs tab (Ctrl+3); Down selects it and its
    // detail offers Share Link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == review; }, kTimeoutMs)) << "the review opens in front";
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowNamed(QStringLiteral("Edit Recording")); }, kTimeoutMs))
        << log().toStdString();
    ASSERT_TRUE(panelInFront()) << desktopState();
    const auto panel = activeWindowFrame();
    ASSERT_TRUE(panel);
    // The panel has drawn its tabs before Ctrl+3 picks one.
    ASSERT_TRUE(waitForWords(QStringLiteral("Change Tab"), *panel, QStringLiteral("share_link_panel")))
        << joined(lastLines).toStdString();
    ASSERT_TRUE(key(QStringLiteral("ctrl+3")));
    ASSERT_TRUE(waitForWords(QStringLiteral("Recent"), *panel, QStringLiteral("share_link_tab_grid")))
        << "no ScreenGrabs tab; the panel shows: " << joined(lastLines).toStdString();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    const auto share = waitForWords(QStringLiteral("Share Link"), *panel, QStringLiteral("share_link_tab"));
    ASSERT_TRUE(share) << "no Share Link; the panel shows: " << joined(lastLines).toStdString();
    // Its keys, as the button shows them (Share Local stands beside it on the same line).
    ASSERT_TRUE(key(QStringLiteral("ctrl+shift+l")));
    QString link;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            link = clipboard();
            return link.startsWith(serverText + QStringLiteral("/s/"));
        },
        kTimeoutMs * 3))
        << "the clipboard holds \"" << link.toStdString() << "\": " << log().toStdString();
    saveScreenArea(QRect(0, 0, 1920, 200), QStringLiteral("share_link_notice"));
    const QString id = QUrl(link).path().section(u'/', 2, 2);
    ASSERT_FALSE(id.isEmpty());

    // The upload completes on the server: the video joined, the share ready.
    const QString shareFolder = serverShares() + u'/' + id;
    const auto stored = [&] {
        QFile file(shareFolder + QStringLiteral("/share.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored().value(QStringLiteral("ready")).toBool(); }, kTimeoutMs * 6))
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

// A take under way when ScreenGrabs is turned off in Settings is kept without a review, and its
// movie (one file, under the title the tab gives the take) is copied where the desktop keeps
// screenshots; the take's folder is not.
TEST_F(ShareLinkX11Test, ATakeKeptAsScreenGrabsGoesOffIsCopiedWhereTheDesktopKeepsScreenshots)
{
    startApplication();
    ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker opened"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(logged(QStringLiteral("screencast started target=display"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return takes().size() == 1; }, kTimeoutMs)) << log().toStdString();
    const QString take = takes().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(captures() + u'/' + take + QStringLiteral("/video-1.mov")).size() > 16 * 1024; },
                                kTimeoutMs))
        << log().toStdString();

    // Settings › ScreenGrabs, and its switch at the right of the page's title.
    ASSERT_NO_FATAL_FAILURE(openSharingSettings());
    const QRect header(content().x(), content().y(), content().width(), 60);
    const auto title = waitForWords(QStringLiteral("ScreenGrabs"), header, QStringLiteral("share_link_off_title"));
    ASSERT_TRUE(title) << joined(lastLines).toStdString();
    ASSERT_TRUE(click(QPoint(content().right() - 34, title->frame.center().y())));
    if (!logged(QStringLiteral("screencast recording kept while turned off"), 10000)) {
        // The switch may ask first.
        const auto turnOff = waitForWords(QStringLiteral("Turn Off"), settings, QStringLiteral("share_link_off_question"));
        ASSERT_TRUE(turnOff) << joined(lastLines).toStdString() << log().toStdString();
        const auto word = wordIn(turnOff->frame.adjusted(-4, -4, 4, 4), QStringLiteral("Turn"));
        ASSERT_TRUE(click(word ? word->center() : turnOff->frame.center()));
        ASSERT_TRUE(logged(QStringLiteral("screencast recording kept while turned off"))) << log().toStdString();
    }
    saveScreenArea(settings, QStringLiteral("share_link_screengrabs_off"));
    // The copy: one movie named "Screen Recording <start> at <time>" where the desktop keeps
    // screenshots (the mixdown, or the movie when none was made).
    const QStringList places{home.filePath(QStringLiteral("Pictures/Screenshots")), home.filePath(QStringLiteral("Pictures"))};
    const QString named = QStringLiteral("Screen Recording ") +
                          QLocale::c().toString(QDateTime::fromSecsSinceEpoch(take.section(u'-', 0, 0).toLongLong()).toLocalTime(),
                                                QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    QString copy;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& place : places) {
                for (const QString& suffix : {QStringLiteral(".mp4"), QStringLiteral(".mov")}) {
                    if (QFileInfo(place + u'/' + named + suffix).size() > 16 * 1024)
                        copy = place + u'/' + named + suffix;
                }
            }
            return !copy.isEmpty();
        },
        kTimeoutMs))
        << "no " << named.toStdString() << " in " << places.join(u' ').toStdString() << ": " << log().toStdString();
    const QString original = captures() + u'/' + take + u'/' +
                             (copy.endsWith(QStringLiteral(".mp4")) ? QStringLiteral("video-1-mixdown.mp4") : QStringLiteral("video-1.mov"));
    EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(original).size());
    const QString place = QFileInfo(copy).path();
    EXPECT_EQ(QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QFileInfo(copy).fileName()})
        << "the take's folder or more than its movie went among the screenshots";
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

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
        shareServer.setProcessChannelMode(QProcess::SeparateChannels);
        shareServer.start(QStringLiteral(VL_SHARE_SERVER_EXECUTABLE),
                          {QStringLiteral("--data"), home.filePath(QStringLiteral("share-server")), QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:0"), QStringLiteral("--keep-days"), QStringLiteral("7")});
        ASSERT_TRUE(shareServer.waitForStarted(kTimeoutMs));
        QByteArray said;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                said += shareServer.readAllStandardOutput();
                return said.contains("listening on") && said.endsWith('\n');
            },
            kTimeoutMs))
            << shareServer.readAllStandardError().toStdString();
        const auto match = QRegularExpression(QStringLiteral("listening on http://127.0.0.1:(\\d+)")).match(QString::fromUtf8(said));
        ASSERT_TRUE(match.hasMatch()) << said.toStdString();
        setUpCode = QRegularExpression(QStringLiteral("set-up code (\\S+)")).match(QString::fromUtf8(said)).captured(1);
        ASSERT_FALSE(setUpCode.isEmpty()) << said.toStdString();
        proxy = std::make_unique<SyncTestProxy>(quint16(match.captured(1).toUInt()));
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
    const auto signIn = waitForWords(QStringLiteral("Sign In"), content(), QStringLiteral("share_resume_signed_out"));
    ASSERT_TRUE(signIn) << "no Sign In…; the page shows: " << joined(lastLines).toStdString() << log().toStdString();
    const auto button = wordIn(signIn->frame.adjusted(-4, -4, 4, 4), QStringLiteral("Sign"));
    ASSERT_TRUE(click(button ? button->center() : signIn->frame.center()));
    QString page;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(opened());
            page = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
            return !page.isEmpty();
        },
        kTimeoutMs))
        << "nothing was opened: " << log().toStdString();
    QUrl next(page);
    ShareLinkPage shown = shareLinkBrowse("GET", next);
    if (shown.status == 303) {
        next = next.resolved(QUrl(QString::fromLatin1(shown.location)));
        shown = shareLinkBrowse("GET", next);
    }
    ASSERT_EQ(shown.status, 200) << shown.body.toStdString();
    shown = shareLinkBrowse("POST", next, ownerSignUpForm());
    ASSERT_EQ(shown.status, 200) << shown.body.toStdString();
    ASSERT_TRUE(shown.body.contains("signed in")) << shown.body.toStdString();
    ASSERT_TRUE(key(QStringLiteral("alt+F4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowGeometry(settingsWindow) || activeWindow() != settingsWindow; }, kTimeoutMs));

    // A take of a screen full of changing text, so that its shared video has several parts.
    noise.setProcessEnvironment(environment);
    noise.start(QStringLiteral("xterm"),
                {QStringLiteral("-fullscreen"), QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                 QStringLiteral("9"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("while :; do head -c 200000 /dev/urandom | base64 -w 300; done")});
    ASSERT_TRUE(noise.waitForStarted(kTimeoutMs));
    ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker opened"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(logged(QStringLiteral("screencast started target=display"))) << log().toStdString();
    QElapsedTimer recording;
    recording.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.elapsed() >= 20000; }, 80000));
    ASSERT_TRUE(key(QStringLiteral("super+shift+6")));
    ASSERT_TRUE(logged(QStringLiteral("screencast stopped displays=1"))) << log().toStdString();
    stopProcess(noise);
    std::optional<qulonglong> review;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (review = visibleWindowNamed(QStringLiteral("Edit Recording"))).has_value(); },
                                kTimeoutMs))
        << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == review; }, kTimeoutMs)) << "the review opens in front";
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowNamed(QStringLiteral("Edit Recording")); }, kTimeoutMs))
        << log().toStdString();

    // Share Link; the connection is cut just before the video's second part goes out.
    proxy->cutBefore(QByteArrayLiteral("/video/parts/2 HTTP"), 1);
    ASSERT_TRUE(panelInFront()) << desktopState();
    const auto panel = activeWindowFrame();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitForWords(QStringLiteral("Change Tab"), *panel, QStringLiteral("share_resume_panel")))
        << joined(lastLines).toStdString();
    ASSERT_TRUE(key(QStringLiteral("ctrl+3")));
    ASSERT_TRUE(waitForWords(QStringLiteral("Recent"), *panel, QStringLiteral("share_resume_tab_grid")))
        << joined(lastLines).toStdString();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(waitForWords(QStringLiteral("Share Link"), *panel, QStringLiteral("share_resume_tab")))
        << joined(lastLines).toStdString();
    ASSERT_TRUE(key(QStringLiteral("ctrl+shift+l")));
    QString link;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            link = clipboard();
            return link.startsWith(serverText + QStringLiteral("/s/"));
        },
        kTimeoutMs * 3))
        << "the clipboard holds \"" << link.toStdString() << "\": " << log().toStdString();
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
    const QString shareFolder = serverShares() + u'/' + id;
    const auto stored = [&] {
        QFile file(shareFolder + QStringLiteral("/share.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored().value(QStringLiteral("ready")).toBool(); }, 240000))
        << "cut again: " << proxy->isCut() << "\n" << log().toStdString();
    EXPECT_FALSE(proxy->isCut()) << "the first part was sent again";
    EXPECT_EQ(shareLinkBrowse("GET", QUrl(link)).status, 200);
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

} // namespace
} // namespace vl::test
