#include "share/share_http_client.h"

#include "foundation/ephemeral_http_session.h"
#include "foundation/system_certificates.h"
#include "share/share_failure.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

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
};

NetworkShareHTTPClient::NetworkShareHTTPClient(foundation::EphemeralHTTPSession session)
    : d(std::make_shared<Private>(Private{std::move(session)}))
{
    foundation::honourSystemCertificateVariables();
}

NetworkShareHTTPClient::~NetworkShareHTTPClient() = default;

QCoro::Task<ShareHTTPResponse> NetworkShareHTTPClient::data(ShareHTTPRequest request, support::CancellationToken cancel)
{
    if (cancel.isCancelled())
        throw ShareCancelled();
    // Keeps the manager alive while the reply runs, whatever becomes of this client.
    const std::shared_ptr<Private> keep = d;
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(int(foundation::EphemeralHTTPSession::requestTimeout.count()));
    QNetworkAccessManager* manager = keep->session.session.get();
    QNetworkReply* reply = request.body ? manager->sendCustomRequest(networkRequest, request.method, *request.body)
                                        : manager->sendCustomRequest(networkRequest, request.method);
    QPointer<QNetworkReply> guarded(reply);
    bool overLimit = false;
    const qint64 limit = request.answerLimit;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit, &overLimit](qint64 received, qint64 total) {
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
    // Awaited through its signal: QCoro's network awaiter would map its network library at start.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    registration = {};
    const auto error = reply->error();
    ShareHTTPResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!overLimit && status.isValid() && (error == QNetworkReply::NoError || error >= 100)) {
        response.status = status.toInt();
        for (const auto& pair : reply->rawHeaderPairs())
            response.headers.append(pair);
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
