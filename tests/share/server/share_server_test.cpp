// The share server against the program's own share client over TLS on loopback, and a small
// browser (QNetworkAccessManager) for its pages.
#include "share/server/share_server.h"

#include "common/await_task.h"
#include "foundation/ephemeral_http_session.h"
#include "platform/secrets/secret_store.h"
#include "share/fake_share_server.h"
#include "share/http_share_service.h"
#include "share/share_device_token.h"
#include "share/share_http_client.h"
#include "share/share_server_address.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vl::share {
namespace {

using server::ShareServer;
using server::ShareServerFault;
using server::ShareServerOptions;

struct PageAnswer {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// A browser without a cookie jar of its own: the test carries the session cookie.
PageAnswer browse(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                  QList<std::pair<QByteArray, QByteArray>> fields = {})
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : fields)
        request.setRawHeader(name, value);
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = body.isEmpty() && method == "GET" ? manager->get(request)
                                                             : manager->sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30s, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    PageAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return answer;
}

QByteArray formOf(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return body;
}

QSslConfiguration testTLS()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(test::readTLSFixture(QStringLiteral("server.pem"))));
    configuration.setPrivateKey(QSslKey(test::readTLSFixture(QStringLiteral("server.key")), QSsl::Rsa));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

std::optional<ShareFailure> failureOf(auto&& task)
{
    try {
        vl::test::awaitTask(std::move(task));
    } catch (const ShareServiceError& error) {
        return error.failure();
    }
    return std::nullopt;
}

constexpr char kPassword[] = "correct horse battery";

class ShareServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::trustTestAuthority();
        ASSERT_TRUE(folder.isValid());
        startServer({});
    }

    // A server on the data folder; given the port of the one before, a restart of it (the
    // computer's token is per origin, port included).
    void startServer(ShareServerOptions options, quint16 port = 0)
    {
        options.dataFolder = folder.filePath(QStringLiteral("data"));
        service.reset();
        server.reset();
        server = std::make_unique<ShareServer>(options);
        QString problem;
        ASSERT_TRUE(server->open(&problem)) << problem.toStdString();
        ASSERT_TRUE(server->start(QHostAddress::LocalHost, port, testTLS(), &problem)) << problem.toStdString();
        const auto address = shareServiceAddress(QStringLiteral("https://localhost:%1").arg(server->address().port()));
        ASSERT_TRUE(address);
        service = std::make_shared<HTTPShareService>(
            *address, std::make_shared<NetworkShareHTTPClient>(foundation::EphemeralHTTPSession::make()),
            std::make_shared<ShareDeviceToken>(secrets));
    }

    QUrl page(const QString& path) const
    {
        return QUrl(QStringLiteral("https://localhost:%1%2").arg(server->address().port()).arg(path));
    }

    // What a person does in the browser Vellumet opens: sets the password (or gives it) on the
    // one-time page. The session cookie it is handed.
    QByteArray signIn()
    {
        const QUrl signUp = vl::test::awaitTask(service->signUpLink());
        PageAnswer shown = browse("GET", signUp);
        if (shown.status == 303)
            shown = browse("GET", signUp.resolved(QUrl(QString::fromLatin1(shown.header("Location")))));
        EXPECT_EQ(shown.status, 200);
        const bool firstTime = signUp.path() == QStringLiteral("/sign-up/") && !server->hasOwner();
        const QUrl target = firstTime ? signUp : ShareSettingsLogin(signUp);
        const PageAnswer done = browse("POST", target,
                                       firstTime ? formOf({{QStringLiteral("setup"), server->setUpCode()},
                                                           {QStringLiteral("password"), QString::fromLatin1(kPassword)},
                                                           {QStringLiteral("repeat"), QString::fromLatin1(kPassword)},
                                                           {QStringLiteral("match"), QStringLiteral("yes")}})
                                                 : formOf({{QStringLiteral("password"), QString::fromLatin1(kPassword)},
                                                           {QStringLiteral("match"), QStringLiteral("yes")}}));
        EXPECT_EQ(done.status, 200) << done.body.toStdString();
        EXPECT_TRUE(done.body.contains("signed in")) << done.body.toStdString();
        return done.header("Set-Cookie").split(';').value(0);
    }

    static QUrl ShareSettingsLogin(QUrl signUp)
    {
        signUp.setPath(QStringLiteral("/login/"));
        return signUp;
    }

    QTemporaryDir folder;
    std::unique_ptr<ShareServer> server;
    std::shared_ptr<platform::SimulatedSecretStore> secrets = std::make_shared<platform::SimulatedSecretStore>();
    std::shared_ptr<HTTPShareService> service;
};

