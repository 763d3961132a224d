#pragma once

// The transport under the share service: one request in, the status, header fields and body out.
// It maps nothing: a failed connection is ShareTransportError, a cancelled wait ShareCancelled, and
// an answer larger than the request's limit a ShareServiceError `unexpected`.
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
    const char* what() const noexcept override { return "share transport failed"; }
};

class ShareHTTPClient {
public:
    virtual ~ShareHTTPClient();
    virtual QCoro::Task<ShareHTTPResponse> data(ShareHTTPRequest request, support::CancellationToken cancel) = 0;
};

// Over the ephemeral HTTP session: no cache, no cookies, no redirects followed,
// a 60-second transfer time-out per request, and a deadline for the whole request of
// `baseDeadline` and the time its body takes at `slowestUpload`; the system's certificate
// variables are honoured. Main thread.
class NetworkShareHTTPClient final : public ShareHTTPClient {
public:
    static constexpr std::chrono::milliseconds defaultBaseDeadline{std::chrono::minutes(2)};
    // Bytes a second.
    static constexpr qint64 slowestUpload = 128 * 1024;

    explicit NetworkShareHTTPClient(foundation::EphemeralHTTPSession session,
                                    std::chrono::milliseconds baseDeadline = defaultBaseDeadline);
    // The whole-request deadline of a request whose body has `bodyBytes` bytes.
    std::chrono::milliseconds deadlineFor(qint64 bodyBytes) const;
    ~NetworkShareHTTPClient() override;
    QCoro::Task<ShareHTTPResponse> data(ShareHTTPRequest request, support::CancellationToken cancel) override;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace vl::share
