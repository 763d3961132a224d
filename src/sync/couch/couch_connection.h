#pragma once

// The HTTP side of the CouchDB backend: one authorised JSON request at a time per call, over an
// HTTP session of the network module. Replies are capped (a larger one is aborted and reads as unreachable),
// redirects are not followed, TLS is whatever Qt verifies by default and is never relaxed, and
// nothing the server says reaches a log line.
#include "core/sync/sync_failure.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>

namespace vl::platform {
class HttpReply;
class HttpSession;
}

namespace vl::sync {

struct CouchReply {
    // 0 when no HTTP answer came (network, TLS, timeout, abort, reply over the cap).
    int status = 0;
    QByteArray body;
    // No answer because the transfer stayed quiet for the whole timeout (or was aborted here),
    // rather than because the connection failed.
    bool timedOut = false;

    bool ok() const { return status >= 200 && status < 300; }
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    // The failure this answer stands for: 401 signed out; network, 429, 503 and other 5xx
    // unreachable; 507 storage full; anything else unexpected with the status.
    SyncFailure failure() const;
};

class CouchConnection final : public QObject {
    Q_OBJECT

public:
    explicit CouchConnection(qint64 replyCap, QObject* parent = nullptr);
    ~CouchConnection() override;

    // https anywhere; plain http only to this computer (loopback), where nothing crosses a network.
    static bool isAcceptableAddress(const QUrl& address);

    void setServer(QUrl address, QString user, QString password);
    const QUrl& address() const { return m_address; }
    const QString& user() const { return m_user; }

    // `path` is relative to the server's address and already escaped. `timeout` is the longest
    // silence; the whole request ends after twice that, answered or not (timedOut).
    QCoro::Task<CouchReply> request(QByteArray method, QString path, QUrlQuery query = {},
                                    std::optional<QByteArray> json = std::nullopt,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Aborts every request under way; they answer status 0.
    void abortAll();

private:
    std::unique_ptr<platform::HttpSession> m_session;
    qint64 m_replyCap;
    QUrl m_address;
    QString m_user;
    QString m_password;
    QSet<platform::HttpReply*> m_inFlight;
};

} // namespace vl::sync
