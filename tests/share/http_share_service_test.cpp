#include "share/http_share_service.h"

#include "common/await_task.h"
#include "common/trickling_server.h"
#include "foundation/ephemeral_http_session.h"
#include "platform/secrets/secret_store.h"
#include "share/fake_share_server.h"
#include "share/share_device_token.h"
#include "share/share_http_client.h"
#include "share/share_server_address.h"
#include "support/coding.h"
#include "support/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace vl::share {
namespace {

using test::FakeAnswer;
using test::FakeRequest;
using test::FakeShareServer;

// A transport that answers from a script: for statuses and bodies a real server cannot send.
class ScriptedHTTPClient final : public ShareHTTPClient {
public:
    std::function<ShareHTTPResponse(const ShareHTTPRequest&)> answer;
    QList<ShareHTTPRequest> seen;

    QCoro::Task<ShareHTTPResponse> data(ShareHTTPRequest request, support::CancellationToken) override
    {
        seen.append(request);
        co_return answer(request);
    }
};

const QUrl kBase(QStringLiteral("https://share.example.org:8443/api/share/v1"));

class HTTPShareServiceScriptTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedHTTPClient> http = std::make_shared<ScriptedHTTPClient>();
    std::shared_ptr<platform::SimulatedSecretStore> secrets = std::make_shared<platform::SimulatedSecretStore>();
    HTTPShareService service{kBase, http, std::make_shared<ShareDeviceToken>(secrets)};

    void answerWith(int status, QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers = {})
    {
        http->answer = [=](const ShareHTTPRequest&) { return ShareHTTPResponse{status, headers, body}; };
    }

