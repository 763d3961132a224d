#include "share/server/share_server_http.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <deque>

namespace vl::share::server {

namespace {

const QString kFilePumpName = QStringLiteral("vl-file-pump");

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 206: return "Partial Content";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return "Status";
    }
}

QByteArray head(int status, const ShareServerFields& headers, qint64 length)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    return text;
}

// The bytes written to the socket that have not left yet.
qint64 socketUnsent(const QTcpSocket* socket)
{
    const auto* secure = qobject_cast<const QSslSocket*>(socket);
    return socket->bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0);
}

// Sends a file's bytes as the connection takes them: at most a few chunks wait in its buffer. The
// answers to the requests after it (a client may send them without waiting for this one) wait here
// for their turn, in order: written at once, their bytes went out in the middle of the file's.
class FilePump final : public QObject {
public:
    // An answer waiting for the file before it: its bytes (a file's head), and the file that
    // follows them, if any.
    struct Waiting {
        QByteArray bytes;
        bool close = false;
        QString path;
        qint64 offset = 0;
        qint64 length = -1;
    };

    FilePump(QTcpSocket* socket, std::unique_ptr<QFile> file, qint64 length, bool close)
        : QObject(socket)
        , m_socket(socket)
        , m_file(std::move(file))
        , m_left(length)
        , m_close(close)
    {
        setObjectName(kFilePumpName);
        connect(socket, &QIODevice::bytesWritten, this, &FilePump::pump);
        if (auto* secure = qobject_cast<QSslSocket*>(socket))
            connect(secure, &QSslSocket::encryptedBytesWritten, this, &FilePump::pump);
        pump();
    }

    // The pump still sending on `socket`, if any.
    static FilePump* of(const QTcpSocket* socket)
    {
        // Only a pump still sending carries the name.
        return static_cast<FilePump*>(socket->findChild<QObject*>(kFilePumpName, Qt::FindDirectChildrenOnly));
    }

    void queue(Waiting answer)
    {
        m_waitingBytes += answer.bytes.size();
        m_waiting.push_back(std::move(answer));
    }
    qint64 waitingBytes() const { return m_waitingBytes; }

private:
    static constexpr qint64 chunk = 256 * 1024;

    void pump()
    {
        for (;;) {
            while (m_left > 0 && socketUnsent(m_socket) < 4 * chunk) {
                const QByteArray bytes = m_file->read(qMin(chunk, m_left));
                if (bytes.isEmpty()) {
                    m_socket->abort();
                    finish();
                    return;
                }
                m_left -= bytes.size();
                m_socket->write(bytes);
            }
            if (m_left > 0)
                return;
            if (m_close) {
                m_socket->disconnectFromHost();
                finish();
                return;
            }
            if (m_waiting.empty()) {
                finish();
                return;
            }
            Waiting next = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_waitingBytes -= next.bytes.size();
            m_socket->write(next.bytes);
            m_close = next.close;
            if (next.length < 0)
                continue;
            auto file = std::make_unique<QFile>(next.path);
            if (!file->open(QIODevice::ReadOnly) || !file->seek(next.offset)) {
                // Gone since it was asked for: its head is out, so the connection ends.
                m_socket->abort();
                finish();
                return;
            }
            m_file = std::move(file);
            m_left = next.length;
        }
    }

    // Done: no longer found as a file being sent.
    void finish()
    {
        setObjectName(QString());
        m_waiting.clear();
        m_waitingBytes = 0;
        deleteLater();
    }

    QTcpSocket* m_socket;
    std::unique_ptr<QFile> m_file;
    qint64 m_left;
    bool m_close;
    std::deque<Waiting> m_waiting;
    qint64 m_waitingBytes = 0;
};

} // namespace

qint64 unsentBytes(const QTcpSocket* socket)
{
    const FilePump* pump = FilePump::of(socket);
    return socketUnsent(socket) + (pump ? pump->waitingBytes() : 0);
}

bool isSendingFile(const QTcpSocket* socket)
{
    return FilePump::of(socket) != nullptr;
}

std::optional<QByteArray> ShareServerCall::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

bool ShareServerCall::closes() const
{
    for (const QByteArray& option : header("Connection").value_or(QByteArray()).toLower().split(',')) {
        if (option.trimmed() == "close")
            return true;
    }
    return false;
}

QUrlQuery ShareServerCall::form() const
{
    QByteArray text = body;
    // A form writes spaces as "+"; QUrlQuery reads only "%20".
    text.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(text));
}

ShareServerAnswer ShareServerAnswer::json(int status, const QJsonObject& object)
{
    return {status, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
            QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

ShareServerAnswer ShareServerAnswer::error(int status, const QByteArray& code)
{
    return json(status, QJsonObject{{QStringLiteral("error"), QString::fromLatin1(code)}});
}

ShareServerAnswer ShareServerAnswer::html(int status, const QString& title, const QString& content)
{
    const QString page = QStringLiteral(
                             "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                             "<title>%1</title><style>body{font-family:sans-serif;max-width:60em;margin:2em auto;"
                             "padding:0 1em;color:#222}video{width:100%;max-height:80vh;background:#000}"
                             "input{margin:.3em 0}table{border-collapse:collapse}td,th{padding:.3em .8em;"
                             "text-align:left}</style></head><body><h1>%1</h1>\n%2\n</body></html>\n")
                             .arg(title.toHtmlEscaped(), content);
    return {status,
            {{"Content-Type", "text/html; charset=utf-8"},
             {"Cache-Control", "no-store"},
             {"Content-Security-Policy", "default-src 'self'; style-src 'unsafe-inline'; frame-ancestors 'none'"},
             {"X-Content-Type-Options", "nosniff"},
             {"Referrer-Policy", "no-referrer"}},
            page.toUtf8()};
}

ShareServerAnswer ShareServerAnswer::redirect(const QByteArray& location)
{
    return {303, {{"Location", location}, {"Cache-Control", "no-store"}}, {}};
}

void writeAnswer(QTcpSocket* socket, const ShareServerAnswer& answer, bool close)
{
    ShareServerFields headers = answer.headers;
    if (close)
        headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
    QByteArray bytes = head(answer.status, headers, answer.body.size()) + answer.body;
    if (FilePump* pump = FilePump::of(socket)) {
        pump->queue({std::move(bytes), close});
        return;
    }
    socket->write(bytes);
    if (close)
        socket->disconnectFromHost();
}

bool writeFileAnswer(QTcpSocket* socket, int status, ShareServerFields headers, const QString& path, qint64 offset,
                     qint64 length, bool close)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly) || !file->seek(offset))
        return false;
    if (close)
        headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
    if (FilePump* pump = FilePump::of(socket)) {
        // Opened again at its turn: many answers waiting hold no open files.
        pump->queue({head(status, headers, length), close, path, offset, length});
        return true;
    }
    socket->write(head(status, headers, length));
    new FilePump(socket, std::move(file), length, close);
    return true;
}

} // namespace vl::share::server
