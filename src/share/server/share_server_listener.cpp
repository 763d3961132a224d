#include "share/server/share_server_listener.h"

#include "share/server/share_server_http.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <sys/socket.h>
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

// The most a connection's socket holds of what the client sent and QHttpServer has not read yet,
// between large bodies: a head and a small body. Past it the rest waits in the system, and the
// client with it; so a client pipelining requests has at most this much read for it at a time.
constexpr qint64 kReadBetweenBodies = kLongestHead + kSmallBody;
// Answers a connection may leave unread while it sends more requests: past this (well above what a
// file being sent keeps waiting) the connection ends.
constexpr qint64 kMostUnsentAnswers = 4 << 20;
// A refused client silent this long has stopped sending what it had under way.
constexpr std::chrono::milliseconds kQuietBeforeClosing(500);
// What each request holds before it is whole without counting against the budget of requests
// without a valid token or session: the owner's heads (a token or a cookie and a few fields) fit
// in it, so that strangers filling that budget never refuse them before they are read.
constexpr qint64 kUncountedRequest = 4 * 1024;

} // namespace

QString shareServerAddressKey(const QString& address)
{
    const QHostAddress host(address);
    bool isV4 = false;
    const quint32 v4 = host.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    Q_IPV6ADDR v6 = host.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        v6[i] = 0;
    return QHostAddress(v6).toString() + QStringLiteral("/64");
}

QString shareServerNetworkKey(const QString& address)
{
    const QHostAddress host(address);
    bool isV4 = false;
    const quint32 v4 = host.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4 & 0xffffff00u).toString() + QStringLiteral("/24");
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    Q_IPV6ADDR v6 = host.toIPv6Address();
    for (int i = 6; i < 16; ++i)
        v6[i] = 0;
    return QHostAddress(v6).toString() + QStringLiteral("/48");
}