TEST_F(ShareServerTest, SignUpBindsTheComputerAndTheClientSharesAWholeRecording)
{
    ShareAccount account = vl::test::awaitTask(service->account());
    EXPECT_FALSE(account.isSignedIn);
    EXPECT_EQ(account.limitBytes, std::nullopt);
    EXPECT_EQ(failureOf(service->createShare(QStringLiteral("Take"), 1000, true)), ShareFailure::accountRequired);

    const QByteArray cookie = signIn();
    EXPECT_TRUE(vl::test::awaitTask(service->account()).isSignedIn);
    // The password is kept as an Argon2id hash; neither it nor the computer's token is in the folder.
    QFile owner(folder.filePath(QStringLiteral("data/owner.json")));
    ASSERT_TRUE(owner.open(QIODevice::ReadOnly));
    const QByteArray ownerText = owner.readAll();
    EXPECT_TRUE(ownerText.contains("$argon2id$"));
    EXPECT_FALSE(ownerText.contains(kPassword));
    const auto token = secrets->read(ShareDeviceToken::secretService, shareServerOrigin(service->address()));
    ASSERT_TRUE(token);
    EXPECT_FALSE(ownerText.contains(*token));

    const ShareLinks links = vl::test::awaitTask(service->createShare(QStringLiteral("Täke <1>"), 61500, true));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(links.id).hasMatch()) << links.id.toStdString();
    EXPECT_EQ(links.url, page(QStringLiteral("/s/%1/").arg(links.id)));
    EXPECT_EQ(links.markdownURL, page(QStringLiteral("/s/%1/agent/recording.md").arg(links.id)));
    ASSERT_TRUE(links.deletesAt);
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(*links.deletesAt)), 30.0 * 86400, 60);

    // 20 MiB and 5 bytes: two whole parts and a short one, sent out of order.
    QByteArray video(20 * 1024 * 1024 + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < video.size(); ++i)
        video[i] = char((i * 7 + i / 4096) & 0xff);
    const ShareVideoPlan plan = vl::test::awaitTask(service->startVideo(links.id, video.size()));
    EXPECT_EQ(plan, (ShareVideoPlan{8 << 20, 3}));
    std::vector<ShareSentPart> parts;
    for (int n : {3, 1, 2}) {
        const QByteArray part = video.mid(qsizetype(n - 1) * plan.partBytes, plan.partBytes);
        parts.push_back({n, vl::test::awaitTask(service->putVideoPart(links.id, n, part))});
    }
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    vl::test::awaitTask(service->completeVideo(links.id, parts));
    // A completion whose answer was lost is sent again: the same completion.
    vl::test::awaitTask(service->completeVideo(links.id, parts));
    vl::test::awaitTask(service->putInput(links.id, QStringLiteral("input-1.json"), R"({"events":[]})"));
    const qint64 version = vl::test::awaitTask(service->startDocument(
        links.id, QStringLiteral("Take"),
        {{QStringLiteral("recording.md"), 12}, {QStringLiteral("frames/0001.jpg"), 3}}, ShareDocumentVideo{1, 4, 2}));
    vl::test::awaitTask(
        service->putDocumentFile(links.id, version, QStringLiteral("recording.md"), QByteArray("# Take\n![](x)").left(12)));
    vl::test::awaitTask(service->putDocumentFile(links.id, version, QStringLiteral("frames/0001.jpg"), "jpg"));
    vl::test::awaitTask(service->completeDocument(links.id, version));

    const auto listed = vl::test::awaitTask(service->listShares());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, links.id);
    EXPECT_EQ(listed[0].title, QStringLiteral("Täke <1>"));
    EXPECT_TRUE(listed[0].isReady());
    EXPECT_TRUE(listed[0].hasDocument);
    EXPECT_EQ(listed[0].bytes, server->usedBytes());
    EXPECT_GT(listed[0].bytes, video.size());
    EXPECT_EQ(vl::test::awaitTask(service->account()).usedBytes, server->usedBytes());

    // The page a link opens, the video in ranges as players ask, and the agent link.
    const PageAnswer shown = browse("GET", links.url);
    EXPECT_EQ(shown.status, 200);
    EXPECT_TRUE(shown.body.contains("<video controls preload=\"metadata\" src=\"video.mp4\">"));
    EXPECT_TRUE(shown.body.contains("Täke &lt;1&gt;")) << shown.body.toStdString();
    const PageAnswer whole = browse("GET", links.url.resolved(QUrl(QStringLiteral("video.mp4"))));
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == video);
    const struct {
        QByteArray range;
        int status;
        qint64 from;
        qint64 length;
    } ranges[] = {{"bytes=0-9", 206, 0, 10},
                  {"bytes=8388600-8388615", 206, 8388600, 16},
                  {"bytes=-5", 206, video.size() - 5, 5},
                  {"bytes=20971520-", 206, 20971520, 5},
                  {"bytes=99999999-", 416, 0, 0}};
    for (const auto& r : ranges) {
        const PageAnswer part = browse("GET", links.url.resolved(QUrl(QStringLiteral("video.mp4"))), {},
                                       {{"Range", r.range}});
        EXPECT_EQ(part.status, r.status) << r.range.toStdString();
        if (r.status == 206) {
            EXPECT_TRUE(part.body == video.mid(r.from, r.length)) << r.range.toStdString();
        }
    }
    const PageAnswer markdown = browse("GET", links.markdownURL);
    EXPECT_EQ(markdown.status, 200);
    EXPECT_EQ(markdown.body, QByteArray("# Take\n![](x)").left(12));
    EXPECT_TRUE(markdown.header("Content-Type").startsWith("text/markdown"));
    EXPECT_EQ(browse("GET", links.markdownURL.resolved(QUrl(QStringLiteral("frames/0001.jpg")))).body, "jpg");
    // The input files lie where the document refers to them, as in the take folder.
    const PageAnswer input = browse("GET", links.markdownURL.resolved(QUrl(QStringLiteral("../input-1.json"))));
    EXPECT_EQ(input.status, 200);
    EXPECT_EQ(input.body, R"({"events":[]})");

    // The account page is the owner's: the browser signed in sees the share.
    EXPECT_EQ(browse("GET", page(QStringLiteral("/account/"))).status, 303);
    const PageAnswer mine = browse("GET", page(QStringLiteral("/account/")), {}, {{"Cookie", cookie}});
    EXPECT_EQ(mine.status, 200);
    EXPECT_TRUE(mine.body.contains(links.id.toLatin1()));

    vl::test::awaitTask(service->deleteShare(links.id));
    EXPECT_TRUE(vl::test::awaitTask(service->listShares()).empty());
    EXPECT_EQ(browse("GET", links.url).status, 404);
    EXPECT_FALSE(QDir(server->shareFolder(links.id)).exists());
    EXPECT_EQ(server->usedBytes(), 0);
    EXPECT_EQ(failureOf(service->deleteShare(links.id)), ShareFailure::notFound);
}

