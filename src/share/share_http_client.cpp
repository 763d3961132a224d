#include "share/share_http_client.h"

#include "foundation/ephemeral_http_session.h"
#include "platform/network/http_session.h"
#include "share/share_failure.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace vl::share {

std::optional<QByteArray> ShareHTTPResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

ShareHTTPClient::~ShareHTTPClient() = default;

struct NetworkShareHTTPClient::Private {
    foundation::EphemeralHTTPSession session;
    std::chrono::milliseconds baseDeadline;
};

NetworkShareHTTPClient::NetworkShareHTTPClient(foundation::EphemeralHTTPSession session,
                                               std::chrono::milliseconds baseDeadline)
    : d(std::make_shared<Private>(Private{std::move(session), baseDeadline}))
{
}

std::chrono::milliseconds NetworkShareHTTPClient::deadlineFor(qint64 bodyBytes) const
{
    return d->baseDeadline + std::chrono::milliseconds(std::max<qint64>(bodyBytes, 0) * 1000 / slowestUpload);
}

NetworkShareHTTPClient::~NetworkShareHTTPClient() = default;

QCoro::Task<ShareHTTPResponse> NetworkShareHTTPClient::data(ShareHTTPRequest request, support::CancellationToken cancel)
{
    if (cancel.isCancelled())
        throw ShareCancelled();
    // Keeps the manager alive while the reply runs, whatever becomes of this client.
    const std::shared_ptr<Private> keep = d;
    platform::HttpRequest networkRequest;
    networkRequest.url = request.url;
    networkRequest.method = request.method;
    networkRequest.headers = request.headers;
    networkRequest.body = request.body;
    networkRequest.redirects = platform::HttpRedirects::returned;
    networkRequest.transferTimeout = foundation::EphemeralHTTPSession::requestTimeout;
    // The transfer time-out counts only silence: a server sending a byte now and then would hold
    // the request for ever without a deadline for the whole of it.
    networkRequest.deadline = deadlineFor(request.body ? request.body->size() : 0);
    platform::HttpReply* reply = keep->session.session->send(networkRequest);
    QPointer<platform::HttpReply> guarded(reply);
    bool overLimit = false;
    const qint64 limit = request.answerLimit;
    QObject::connect(reply, &platform::HttpReply::downloadProgress, reply, [reply, limit, &overLimit](qint64 received, qint64 total) {
        if (received > limit || total > limit) {
            overLimit = true;
            reply->abort();
        }
    });
    // The abort reaches the reply on its own thread's next turn, never inside cancel().
    support::CancellationRegistration registration = cancel.onCancelled([guarded] {
        QMetaObject::invokeMethod(
            guarded.data(), [guarded] { if (guarded) guarded->abort(); }, Qt::QueuedConnection);
    });
    if (!reply->isFinished())
        co_await qCoro(reply, &platform::HttpReply::finished);
    registration = {};
    const auto failure = reply->failure();
    ShareHTTPResponse response;
    const std::optional<int> status = reply->status();
    if (!overLimit && status && failure != platform::HttpReply::Failure::connection
        && failure != platform::HttpReply::Failure::cancelled) {
        response.status = *status;
        response.headers = reply->headers();
        response.body = reply->readAll();
    }
    reply->disconnect();
    reply->deleteLater();
    if (overLimit || response.body.size() > limit)
        throw ShareServiceError(ShareFailure::unexpected);
    if (cancel.isCancelled())
        throw ShareCancelled();
    if (response.status == 0)
        throw ShareTransportError();
    co_return response;
}

} // namespace vl::share