// Follows the requests on one connection: their heads, how much of each body is still to come,
// and the deadline of each stage.
class ShareServerConnectionGuard final : public QObject {
public:
    ShareServerConnectionGuard(QTcpSocket* socket, ShareServerListener* listener, const QString& address)
        : QObject(socket)
        , m_socket(socket)
        , m_listener(listener)
        , m_address(shareServerAddressKey(address))
        , m_network(shareServerNetworkKey(address))
        , m_limits(listener->limits())
    {
        setObjectName(kGuardName);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &ShareServerConnectionGuard::expired);
        connect(socket, &QIODevice::readyRead, this, &ShareServerConnectionGuard::before);
        connect(socket, &QIODevice::bytesWritten, this, &ShareServerConnectionGuard::written);
        // Over TLS an answer's bytes wait, encrypted, past bytesWritten: they leave with these.
        if (auto* secure = qobject_cast<QSslSocket*>(socket))
            connect(secure, &QSslSocket::encryptedBytesWritten, this, &ShareServerConnectionGuard::written);
        // The connection's memory goes with it, whoever else holds on to it.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        m_socket->setReadBufferSize(kReadBetweenBodies);
        // The TLS handshake counts as silence.
        m_deadline.start(m_limits.idle);
        m_silentSince.start();
    }

    ~ShareServerConnectionGuard() override
    {
        if (!m_listener)
            return;
        m_listener->releaseBody(m_address, m_reserved);
        m_listener->releaseStrangers(m_address, m_strangerBytes);
        m_listener->releaseAnswers(m_address, m_answersWaiting);
        if (m_counted)
            m_listener->release(this);
    }

    const QString& address() const { return m_address; }
    const QString& network() const { return m_network; }

    // What ending the connection would cost: a request under way (its head, its body, its answer,
    // a file still being sent), the owner's idle connection, or a stranger's idle one.
    enum class Standing { busy, owners, strangers };
    Standing standing() const
    {
        if (m_stage == Stage::refused)
            return Standing::strangers;
        if (m_stage != Stage::idle || unsentBytes(m_socket) > 0 || isSendingFile(m_socket))
            return Standing::busy;
        return m_owners ? Standing::owners : Standing::strangers;
    }
    // How long it has been silent between requests (or since it was made).
    qint64 silentMs() const { return m_silentSince.elapsed(); }
    // The listener no longer counts it (it counted it until now).
    void forget() { m_counted = false; }
    // Ends the connection to make room for another.
    void evict() { m_socket->abort(); }

    void signedIn() { m_owners = true; }

    // The bytes of answers waiting on the connection that count against the strangers' budget.
    qint64 answersWaiting() const { return m_answersWaiting; }
    // Nothing more is read, and the connection ends, reset: what waits for it in the system goes
    // too (closed in order, a client reading nothing keeps it there for minutes).
    void cutOff()
    {
        endHolding();
        m_stage = Stage::refused;
        QObject::disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
        if (m_listener)
            m_listener->releaseAnswers(m_address, std::exchange(m_answersWaiting, 0));
        const linger reset{1, 0};
        ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        m_socket->abort();
    }

    // Memory for bodies is wanted: an owner's body under way keeps the floor from now on.
    void pressed()
    {
        if (m_stage == Stage::body && m_requestOwners)
            pace();
    }

    // QHttpServer has handed a whole request to the server: what it held of it is free.
    void taken()
    {
        m_held = 0;
        m_mark = available();
        // Requests read here and not yet taken keep the largest of their bodies allowed.
        if (++m_taken >= m_accepted)
            m_allowed = 0;
        limitReading();
    }

    // The answer to the request just handed to the server comes later (a password being checked,
    // a video's parts joined), and HTTP/1.1 answers requests in the order they came: until it is
    // written, QHttpServer reads nothing more of the connection, so the requests sent behind it
    // wait their turn. They are read here as ever (their heads, deadlines and budgets) and stay
    // in the socket's buffer, hidden from QHttpServer by a transaction that has read past them;
    // what the buffer cannot take waits in the system.
    void hold()
    {
        // Only between requests: QHttpServer's own transaction is under way while it reads one.
        if (m_holding || m_stage == Stage::refused || m_socket->isTransactionStarted())
            return;
        m_holding = true;
        m_socket->startTransaction();
        hide();
    }

    // The late answer is written (or waits behind a file being sent): QHttpServer reads the
    // requests behind it, in turn, from where it stopped.
    void resume()
    {
        if (!endHolding())
            return;
        if (m_socket->bytesAvailable() > 0 && m_socket->state() == QAbstractSocket::ConnectedState)
            QMetaObject::invokeMethod(m_socket, &QIODevice::readyRead, Qt::QueuedConnection);
    }

