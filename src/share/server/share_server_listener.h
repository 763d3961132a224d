#pragma once

// The server's listening socket and what stands between a connection and QHttpServer, which keeps
// a whole request in memory and has no deadlines of its own. It makes the TLS sockets itself (from
// the certificate and key) and, for every connection:
// - caps connections in all (below the descriptors the process may open, so that accepting never
//   fails and spins) and per address and network (over TLS; behind the proxy every connection comes
//   from it, and the proxy limits its clients). Over TLS a full server still takes a newcomer: the
//   connection that has been silent longest between requests makes room, from the network holding
//   the most; one whose last request showed a valid token or session (or that signed in) only when
//   no other is silent. A connection with a request under way (its head, its body, its answer) is
//   never ended for another; behind the proxy the listening socket waits past the cap;
// - reads the head of each request as it arrives, as QHttpServer reads it (lines ending in CRLF or
//   LF alone, the same fields and length; a head it might read otherwise is refused 400): a body
//   over the limit is answered 413 "too_large", a body of unknown length (chunked) 411
//   "length_required", a large body of a request whose token or session is not valid 403
//   "account_required", and a large body while others already fill the memory set aside for
//   bodies 429 "rate_limited" with Retry-After; these are answered as soon as the head is read, the
//   connection closed (what still comes is dropped for a short while, so that the client reads the
//   answer rather than a reset), and never reach QHttpServer; what QHttpServer holds of a request
//   stays within what this reading let through;
// - holds what requests without a valid token or session hold before they are whole (their heads
//   and small bodies, past the first few KiB of each) to a budget in all and per address, refused
//   429 past it as large bodies are;
// - keeps what a connection has sent and not yet been read small (heads are read in place), and
//   ends one that goes on sending requests while the answers to earlier ones pile up unread;
// - while a request's answer comes later (a password being checked, a video's parts joined),
//   hands QHttpServer none of the requests sent behind it until that answer is written, so that
//   the answers go out in the order of the requests;
// - holds the answers written to connections without a valid token or session and not yet taken
//   by their clients to a budget in all and per address: past it the connection holding the most
//   of them is no longer read and ends, so that slow readers from many networks cannot make the
//   server keep each connection's share of unread answers at once;
// - closes a connection silent for long between requests, one whose head does not arrive in time,
//   and one that stops taking its answer; a body is answered 408 when it falls silent for long, and
//   when it comes slower than a floor: always for a request without a valid token or session (its
//   body is small), and for the owner's only while another of his waits for the memory it holds.
#include <QElapsedTimer>
#include <QHash>
#include <QSslConfiguration>
#include <QTcpServer>

#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <optional>

namespace vl::share::server {

// What a caller is counted as: an IPv4 address, or the /64 of an IPv6 one (the smallest network
// handed out: one holder has all of its addresses).
QString shareServerAddressKey(const QString& address);
// The network of a caller: the /24 of an IPv4 address, the /48 of an IPv6 one.
QString shareServerNetworkKey(const QString& address);

class ShareServerConnectionGuard;

struct ShareServerLimits {
    // The largest request body.
    qint64 bodyBytes = 8 << 20;
    // Connections at once, in all and from one address.
    int connections = 1000;
    int connectionsPerAddress = 32;
    int connectionsPerNetwork = 128;
    // Bytes of large bodies being received at once, in all and from one address.
    qint64 bodyBudget = qint64(32) << 20;
    qint64 bodyBudgetPerAddress = qint64(16) << 20;
    // A connection without a request under way is closed after this.
    std::chrono::milliseconds idle = std::chrono::seconds(15);
    // A request's head must arrive within this. The body of a request without a valid token or
    // session must begin within as long again and keep coming at `slowestBytesPerSecond` on average
    // (whatever the head said its length is). The owner's body may come at any pace that moves: it
    // ends only when silent for `bodySilence`, or slower than `slowestBytesPerSecond` while another
    // body waits for the memory it holds (the memory for bodies is the server's to share).
    std::chrono::milliseconds head = std::chrono::seconds(10);
    qint64 slowestBytesPerSecond = 32 * 1024;
    std::chrono::milliseconds bodySilence = std::chrono::seconds(30);
    // Bytes of requests without a valid token or session that are not whole yet (past the first
    // few KiB of each), in all and from one address.
    qint64 strangersBudget = qint64(8) << 20;
    qint64 strangersBudgetPerAddress = qint64(1) << 20;
    // Bytes of answers written to connections without a valid token or session (their last
    // request showed none) that their clients have not taken yet, in all and from one address.
    qint64 strangersAnswers = qint64(64) << 20;
    qint64 strangersAnswersPerAddress = qint64(16) << 20;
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

