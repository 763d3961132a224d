#pragma once

// Requests as the server handles them and answers as it writes them.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <utility>

class QTcpSocket;

namespace vl::share::server {

using ShareServerFields = QList<std::pair<QByteArray, QByteArray>>;

struct ShareServerCall {
    QByteArray method;
    // The path as sent, still percent-encoded.
    QByteArray path;
    QUrlQuery query;
    ShareServerFields headers;
    QByteArray body;
    bool tls = false;
    // The caller's address: the connection's, or behind the TLS proxy the one it forwards.
    QString client;

    std::optional<QByteArray> header(const QByteArray& name) const;
    // The client asked for the connection to end with this answer ("Connection: close").
    bool closes() const;
    // The fields of an HTML form body.
    QUrlQuery form() const;
};

struct ShareServerAnswer {
    int status = 200;
    ShareServerFields headers;
    QByteArray body;

    static ShareServerAnswer json(int status, const QJsonObject& object);
    // {"error": code}
    static ShareServerAnswer error(int status, const QByteArray& code);
    static ShareServerAnswer html(int status, const QString& title, const QString& content);
    static ShareServerAnswer redirect(const QByteArray& location);
};

// The bytes written to the connection that have not left yet (over TLS, encrypted ones too).
qint64 unsentBytes(const QTcpSocket* socket);
// Whether a file answer (writeFileAnswer) is still being sent on the connection.
bool isSendingFile(const QTcpSocket* socket);
// Writes the status line, the fields (Content-Length added) and the body; with `close`, says so and
// ends the connection once it is sent.
void writeAnswer(QTcpSocket* socket, const ShareServerAnswer& answer, bool close = false);
// Writes the head of an answer whose body follows from a file, then the file's bytes from
// `offset`, a little at a time as the connection takes them. False when the file cannot be read.
bool writeFileAnswer(QTcpSocket* socket, int status, ShareServerFields headers, const QString& path, qint64 offset,
                     qint64 length, bool close = false);

} // namespace vl::share::server