private:
    enum class Stage { idle, head, body, answering, refused };
    // Where the reading of a head is: the blank lines and spaces before its request line, the
    // request line, its fields.
    enum class HeadPart { before, requestLine, fields };

    // What the socket holds that QHttpServer has not read, hidden from it or not.
    qint64 available() const { return m_socket->bytesAvailable() + m_hidden; }

    // What has come while the connection waits for a late answer is passed over by the transaction
    // (QHttpServer, whose read goes on from there, finds nothing).
    void hide() { m_hidden += qMax<qint64>(0, m_socket->skip(m_socket->bytesAvailable())); }

    // Whether the connection was waiting for a late answer; what it hid is in view again.
    bool endHolding()
    {
        if (!m_holding)
            return false;
        m_holding = false;
        m_hidden = 0;
        m_socket->rollbackTransaction();
        return true;
    }

    // Runs before QHttpServer reads: what is new since its last turn is peeked, not taken.
    void before()
    {
        if (m_stage == Stage::refused) {
            m_socket->readAll();
            return;
        }
        if (!m_followsServer) {
            // Connected now, so after QHttpServer's own handler: it sees what the server left unread.
            connect(m_socket, &QIODevice::readyRead, this, &ShareServerConnectionGuard::after);
            m_followsServer = true;
        }
        const qint64 available = this->available();
        m_mark = available;
        qint64 fresh = qMax<qint64>(0, available - m_unread);
        // The bytes of a body are only counted: a part is not copied again.
        const qint64 counted = qMin(m_bodyLeft, fresh);
        fresh -= counted;
        if (counted > 0)
            bodyArrived(counted);
        // Only the new bytes are read; they follow what the socket held already (and what it
        // hides, all of which came before them). Between bodies the socket holds little
        // (kReadBetweenBodies), so the copy stays small.
        if (fresh > 0 && m_stage != Stage::refused) {
            const QByteArray bytes = m_socket->peek(m_socket->bytesAvailable());
            feed(QByteArrayView(bytes).last(qMin<qint64>(fresh, bytes.size())));
        }
        limitReading();
        if (m_holding)
            hide();
    }

    // Runs after QHttpServer has read. What it holds of a request not yet handed over may not pass
    // what the reading here let through: past that the two read the stream differently, and the
    // connection is refused rather than trusted.
    void after()
    {
        const qint64 unread = available();
        m_held += qMax<qint64>(0, m_mark - unread);
        m_mark = unread;
        m_unread = unread;
        if (m_stage == Stage::refused)
            return;
        if (m_held > kLongestHead + qMax(kSmallBody, m_allowed) || unread > kLongestHead + m_limits.bodyBytes) {
            refuse(400, "bad_request");
            return;
        }
        // Requests sent on while the answers to those before wait unread: no more is read, and the
        // connection ends.
        if (unsentBytes(m_socket) > kMostUnsentAnswers) {
            cutOff();
            return;
        }
        // QHttpServer has answered what it read (the answers it had at hand).
        countAnswers();
    }

    // Counts the answers waiting on a stranger's connection against the budget for them; the
    // owner's are his own business. Past the budget a connection ends, this one or another.
    void countAnswers()
    {
        if (!m_listener || m_stage == Stage::refused)
            return;
        const qint64 now = m_owners ? 0 : unsentBytes(m_socket);
        if (now != m_answersWaiting)
            m_listener->answersWaiting(this, std::exchange(m_answersWaiting, now), now);
    }

    // Counts the answers once the other handlers of what just left have run: a file being sent
    // writes its next chunks then.
    void countAnswersSoon()
    {
        if (m_countQueued)
            return;
        m_countQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_countQueued = false;
                countAnswers();
            },
            Qt::QueuedConnection);
    }

    // A large body still to come may fill the socket; otherwise it holds a head and a small body.
    void limitReading()
    {
        if (m_stage == Stage::refused)
            return;
        const bool large = m_bodyLeft > kSmallBody || (m_taken < m_accepted && m_allowed > kSmallBody);
        m_socket->setReadBufferSize(large ? 0 : kReadBetweenBodies);
    }

    // `bytes` of the body under way have come.
    void bodyArrived(qint64 bytes)
    {
        m_bodyLeft -= bytes;
        m_bodyReceived += bytes;
        if (m_stage != Stage::body)
            return;
        if (!m_requestOwners && !countUnfinished(bytes))
            return;
        if (m_bodyLeft == 0) {
            bodyDone();
            return;
        }
        pace();
    }

    // The deadline of the body under way. The owner's body may come as slowly as his link takes
    // it, as long as it moves; while the memory it holds is wanted, and always for a stranger's
    // small body, it keeps the floor on average and is never silent for longer than a head may take.
    void pace()
    {
        if (m_requestOwners && !(m_listener && m_listener->isUnderPressure())) {
            m_deadline.start(m_limits.bodySilence);
            return;
        }
        const qint64 earned = m_limits.head.count() + m_bodyReceived * 1000 / m_limits.slowestBytesPerSecond
            - m_bodyClock.elapsed();
        m_deadline.start(std::chrono::milliseconds(std::clamp<qint64>(earned, 1, m_limits.head.count())));
    }

    // `bytes` more of a request without a valid token or session that is not whole yet; false when
    // the budget for them has no room (the request is refused).
    bool countUnfinished(qint64 bytes)
    {
        if (m_stage == Stage::refused)
            return false;
        m_requestBytes += bytes;
        const qint64 wanted = qMax<qint64>(0, m_requestBytes - kUncountedRequest);
        if (wanted <= m_strangerBytes)
            return true;
        if (!m_listener || !m_listener->reserveStrangers(m_address, wanted - m_strangerBytes)) {
            refuse(429, "rate_limited");
            return false;
        }
        m_strangerBytes = wanted;
        return true;
    }

    // The request under way is whole (or the owner's): what it counted is free.
    void releaseUnfinished()
    {
        m_requestBytes = 0;
        if (m_listener)
            m_listener->releaseStrangers(m_address, std::exchange(m_strangerBytes, 0));
    }

    void feed(QByteArrayView bytes)
    {
        while (!bytes.isEmpty() && m_stage != Stage::refused) {
            if (m_bodyLeft > 0) {
                const qint64 taken = qMin<qint64>(m_bodyLeft, bytes.size());
                bytes = bytes.sliced(taken);
                bodyArrived(taken);
                continue;
            }
            if (m_stage != Stage::head) {
                // A request begins: its head has a while to arrive, however it trickles.
                m_stage = Stage::head;
                m_deadline.start(m_limits.head);
            }
            // The head is read where it lies; only the start of one cut off by the end of what
            // came is kept until the rest comes.
            qsizetype used = 0;
            qsizetype end = -1;
            if (m_head.isEmpty()) {
                const QByteArrayView start = bytes.first(qMin<qsizetype>(bytes.size(), kLongestHead + 1));
                end = headEnd(start);
                if (end < 0) {
                    if (start.size() > kLongestHead) {
                        refuse(431, "too_large");
                        return;
                    }
                    if (!countUnfinished(start.size()))
                        return;
                    m_head = start.toByteArray();
                    return;
                }
                used = end;
                if (!countUnfinished(end) || !headRead(bytes.first(end)))
                    return;
            } else {
                const qsizetype before = m_head.size();
                const qsizetype take = qMin<qsizetype>(bytes.size(), kLongestHead + 1 - before);
                m_head.append(bytes.first(take));
                end = headEnd(m_head);
                if (end < 0) {
                    if (m_head.size() > kLongestHead) {
                        refuse(431, "too_large");
                        return;
                    }
                    countUnfinished(take);
                    return;
                }
                used = end - before;
                const QByteArray head = std::exchange(m_head, QByteArray());
                if (!countUnfinished(used) || !headRead(QByteArrayView(head).first(end)))
                    return;
            }
            bytes = bytes.sliced(used);
        }
    }

    // A whole head; false when the connection was refused for it.
    bool headRead(QByteArrayView head)
    {
        const qsizetype fieldsFrom = m_fieldsFrom;
        m_head.clear();
        m_part = HeadPart::before;
        m_scanned = 0;
        if (head.size() > kLongestHead) {
            refuse(431, "too_large");
            return false;
        }
        const auto fields = headFields(head.sliced(fieldsFrom));
        const qint64 length = contentLength(fields);
        if (length == kUnknownLength) {
            refuse(411, "length_required");
            return false;
        }
        if (length == kWrongLength) {
            refuse(400, "bad_request");
            return false;
        }
        // A body that will not be taken is not waited for: the answer goes at once.
        if (length > m_limits.bodyBytes) {
            refuse(413, "too_large");
            return false;
        }
        // The owner's computers and browser: what they send is not held to the budget of strangers.
        QList<std::pair<QByteArray, QByteArray>> named;
        for (const auto& [name, value] : *fields)
            named.append({name.toByteArray(), value});
        m_requestOwners = m_listener && m_listener->isAuthorised(named);
        m_owners = m_requestOwners;
        if (m_requestOwners)
            releaseUnfinished();
        if (length > kSmallBody) {
            // Memory for a large body is only for the owner's computers and browser.
            if (!m_requestOwners) {
                refuse(403, "account_required");
                return false;
            }
            if (!m_listener->reserveBody(m_address, length)) {
                refuse(429, "rate_limited");
                return false;
            }
            m_reserved = length;
        }
        m_allowed = m_taken < m_accepted ? qMax(m_allowed, length) : length;
        ++m_accepted;
        m_bodyLeft = qMax<qint64>(length, 0);
        m_bodyReceived = 0;
        if (m_bodyLeft == 0) {
            answering();
        } else {
            m_stage = Stage::body;
            m_bodyClock.start();
            m_deadline.start(m_requestOwners ? m_limits.bodySilence : m_limits.head);
        }
        return true;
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
        releaseUnfinished();
        m_stage = Stage::answering;
        m_deadline.start(m_limits.unanswered);
    }

    void written()
    {
        countAnswersSoon();
        if (m_stage == Stage::refused) {
            closeWriting();
            return;
        }
        if (m_stage != Stage::answering && m_stage != Stage::idle)
            return;
        // An answer is on its way: the connection waits for the client to take it, then for the
        // next request.
        if (m_stage != Stage::idle || unsentBytes(m_socket) > 0)
            m_silentSince.start();
        m_stage = Stage::idle;
        m_deadline.start(unsentBytes(m_socket) > 0 ? m_limits.stalledAnswer : m_limits.idle);
    }

    void expired()
    {
        if (m_stage == Stage::head || m_stage == Stage::body) {
            // Took too long: told so, and nothing more of it is read.
            refuse(408, "request_timeout");
            return;
        }
        m_socket->abort();
    }

    static constexpr qint64 kUnknownLength = -2;
    static constexpr qint64 kWrongLength = -3;

    // The end of the head that starts `head` as QHttpServer finds it, -1 while it has not come
    // (what was scanned is not scanned again). Its request line ends with the first LF; its fields
    // with a line of nothing but an LF or a CRLF.
    qsizetype headEnd(QByteArrayView head)
    {
        for (; m_scanned < head.size(); ++m_scanned) {
            const char c = head.at(m_scanned);
            if (m_part == HeadPart::before && !isSkippedBeforeRequest(c)) {
                m_part = HeadPart::requestLine;
            } else if (m_part == HeadPart::requestLine && c == '\n') {
                m_part = HeadPart::fields;
                m_fieldsFrom = m_scanned + 1;
            } else if (m_part == HeadPart::fields && c == '\n') {
                const qsizetype line = m_scanned + 1 - m_fieldsFrom;
                const auto at = [&](qsizetype back) { return head.at(m_scanned - back); };
                if (line == 1 || (line == 2 && at(1) == '\r') || at(1) == '\n' || (line >= 3 && at(1) == '\r' && at(2) == '\n'))
                    return ++m_scanned;
            }
        }
        return -1;
    }

    // The length of the body as QHttpServer reads it from the fields; a length it might read
    // otherwise is wrong.
    static qint64 contentLength(const std::optional<QList<std::pair<QByteArrayView, QByteArray>>>& fields)
    {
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

    // Takes the connection from QHttpServer and answers at once: nothing more of it is read but to
    // be dropped, for a short while, so that a client still sending reads the answer rather than a
    // reset connection; the server's side is closed once the answer has left.
    void refuse(int status, const QByteArray& code)
    {
        // What it hid is dropped with the rest.
        endHolding();
        m_stage = Stage::refused;
        m_bodyLeft = 0;
        m_head = QByteArray();
        QObject::disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
        connect(m_socket, &QIODevice::readyRead, this, [this] {
            m_socket->readAll();
            // Over TLS the connection is closed once the client has stopped sending a while.
            if (m_quiet.isActive())
                m_quiet.start();
        });
        // What is dropped is taken a little at a time: the system's buffer for a connection grows
        // to tens of MiB, and over TLS each byte taken is held up to three times on its way in.
        m_socket->setReadBufferSize(kReadAtOnce);
        m_socket->readAll();
        // What QHttpServer holds of the request stays until the connection ends: so does what it
        // counted against the budget of strangers' requests.
        if (m_listener)
            m_listener->releaseBody(m_address, std::exchange(m_reserved, 0));
        ShareServerAnswer answer = ShareServerAnswer::error(status, code);
        if (status == 429)
            answer.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("5")});
        answer.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
        writeAnswer(m_socket, answer);
        m_socket->flush();
        // The same short while whatever the head declared; then the connection ends.
        m_deadline.start(m_limits.head);
        closeWriting();
    }

    // Once the refusal has left: the client reads it and then the end of the connection. Plain,
    // the server's side is shut at once; over TLS the end (close_notify) closes the connection
    // whole, which resets it while the client still sends, so it waits until the client has been
    // silent a moment (or the deadline comes).
    void closeWriting()
    {
        if (m_writingClosed || unsentBytes(m_socket) > 0 || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_writingClosed = true;
        if (!qobject_cast<QSslSocket*>(m_socket)) {
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
            return;
        }
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(kQuietBeforeClosing);
        connect(&m_quiet, &QTimer::timeout, m_socket, [socket = m_socket] { socket->disconnectFromHost(); });
        m_quiet.start();
    }

    QTcpSocket* m_socket;
    QPointer<ShareServerListener> m_listener;
    QString m_address;
    QString m_network;
    ShareServerLimits m_limits;
    QTimer m_deadline;
    QTimer m_quiet;
    Stage m_stage = Stage::idle;
    // The start of a head cut off by the end of what had come.
    QByteArray m_head;
    HeadPart m_part = HeadPart::before;
    qsizetype m_scanned = 0;
    qsizetype m_fieldsFrom = 0;
    qint64 m_bodyLeft = 0;
    // The body under way: what has come of it, since when.
    qint64 m_bodyReceived = 0;
    QElapsedTimer m_bodyClock;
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
    // Bytes of the request under way while it is not whole, and those of them held against the
    // budget of strangers' requests.
    qint64 m_requestBytes = 0;
    qint64 m_strangerBytes = 0;
    // The request under way showed a valid token or session; the connection is the owner's (its
    // last request showed one, or he signed in on it).
    bool m_requestOwners = false;
    bool m_owners = false;
    QElapsedTimer m_silentSince;
    bool m_followsServer = false;
    // What of the answers waiting on the connection is counted against the strangers' budget, and
    // whether a count is due.
    qint64 m_answersWaiting = 0;
    bool m_countQueued = false;
    bool m_writingClosed = false;
    bool m_counted = true;
    // Waiting for a late answer: QHttpServer reads nothing more meanwhile; the bytes come since
    // are hidden from it.
    bool m_holding = false;
    qint64 m_hidden = 0;
};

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
        // The bodies holding the memory keep the floor from now on, so that one on a stalled
        // link does not keep this one out for long.
        m_bodyRefused.start();
        for (ShareServerConnectionGuard* guard : m_guards)
            guard->pressed();
        return false;
    }
    m_bodies += bytes;
    fromAddress += bytes;
    return true;
}

