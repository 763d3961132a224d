#include "share/server/share_server_listener.h"

#include "share/server/share_server_http.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include <unistd.h>

namespace vl::share::server {

namespace {

// Bodies this small are not counted against the memory for bodies.
constexpr qint64 kSmallBody = 64 * 1024;
// The longest head taken (request line and fields), well below what QHttpServer reads of one.
constexpr qsizetype kLongestHead = 64 * 1024;
// QHttpServer drops every field of a head with more than this, its length with them.
constexpr int kMostFields = 100;
// The most taken at once from a connection whose bytes are dropped.
constexpr qint64 kReadAtOnce = 1 << 20;
// Found on the guard of a connection's socket.
const QString kGuardName = QStringLiteral("vl-connection-guard");

// QHttpServer skips these before a request line (blank lines between requests among them).
bool isSkippedBeforeRequest(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\r' || c == '\n';
}

bool isFieldNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The fields of a head as QHttpServer reads them: lines end in CRLF or LF alone, a line that starts
// with a space or tab goes on with the field before. None when QHttpServer would drop them all (it
// then reads the request as one without fields, and so without a body), or would read them in a
// way not sure to be this one.
std::optional<QList<std::pair<QByteArrayView, QByteArray>>> headFields(QByteArrayView lines)
{
    const auto startsWithSpace = [](QByteArrayView text) { return text.startsWith(' ') || text.startsWith('\t'); };
    if (startsWithSpace(lines))
        return std::nullopt;
    while (lines.endsWith("\n\r\n") || lines.endsWith("\n\n"))
        lines.chop(lines.endsWith("\n\r\n") ? 2 : 1);
    QList<std::pair<QByteArrayView, QByteArray>> fields;
    if (lines == "\n" || lines == "\r\n")
        return fields;
    while (!lines.isEmpty()) {
        const qsizetype colon = lines.indexOf(':');
        if (colon <= 0 || fields.size() >= kMostFields)
            return std::nullopt;
        const QByteArrayView name = lines.first(colon);
        if (!std::all_of(name.begin(), name.end(), isFieldNameCharacter))
            return std::nullopt;
        lines = lines.sliced(colon + 1);
        QByteArray value;
        do {
            const qsizetype end = lines.indexOf('\n');
            if (end < 0)
                return std::nullopt;
            const QByteArrayView part = lines.first(end).trimmed();
            if (!part.isEmpty())
                value += (value.isEmpty() ? QByteArray() : QByteArrayLiteral(" ")) + part.toByteArray();
            lines = lines.sliced(end + 1);
        } while (startsWithSpace(lines));
        fields.append({name, value});
    }
    return fields;
}

// Follows the requests on one connection: their heads, how much of each body is still to come,
// and the deadline of each stage.
class ConnectionGuard final : public QObject {
public:
    ConnectionGuard(QTcpSocket* socket, ShareServerListener* listener, QString address)
        : QObject(socket)
        , m_socket(socket)
        , m_listener(listener)
        , m_address(std::move(address))
        , m_limits(listener->limits())
    {
        setObjectName(kGuardName);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &ConnectionGuard::expired);
        connect(socket, &QIODevice::readyRead, this, &ConnectionGuard::before);
        connect(socket, &QIODevice::bytesWritten, this, &ConnectionGuard::written);
        // Over TLS an answer's bytes wait, encrypted, past bytesWritten: they leave with these.
        if (auto* secure = qobject_cast<QSslSocket*>(socket))
            connect(secure, &QSslSocket::encryptedBytesWritten, this, &ConnectionGuard::written);
        // The connection's memory goes with it, whoever else holds on to it.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // The TLS handshake counts as silence.
        m_deadline.start(m_limits.idle);
    }

    ~ConnectionGuard() override
    {
        if (!m_listener)
            return;
        m_listener->releaseBody(m_address, m_reserved);
        m_listener->release(m_address);
    }

    // QHttpServer has handed a whole request to the server: what it held of it is free.
    void taken()
    {
        m_held = 0;
        m_mark = m_socket->bytesAvailable();
        // Requests read here and not yet taken keep the largest of their bodies allowed.
        if (++m_taken >= m_accepted)
            m_allowed = 0;
    }

private:
    enum class Stage { idle, head, body, answering, refused };
    // Where the reading of a head is: the blank lines and spaces before its request line, the
    // request line, its fields.
    enum class HeadPart { before, requestLine, fields };

