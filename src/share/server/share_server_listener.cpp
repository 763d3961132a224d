#include "share/server/share_server_listener.h"

#include "share/server/share_server_http.h"

#include <QPointer>
#include <QSslSocket>

namespace vl::share::server {

namespace {

// Follows the requests on one connection: their heads, and how much of each body is still to come.
class RequestHeadGuard final : public QObject {
public:
    RequestHeadGuard(QTcpSocket* socket, qint64 limit)
        : QObject(socket)
        , m_socket(socket)
        , m_limit(limit)
    {
        connect(socket, &QIODevice::readyRead, this, &RequestHeadGuard::before);
    }

private:
    // Runs before QHttpServer reads: what is new since its last turn is peeked, not taken.
    void before()
    {
        if (m_refused) {
            drain();
            return;
        }
        if (!m_followsServer) {
            // Connected now, so after QHttpServer's own handler: it sees what the server left unread.
            connect(m_socket, &QIODevice::readyRead, this, [this] { m_unread = m_socket->bytesAvailable(); });
            m_followsServer = true;
        }
        const qint64 available = m_socket->bytesAvailable();
        qint64 fresh = qMax<qint64>(0, available - m_unread);
        // The bytes of a body are only counted: a part is not copied again.
        const qint64 counted = qMin(m_bodyLeft, fresh);
        m_bodyLeft -= counted;
        fresh -= counted;
        if (fresh > 0)
            feed(m_socket->peek(available).right(fresh));
    }

    void feed(QByteArray fresh)
    {
        while (!fresh.isEmpty()) {
            if (m_bodyLeft > 0) {
                const qint64 taken = qMin<qint64>(m_bodyLeft, fresh.size());
                m_bodyLeft -= taken;
                fresh.remove(0, taken);
                continue;
            }
            m_head += fresh;
            fresh.clear();
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_head.size() > 64 * 1024)
                    refuse(0, 431);
                return;
            }
            const qint64 length = contentLength(m_head.left(end));
            fresh = m_head.mid(end + 4);
            m_head.clear();
            if (length > m_limit) {
                refuse(length - qMin<qint64>(length, fresh.size()), 413);
                return;
            }
            m_bodyLeft = qMax<qint64>(length, 0);
        }
    }

    static qint64 contentLength(const QByteArray& head)
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                return ok ? length : -1;
            }
            // A body of unknown length may be of any length.
            if (name == "transfer-encoding" && value.toLower() != "identity")
                return std::numeric_limits<qint64>::max();
        }
        return 0;
    }

    // Takes the connection from QHttpServer; the rest of the body is read and dropped, so that the
    // client, still sending, reads the answer rather than a reset connection.
    void refuse(qint64 bodyLeft, int status)
    {
        m_refused = true;
        m_status = status;
        QObject::disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
        connect(m_socket, &QIODevice::readyRead, this, &RequestHeadGuard::drain);
        m_bodyLeft = bodyLeft;
        m_socket->readAll();
        drain();
    }

    void drain()
    {
        m_bodyLeft -= m_socket->readAll().size();
        if (m_bodyLeft > 0 || m_answered)
            return;
        m_answered = true;
        ShareServerAnswer answer = ShareServerAnswer::error(m_status, QByteArrayLiteral("too_large"));
        answer.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
        writeAnswer(m_socket, answer);
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    qint64 m_limit;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    qint64 m_unread = 0;
    bool m_followsServer = false;
    bool m_refused = false;
    bool m_answered = false;
    int m_status = 413;
};

} // namespace

ShareServerListener::ShareServerListener(std::optional<QSslConfiguration> tls, qint64 bodyLimit, QObject* parent)
    : QTcpServer(parent)
    , m_tls(std::move(tls))
    , m_bodyLimit(bodyLimit)
{
}

void ShareServerListener::incomingConnection(qintptr handle)
{
    QTcpSocket* socket = nullptr;
    if (m_tls) {
        auto* secure = new QSslSocket(this);
        if (!secure->setSocketDescriptor(handle)) {
            delete secure;
            return;
        }
        secure->setSslConfiguration(*m_tls);
        // A client that fails the handshake is dropped; nothing of it reaches the HTTP server.
        connect(secure, &QSslSocket::sslErrors, secure, [secure] { secure->abort(); });
        secure->startServerEncryption();
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
    }
    new RequestHeadGuard(socket, m_bodyLimit);
    addPendingConnection(socket);
}

} // namespace vl::share::server