TEST_F(ShareServerTest, WrongUploadsAreRefusedWithTheFailuresTheClientKnows)
{
    startServer({.dataFolder = {}, .publicAddress = {}, .limitBytes = 30 << 20, .keepDays = 30,
                 .partBytes = 8 << 20, .longestRecording = 1h});
    signIn();
    const auto make = [this] { return vl::test::awaitTask(service->createShare(QStringLiteral("T"), 1000, false)).id; };
    const qint64 bytes = (8 << 20) + 100;
    const auto started = [&] {
        const QString id = make();
        vl::test::awaitTask(service->startVideo(id, bytes));
        return id;
    };
    const struct {
        const char* what;
        std::function<std::optional<ShareFailure>()> run;
        std::optional<ShareFailure> failure;
    } cases[] = {
        {"a recording over the longest", [&] { return failureOf(service->createShare(QStringLiteral("T"), 3600001, false)); },
         ShareFailure::tooLong},
        {"a recording of the longest", [&] { return failureOf(service->createShare(QStringLiteral("T"), 3600000, false)); },
         std::nullopt},
        {"a video beyond the storage left", [&] { return failureOf(service->startVideo(make(), (30 << 20) + 1)); },
         ShareFailure::storageFull},
        {"a part before the video starts", [&] { return failureOf(service->putVideoPart(make(), 1, "x")); },
         ShareFailure::rejected},
        {"a part of the wrong size", [&] { return failureOf(service->putVideoPart(started(), 2, QByteArray(99, 'x'))); },
         ShareFailure::rejected},
        {"part 3 of 2", [&] { return failureOf(service->putVideoPart(started(), 3, QByteArray(100, 'x'))); },
         ShareFailure::rejected},
        {"a body longer than a part, refused before it is read",
         [&] { return failureOf(service->putVideoPart(started(), 1, QByteArray((8 << 20) + 1, 'x'))); },
         ShareFailure::tooLarge},
        {"a completion with a part missing",
         [&] {
             const QString id = started();
             const QString etag = vl::test::awaitTask(service->putVideoPart(id, 2, QByteArray(100, 'x')));
             return failureOf(service->completeVideo(id, {{2, etag}}));
         },
         ShareFailure::rejected},
        {"a completion with another part's ETag",
         [&] {
             const QString id = started();
             const QString etag = vl::test::awaitTask(service->putVideoPart(id, 2, QByteArray(100, 'x')));
             vl::test::awaitTask(service->putVideoPart(id, 1, QByteArray(8 << 20, 'y')));
             return failureOf(service->completeVideo(id, {{1, etag}, {2, etag}}));
         },
         ShareFailure::rejected},
        {"a share that is not there", [&] { return failureOf(service->startVideo(QStringLiteral("abc"), 10)); },
         ShareFailure::notFound},
        {"an input that is not an input file",
         [&] { return failureOf(service->putInput(make(), QStringLiteral("../owner.json"), "{}")); },
         ShareFailure::rejected},
        {"a document file the document does not list",
         [&] {
             const QString id = make();
             const qint64 v = vl::test::awaitTask(
                 service->startDocument(id, QStringLiteral("T"), {{QStringLiteral("recording.md"), 2}}, std::nullopt));
             return failureOf(service->putDocumentFile(id, v, QStringLiteral("transcript.txt"), "hi"));
         },
         ShareFailure::rejected},
        {"a document completed without its files",
         [&] {
             const QString id = make();
             const qint64 v = vl::test::awaitTask(
                 service->startDocument(id, QStringLiteral("T"), {{QStringLiteral("recording.md"), 2}}, std::nullopt));
             return failureOf(service->completeDocument(id, v));
         },
         ShareFailure::rejected},
        {"a document version that is not the one uploading",
         [&] { return failureOf(service->completeDocument(make(), 5)); }, ShareFailure::notFound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.run(), c.failure) << c.what;
    // Nothing refused was kept: the parts stored are the ones accepted.
    EXPECT_LE(server->usedBytes(), qint64(30) << 20);
}

TEST_F(ShareServerTest, TheFaultScriptAnswersAsWrittenThenTheServerAsUsual)
{
    signIn();
    const QString id = vl::test::awaitTask(service->createShare(QStringLiteral("T"), 1000, false)).id;
    QString problem;
    const auto faults = ShareServerFault::parse(R"([
        {"method": "GET", "path": "^account$", "times": 1, "status": 429, "error": "rate_limited", "retryAfter": "30"},
        {"method": "GET", "path": "^account$", "times": 1, "status": 429, "error": "rate_limited", "retryAfter": "-5"},
        {"method": "GET", "path": "^account$", "times": 1, "status": 404},
        {"method": "POST", "path": "^shares/[^/]+/video$", "times": 1, "status": 409, "error": "conflict"},
        {"method": "POST", "path": "^shares/[^/]+/video$", "times": 1, "status": 413, "error": "too_large"},
        {"method": "POST", "path": "^shares/[^/]+/video$", "times": 1, "status": 507, "error": "storage_full"},
        {"method": "POST", "path": "^shares/[^/]+/video$", "times": 1, "delayMs": 700},
        {"path": "^shares$", "status": 503}
    ])",
                                                &problem);
    ASSERT_TRUE(faults) << problem.toStdString();
    server->setFaults(*faults);
    const auto errorOf = [](auto&& task) -> std::optional<ShareServiceError> {
        try {
            vl::test::awaitTask(std::move(task));
        } catch (const ShareServiceError& error) {
            return error;
        }
        return std::nullopt;
    };
    auto error = errorOf(service->account());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->failure(), ShareFailure::rateLimited);
    EXPECT_EQ(error->retryAfter(), std::optional<std::chrono::seconds>(30s));
    error = errorOf(service->account());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->retryAfter(), std::optional<std::chrono::seconds>(0s));
    EXPECT_EQ(failureOf(service->account()), ShareFailure::notFound);
    EXPECT_EQ(failureOf(service->account()), std::nullopt);
    EXPECT_EQ(failureOf(service->startVideo(id, 10)), ShareFailure::rejected);
    EXPECT_EQ(failureOf(service->startVideo(id, 10)), ShareFailure::tooLarge);
    EXPECT_EQ(failureOf(service->startVideo(id, 10)), ShareFailure::storageFull);
    QElapsedTimer slow;
    slow.start();
    EXPECT_EQ(vl::test::awaitTask(service->startVideo(id, 10)), (ShareVideoPlan{8 << 20, 1}));
    EXPECT_GE(slow.elapsed(), 700);
    // A rule without "times" answers every time.
    EXPECT_EQ(failureOf(service->listShares()), ShareFailure::unexpected);
    EXPECT_EQ(failureOf(service->listShares()), ShareFailure::unexpected);

    const struct {
        QByteArray script;
        bool valid;
    } scripts[] = {{"[]", true},
                   {R"([{"path": "^shares$", "status": 200}])", true},
                   {R"({"path": "x"})", false},
                   {R"([{"path": "(", "status": 404}])", false},
                   {R"([{"path": "x", "status": 42}])", false},
                   {R"([{"path": "x", "delayMs": -1}])", false},
                   {"not json", false}};
    for (const auto& s : scripts)
        EXPECT_EQ(ShareServerFault::parse(s.script, &problem).has_value(), s.valid) << s.script.toStdString();
}