    template <class T>
    std::optional<ShareServiceError> failureOf(QCoro::Task<T>&& task)
    {
        try {
            vl::test::awaitTask(std::move(task));
        } catch (const ShareServiceError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_F(HTTPShareServiceScriptTest, OnlyStatusesFrom200To299Succeed)
{
    const struct {
        int status;
        bool succeeds;
    } cases[] = {{199, false}, {200, true}, {204, true}, {299, true}, {300, false}, {304, false}, {500, false}};
    for (const auto& c : cases) {
        answerWith(c.status, {});
        const auto error = failureOf(service.completeVideo(QStringLiteral("abc"), {}));
        EXPECT_EQ(!error.has_value(), c.succeeds) << c.status;
        if (error) {
            EXPECT_EQ(error->failure(), ShareFailure::unexpected) << c.status;
        }
    }
}

TEST_F(HTTPShareServiceScriptTest, ErrorAnswersMapByCodeThenStatus)
{
    const struct {
        int status;
        QByteArray body;
        ShareFailure failure;
    } cases[] = {
        {400, R"({"error":"too_long"})", ShareFailure::tooLong},
        {413, R"({"error":"too_large"})", ShareFailure::tooLarge},
        {507, R"({"error":"storage_full"})", ShareFailure::storageFull},
        {429, R"({"error":"rate_limited"})", ShareFailure::rateLimited},
        {403, R"({"error":"account_required"})", ShareFailure::accountRequired},
        {410, R"({"error":"not_found"})", ShareFailure::notFound},
        {400, R"({"error":"bad_request"})", ShareFailure::rejected},
        {500, R"({"error":"conflict"})", ShareFailure::rejected},
        {409, R"({"error":"upload_incomplete"})", ShareFailure::rejected},
        {404, "", ShareFailure::notFound},
        {404, R"({"error":"gone_fishing"})", ShareFailure::notFound},
        {500, "", ShareFailure::unexpected},
        {429, R"({"error":"RATE_LIMITED"})", ShareFailure::unexpected},
        {429, R"({"error":7})", ShareFailure::unexpected},
        {503, "<html>busy</html>", ShareFailure::unexpected},
    };
    for (const auto& c : cases) {
        answerWith(c.status, c.body);
        const auto error = failureOf(service.deleteShare(QStringLiteral("abc")));
        ASSERT_TRUE(error) << c.body.constData();
        EXPECT_EQ(error->failure(), c.failure) << c.status << " " << c.body.constData();
        EXPECT_EQ(error->retryAfter(), std::nullopt);
    }
}

TEST_F(HTTPShareServiceScriptTest, RetryAfterCountsOnlyForRateLimits)
{
    const QByteArray limited = R"({"error":"rate_limited"})";
    const struct {
        QByteArray body;
        std::optional<QByteArray> field;
        ShareServiceError expected;
    } cases[] = {
        {limited, QByteArray("30"), ShareServiceError(ShareFailure::rateLimited, 30s)},
        {limited, QByteArray("+30"), ShareServiceError(ShareFailure::rateLimited, 30s)},
        {limited, QByteArray("-5"), ShareServiceError(ShareFailure::rateLimited, 0s)},
        {limited, QByteArray("Wed, 21 Oct 2025 07:28:00 GMT"), ShareServiceError(ShareFailure::rateLimited)},
        {limited, QByteArray("1.5"), ShareServiceError(ShareFailure::rateLimited)},
        {limited, QByteArray(" 30"), ShareServiceError(ShareFailure::rateLimited)},
        {limited, QByteArray(""), ShareServiceError(ShareFailure::rateLimited)},
        {limited, QByteArray("99999999999999999999"), ShareServiceError(ShareFailure::rateLimited)},
        {limited, std::nullopt, ShareServiceError(ShareFailure::rateLimited)},
        {R"({"error":"too_long"})", QByteArray("30"), ShareServiceError(ShareFailure::tooLong)},
    };
    for (const auto& c : cases) {
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (c.field)
            headers.append({"retry-after", *c.field});
        answerWith(429, c.body, headers);
        const auto error = failureOf(service.account());
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.expected) << (c.field ? c.field->constData() : "none");
    }
    EXPECT_NE(ShareServiceError(ShareFailure::rateLimited, 30s), ShareServiceError(ShareFailure::rateLimited));
}

TEST_F(HTTPShareServiceScriptTest, EmptySuccessBodiesFailOnlyWhereAnAnswerIsRead)
{
    answerWith(200, {});
    const QString id = QStringLiteral("abc123");
    EXPECT_FALSE(failureOf(service.completeVideo(id, {})));
    EXPECT_FALSE(failureOf(service.putInput(id, QStringLiteral("input-1.json"), "x")));
    EXPECT_FALSE(failureOf(service.putDocumentFile(id, 1, QStringLiteral("recording.md"), "x")));
    EXPECT_FALSE(failureOf(service.completeDocument(id, 1)));
    EXPECT_FALSE(failureOf(service.deleteShare(id)));
    const ShareServiceError unexpected(ShareFailure::unexpected);
    EXPECT_EQ(failureOf(service.account()), unexpected);
    EXPECT_EQ(failureOf(service.signUpLink()), unexpected);
    EXPECT_EQ(failureOf(service.createShare(QStringLiteral("t"), 1, std::nullopt)), unexpected);
    EXPECT_EQ(failureOf(service.startVideo(id, 10)), unexpected);
    EXPECT_EQ(failureOf(service.putVideoPart(id, 1, "x")), unexpected);
    EXPECT_EQ(failureOf(service.startDocument(id, QStringLiteral("t"), {}, std::nullopt)), unexpected);
    EXPECT_EQ(failureOf(service.listShares()), unexpected);
}

TEST_F(HTTPShareServiceScriptTest, AnswersDecodeStrictly)
{
    answerWith(200, R"({"usedBytes":5})");
    EXPECT_EQ(vl::test::awaitTask(service.account()), (ShareAccount{5, std::nullopt, false}));
    answerWith(200, R"({"usedBytes":5,"limitBytes":null,"signedIn":true})");
    EXPECT_EQ(vl::test::awaitTask(service.account()), (ShareAccount{5, std::nullopt, true}));
    answerWith(200, R"({"usedBytes":5,"limitBytes":100})");
    EXPECT_EQ(vl::test::awaitTask(service.account()).limitBytes, 100);

    const QByteArray unreadable[] = {R"({"limitBytes":5})", R"({"usedBytes":5,"limitBytes":"5"})", R"({"usedBytes":1.5})",
                                     "not json", "[]"};
    for (const QByteArray& body : unreadable) {
        answerWith(200, body);
        EXPECT_EQ(failureOf(service.account()), ShareServiceError(ShareFailure::unexpected)) << body.constData();
    }

    const QString page = QStringLiteral("https://share.example.org/s/abc");
    const auto links = [&](const QString& extra) {
        return QStringLiteral(R"({"id":"abc","url":"%1","markdownURL":"%1.md"%2})").arg(page, extra).toUtf8();
    };
    answerWith(200, links({}));
    EXPECT_EQ(vl::test::awaitTask(service.createShare(QStringLiteral("t"), 1, std::nullopt)).deletesAt, std::nullopt);
    answerWith(200, links(QStringLiteral(R"(,"deletesAt":null)")));
    EXPECT_EQ(vl::test::awaitTask(service.createShare(QStringLiteral("t"), 1, std::nullopt)).deletesAt, std::nullopt);
    answerWith(200, links(QStringLiteral(R"(,"deletesAt":"2025-03-01T10:15:30.5+02:00")")));
    EXPECT_EQ(vl::test::awaitTask(service.createShare(QStringLiteral("t"), 1, std::nullopt)).deletesAt,
              QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, 500), Qt::UTC));
    const QByteArray badLinks[] = {
        links(QStringLiteral(R"(,"deletesAt":"2025-03-01")")),
        R"({"id":"abc","url":"https://share.example.org/s/abc"})",
        R"({"id":"a-b","url":"https://share.example.org/s","markdownURL":"https://share.example.org/m"})",
        R"({"id":"abc","url":"http://share.example.org/s","markdownURL":"https://share.example.org/m"})",
        R"({"id":"abc","url":"https://elsewhere.example.org/s","markdownURL":"https://share.example.org/m"})",
        R"x({"id":"abc","url":"https://share.example.org/s","markdownURL":"javascript:alert(1)"})x",
    };
    for (const QByteArray& body : badLinks) {
        answerWith(200, body);
        EXPECT_EQ(failureOf(service.createShare(QStringLiteral("t"), 1, std::nullopt)),
                  ShareServiceError(ShareFailure::unexpected))
            << body.constData();
    }
}

