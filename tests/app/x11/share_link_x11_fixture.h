// The fixture of the Share Link desktop tests: the real executable, the real vellumet-share-server
// (HTTPS with the tests' authority), a sound server with a microphone that hears the sink
// "micsink", a session bus and an unlocked keyring of the test's own. Three test files use it, so
// that each runs as a ctest entry of its own, well inside its time limit on a loaded machine.
#pragma once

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
        ASSERT_NO_FATAL_FAILURE(startSoundServerWithMicrophone());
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

    // The real server on a loopback port of its own choosing, with the test certificate (which
    // names localhost) or, without `tls`, on plain HTTP; `serverText` is its address and
    // `shareServerPort` its port. A server without an owner prints the code its first sign-up asks
    // for.
    void startShareServer(bool tls = true)
    {
        QStringList arguments{QStringLiteral("--data"), home.filePath(QStringLiteral("share-server")),
                              QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--keep-days"),
                              QStringLiteral("7")};
        if (tls)
            arguments << QStringLiteral("--certificate") << QStringLiteral(VL_FIXTURES_DIR "/tls/server.pem")
                      << QStringLiteral("--key") << QStringLiteral(VL_FIXTURES_DIR "/tls/server.key");
        shareServer.setProcessChannelMode(QProcess::SeparateChannels);
        shareServer.start(QStringLiteral(VL_SHARE_SERVER_EXECUTABLE), arguments);
        ASSERT_TRUE(shareServer.waitForStarted(kTimeoutMs));
        QByteArray said;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                said += shareServer.readAllStandardOutput();
                return said.contains("listening on") && said.endsWith('\n');
            },
            kTimeoutMs))
            << shareServer.readAllStandardError().toStdString();
        const auto match = QRegularExpression(tls ? QStringLiteral("listening on https://127.0.0.1:(\\d+)")
                                                  : QStringLiteral("listening on http://127.0.0.1:(\\d+)"))
                               .match(QString::fromUtf8(said));
        ASSERT_TRUE(match.hasMatch()) << said.toStdString();
        shareServerPort = quint16(match.captured(1).toUInt());
        serverText = (tls ? QStringLiteral("https://localhost:") : QStringLiteral("http://127.0.0.1:")) + match.captured(1);
        setUpCode = QRegularExpression(QStringLiteral("set-up code (\\S+)")).match(QString::fromUtf8(said)).captured(1);
        ASSERT_FALSE(setUpCode.isEmpty()) << said.toStdString();
    }

    QString opened() const { return home.filePath(QStringLiteral("opened.txt")); }

    // Sign In… in the open Sharing settings, found by its words (the screen read as `name`) and
    // clicked: the page it has the browser open, none (with a recorded failure) when nothing opens.
    std::optional<QUrl> signInOpensAPage(const QString& name)
    {
        const auto signIn = waitForWords(QStringLiteral("Sign In"), content(), name);
        if (!signIn) {
            ADD_FAILURE() << "no Sign In…; the page shows: " << joined(lastLines).toStdString() << log().toStdString();
            return std::nullopt;
        }
        const auto button = wordIn(signIn->frame.adjusted(-4, -4, 4, 4), QStringLiteral("Sign"));
        if (!click(button ? button->center() : signIn->frame.center())) {
            ADD_FAILURE() << "Sign In… could not be clicked";
            return std::nullopt;
        }
        QString page;
        if (!QTest::qWaitFor(
                [&] {
                    QFile file(opened());
                    page = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
                    return !page.isEmpty();
                },
                kTimeoutMs)) {
            ADD_FAILURE() << "nothing was opened: " << log().toStdString();
            return std::nullopt;
        }
        return QUrl(page);
    }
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
    // front it closes it: it is pressed only when the panel does not have the keyboard, and then the
    // wait is for the panel itself (the window it was the first time), not for any window of the
    // program, such as one still closing. A hidden panel (Share Link dismisses it) can stay the
    // active window for the window manager: only a mapped window with the X input focus counts.
    bool panelInFront()
    {
        std::optional<qulonglong> front;
        const auto inFront = [&] {
            const auto window = keyWindowOf(application.processId());
            if (!window || (panelWindow ? window->id != *panelWindow : window->id == settingsWindow))
                return false;
            front = window->id;
            return true;
        };
        if (panelWindow && inFront())
            return true;
        if (!tap(QStringLiteral("super+space")))
            return false;
        const bool shown = QTest::qWaitFor(inFront, kTimeoutMs);
        if (shown && !panelWindow)
            panelWindow = front;
        return shown;
    }

    // The desktop, for a failure's message, with the panel's window as it was found the first time.
    std::string desktopState()
    {
        return "the panel " + (panelWindow ? QString::number(*panelWindow, 16).toStdString() : std::string("unknown"))
            + ", " + desktopDescription();
    }

    // Ctrl+, in the panel opens the settings window; its search finds ScreenGrabs' page.
    void openSharingSettings()
    {
        ASSERT_TRUE(panelInFront()) << desktopState();
        const qsizetype refreshes = log().count(kRefreshed);
        const auto shown = openSettingsFromThePanel();
        ASSERT_TRUE(shown) << "the settings window never had the keyboard and the screen; the panel "
                           << (panelWindow ? QString::number(*panelWindow, 16).toStdString() : std::string("unknown"));
        std::tie(settingsWindow, settings) = *shown;
        // Opened again, the window is still on ScreenGrabs' page (its title heads the content).
        const QRect title(content().x(), content().y(), content().width(), 60);
        if (!waitForWords(QStringLiteral("ScreenGrabs"), title, QStringLiteral("share_link_page_title"), 3000)) {
            ASSERT_TRUE(type(QStringLiteral("ScreenGrabs"), 30));
            const auto entry = searchedSidebarEntry(settings, QStringLiteral("ScreenGrabs"),
                                                    QStringLiteral("share_link_search"), lastLines);
            ASSERT_TRUE(entry) << "the search field and the sidebar show: " << joined(lastLines).toStdString();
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

    // The owner, in the test's browser, on the page Sign In… opened: /login/ sends a server without
    // an owner to its sign-up page, whose form sets the server's password and signs the computer in.
    void signUpAsTheOwner(const QUrl& page)
    {
        QUrl next = page;
        ShareLinkPage shown = shareLinkBrowse("GET", next);
        if (shown.status == 303) {
            next = next.resolved(QUrl(QString::fromLatin1(shown.location)));
            shown = shareLinkBrowse("GET", next);
        }
        ASSERT_EQ(shown.status, 200) << shown.body.toStdString();
        shown = shareLinkBrowse("POST", next, ownerSignUpForm());
        ASSERT_EQ(shown.status, 200) << shown.body.toStdString();
        ASSERT_TRUE(shown.body.contains("signed in")) << shown.body.toStdString();
    }

    // Closes the settings window (Alt+F4, the window manager's close), so that the panel is what
    // takes the keyboard next. Alt+F4 closes the window that has the keyboard: it is pressed once
    // the settings window itself has it (not a sheet or prompt of the program over it).
    void closeSettings()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto window = keyWindowOf(application.processId());
                return window && window->id == settingsWindow;
            },
            kTimeoutMs))
            << "the settings window " << QString::number(settingsWindow, 16).toStdString()
            << " never had the keyboard before Alt+F4; " << desktopState();
        ASSERT_TRUE(tap(QStringLiteral("alt+F4")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !windowGeometry(settingsWindow) || activeWindow() != settingsWindow; },
                                    kTimeoutMs))
            << "the settings window stayed in front after Alt+F4; " << desktopState();
    }

    // A take of the whole screen, as a user starts one: Super+Shift+5, and Return in the picker.
    void startScreenTake()
    {
        ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
        ASSERT_TRUE(logged(QStringLiteral("screencast picker opened"))) << log().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
        ASSERT_TRUE(key(QStringLiteral("Return")));
        // Once confirmed, the take starts the screen grab, its encoders and two sound streams: a
        // third of a busy core took longer than twenty seconds for it.
        ASSERT_TRUE(logged(QStringLiteral("screencast started target=display"), kTimeoutMs * 3)) << log().toStdString();
    }

    // Super+Shift+6 stops the take; its review opens in front, and Return saves the take as it is.
    void stopAndSaveTheReview()
    {
        ASSERT_TRUE(key(QStringLiteral("super+shift+6")));
        ASSERT_TRUE(logged(QStringLiteral("screencast stopped displays=1"))) << log().toStdString();
        ASSERT_TRUE(saveTheReviewAsItIs()) << log().toStdString();
    }

    // The saved take in the ScreenGrabs tab (Ctrl+3; Down selects it, and its detail offers Share
    // Link), shared by the button's keys: the link the program put on the clipboard. The screen is
    // read as pictures named from `name`.
    void shareLinkFromTheTab(const QString& name, QString& link)
    {
        ASSERT_TRUE(panelInFront()) << desktopState();
        const auto panel = activeWindowFrame();
        ASSERT_TRUE(panel);
        // The panel has drawn its tabs before Ctrl+3 picks one.
        ASSERT_TRUE(waitForWords(QStringLiteral("Change Tab"), *panel, name + QStringLiteral("_panel")))
            << joined(lastLines).toStdString();
        ASSERT_TRUE(key(QStringLiteral("ctrl+3")));
        ASSERT_TRUE(waitForWords(QStringLiteral("Recent"), *panel, name + QStringLiteral("_tab_grid")))
            << "no ScreenGrabs tab; the panel shows: " << joined(lastLines).toStdString();
        ASSERT_TRUE(key(QStringLiteral("Down")));
        ASSERT_TRUE(waitForWords(QStringLiteral("Share Link"), *panel, name + QStringLiteral("_tab")))
            << "no Share Link; the panel shows: " << joined(lastLines).toStdString();
        // Its keys, as the button shows them (Share Local stands beside it on the same line).
        ASSERT_TRUE(key(QStringLiteral("ctrl+shift+l")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                link = clipboard();
                return link.startsWith(serverText + QStringLiteral("/s/"));
            },
            kTimeoutMs * 3))
            << "the clipboard holds \"" << link.toStdString() << "\": " << log().toStdString();
    }

    // The server's record of share `id` (empty until it is written).
    QJsonObject storedShare(const QString& id) const
    {
        QFile file(serverShares() + u'/' + id + QStringLiteral("/share.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    QProcess keyring;
    QProcess shareServer;
    quint16 shareServerPort = 0;
    QProcess speaker;
    QString serverText;
    QString setUpCode;
    std::optional<qulonglong> panelWindow;
    qulonglong settingsWindow = 0;
    QRect settings;
    std::vector<ScreenLine> lastLines;
};

} // namespace
} // namespace vl::test