TEST_F(ShareServerTest, PasswordPagesKeepTheOwnersAccount)
{
    // The server's clock stands still: the wrong-password limit counts tries per minute, and on a
    // loaded machine this test's twelve wrong tries (each hashes a password) can spread over more.
    const QDateTime stillNow = QDateTime::currentDateTimeUtc();
    startServer({.clock = [stillNow] { return stillNow; }});
    const QUrl signUp = vl::test::awaitTask(service->signUpLink());
    EXPECT_EQ(signUp.scheme(), QStringLiteral("https"));
    EXPECT_EQ(signUp.host(), QStringLiteral("localhost"));
    const auto post = [](const QUrl& url, const QList<std::pair<QString, QString>>& fields) {
        return browse("POST", url, formOf(fields));
    };
    const QString strong = QString::fromLatin1(kPassword);
    const std::pair<QString, QString> setUp{QStringLiteral("setup"), server->setUpCode()};
    const std::pair<QString, QString> match{QStringLiteral("match"), QStringLiteral("yes")};
    EXPECT_EQ(post(signUp, {setUp, match, {QStringLiteral("password"), QStringLiteral("short")}, {QStringLiteral("repeat"), QStringLiteral("short")}}).status, 400);
    EXPECT_EQ(post(signUp, {setUp, match, {QStringLiteral("password"), strong}, {QStringLiteral("repeat"), strong + u'x'}}).status, 400);
    EXPECT_FALSE(server->hasOwner());
    EXPECT_EQ(post(signUp, {setUp, match, {QStringLiteral("password"), strong}, {QStringLiteral("repeat"), strong}}).status, 200);
    EXPECT_TRUE(server->hasOwner());
    // The page is used once.
    EXPECT_EQ(browse("GET", signUp).status, 410);
    EXPECT_EQ(browse("GET", page(QStringLiteral("/sign-up/?code=00"))).status, 410);

    // Another computer signs in with the owner's password, not by setting one.
    auto otherSecrets = std::make_shared<platform::SimulatedSecretStore>();
    HTTPShareService other(service->address(), std::make_shared<NetworkShareHTTPClient>(foundation::EphemeralHTTPSession::make()),
                           std::make_shared<ShareDeviceToken>(otherSecrets));
    const QUrl otherSignUp = vl::test::awaitTask(other.signUpLink());
    const PageAnswer moved = browse("GET", otherSignUp);
    EXPECT_EQ(moved.status, 303);
    EXPECT_TRUE(moved.header("Location").startsWith("/login/?code="));
    QUrl login = otherSignUp;
    login.setPath(QStringLiteral("/login/"));
    EXPECT_EQ(post(login, {{QStringLiteral("password"), QStringLiteral("wrong password")}}).status, 403);
    EXPECT_FALSE(vl::test::awaitTask(other.account()).isSignedIn);
    EXPECT_EQ(post(login, {{QStringLiteral("password"), strong}, match}).status, 200);
    EXPECT_TRUE(vl::test::awaitTask(other.account()).isSignedIn);

    // The browser's own sign-in leads to the account page; wrong passwords are slowed to ten a minute.
    const PageAnswer in = post(page(QStringLiteral("/login/")), {{QStringLiteral("password"), strong}});
    EXPECT_EQ(in.status, 303);
    EXPECT_EQ(in.header("Location"), "/account/");
    EXPECT_TRUE(in.header("Set-Cookie").contains("HttpOnly"));
    EXPECT_TRUE(in.header("Set-Cookie").contains("Secure"));
    int refused = 0;
    for (int i = 0; i < 11; ++i)
        refused += post(page(QStringLiteral("/login/")), {{QStringLiteral("password"), QStringLiteral("guess %1").arg(i)}}).status == 429;
    EXPECT_EQ(refused, 2);

    // The owner and the computers survive a restart of the server; the browser's sessions do not.
    const QByteArray cookie = in.header("Set-Cookie").split(';').value(0);
    EXPECT_EQ(browse("GET", page(QStringLiteral("/account/")), {}, {{"Cookie", cookie}}).status, 200);
    startServer({}, quint16(server->address().port()));
    EXPECT_TRUE(server->hasOwner());
    EXPECT_TRUE(vl::test::awaitTask(service->account()).isSignedIn);
    EXPECT_EQ(browse("GET", page(QStringLiteral("/account/")), {}, {{"Cookie", cookie}}).status, 303);
}