bool ShareServerListener::isUnderPressure() const
{
    // As long as a refused client waits before it tries again (its Retry-After), and a while more.
    return m_bodyRefused.isValid() && m_bodyRefused.elapsed() < m_limits.head.count();
}

bool ShareServerListener::reserveStrangers(const QString& address, qint64 bytes)
{
    qint64& fromAddress = m_strangersPerAddress[address];
    if (m_strangers + bytes > m_limits.strangersBudget
        || (m_tls && fromAddress + bytes > m_limits.strangersBudgetPerAddress)) {
        if (fromAddress == 0)
            m_strangersPerAddress.remove(address);
        return false;
    }
    m_strangers += bytes;
    fromAddress += bytes;
    return true;
}

namespace {

// Gives back `bytes` of a budget held in all and per address; an address that holds none is forgotten.
void giveBack(qint64& total, QHash<QString, qint64>& perAddress, const QString& address, qint64 bytes)
{
    if (bytes <= 0)
        return;
    total -= bytes;
    const auto it = perAddress.find(address);
    if (it != perAddress.end() && (*it -= bytes) <= 0)
        perAddress.erase(it);
}

} // namespace

void ShareServerListener::releaseStrangers(const QString& address, qint64 bytes)
{
    giveBack(m_strangers, m_strangersPerAddress, address, bytes);
}