    // Runs before QHttpServer reads: what is new since its last turn is peeked, not taken.
    void before()
    {
        if (m_stage == Stage::refused) {
            drain();
            return;
        }
        if (!m_followsServer) {
            // Connected now, so after QHttpServer's own handler: it sees what the server left unread.
            connect(m_socket, &QIODevice::readyRead, this, &ConnectionGuard::after);
            m_followsServer = true;
        }
        const qint64 available = m_socket->bytesAvailable();
        m_mark = available;
        qint64 fresh = qMax<qint64>(0, available - m_unread);
        // The bytes of a body are only counted: a part is not copied again.
        const qint64 counted = qMin(m_bodyLeft, fresh);
        m_bodyLeft -= counted;
        fresh -= counted;
        if (m_stage == Stage::body && m_bodyLeft == 0)
            bodyDone();
        if (fresh > 0)
            feed(m_socket->peek(available).right(fresh));
    }

    // Runs after QHttpServer has read. What it holds of a request not yet handed over may not pass
    // what the reading here let through: past that the two read the stream differently, and the
    // connection is refused rather than trusted.
    void after()
    {
        const qint64 unread = m_socket->bytesAvailable();
        m_held += qMax<qint64>(0, m_mark - unread);
        m_mark = unread;
        m_unread = unread;
        if (m_stage != Stage::refused
            && (m_held > kLongestHead + qMax(kSmallBody, m_allowed) || unread > kLongestHead + m_limits.bodyBytes))
            refuse(0, 400, "bad_request");
    }

    void feed(QByteArray fresh)
    {
        while (!fresh.isEmpty() && m_stage != Stage::refused) {
            if (m_bodyLeft > 0) {
                const qint64 taken = qMin<qint64>(m_bodyLeft, fresh.size());
                m_bodyLeft -= taken;
                fresh.remove(0, taken);
                if (m_bodyLeft == 0)
                    bodyDone();
                continue;
            }
            if (m_head.isEmpty() && m_stage != Stage::head) {
                // A request begins: its head has a while to arrive, however it trickles.
                m_stage = Stage::head;
                m_deadline.start(m_limits.head);
            }
            m_head += fresh;
            fresh.clear();
            const qsizetype end = headEnd();
            if (end < 0 ? m_head.size() > kLongestHead : end > kLongestHead) {
                refuse(0, 431, "too_large");
                return;
            }
            if (end < 0)
                return;
            const qint64 length = contentLength(QByteArrayView(m_head).sliced(m_fieldsFrom, end - m_fieldsFrom));
            fresh = m_head.mid(end);
            m_head.clear();
            m_part = HeadPart::before;
            m_scanned = 0;
            if (length == kUnknownLength) {
                refuse(0, 411, "length_required");
                return;
            }
            if (length == kWrongLength) {
                refuse(0, 400, "bad_request");
                return;
            }
            if (length > m_limits.bodyBytes) {
                refuse(length - qMin<qint64>(length, fresh.size()), 413, "too_large");
                return;
            }
            if (length > kSmallBody) {
                if (!m_listener || !m_listener->reserveBody(m_address, length)) {
                    refuse(length - qMin<qint64>(length, fresh.size()), 429, "rate_limited");
                    return;
                }
                m_reserved = length;
            }
            m_allowed = m_taken < m_accepted ? qMax(m_allowed, length) : length;
            ++m_accepted;
            m_bodyLeft = qMax<qint64>(length, 0);
            if (m_bodyLeft == 0) {
                answering();
            } else {
                m_stage = Stage::body;
                m_deadline.start(m_limits.head + std::chrono::milliseconds(m_bodyLeft * 1000 / m_limits.slowestBytesPerSecond));
            }
        }
    }

    void bodyDone()
    {
        if (m_listener)
            m_listener->releaseBody(m_address, m_reserved);
        m_reserved = 0;
        answering();
    }

    // The whole request is in: the server has it now, and no deadline but a long one runs.
    void answering()
    {
        m_stage = Stage::answering;
        m_deadline.start(m_limits.unanswered);
    }

    void written()
    {
        if (m_stage != Stage::answering && m_stage != Stage::idle)
            return;
        // An answer is on its way: the connection waits for the client to take it, then for the
        // next request.
        m_stage = Stage::idle;
        m_deadline.start(unsentBytes(m_socket) > 0 ? m_limits.stalledAnswer : m_limits.idle);
    }

