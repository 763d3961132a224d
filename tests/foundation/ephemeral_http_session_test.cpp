#include "foundation/ephemeral_http_session.h"
#include "platform/network/network_engine.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using vl::foundation::EphemeralHTTPSession;

namespace {

// A server that answers every request with a cookie and a cacheable body, and keeps the raw
// request heads it received.
class RecordingServer {
public:
    RecordingServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    heads.append(*buffer);
                    socket->write("HTTP/1.1 200 OK\r\n"
                                  "Content-Type: text/plain\r\n"
                                  "Set-Cookie: session=abc123; Path=/\r\n"
                                  "Cache-Control: public, max-age=3600\r\n"
                                  "Content-Length: 2\r\n"
                                  "Connection: close\r\n\r\nok");
                    socket->disconnectFromHost();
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

    QList<QByteArray> heads;

private:
    QTcpServer m_server;
};

QByteArray fetch(vl::platform::HttpSession& session, const QUrl& url)
{
    vl::platform::HttpRequest request;
    request.url = url;
    std::unique_ptr<vl::platform::HttpReply> reply(session.send(request));
    QSignalSpy finished(reply.get(), &vl::platform::HttpReply::finished);
    EXPECT_TRUE(finished.wait(5000));
    EXPECT_EQ(reply->failure(), vl::platform::HttpReply::Failure::none) << reply->failureText().toStdString();
    return reply->readAll();
}

TEST(EphemeralHTTPSessionTest, neverSendsBackACookieNorAnswersFromACache)
{
    RecordingServer server;
    const EphemeralHTTPSession http = EphemeralHTTPSession::make();

    EXPECT_EQ(fetch(*http.session, server.url("/api/share/v1/account")), "ok");
    EXPECT_EQ(fetch(*http.session, server.url("/api/share/v1/account")), "ok");

    ASSERT_EQ(server.heads.size(), 2) << "the second answer came from a cache";
    EXPECT_FALSE(server.heads[1].toLower().contains("\r\ncookie:")) << server.heads[1].toStdString();
}

TEST(EphemeralHTTPSessionTest, aPlainSessionWouldHaveSentTheCookie)
{
    // Shows that the server above really sets a cookie that a default session sends back.
    RecordingServer server;
    const auto plain = vl::platform::makeHttpSession();
    fetch(*plain, server.url("/"));
    fetch(*plain, server.url("/"));
    ASSERT_EQ(server.heads.size(), 2);
    EXPECT_TRUE(server.heads[1].toLower().contains("\r\ncookie: session=abc123"));
}

TEST(EphemeralHTTPSessionTest, requestsTimeOutAfterSixtySeconds)
{
    const EphemeralHTTPSession http = EphemeralHTTPSession::make();
    EXPECT_TRUE(http.session->options().ephemeral);
    EXPECT_EQ(http.session->options().transferTimeout, std::chrono::seconds(60));
}

} // namespace