void ShareServerListener::releaseBody(const QString& address, qint64 bytes)
{
    giveBack(m_bodies, m_bodiesPerAddress, address, bytes);
}

void ShareServerListener::releaseAnswers(const QString& address, qint64 bytes)
{
    giveBack(m_strangersAnswers, m_strangersAnswersPerAddress, address, bytes);
}

void ShareServerListener::answersWaiting(ShareServerConnectionGuard* guard, qint64 before, qint64 now)
{
    const QString address = guard->address();
    if (now < before) {
        releaseAnswers(address, before - now);
        return;
    }
    m_strangersAnswers += now - before;
    m_strangersAnswersPerAddress[address] += now - before;
    // Behind the proxy every connection comes from it: only the budget in all applies.
    const auto fromAddress = [&] { return m_strangersAnswersPerAddress.value(address); };
    for (;;) {
        const bool addressFull = m_tls && fromAddress() > m_limits.strangersAnswersPerAddress;
        if (!addressFull && m_strangersAnswers <= m_limits.strangersAnswers)
            return;
        // The one holding the most: so a few slow readers make room, rather than many that read.
        ShareServerConnectionGuard* chosen = nullptr;
        for (ShareServerConnectionGuard* other : m_guards) {
            if (addressFull && other->address() != address)
                continue;
            if (other->answersWaiting() > 0 && (!chosen || other->answersWaiting() > chosen->answersWaiting()))
                chosen = other;
        }
        if (!chosen)
            return;
        chosen->cutOff();
    }
}

