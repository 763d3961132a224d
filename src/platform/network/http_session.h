#pragma once

// The program's HTTP conversations: a session sends requests and hands back replies that fill in
// as the answer arrives. Sessions are made through makeHttpSession (network_engine.h), whose
// backend lives in the network engine module: nothing of the network stack (TLS, proxies,
// Kerberos, compression) is mapped before the first request is sent.
//
// A session and its replies belong to the thread that sends; a reply is the caller's to delete
// (deleteLater inside one of its own signals), and the session deletes the replies left when it
// goes.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace vl::platform {

// What a request does with a redirect answer.
enum class HttpRedirects {
    // Not followed: the 3xx answer is the reply.
    returned,
    // Followed up to the request's maximum, never from https to plain http.
    noLessSafe,
    // Each one is announced (HttpReply::redirected) and waits: the caller follows it
    // (allowRedirect) or ends the reply (abort).
    askEachTime,
};

struct HttpRequest {
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    HttpRedirects redirects = HttpRedirects::returned;
    int maximumRedirects = 5;
    // The transfer is abandoned once nothing moved for this long; zero takes the session's.
    std::chrono::milliseconds transferTimeout{0};
    // The whole request, from its sending to the last byte of the answer, is abandoned after this
    // long however steadily bytes come (a peer can trickle one byte before each time-out of the
    // transfer); zero takes the session's.
    std::chrono::milliseconds deadline{0};
};

struct HttpSessionOptions {
    // Nothing of one request reaches another, nor the disk: no cookies kept or sent, no cache,
    // no credentials remembered, no strict-transport list.
    bool ephemeral = false;
    // For requests that name none; zero: no limit.
    std::chrono::milliseconds transferTimeout{0};
    // For requests that name none; zero: longestDeadline. No request goes without one.
    std::chrono::milliseconds deadline{0};
};

// The deadline of a request that neither it nor its session names: room for the largest download
// the program makes on a slow line.
inline constexpr std::chrono::milliseconds longestDeadline = std::chrono::hours(1);

class HttpReply : public QObject {
    Q_OBJECT

public:
    enum class Failure {
        none,
        // The connection could not be made or broke before an answer (refused, closed, host not
        // found, TLS, time-out of the connection).
        connection,
        // abort(), the transfer time-out or the request's deadline.
        cancelled,
        // Anything else: an HTTP error status, a proxy or protocol fault.
        other,
    };

    using QObject::QObject;

    virtual bool isFinished() const = 0;
    // Ends the transfer; `finished` follows (at once, from inside this call).
    virtual void abort() = 0;
    // Follows the redirect just announced (HttpRedirects::askEachTime; nothing for the others).
    virtual void allowRedirect() = 0;

    // What has arrived of the body and was not read yet.
    virtual QByteArray read(qint64 maximum) = 0;
    virtual QByteArray readAll() = 0;
    // The answer's status once its head arrived; none without an answer.
    virtual std::optional<int> status() const = 0;
    // The first header field of that name (compared without regard to case).
    virtual std::optional<QByteArray> header(const QByteArray& name) const = 0;
    virtual QList<std::pair<QByteArray, QByteArray>> headers() const = 0;
    // The stated length of the body; -1 when the answer states none.
    virtual qint64 contentLength() const = 0;

    // What of the request the system has taken from the transport and still holds, not yet taken
    // by the peer (on every connection of this process to the request's port); none when the
    // platform cannot tell. The body handed on is not the body gone: on a slow link the system may
    // hold megabytes of it for a long time.
    virtual std::optional<qint64> heldBySystem() const { return std::nullopt; }

    virtual Failure failure() const = 0;
    // The backend's own code and words for the failure, for reports and logs.
    virtual int failureCode() const = 0;
    virtual QString failureText() const = 0;

Q_SIGNALS:
    void readyRead();
    // What of the request's body has been handed to the connection (again from 0 when the
    // transport sends it anew on another connection).
    void uploadProgress(qint64 sent, qint64 total);
    void downloadProgress(qint64 received, qint64 total);
    void redirected(const QUrl& target);
    void finished();
};

class HttpSession {
public:
    explicit HttpSession(HttpSessionOptions options) : m_options(options) {}
    virtual ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Never null; a request that cannot be sent finishes with a failure.
    virtual HttpReply* send(const HttpRequest& request) = 0;

    const HttpSessionOptions& options() const { return m_options; }
    // The request's deadline, else the session's, else longestDeadline.
    std::chrono::milliseconds deadlineOf(const HttpRequest& request) const;

private:
    HttpSessionOptions m_options;
};

// "localhost", or an IPv4 or IPv6 address of the loopback network (127.0.0.0/8, ::1, and IPv4
// loopback addresses mapped into IPv6), as a URL's host gives it.
bool isLoopbackHost(const QString& host);

} // namespace vl::platform