TEST_F(HTTPShareServiceScriptTest, AListWithOneBadElementFailsWhole)
{
    const auto element = [](const QString& id, const QString& createdAt, const QString& host) {
        return QStringLiteral(R"({"id":"%1","url":"https://%3/s/%1","markdownURL":"https://%3/s/%1.md","title":"T",)"
                              R"("createdAt":"%2","bytes":10,"status":"ready","hasDocument":false})")
            .arg(id, createdAt, host);
    };
    const QString good = element(QStringLiteral("one"), QStringLiteral("2025-03-01T12:00:00Z"), kBase.host());
    answerWith(200, QStringLiteral(R"({"shares":[%1]})").arg(good).toUtf8());
    const auto listed = vl::test::awaitTask(service.listShares());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].isReady());
    answerWith(200, R"({"shares":[]})");
    EXPECT_TRUE(vl::test::awaitTask(service.listShares()).empty());

    const QString bad[] = {
        element(QStringLiteral("two"), QStringLiteral("yesterday"), kBase.host()),
        element(QStringLiteral("t/o"), QStringLiteral("2025-03-01T12:00:00Z"), kBase.host()),
        element(QStringLiteral(""), QStringLiteral("2025-03-01T12:00:00Z"), kBase.host()),
        element(QString(65, u'a'), QStringLiteral("2025-03-01T12:00:00Z"), kBase.host()),
        element(QStringLiteral("two"), QStringLiteral("2025-03-01T12:00:00Z"), QStringLiteral("evil.example")),
        QStringLiteral(R"({"id":"two"})"),
    };
    for (const QString& element : bad) {
        answerWith(200, QStringLiteral(R"({"shares":[%1,%2]})").arg(good, element).toUtf8());
        EXPECT_EQ(failureOf(service.listShares()), ShareServiceError(ShareFailure::unexpected)) << element.toStdString();
    }
    answerWith(200, "{}");
    EXPECT_EQ(failureOf(service.listShares()), ShareServiceError(ShareFailure::unexpected));
}