namespace {

// The guard following the requests on `socket`, if any.
ShareServerConnectionGuard* guardOf(QTcpSocket* socket)
{
    return static_cast<ShareServerConnectionGuard*>(socket->findChild<QObject*>(kGuardName, Qt::FindDirectChildrenOnly));
}

} // namespace

void ShareServerListener::requestTaken(QTcpSocket* socket)
{
    if (auto* guard = guardOf(socket))
        guard->taken();
}

void ShareServerListener::holdRequests(QTcpSocket* socket)
{
    if (auto* guard = guardOf(socket))
        guard->hold();
}

void ShareServerListener::resumeRequests(QTcpSocket* socket)
{
    if (auto* guard = guardOf(socket))
        guard->resume();
}

void ShareServerListener::signedIn(QTcpSocket* socket)
{
    if (auto* guard = guardOf(socket))
        guard->signedIn();
}

void ShareServerListener::release(ShareServerConnectionGuard* guard)
{
    --m_connections;
    const auto counted = [](QHash<QString, int>& counts, const QString& key) {
        const auto it = counts.find(key);
        if (it != counts.end() && --*it <= 0)
            counts.erase(it);
    };
    counted(m_perAddress, guard->address());
    counted(m_perNetwork, guard->network());
    m_guards.remove(guard);
    guard->forget();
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
    // Over TLS every connection is looked at: a full server makes room for a caller from a network
    // holding few connections, or drops him at once.
    if (m_tls) {
        serve(handle);
        return;
    }
    // Behind the proxy, past the cap the listening socket is left alone: the system queues what
    // comes. QTcpServer takes what is queued already in one go; those wait here (a few, up to a
    // backlog's worth).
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

bool ShareServerListener::makeRoomFor(const QString& network)
{
    const int callers = m_perNetwork.value(network);
    // Strangers' connections first, then the owner's; of each, the network holding the most, and
    // in it the connection silent longest. A connection with a request under way is never ended.
    using Standing = ShareServerConnectionGuard::Standing;
    for (const Standing standing : {Standing::strangers, Standing::owners}) {
        ShareServerConnectionGuard* chosen = nullptr;
        int most = 0;
        qint64 silentMs = -1;
        for (ShareServerConnectionGuard* guard : m_guards) {
            if (guard->standing() != standing)
                continue;
            const int holds = m_perNetwork.value(guard->network());
            // The owner's few connections are not given up to a network that holds as many.
            if (standing == Standing::owners && holds <= callers)
                continue;
            const qint64 silent = guard->silentMs();
            if (holds > most || (holds == most && silent > silentMs)) {
                chosen = guard;
                most = holds;
                silentMs = silent;
            }
        }
        if (chosen) {
            release(chosen);
            chosen->evict();
            return true;
        }
    }
    return false;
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
    const QString key = shareServerAddressKey(address);
    const QString network = shareServerNetworkKey(address);
    if (m_tls
        && (m_perAddress.value(key) >= m_limits.connectionsPerAddress
            || m_perNetwork.value(network) >= m_limits.connectionsPerNetwork
            || (m_connections >= m_limits.connections && !makeRoomFor(network)))) {
        socket->abort();
        delete socket;
        return false;
    }
    ++m_connections;
    ++m_perAddress[key];
    ++m_perNetwork[network];
    if (!m_tls && m_connections >= m_limits.connections)
        pauseAccepting();
    m_guards.push_back(new ShareServerConnectionGuard(socket, this, address));
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        secure->startServerEncryption();
    addPendingConnection(socket);
    return true;
}

} // namespace vl::share::server
