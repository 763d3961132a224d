#include "sync/couch/couch_connection.h"

#include "platform/network/network_engine.h"

#include <QCoro/QCoroSignal>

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
    , m_session(platform::makeHttpSession())
    , m_replyCap(replyCap)
{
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
    return platform::isLoopbackHost(address.host());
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
    for (platform::HttpReply* reply : replies)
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
    platform::HttpRequest request;
    request.url = url;
    request.method = method;
    request.headers = {{"Accept", "application/json"},
                       {"Authorization",
                        "Basic " + QByteArray(m_user.toUtf8() + ':' + m_password.toUtf8()).toBase64()}};
    request.transferTimeout = timeout;
    // The time-out counts only silence; a server trickling its answer a byte at a time still
    // ends within twice that.
    request.deadline = 2 * timeout;
    if (json) {
        request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        request.body = *json;
    }
    QPointer<CouchConnection> self(this);
    platform::HttpReply* reply = m_session->send(request);
    m_inFlight.insert(reply);
    bool overCap = false;
    const qint64 cap = m_replyCap;
    connect(reply, &platform::HttpReply::downloadProgress, reply, [reply, cap, &overCap](qint64 received, qint64 total) {
        if (received > cap || total > cap) {
            overCap = true;
            reply->abort();
        }
    });
    if (!reply->isFinished())
        co_await qCoro(reply, &platform::HttpReply::finished);
    if (self)
        self->m_inFlight.remove(reply);
    // A broken connection (refused, closed early, TLS, timeout, abort) is no answer, even when a
    // status line had arrived before it broke.
    const auto failure = reply->failure();
    const bool connectionFailed = failure == platform::HttpReply::Failure::connection
        || failure == platform::HttpReply::Failure::cancelled;
    result.timedOut = !overCap && failure == platform::HttpReply::Failure::cancelled;
    if (!overCap && !connectionFailed) {
        if (const std::optional<int> status = reply->status()) {
            result.status = *status;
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