    // Whether the fields of a head show a valid token or session (a computer or browser of the
    // owner's): only such a request may send a large body.
    using Authorise = std::function<bool(const QList<std::pair<QByteArray, QByteArray>>& fields)>;
    void setAuthorise(Authorise authorise) { m_authorise = std::move(authorise); }
    bool isAuthorised(const QList<std::pair<QByteArray, QByteArray>>& fields) const
    {
        return m_authorise && m_authorise(fields);
    }

    // Memory for a body of `bytes` from `address`; false when the budget has no room for it now
    // (which puts the bodies holding it under pressure for a while).
    bool reserveBody(const QString& address, qint64 bytes);
    void releaseBody(const QString& address, qint64 bytes);
    // Whether a body was refused lately for want of memory: the bodies holding it keep the floor.
    bool isUnderPressure() const;
    // Memory for `bytes` more of unfinished requests without a valid token or session from `address`.
    bool reserveStrangers(const QString& address, qint64 bytes);
    void releaseStrangers(const QString& address, qint64 bytes);
    // The answers waiting on `guard`'s connection, a stranger's, went from `before` bytes to `now`:
    // past the budget in all or from its address, the strangers' connections holding the most end
    // (this one among them) until it has room again.
    void answersWaiting(ShareServerConnectionGuard* guard, qint64 before, qint64 now);
    void releaseAnswers(const QString& address, qint64 bytes);
    // A connection has ended.
    void release(ShareServerConnectionGuard* guard);
    // QHttpServer has handed the server a whole request read from `socket`.
    static void requestTaken(QTcpSocket* socket);
    // The answer to the request just taken from `socket` comes later: nothing more is read from
    // it until resumeRequests(), so that the answers go out in the order of the requests.
    static void holdRequests(QTcpSocket* socket);
    // The late answer is written: the requests sent behind it are read, in turn.
    static void resumeRequests(QTcpSocket* socket);
    // The owner has signed in on `socket`: it is his until a request of it shows otherwise.
    static void signedIn(QTcpSocket* socket);

Q_SIGNALS:
    void connectionClosed();

protected:
    void incomingConnection(qintptr handle) override;

private:
    // Makes the connection's socket and hands it on; false when it is dropped.
    bool serve(qintptr handle);
    void takeWaiting();
    // Over TLS with every connection taken: makes room for a caller from `network` by ending the
    // connection silent longest between requests of the network holding the most; one of the
    // owner's only when no other is silent, and only from a network holding more than the
    // caller's. False when there is none to end.
    bool makeRoomFor(const QString& network);

    std::optional<QSslConfiguration> m_tls;
    ShareServerLimits m_limits;
    Authorise m_authorise;
    int m_connections = 0;
    QHash<QString, int> m_perAddress;
    QHash<QString, int> m_perNetwork;
    // Every connection's guard, oldest first.
    std::list<ShareServerConnectionGuard*> m_guards;
    std::deque<qintptr> m_waiting;
    qint64 m_bodies = 0;
    QHash<QString, qint64> m_bodiesPerAddress;
    // When a body was last refused for want of memory.
    QElapsedTimer m_bodyRefused;
    qint64 m_strangers = 0;
    QHash<QString, qint64> m_strangersPerAddress;
    qint64 m_strangersAnswers = 0;
    QHash<QString, qint64> m_strangersAnswersPerAddress;
};

} // namespace vl::share::server