TEST_F(ShareServerTest, SharesLeaveOnTheirDeletionDateAndAcrossRestarts)
{
    startServer({.dataFolder = {}, .publicAddress = {}, .limitBytes = {}, .keepDays = 2});
    signIn();
    const ShareLinks kept = vl::test::awaitTask(service->createShare(QStringLiteral("A"), 1, std::nullopt));
    ASSERT_TRUE(kept.deletesAt);
    const QDateTime deletesAt = *kept.deletesAt;
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(deletesAt)), 2.0 * 86400, 60);
    EXPECT_EQ(server->removeExpired(deletesAt.addSecs(-1)), 0);
    startServer({.dataFolder = {}, .publicAddress = QUrl(QStringLiteral("https://localhost:1")), .limitBytes = {},
                 .keepDays = 0},
                quint16(server->address().port()));
    const ShareLinks forever = vl::test::awaitTask(service->createShare(QStringLiteral("B"), 1, std::nullopt));
    EXPECT_EQ(forever.deletesAt, std::nullopt);
    // Behind a proxy, links are on the public address, not the connection's.
    EXPECT_EQ(forever.url, QUrl(QStringLiteral("https://localhost:1/s/%1/").arg(forever.id)));
    auto listed = vl::test::awaitTask(service->listShares());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, forever.id);
    EXPECT_EQ(listed[1].id, kept.id);
    EXPECT_EQ(listed[1].deletesAt, deletesAt);
    EXPECT_EQ(server->removeExpired(deletesAt), 1);
    listed = vl::test::awaitTask(service->listShares());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, forever.id);
    EXPECT_FALSE(QDir(server->shareFolder(kept.id)).exists());
}

TEST(ShareServerListening, PlainHTTPOnlyOnLoopback)
{
    QTemporaryDir folder;
    ShareServer server({.dataFolder = folder.path()});
    QString problem;
    ASSERT_TRUE(server.open(&problem));
    EXPECT_FALSE(server.start(QHostAddress::Any, 0, std::nullopt, &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("loopback")));
    const auto port = server.start(QHostAddress::LocalHost, 0, std::nullopt, &problem);
    ASSERT_TRUE(port);
    EXPECT_EQ(server.address(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(*port)));
    const PageAnswer home = browse("GET", server.address().resolved(QUrl(QStringLiteral("/api/share/v1/account"))));
    EXPECT_EQ(home.status, 200);
    EXPECT_EQ(home.body, R"({"limitBytes":null,"signedIn":false,"usedBytes":0})");
}

} // namespace
} // namespace vl::share
