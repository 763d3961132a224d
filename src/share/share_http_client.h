#pragma once

// The transport under the share service: one request in, the status, header fields and body out.
// It maps nothing: a failed connection is ShareTransportError (saying how it failed), a cancelled
// wait ShareCancelled, and an answer larger than the request's limit a ShareServiceError `unexpected`.
#include "support/cancellation_token.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <exception>
#include <optional>
#include <chrono>
#include <utility>

namespace vl::foundation {
struct EphemeralHTTPSession;
}

namespace vl::share {

struct ShareHTTPRequest {
    QUrl url;
    QByteArray method;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // Answers longer than this are refused.
    qint64 answerLimit = 1 << 20;
};

struct ShareHTTPResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first field of that name, compared without regard to case; none when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// The request could not be sent or answered (refused, reset, TLS, time-out).
class ShareTransportError final : public std::exception {
public:
    enum class Kind {
        // No connection, or no answer.
        connection,
        // No byte of the body left for a while.
        stalled,
        // The connection ended while the body was being sent (after some of it had left).
        closedWhileSending,
    };
    explicit ShareTransportError(Kind kind = Kind::connection) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override { return "share transport failed"; }

private:
    Kind m_kind;
};

class ShareHTTPClient {
public:
    virtual ~ShareHTTPClient();
    virtual QCoro::Task<ShareHTTPResponse> data(ShareHTTPRequest request, support::CancellationToken cancel) = 0;
};

// Over the ephemeral HTTP session: no cache, no cookies, no redirects followed; the system's
// certificate variables are honoured. Main thread. A request without a body is answered whole within
// `answerDeadline` or ends. One with a body takes as long as its body keeps leaving, however slowly
// (a part on a weak uplink takes minutes): it ends when no byte of it has left for `stall`, and once
// it has all left its answer comes whole within `answerDeadline`; a server sending its answer a byte
// now and then never holds a request for ever.
class NetworkShareHTTPClient final : public ShareHTTPClient {
public:
    static constexpr std::chrono::milliseconds defaultAnswerDeadline{std::chrono::minutes(2)};
    static constexpr std::chrono::milliseconds defaultStall{std::chrono::seconds(60)};

    explicit NetworkShareHTTPClient(foundation::EphemeralHTTPSession session,
                                    std::chrono::milliseconds answerDeadline = defaultAnswerDeadline,
                                    std::chrono::milliseconds stall = defaultStall);
    ~NetworkShareHTTPClient() override;
    QCoro::Task<ShareHTTPResponse> data(ShareHTTPRequest request, support::CancellationToken cancel) override;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace vl::share
