#pragma once

// A share server on 127.0.0.1 for tests, over TLS with the test authority (SSL_CERT_FILE is set to
// it) or plain http. Every request is recorded; a script answers each one (status, fields, body),
// or leaves it unanswered.
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace vl::share::test {

struct FakeRequest {
    QByteArray method;
    // The path as sent, still percent-encoded.
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct FakeAnswer {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Never answered: the connection stays open until the client gives up.
    bool hang = false;

    static FakeAnswer json(int status, const QByteArray& body) { return {status, {}, body, false}; }
};

class FakeShareServer final : public QAbstractHttpServer {
public:
    explicit FakeShareServer(bool tls = true);

    // "https://localhost:<port>" (or http), the address a user types.
    QString serverText() const;
    QUrl base() const;

    std::function<FakeAnswer(const FakeRequest&)> script;
    QList<FakeRequest> requests;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    bool m_tls;
    quint16 m_port = 0;
};

// The test authority's files.
QByteArray readTLSFixture(const QString& name);
void trustTestAuthority();

} // namespace vl::share::test