TEST_F(HTTPShareServiceScriptTest, SignUpPagesStayOnTheServersHostOverHTTPS)
{
    const struct {
        QString url;
        bool accepted;
    } cases[] = {
        {QStringLiteral("https://share.example.org/sign-up/x1"), true},
        {QStringLiteral("https://share.example.org:9000/sign-up/x1"), true},
        {QStringLiteral("http://share.example.org:8443/sign-up/x1"), false},
        {QStringLiteral("https://other.example.org:8443/sign-up/x1"), false},
        {QStringLiteral("file:///etc/passwd"), false},
    };
    for (const auto& c : cases) {
        answerWith(200, QJsonDocument(QJsonObject{{QStringLiteral("url"), c.url}}).toJson());
        const auto error = failureOf(service.signUpLink());
        EXPECT_EQ(!error.has_value(), c.accepted) << c.url.toStdString();
    }
}

TEST_F(HTTPShareServiceScriptTest, BadIdsAndPathsNeverReachTheWire)
{
    answerWith(200, R"({"etag":"e"})");
    EXPECT_EQ(failureOf(service.putVideoPart(QStringLiteral("../account"), 1, "x")),
              ShareServiceError(ShareFailure::unexpected));
    EXPECT_EQ(failureOf(service.deleteShare(QStringLiteral("é"))), ShareServiceError(ShareFailure::unexpected));
    EXPECT_EQ(failureOf(service.putDocumentFile(QStringLiteral("abc"), 1, QStringLiteral("../../etc/passwd"), "x")),
              ShareServiceError(ShareFailure::unexpected));
    EXPECT_EQ(failureOf(service.startDocument(QStringLiteral("abc"), QStringLiteral("t"),
                                              {ShareDocumentFile{QStringLiteral("notes.md"), 1}}, std::nullopt)),
              ShareServiceError(ShareFailure::unexpected));
    EXPECT_TRUE(http->seen.isEmpty());
}

TEST(ShareAccountPageTest, KeepsTheHostAndPortOfTheBase)
{
    const auto page = [](const QUrl& base) {
        return HTTPShareService(base, nullptr, nullptr).accountPage();
    };
    EXPECT_EQ(page(kBase), QUrl(QStringLiteral("https://share.example.org:8443/account/")));
    EXPECT_EQ(page(QUrl(QStringLiteral("https://share.example.org/api/share/v1"))),
              QUrl(QStringLiteral("https://share.example.org/account/")));
    EXPECT_EQ(page(QUrl(QStringLiteral("http://127.0.0.1:8080/api/share/v1"))),
              QUrl(QStringLiteral("http://127.0.0.1:8080/account/")));
    EXPECT_EQ(page(QUrl(QStringLiteral("file:///api/share/v1"))), std::nullopt);
}

