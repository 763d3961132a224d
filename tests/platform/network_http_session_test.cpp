// The HTTP sessions over the network module, against a small server on 127.0.0.1: making a session
// opens nothing, the first request opens the module; answers, failures, redirects and the transfer
// time-out read as the interface says; which hosts are the loopback network.
#include "platform/engines/engine_modules.h"
#include "platform/network/network_engine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace vl::platform;
using namespace std::chrono_literals;

// Answers each request with what `answer` makes of its head and body; an empty answer leaves the
// connection silent.
class NetworkTestServer {
public:
    using Answer = std::function<QByteArray(const QByteArray& head, const QByteArray& body)>;

    explicit NetworkTestServer(Answer answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    for (const QByteArray& line : head.split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QByteArray body = buffer->mid(end + 4, length);
                    buffer->remove(0, end + 4 + length);
                    heads.append(head);
                    const QByteArray answer = m_answer(head, body);
                    if (!answer.isEmpty())
                        socket->write(answer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    static QByteArray answer(int status, const QByteArray& body, const QByteArray& extraHeaders = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
    }

    QList<QByteArray> heads;

private:
    Answer m_answer;
    QTcpServer m_server;
};

// The request's path, from the request line.
QByteArray networkTestPath(const QByteArray& head)
{
    return head.split(' ').value(1);
}

std::unique_ptr<HttpReply> finishedReply(HttpSession& session, const HttpRequest& request)
{
    std::unique_ptr<HttpReply> reply(session.send(request));
    if (!reply->isFinished()) {
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        EXPECT_TRUE(finished.wait(20000)) << request.url.toString().toStdString();
    }
    return reply;
}

HttpRequest networkTestRequest(const QUrl& url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

TEST(NetworkHttpSessionTest, MakingASessionOpensNothingAndTheFirstRequestOpensTheModule)
{
    // In a process of its own (the test program started again for this test alone): another test
    // of this run may have sent already.
    const auto firstSend = [] {
        const auto session = makeHttpSession();
        const bool openBefore = EngineModules::isOpen(NetworkEngine::moduleName);
        const std::unique_ptr<HttpReply> reply(session->send(networkTestRequest(QUrl(QStringLiteral("http://127.0.0.1:1/")))));
        const bool openAfter = EngineModules::isOpen(NetworkEngine::moduleName);
        std::fprintf(stderr, "open before=%d after=%d\n", openBefore, openAfter);
        return !openBefore && openAfter ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(firstSend()), ::testing::ExitedWithCode(0), "open before=0 after=1");

    NetworkTestServer server([](const QByteArray&, const QByteArray&) { return NetworkTestServer::answer(200, "ok"); });
    const auto session = makeHttpSession();
    const auto reply = finishedReply(*session, networkTestRequest(server.url(QStringLiteral("/"))));
    EXPECT_EQ(reply->failure(), HttpReply::Failure::none) << reply->failureText().toStdString();
    EXPECT_EQ(reply->status(), 200);
    EXPECT_EQ(reply->readAll(), "ok");
}

TEST(NetworkHttpSessionTest, ARequestCarriesItsMethodHeadersAndBodyAndTheAnswerReadsBack)
{
    QByteArray seenBody;
    NetworkTestServer server([&seenBody](const QByteArray&, const QByteArray& body) {
        seenBody = body;
        return NetworkTestServer::answer(201, "made", "X-Answer: yes\r\nRetry-After: 7\r\n");
    });
    const auto session = makeHttpSession();
    struct Case {
        QByteArray method;
        std::optional<QByteArray> body;
    };
    for (const Case& sent : {Case{"POST", QByteArray("{\"a\":1}")}, Case{"PUT", QByteArray("put")},
                             Case{"PUT", QByteArray(3 << 20, 'p')}, Case{"PUT", QByteArray()},
                             Case{"DELETE", std::nullopt}, Case{"GET", std::nullopt}}) {
        SCOPED_TRACE(sent.method.toStdString() + " " + std::to_string(sent.body ? sent.body->size() : -1));
        HttpRequest request = networkTestRequest(server.url(QStringLiteral("/thing")));
        request.method = sent.method;
        request.headers = {{"X-Asked", "please"}, {"Content-Type", "application/json"}};
        // A copy of its own, so that what still holds the body can be told.
        const QByteArray kept = sent.body ? QByteArray(sent.body->constData(), sent.body->size()) : QByteArray();
        if (sent.body)
            request.body = kept;
        std::unique_ptr<HttpReply> reply(session->send(request));
        request.body.reset();
        if (!reply->isFinished()) {
            QSignalSpy finished(reply.get(), &HttpReply::finished);
            ASSERT_TRUE(finished.wait(20000));
        }
        // Answered: the session holds the body no longer, though the reply is still there.
        if (!kept.isEmpty()) {
            EXPECT_TRUE(kept.isDetached());
        }
        ASSERT_FALSE(server.heads.isEmpty());
        EXPECT_TRUE(server.heads.last().startsWith(QByteArray(sent.method + " /thing HTTP/1.1"))) << server.heads.last().toStdString();
        EXPECT_TRUE(server.heads.last().contains("X-Asked: please"));
        EXPECT_EQ(seenBody, sent.body.value_or(QByteArray()));
        EXPECT_EQ(reply->failure(), HttpReply::Failure::none);
        EXPECT_EQ(reply->status(), 201);
        EXPECT_EQ(reply->header("x-answer"), QByteArray("yes"));
        EXPECT_EQ(reply->header("Retry-After"), QByteArray("7"));
        EXPECT_EQ(reply->header("X-Missing"), std::nullopt);
        EXPECT_EQ(reply->contentLength(), 4);
        EXPECT_TRUE(reply->headers().contains(std::pair<QByteArray, QByteArray>("X-Answer", "yes")));
        EXPECT_EQ(reply->readAll(), "made");
    }
}

TEST(NetworkHttpSessionTest, FailuresReadAsTheirKind)
{
    NetworkTestServer server([](const QByteArray& head, const QByteArray&) -> QByteArray {
        const QByteArray path = networkTestPath(head);
        if (path == "/missing")
            return NetworkTestServer::answer(404, "not here");
        if (path == "/broken")
            return NetworkTestServer::answer(503, "later");
        return {}; // silent
    });
    // A port that was free a moment ago: nothing listens there.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const auto session = makeHttpSession({.transferTimeout = 300ms});
    struct Case {
        const char* name;
        QUrl url;
        HttpReply::Failure failure;
        std::optional<int> status;
        QByteArray body;
    };
    const QList<Case> cases{
        {"refused", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), HttpReply::Failure::connection,
         std::nullopt, {}},
        {"not found", server.url(QStringLiteral("/missing")), HttpReply::Failure::other, 404, "not here"},
        {"server error", server.url(QStringLiteral("/broken")), HttpReply::Failure::other, 503, "later"},
        {"silent past the session's time-out", server.url(QStringLiteral("/silent")), HttpReply::Failure::cancelled,
         std::nullopt, {}},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.name);
        const auto reply = finishedReply(*session, networkTestRequest(expected.url));
        EXPECT_EQ(reply->failure(), expected.failure) << reply->failureText().toStdString();
        EXPECT_EQ(reply->status(), expected.status);
        EXPECT_EQ(reply->readAll(), expected.body);
        if (expected.failure != HttpReply::Failure::none) {
            EXPECT_FALSE(reply->failureText().isEmpty());
        }
    }

    // A request's own time-out wins over the session's; abort() ends a reply at once.
    HttpRequest patient = networkTestRequest(server.url(QStringLiteral("/silent")));
    patient.transferTimeout = 60s;
    std::unique_ptr<HttpReply> waiting(session->send(patient));
    QSignalSpy finished(waiting.get(), &HttpReply::finished);
    EXPECT_FALSE(finished.wait(1000)) << "the session's 300 ms applied";
    waiting->abort();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_EQ(waiting->failure(), HttpReply::Failure::cancelled);
}

TEST(NetworkHttpSessionTest, RedirectsAreReturnedFollowedOrAsked)
{
    NetworkTestServer server([](const QByteArray& head, const QByteArray&) {
        if (networkTestPath(head).startsWith("/from"))
            return NetworkTestServer::answer(302, "moved", "Location: /to\r\n");
        return NetworkTestServer::answer(200, "arrived");
    });
    const auto session = makeHttpSession();
    struct Case {
        HttpRedirects redirects;
        int status;
        QByteArray body;
    };
    for (const Case& expected : {Case{HttpRedirects::returned, 302, "moved"},
                                 Case{HttpRedirects::noLessSafe, 200, "arrived"},
                                 Case{HttpRedirects::askEachTime, 200, "arrived"}}) {
        SCOPED_TRACE(int(expected.redirects));
        HttpRequest request = networkTestRequest(server.url(QStringLiteral("/from%1").arg(int(expected.redirects))));
        request.redirects = expected.redirects;
        std::unique_ptr<HttpReply> reply(session->send(request));
        QList<QUrl> asked;
        QObject::connect(reply.get(), &HttpReply::redirected, reply.get(), [&asked, &reply](const QUrl& target) {
            asked.append(target);
            reply->allowRedirect();
        });
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(reply->status(), expected.status);
        EXPECT_EQ(reply->readAll(), expected.body);
        EXPECT_EQ(asked.size(), expected.redirects == HttpRedirects::returned ? 0 : 1);
    }

    // Asked and refused: the caller ends it, and the target is never fetched.
    HttpRequest request = networkTestRequest(server.url(QStringLiteral("/from-refused")));
    request.redirects = HttpRedirects::askEachTime;
    std::unique_ptr<HttpReply> refused(session->send(request));
    QObject::connect(refused.get(), &HttpReply::redirected, refused.get(), [&refused](const QUrl&) { refused->abort(); });
    QSignalSpy finished(refused.get(), &HttpReply::finished);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(refused->failure(), HttpReply::Failure::cancelled);
    ASSERT_FALSE(server.heads.isEmpty());
    EXPECT_TRUE(server.heads.last().startsWith("GET /from-refused ")) << server.heads.last().toStdString();
}

TEST(NetworkHttpSessionTest, TheBodyArrivesInPiecesWithProgress)
{
    const QByteArray big(300000, 'x');
    NetworkTestServer server([&big](const QByteArray&, const QByteArray&) { return NetworkTestServer::answer(200, big); });
    const auto session = makeHttpSession();
    std::unique_ptr<HttpReply> reply(session->send(networkTestRequest(server.url(QStringLiteral("/big")))));
    QByteArray received;
    qint64 lastTotal = 0;
    QObject::connect(reply.get(), &HttpReply::readyRead, reply.get(), [&] { received += reply->readAll(); });
    QObject::connect(reply.get(), &HttpReply::downloadProgress, reply.get(),
                     [&lastTotal](qint64, qint64 total) { lastTotal = total; });
    QSignalSpy finished(reply.get(), &HttpReply::finished);
    ASSERT_TRUE(finished.wait(20000));
    received += reply->readAll();
    EXPECT_EQ(received, big);
    EXPECT_EQ(lastTotal, big.size());
}

// Whether `held` comes true of what the system holds of the reply's request before a deadline a
// loaded machine meets, the event loop running.
bool heldComesTo(HttpReply& reply, const std::function<bool(std::optional<qint64>)>& held, int readFrom = -1)
{
    QDeadlineTimer deadline(20000);
    char buffer[64 * 1024];
    while (!deadline.hasExpired()) {
        if (held(reply.heldBySystem()))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        pollfd readable{readFrom, POLLIN, 0};
        if (readFrom >= 0 && ::poll(&readable, 1, 20) > 0)
            (void)::read(readFrom, buffer, sizeof(buffer));
    }
    return false;
}

// What the system holds of a request's body, taken from the program and not yet by the server:
// some of a large body while the server reads nothing (its side has little room), none once the
// server has read all of it.
TEST(NetworkHttpSessionTest, WhatTheSystemHoldsOfABodyLeavesAsTheServerTakesIt)
{
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    const int room = 16 * 1024;
    ::setsockopt(listening, SOL_SOCKET, SO_RCVBUF, &room, sizeof(room));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    const auto session = makeHttpSession();
    HttpRequest request = networkTestRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/part").arg(ntohs(address.sin_port))));
    request.method = "PUT";
    request.body = QByteArray(4 << 20, 'b');
    std::unique_ptr<HttpReply> reply(session->send(request));
    EXPECT_TRUE(heldComesTo(*reply, [](std::optional<qint64> held) { return held && *held > 64 * 1024; }));
    const int server = ::accept(listening, nullptr, nullptr);
    ASSERT_GE(server, 0);
    EXPECT_TRUE(heldComesTo(*reply, [](std::optional<qint64> held) { return held == 0; }, server));
    reply.reset();
    ::close(server);
    ::close(listening);
}

TEST(NetworkHttpSessionTest, RepliesLeftUndeletedGoWithTheirSession)
{
    NetworkTestServer server([](const QByteArray&, const QByteArray&) { return QByteArray(); });
    auto session = makeHttpSession();
    QPointer<HttpReply> left(session->send(networkTestRequest(server.url(QStringLiteral("/silent")))));
    ASSERT_TRUE(left);
    session.reset();
    EXPECT_FALSE(left);
}

TEST(NetworkHttpSessionTest, LoopbackHosts)
{
    struct Case {
        const char* host;
        bool loopback;
    };
    for (const Case& expected : {Case{"localhost", true}, Case{"LocalHost", true}, Case{"127.0.0.1", true},
                                 Case{"127.8.9.10", true}, Case{"127.1", true}, Case{"::1", true}, Case{"[::1]", true},
                                 Case{"::ffff:127.0.0.1", true}, Case{"0:0:0:0:0:0:0:1", true},
                                 Case{"128.0.0.1", false}, Case{"10.0.0.1", false}, Case{"::2", false},
                                 Case{"::ffff:10.0.0.1", false}, Case{"localhost.example.org", false},
                                 Case{"example.org", false}, Case{"", false}, Case{"127.0.0.1 x", false}}) {
        EXPECT_EQ(isLoopbackHost(QString::fromLatin1(expected.host)), expected.loopback) << expected.host;
    }
}

} // namespace
