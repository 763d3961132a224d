#include "share/fake_share_server.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslKey>

namespace vl::share::test {

std::optional<QByteArray> FakeRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QByteArray readTLSFixture(const QString& name)
{
    QFile file(QStringLiteral(VL_FIXTURES_DIR) + QStringLiteral("/tls/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void trustTestAuthority()
{
    qputenv("SSL_CERT_FILE", QStringLiteral(VL_FIXTURES_DIR "/tls/ca.pem").toLocal8Bit());
}

FakeShareServer::FakeShareServer(bool tls)
    : m_tls(tls)
{
    if (tls) {
        trustTestAuthority();
        sslSetup(QSslCertificate(readTLSFixture(QStringLiteral("server.pem"))),
                 QSslKey(readTLSFixture(QStringLiteral("server.key")), QSsl::Rsa));
    }
    m_port = listen(QHostAddress::LocalHost, 0);
}

QString FakeShareServer::serverText() const
{
    return QStringLiteral("%1://localhost:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_port);
}

QUrl FakeShareServer::base() const
{
    return QUrl(serverText() + QStringLiteral("/api/share/v1"));
}

namespace {

QByteArray methodText(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    default: return "OTHER";
    }
}

} // namespace

bool FakeShareServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    FakeRequest seen;
    seen.method = methodText(request.method());
    seen.path = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveQuery);
    for (const auto& pair : request.headers())
        seen.headers.append({pair.first, pair.second});
    seen.body = request.body();
    requests.append(seen);
    const FakeAnswer answer = script ? script(seen) : FakeAnswer::json(404, R"({"error":"not_found"})");
    if (answer.hang)
        return true;
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
    bool typed = false;
    for (const auto& [name, value] : answer.headers) {
        responder.writeHeader(name, value);
        typed = typed || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!typed)
        responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeBody(answer.body);
    return true;
}

void FakeShareServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

} // namespace vl::share::test