TEST(ShareServiceAddressTest, AcceptsHTTPSAndLoopbackHTTPOnly)
{
    const struct {
        QString text;
        std::optional<QString> base;
    } cases[] = {
        {QStringLiteral("https://share.example.org"), QStringLiteral("https://share.example.org/api/share/v1")},
        {QStringLiteral(" https://share.example.org:8443/ "), QStringLiteral("https://share.example.org:8443/api/share/v1")},
        {QStringLiteral("https://example.org/prefix/"), QStringLiteral("https://example.org/prefix/api/share/v1")},
        {QStringLiteral("http://localhost:8080"), QStringLiteral("http://localhost:8080/api/share/v1")},
        {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080/api/share/v1")},
        {QStringLiteral("http://[::1]:8080"), QStringLiteral("http://[::1]:8080/api/share/v1")},
        {QStringLiteral("http://share.example.org"), std::nullopt},
        {QStringLiteral("https://user:pw@share.example.org"), std::nullopt},
        {QStringLiteral("https://share.example.org/?q=1"), std::nullopt},
        {QStringLiteral("https://share.example.org/#x"), std::nullopt},
        {QStringLiteral("ftp://share.example.org"), std::nullopt},
        {QStringLiteral("share.example.org"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto address = shareServiceAddress(c.text);
        EXPECT_EQ(address ? std::optional<QString>(address->toString()) : std::nullopt, c.base) << c.text.toStdString();
    }
}

TEST(InertShareServiceTest, EveryOperationIsUnavailable)
{
    InertShareService service;
    EXPECT_FALSE(service.isAvailable());
    EXPECT_EQ(service.accountPage(), std::nullopt);
    const ShareServiceError unavailable(ShareFailure::unavailable);
    const auto failure = [](auto&& task) -> std::optional<ShareServiceError> {
        try {
            vl::test::awaitTask(std::move(task));
        } catch (const ShareServiceError& error) {
            return error;
        }
        return std::nullopt;
    };
    EXPECT_EQ(failure(service.account()), unavailable);
    EXPECT_EQ(failure(service.signUpLink()), unavailable);
    EXPECT_EQ(failure(service.createShare(QStringLiteral("t"), 1, true)), unavailable);
    EXPECT_EQ(failure(service.startVideo(QStringLiteral("a"), 1)), unavailable);
    EXPECT_EQ(failure(service.putVideoPart(QStringLiteral("a"), 1, {})), unavailable);
    EXPECT_EQ(failure(service.completeVideo(QStringLiteral("a"), {})), unavailable);
    EXPECT_EQ(failure(service.putInput(QStringLiteral("a"), QStringLiteral("b"), {})), unavailable);
    EXPECT_EQ(failure(service.startDocument(QStringLiteral("a"), QStringLiteral("t"), {}, std::nullopt)), unavailable);
    EXPECT_EQ(failure(service.putDocumentFile(QStringLiteral("a"), 1, QStringLiteral("p"), {})), unavailable);
    EXPECT_EQ(failure(service.completeDocument(QStringLiteral("a"), 1)), unavailable);
    EXPECT_EQ(failure(service.listShares()), unavailable);
    EXPECT_EQ(failure(service.deleteShare(QStringLiteral("a"))), unavailable);
}

TEST(ShareFailureTest, StoredNamesAreExact)
{
    for (ShareFailure failure : allShareFailures)
        EXPECT_EQ(shareFailureFromString(toString(failure)), failure);
    EXPECT_EQ(shareFailureFromString(u"Network"), std::nullopt);
    EXPECT_EQ(decodeStoredShareFailure(support::Decoder(QJsonValue(QStringLiteral("network")))), ShareFailure::network);
    EXPECT_EQ(decodeStoredShareFailure(support::Decoder(QJsonValue(QStringLiteral("Network")))), ShareFailure::unexpected);
    EXPECT_THROW(decodeStoredShareFailure(support::Decoder(QJsonValue(3))), support::DecodingError);
    EXPECT_EQ(reason(ShareFailure::network), QStringLiteral("there’s no connection"));
    EXPECT_EQ(reason(ShareFailure::tooSlow), QStringLiteral("the connection is too slow"));
    EXPECT_EQ(reason(ShareFailure::serverClosed), QStringLiteral("the server closed the connection"));
    EXPECT_EQ(ShareServiceError::noKeyring().reasonText(), QStringLiteral("Share Link needs the desktop’s keyring."));
}

// Against a real server over TLS with the test authority.
class HTTPShareServiceWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<support::CapturingLogSink>();
        support::Log::addSink(log);
        ASSERT_NE(server.base().port(), 0);
    }
    void TearDown() override { support::Log::removeSink(log); }

    std::shared_ptr<HTTPShareService> makeService(const QUrl& base)
    {
        return std::make_shared<HTTPShareService>(
            base, std::make_shared<NetworkShareHTTPClient>(foundation::EphemeralHTTPSession::make()),
            std::make_shared<ShareDeviceToken>(secrets));
    }

    std::shared_ptr<support::CapturingLogSink> log;
    FakeShareServer server;
    std::shared_ptr<platform::SimulatedSecretStore> secrets = std::make_shared<platform::SimulatedSecretStore>();
};

TEST_F(HTTPShareServiceWireTest, RequestsCarryTheirFormAndTheComputersToken)
{
    server.script = [this](const FakeRequest& request) {
        if (request.path.endsWith("/shares") && request.method == "POST") {
            const QString page = server.serverText() + QStringLiteral("/s/Ab1");
            return FakeAnswer::json(201, QStringLiteral(R"({"id":"Ab1","url":"%1","markdownURL":"%1.md"})").arg(page).toUtf8());
        }
        if (request.path.endsWith("/document"))
            return FakeAnswer::json(200, R"({"version":7})");
        if (request.path.contains("/parts/"))
            return FakeAnswer::json(200, R"({"etag":"\"e1\""})");
        return FakeAnswer::json(204, {});
    };
    auto service = makeService(server.base());
    const ShareLinks links = vl::test::awaitTask(service->createShare(QStringLiteral("Täke"), 1500, std::nullopt));
    EXPECT_EQ(links.id, QStringLiteral("Ab1"));
    vl::test::awaitTask(service->createShare(QStringLiteral("T"), 1, false));
    EXPECT_EQ(vl::test::awaitTask(service->putVideoPart(links.id, 3, QByteArray(1000, 'v'))), QStringLiteral("\"e1\""));
    vl::test::awaitTask(service->putInput(links.id, QStringLiteral("in/put 1.json"), "{}"));
    vl::test::awaitTask(service->putDocumentFile(links.id, 7, QStringLiteral("frames/0001.jpg"), "jpg"));
    EXPECT_EQ(vl::test::awaitTask(service->startDocument(links.id, QStringLiteral("T"), {}, std::nullopt)), 7);
    ASSERT_EQ(server.requests.size(), 6);

    const auto& create = server.requests[0];
    EXPECT_EQ(create.path, "/api/share/v1/shares");
    EXPECT_EQ(create.header("Accept"), "application/json");
    EXPECT_EQ(create.header("Content-Type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(create.body).object();
    EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("durationMs"), QStringLiteral("title")}));
    EXPECT_EQ(body.value(QStringLiteral("title")).toString(), QStringLiteral("Täke"));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests[1].body).object().value(QStringLiteral("documentComing")),
              QJsonValue(false));

    const auto& part = server.requests[2];
    EXPECT_EQ(part.method, "PUT");
    EXPECT_EQ(part.path, "/api/share/v1/shares/Ab1/video/parts/3");
    EXPECT_EQ(part.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(part.body.size(), 1000);
    EXPECT_EQ(server.requests[3].path, "/api/share/v1/shares/Ab1/inputs/in%2Fput%201.json");
    EXPECT_EQ(server.requests[4].path, "/api/share/v1/shares/Ab1/document/7/files/frames/0001.jpg");
    const QJsonObject document = QJsonDocument::fromJson(server.requests[5].body).object();
    EXPECT_EQ(document.value(QStringLiteral("files")), QJsonValue(QJsonArray()));
    EXPECT_FALSE(document.contains(QStringLiteral("video")));

    // One token, made once, from the keyring, on every request; never in the log.
    const auto stored = secrets->read(ShareDeviceToken::secretService, shareServerOrigin(server.base()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(secrets->items.size(), 1u);
    for (const auto& request : server.requests)
        EXPECT_EQ(request.header("Authorization"), "Bearer " + *stored);
    for (const QString& line : log->messages())
        EXPECT_FALSE(line.contains(QString::fromLatin1(*stored)));
}

TEST_F(HTTPShareServiceWireTest, EachServerGetsATokenOfItsOwn)
{
    server.script = [](const FakeRequest&) { return FakeAnswer::json(200, R"({"usedBytes":1})"); };
    FakeShareServer other;
    other.script = server.script;
    vl::test::awaitTask(makeService(server.base())->account());
    vl::test::awaitTask(makeService(other.base())->account());
    vl::test::awaitTask(makeService(server.base())->account());
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[0].header("Authorization"), server.requests[1].header("Authorization"));
    EXPECT_NE(server.requests[0].header("Authorization"), other.requests[0].header("Authorization"));
    EXPECT_EQ(secrets->items.size(), 2u);
}

TEST_F(HTTPShareServiceWireTest, NoKeyringSendsNothing)
{
    secrets->unavailable = true;
    try {
        vl::test::awaitTask(makeService(server.base())->account());
        ADD_FAILURE() << "no error";
    } catch (const ShareServiceError& error) {
        EXPECT_EQ(error.failure(), ShareFailure::unavailable);
        EXPECT_EQ(error.reasonText(), QStringLiteral("Share Link needs the desktop’s keyring."));
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(HTTPShareServiceWireTest, AnswersOverTheirLimitAreUnexpected)
{
    QByteArray big = R"({"usedBytes":1,"pad":")" + QByteArray(HTTPShareService::answerLimit, 'x') + R"("})";
    server.script = [&](const FakeRequest& request) {
        if (request.path.endsWith("/account"))
            return FakeAnswer::json(200, big);
        // A long list is fine up to its own limit.
        QByteArray list = R"({"shares":[],"pad":")" + QByteArray(2 * HTTPShareService::answerLimit, 'x') + R"("})";
        return FakeAnswer::json(200, list);
    };
    auto service = makeService(server.base());
    try {
        vl::test::awaitTask(service->account());
        ADD_FAILURE() << "no error";
    } catch (const ShareServiceError& error) {
        EXPECT_EQ(error.failure(), ShareFailure::unexpected);
    }
    EXPECT_TRUE(vl::test::awaitTask(service->listShares()).empty());
}

TEST_F(HTTPShareServiceWireTest, CancellingIsNotANetworkFailure)
{
    server.script = [](const FakeRequest&) { return FakeAnswer{200, {}, {}, true}; };
    auto service = makeService(server.base());
    support::CancellationSource source;
    QTimer::singleShot(0, [&] {
        // Cancels once the request is on its way.
        QDeadlineTimer deadline(20s);
        while (server.requests.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        source.cancel();
    });
    EXPECT_THROW(vl::test::awaitTask(service->account(source.token())), ShareCancelled);
    EXPECT_EQ(server.requests.size(), 1);
}

// A server that sends its answer a byte at a time, each well within the 60 s of silence the
// transfer allows: the request still ends at its deadline, as a network failure, with the client
// hanging up while the server was still answering.
TEST_F(HTTPShareServiceWireTest, ATrickledAnswerEndsAtTheRequestsDeadline)
{
    vl::test::TricklingServer trickling(60, 100ms);
    const auto service = std::make_shared<HTTPShareService>(
        trickling.base(), std::make_shared<NetworkShareHTTPClient>(foundation::EphemeralHTTPSession::make(), 1s),
        std::make_shared<ShareDeviceToken>(secrets));
    try {
        vl::test::awaitTask(service->account());
        ADD_FAILURE() << "no error";
    } catch (const ShareServiceError& error) {
        EXPECT_EQ(error, ShareServiceError(ShareFailure::network));
    }
    // The server learns of the hang-up on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&trickling] { return trickling.clientHungUp; }, 10000));
    EXPECT_LT(trickling.sent, 60);
}

TEST_F(HTTPShareServiceWireTest, AClosedPortIsANetworkFailure)
{
    QUrl base = server.base();
    server.servers().first()->close();
    try {
        vl::test::awaitTask(makeService(base)->account());
        ADD_FAILURE() << "no error";
    } catch (const ShareServiceError& error) {
        EXPECT_EQ(error, ShareServiceError(ShareFailure::network));
    }
}

TEST_F(HTTPShareServiceWireTest, AnUntrustedCertificateIsANetworkFailure)
{
    qputenv("SSL_CERT_FILE", "/nonexistent");
    server.script = [](const FakeRequest&) { return FakeAnswer::json(200, R"({"usedBytes":1})"); };
    // The default configuration may have taken the test authority earlier in this process: a
    // fresh configuration without it stands for a computer that does not trust the server.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration saved = configuration;
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(configuration);
    try {
        vl::test::awaitTask(makeService(server.base())->account());
        ADD_FAILURE() << "no error";
    } catch (const ShareServiceError& error) {
        EXPECT_EQ(error, ShareServiceError(ShareFailure::network));
    }
    QSslConfiguration::setDefaultConfiguration(saved);
    test::trustTestAuthority();
    EXPECT_TRUE(server.requests.isEmpty());
}

} // namespace
} // namespace vl::share