    void expired()
    {
        if (m_stage == Stage::head || m_stage == Stage::body) {
            // Took too long: told so, and nothing more of it is read.
            m_stage = Stage::refused;
            m_answered = true;
            QObject::disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
            connect(m_socket, &QIODevice::readyRead, this, &ConnectionGuard::drain);
            ShareServerAnswer answer = ShareServerAnswer::error(408, QByteArrayLiteral("request_timeout"));
            answer.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
            writeAnswer(m_socket, answer);
            m_socket->disconnectFromHost();
            // A client that does not take even that is dropped.
            QTimer::singleShot(m_limits.head, m_socket, [socket = m_socket] { socket->abort(); });
            return;
        }
        m_socket->abort();
    }

    static constexpr qint64 kUnknownLength = -2;
    static constexpr qint64 kWrongLength = -3;

    // The end of the head in m_head as QHttpServer finds it, -1 while it has not come. Its request
    // line ends with the first LF; its fields with a line of nothing but an LF or a CRLF.
    qsizetype headEnd()
    {
        for (; m_scanned < m_head.size(); ++m_scanned) {
            const char c = m_head.at(m_scanned);
            if (m_part == HeadPart::before && !isSkippedBeforeRequest(c)) {
                m_part = HeadPart::requestLine;
            } else if (m_part == HeadPart::requestLine && c == '\n') {
                m_part = HeadPart::fields;
                m_fieldsFrom = m_scanned + 1;
            } else if (m_part == HeadPart::fields && c == '\n') {
                const qsizetype line = m_scanned + 1 - m_fieldsFrom;
                const auto at = [this](qsizetype back) { return m_head.at(m_scanned - back); };
                if (line == 1 || (line == 2 && at(1) == '\r') || at(1) == '\n' || (line >= 3 && at(1) == '\r' && at(2) == '\n'))
                    return ++m_scanned;
            }
        }
        return -1;
    }

    // The length of the body as QHttpServer reads it from the fields; a length it might read
    // otherwise is wrong.
    static qint64 contentLength(QByteArrayView lines)
    {
        const auto fields = headFields(lines);
        if (!fields)
            return kWrongLength;
        std::optional<QByteArray> length;
        for (const auto& [name, value] : *fields) {
            // A body of unknown length may be of any length and come for ever.
            if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 && value.toLower() != "identity")
                return kUnknownLength;
            // QHttpServer goes by the first; any other must say the same.
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                if (length && *length != value)
                    return kWrongLength;
                length = value;
            }
        }
        if (!length)
            return 0;
        if (length->isEmpty() || length->size() > 18
            || !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return kWrongLength;
        return length->toLongLong();
    }

    // Takes the connection from QHttpServer; the rest of the body is read and dropped, so that the
    // client, still sending, reads the answer rather than a reset connection.
    void refuse(qint64 bodyLeft, int status, const QByteArray& code)
    {
        m_stage = Stage::refused;
        m_status = status;
        m_code = code;
        QObject::disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
        connect(m_socket, &QIODevice::readyRead, this, &ConnectionGuard::drain);
        // What is dropped is taken a little at a time: the system's buffer for a connection grows
        // to tens of MiB, and over TLS each byte taken is held up to three times on its way in.
        // (QHttpServer, while it reads, needs a whole request in the socket's buffer.)
        m_socket->setReadBufferSize(kReadAtOnce);
        m_bodyLeft = bodyLeft;
        // The body still has its deadline.
        m_deadline.start(m_limits.head + std::chrono::milliseconds(m_bodyLeft * 1000 / m_limits.slowestBytesPerSecond));
        m_socket->readAll();
        drain();
    }

    void drain()
    {
        m_bodyLeft -= m_socket->readAll().size();
        if (m_bodyLeft > 0 || m_answered)
            return;
        m_answered = true;
        ShareServerAnswer answer = ShareServerAnswer::error(m_status, m_code);
        if (m_status == 429)
            answer.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("5")});
        answer.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
        writeAnswer(m_socket, answer);
        m_socket->disconnectFromHost();
        QTimer::singleShot(m_limits.stalledAnswer, m_socket, [socket = m_socket] { socket->abort(); });
    }

    QTcpSocket* m_socket;
    QPointer<ShareServerListener> m_listener;
    QString m_address;
    ShareServerLimits m_limits;
    QTimer m_deadline;
    Stage m_stage = Stage::idle;
    // The head under way, from its first byte.
    QByteArray m_head;
    HeadPart m_part = HeadPart::before;
    qsizetype m_scanned = 0;
    qsizetype m_fieldsFrom = 0;
    qint64 m_bodyLeft = 0;
    qint64 m_unread = 0;
    // What QHttpServer has read of a request it has not handed over yet, and the bytes it had to
    // read when it last started.
    qint64 m_held = 0;
    qint64 m_mark = 0;
    // Requests read here (their heads) and taken by QHttpServer, and the largest body among those
    // not yet taken.
    qint64 m_accepted = 0;
    qint64 m_taken = 0;
    qint64 m_allowed = 0;
    qint64 m_reserved = 0;
    bool m_followsServer = false;
    bool m_answered = false;
    int m_status = 413;
    QByteArray m_code;
};

} // namespace

