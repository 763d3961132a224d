#include "sync/couch/couch_connection.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vl::sync {

SyncFailure CouchReply::failure() const
{
    if (status == 0 || status == 429 || status >= 500) {
        if (status == 507)
            return SyncFailure::storageFull();
        return SyncFailure::unreachable();
    }
    if (status == 401)
        return SyncFailure::signedOut();
    return SyncFailure::unexpected(status);
}

CouchConnection::CouchConnection(qint64 replyCap, QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_replyCap(replyCap)
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CouchConnection::~CouchConnection() { abortAll(); }

bool CouchConnection::isAcceptableAddress(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return true;
    if (scheme != QStringLiteral("http"))
        return false;
    const QString host = address.host().toLower();
    if (host == QStringLiteral("localhost"))
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

void CouchConnection::setServer(QUrl address, QString user, QString password)
{
    abortAll();
    QString path = address.path();
    if (!path.endsWith(u'/'))
        address.setPath(path + u'/');
    m_address = std::move(address);
    m_user = std::move(user);
    m_password = std::move(password);
}

void CouchConnection::abortAll()
{
    const auto replies = m_inFlight;
    for (QNetworkReply* reply : replies)
        reply->abort();
}

QCoro::Task<CouchReply> CouchConnection::request(QByteArray method, QString path, QUrlQuery query,
                                                 std::optional<QByteArray> json, std::chrono::milliseconds timeout)
{
    CouchReply result;
    if (!isAcceptableAddress(m_address))
        co_return result;
    QUrl url = m_address.resolved(QUrl(path));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization",
                         "Basic " + QByteArray(m_user.toUtf8() + ':' + m_password.toUtf8()).toBase64());
    request.setTransferTimeout(int(timeout.count()));
    if (json)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QPointer<CouchConnection> self(this);
    QNetworkReply* reply = json ? m_manager->sendCustomRequest(request, method, *json)
                                : m_manager->sendCustomRequest(request, method);
    m_inFlight.insert(reply);
    bool overCap = false;
    const qint64 cap = m_replyCap;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap, &overCap](qint64 received, qint64 total) {
        if (received > cap || total > cap) {
            overCap = true;
            reply->abort();
        }
    });
    // Awaited through its signal: QCoro's network awaiter would map its network library at start.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    if (self)
        self->m_inFlight.remove(reply);
    // Errors below 100 are the connection's own (refused, closed early, TLS, timeout, abort): no
    // answer, even when a status line had arrived before the connection broke.
    const bool connectionFailed = reply->error() > QNetworkReply::NoError && reply->error() < 100;
    result.timedOut = !overCap && reply->error() == QNetworkReply::OperationCanceledError;
    if (!overCap && !connectionFailed) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            result.status = status.toInt();
            result.body = reply->readAll();
            if (result.body.size() > cap) {
                result.status = 0;
                result.body.clear();
            }
        }
    }
    reply->disconnect();
    reply->deleteLater();
    co_return result;
}

} // namespace vl::sync
