#pragma once

// The server's listening socket and what stands between a connection and QHttpServer, which keeps
// a whole request in memory and has no deadlines of its own. It makes the TLS sockets itself (from
// the certificate and key) and, for every connection:
// - caps connections in all (below the descriptors the process may open, so that accepting never
//   fails and spins: past the cap the listening socket waits) and per address (over TLS; behind the
//   proxy every connection comes from it, and the proxy limits its clients);
// - reads the head of each request as it arrives, as QHttpServer reads it (lines ending in CRLF or
//   LF alone, the same fields and length; a head it might read otherwise is refused 400): a body
//   over the limit is answered 413 "too_large", a body of unknown length (chunked) 411
//   "length_required", and a large body while others already fill the memory set aside for bodies
//   429 "rate_limited" with Retry-After; such bodies are read and dropped and never reach
//   QHttpServer; what QHttpServer holds of a request stays within what this reading let through;
// - closes a connection silent for long between requests, one whose request (head and body) does
//   not arrive in time (408), and one that stops taking its answer.
#include <QHash>
#include <QSslConfiguration>
#include <QTcpServer>

#include <chrono>
#include <deque>
#include <optional>

namespace vl::share::server {

struct ShareServerLimits {
    // The largest request body.
    qint64 bodyBytes = 8 << 20;
    // Connections at once, in all and from one address.
    int connections = 1000;
    int connectionsPerAddress = 32;
    // Bytes of large bodies being received at once, in all and from one address.
    qint64 bodyBudget = qint64(32) << 20;
    qint64 bodyBudgetPerAddress = qint64(16) << 20;
    // A connection without a request under way is closed after this.
    std::chrono::milliseconds idle = std::chrono::seconds(15);
    // A request's head must arrive within this; its body within as long again plus the time it
    // takes at `slowestBytesPerSecond`.
    std::chrono::milliseconds head = std::chrono::seconds(10);
    qint64 slowestBytesPerSecond = 32 * 1024;
    // An answer the client stops taking for this long ends the connection.
    std::chrono::milliseconds stalledAnswer = std::chrono::seconds(60);
    // A request the server has not answered within this (a video being joined takes a while).
    std::chrono::milliseconds unanswered = std::chrono::minutes(10);
};

class ShareServerListener final : public QTcpServer {
    Q_OBJECT
public:
    ShareServerListener(std::optional<QSslConfiguration> tls, ShareServerLimits limits, QObject* parent = nullptr);

    // Descriptors the listener may hold besides its connections: those taken past the cap, waiting.
    static constexpr int kWaitingConnections = 64;

    bool isTLS() const { return m_tls.has_value(); }
    const ShareServerLimits& limits() const { return m_limits; }
    int connections() const { return m_connections; }

    // Memory for a body of `bytes` from `address`; false when the budget has no room for it now.
    bool reserveBody(const QString& address, qint64 bytes);
    void releaseBody(const QString& address, qint64 bytes);
    // A connection has ended.
    void release(const QString& address);
    // QHttpServer has handed the server a whole request read from `socket`.
    static void requestTaken(QTcpSocket* socket);

Q_SIGNALS:
    void connectionClosed();

protected:
    void incomingConnection(qintptr handle) override;

private:
    // Makes the connection's socket and hands it on; false when it is dropped.
    bool serve(qintptr handle);
    void takeWaiting();

    std::optional<QSslConfiguration> m_tls;
    ShareServerLimits m_limits;
    int m_connections = 0;
    QHash<QString, int> m_perAddress;
    std::deque<qintptr> m_waiting;
    qint64 m_bodies = 0;
    QHash<QString, qint64> m_bodiesPerAddress;
};

} // namespace vl::share::server