ShareServerListener::ShareServerListener(std::optional<QSslConfiguration> tls, ShareServerLimits limits, QObject* parent)
    : QTcpServer(parent)
    , m_tls(std::move(tls))
    , m_limits(limits)
{
}

bool ShareServerListener::reserveBody(const QString& address, qint64 bytes)
{
    qint64& fromAddress = m_bodiesPerAddress[address];
    if (m_bodies + bytes > m_limits.bodyBudget || (m_tls && fromAddress + bytes > m_limits.bodyBudgetPerAddress)) {
        if (fromAddress == 0)
            m_bodiesPerAddress.remove(address);
        return false;
    }
    m_bodies += bytes;
    fromAddress += bytes;
    return true;
}

void ShareServerListener::releaseBody(const QString& address, qint64 bytes)
{
    if (bytes <= 0)
        return;
    m_bodies -= bytes;
    const auto it = m_bodiesPerAddress.find(address);
    if (it != m_bodiesPerAddress.end() && (*it -= bytes) <= 0)
        m_bodiesPerAddress.erase(it);
}

void ShareServerListener::requestTaken(QTcpSocket* socket)
{
    if (auto* guard = socket->findChild<QObject*>(kGuardName, Qt::FindDirectChildrenOnly))
        static_cast<ConnectionGuard*>(guard)->taken();
}

void ShareServerListener::release(const QString& address)
{
    --m_connections;
    const auto it = m_perAddress.find(address);
    if (it != m_perAddress.end() && --*it <= 0)
        m_perAddress.erase(it);
    Q_EMIT connectionClosed();
    // Called as a connection is destroyed: the next one is taken once that is over.
    QMetaObject::invokeMethod(this, &ShareServerListener::takeWaiting, Qt::QueuedConnection);
}

void ShareServerListener::takeWaiting()
{
    bool served = false;
    while (m_connections < m_limits.connections && !m_waiting.empty()) {
        const qintptr handle = m_waiting.front();
        m_waiting.pop_front();
        served = serve(handle) || served;
    }
    if (served)
        Q_EMIT newConnection();
    if (m_connections < m_limits.connections && m_waiting.empty())
        resumeAccepting();
}

void ShareServerListener::incomingConnection(qintptr handle)
{
    // Past the cap the listening socket is left alone: the system queues what comes. QTcpServer
    // takes what is queued already in one go; those wait here (a few, up to a backlog's worth).
    if (m_connections >= m_limits.connections) {
        pauseAccepting();
        if (m_waiting.size() < kWaitingConnections)
            m_waiting.push_back(handle);
        else
            ::close(int(handle));
        return;
    }
    serve(handle);
}

bool ShareServerListener::serve(qintptr handle)
{
    QTcpSocket* socket = nullptr;
    if (m_tls) {
        auto* secure = new QSslSocket(this);
        if (!secure->setSocketDescriptor(handle)) {
            delete secure;
            return false;
        }
        secure->setSslConfiguration(*m_tls);
        // A client that fails the handshake is dropped; nothing of it reaches the HTTP server.
        connect(secure, &QSslSocket::sslErrors, secure, [secure] { secure->abort(); });
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return false;
        }
    }
    const QString address = socket->peerAddress().toString();
    if (m_tls && m_perAddress.value(address) >= m_limits.connectionsPerAddress) {
        socket->abort();
        delete socket;
        return false;
    }
    ++m_connections;
    ++m_perAddress[address];
    if (m_connections >= m_limits.connections)
        pauseAccepting();
    new ConnectionGuard(socket, this, address);
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        secure->startServerEncryption();
    addPendingConnection(socket);
    return true;
}

} // namespace vl::share::server
