#pragma once

// The server's listening socket. It makes the TLS sockets itself (from the certificate and key),
// and reads the head of each request as it arrives: QHttpServer keeps a whole request in memory
// before it is handled, so a request announcing a body over the limit is answered 413 "too_large"
// here, its bytes read and dropped, and never reaches QHttpServer.
#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

namespace vl::share::server {

class ShareServerListener final : public QTcpServer {
    Q_OBJECT
public:
    ShareServerListener(std::optional<QSslConfiguration> tls, qint64 bodyLimit, QObject* parent = nullptr);

    bool isTLS() const { return m_tls.has_value(); }

protected:
    void incomingConnection(qintptr handle) override;

private:
    std::optional<QSslConfiguration> m_tls;
    qint64 m_bodyLimit;
};

} // namespace vl::share::server
