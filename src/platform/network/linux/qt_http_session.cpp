#include "platform/network/linux/qt_http_session.h"

#include "platform/network/linux/system_certificates.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include <dirent.h>
#include <unistd.h>

namespace vl::platform {

namespace {

// The manager would otherwise keep every cookie in memory and send it back.
class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Marks every request so that the manager neither reuses credentials it learned from an earlier
// request nor touches a cache or the cookies.
class EphemeralNetworkAccessManager final : public QNetworkAccessManager {
public:
    EphemeralNetworkAccessManager()
    {
        setCookieJar(new RefusingCookieJar(this));
        setCache(nullptr);
        setStrictTransportSecurityEnabled(false);
    }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& original,
                                 QIODevice* outgoingData) override
    {
        QNetworkRequest request(original);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
};

// What this process's TCP connections to `port` hold in the system's send queues (taken from the
// process, not yet acknowledged by the peer); none when the process has no such connection. Qt
// keeps its sockets to itself: the system's tables of the process's sockets say it.
std::optional<qint64> heldTowardsPort(int port)
{
    std::unordered_set<unsigned long> inodes;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) {
            char target[64];
            const ssize_t length = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof(target) - 1);
            if (length <= 0)
                continue;
            target[length] = 0;
            unsigned long inode = 0;
            if (std::sscanf(target, "socket:[%lu]", &inode) == 1)
                inodes.insert(inode);
        }
        ::closedir(fds);
    }
    if (inodes.empty())
        return std::nullopt;
    bool found = false;
    qint64 held = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        FILE* file = std::fopen(table, "re");
        if (!file)
            continue;
        char* line = nullptr;
        size_t size = 0;
        while (::getline(&line, &size, file) > 0) {
            // sl, local address, remote address, state, send:receive queue, timer, retransmits,
            // uid, time-out, inode (the heading line matches none of it).
            char remote[64];
            unsigned state = 0;
            unsigned long sendQueue = 0;
            unsigned long receiveQueue = 0;
            unsigned long inode = 0;
            if (std::sscanf(line, "%*s %*s %63s %x %lx:%lx %*s %*s %*s %*s %lu", remote, &state, &sendQueue,
                            &receiveQueue, &inode)
                != 5)
                continue;
            const char* colon = std::strrchr(remote, ':');
            if (!colon || std::strtol(colon + 1, nullptr, 16) != port || !inodes.contains(inode))
                continue;
            found = true;
            held += qint64(sendQueue);
        }
        std::free(line);
        std::fclose(file);
    }
    return found ? std::optional(held) : std::nullopt;
}

// Over one QNetworkReply, a sibling of it below the manager: the manager's end deletes both (the
// reply first), and this reply's end deletes the network reply.
class QtHttpReply final : public HttpReply {
public:
    // `body`: the request's body, which this reply owns from now on.
    QtHttpReply(QNetworkReply* reply, HttpRedirects redirects, std::chrono::milliseconds deadline, QObject* manager,
                QBuffer* body = nullptr)
        : HttpReply(manager)
        , m_reply(reply)
        , m_redirects(redirects)
    {
        // Qt's transfer time-out counts only silence: the deadline ends the whole request.
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::CoarseTimer);
        connect(timer, &QTimer::timeout, this, [this] {
            if (m_reply && !m_reply->isFinished())
                m_reply->abort();
        });
        connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
        timer->start(deadline);
        if (body) {
            body->setParent(this);
            // The body's memory goes as soon as the answer is in, before whoever waits for it sends
            // the next one: a large body freed at once lets the next take the same memory, which is
            // already mapped, instead of fresh pages (filling those was the slower half of a part's
            // upload); the reply object itself goes only on a later turn of the event loop.
            connect(reply, &QNetworkReply::finished, body, [body] {
                body->close();
                body->setData(QByteArray());
            });
        }
        connect(reply, &QNetworkReply::readyRead, this, &HttpReply::readyRead);
        connect(reply, &QNetworkReply::uploadProgress, this, &HttpReply::uploadProgress);
        connect(reply, &QNetworkReply::downloadProgress, this, &HttpReply::downloadProgress);
        connect(reply, &QNetworkReply::redirected, this, &HttpReply::redirected);
        connect(reply, &QNetworkReply::finished, this, &HttpReply::finished);
    }

    ~QtHttpReply() override
    {
        if (!m_reply)
            return;
        // Nothing of the network reply's last signals may reach this half-destroyed object.
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }

    bool isFinished() const override { return !m_reply || m_reply->isFinished(); }
    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }
    void allowRedirect() override
    {
        // Qt follows the redirect once more for every allowance, whatever the request's policy.
        if (m_reply && m_redirects == HttpRedirects::askEachTime)
            Q_EMIT m_reply->redirectAllowed();
    }
    QByteArray read(qint64 maximum) override { return m_reply ? m_reply->read(maximum) : QByteArray(); }
    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }
    std::optional<int> status() const override
    {
        if (!m_reply)
            return std::nullopt;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() ? std::optional(status.toInt()) : std::nullopt;
    }
    std::optional<QByteArray> header(const QByteArray& name) const override
    {
        if (!m_reply || !m_reply->hasRawHeader(name))
            return std::nullopt;
        return m_reply->rawHeader(name);
    }
    QList<std::pair<QByteArray, QByteArray>> headers() const override
    {
        QList<std::pair<QByteArray, QByteArray>> pairs;
        if (m_reply) {
            for (const auto& pair : m_reply->rawHeaderPairs())
                pairs.append(pair);
        }
        return pairs;
    }
    qint64 contentLength() const override
    {
        const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        return length.isValid() ? length.toLongLong() : -1;
    }
    std::optional<qint64> heldBySystem() const override
    {
        if (!m_reply)
            return std::nullopt;
        const QUrl url = m_reply->url();
        const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
        return heldTowardsPort(port);
    }
    Failure failure() const override
    {
        if (!m_reply)
            return Failure::cancelled;
        const QNetworkReply::NetworkError error = m_reply->error();
        if (error == QNetworkReply::NoError)
            return Failure::none;
        if (error == QNetworkReply::OperationCanceledError)
            return Failure::cancelled;
        // Qt numbers the faults of the connection itself below 100.
        if (error < 100)
            return Failure::connection;
        return Failure::other;
    }
    int failureCode() const override
    {
        return m_reply ? int(m_reply->error()) : int(QNetworkReply::OperationCanceledError);
    }
    QString failureText() const override { return m_reply ? m_reply->errorString() : QString(); }

private:
    QPointer<QNetworkReply> m_reply;
    HttpRedirects m_redirects;
};

QNetworkRequest::RedirectPolicy redirectPolicy(HttpRedirects redirects)
{
    switch (redirects) {
    case HttpRedirects::returned: return QNetworkRequest::ManualRedirectPolicy;
    case HttpRedirects::noLessSafe: return QNetworkRequest::NoLessSafeRedirectPolicy;
    case HttpRedirects::askEachTime: return QNetworkRequest::UserVerifiedRedirectPolicy;
    }
    return QNetworkRequest::ManualRedirectPolicy;
}

class QtHttpSession final : public HttpSession {
public:
    explicit QtHttpSession(const HttpSessionOptions& options)
        : HttpSession(options)
        , m_manager(options.ephemeral ? new EphemeralNetworkAccessManager : new QNetworkAccessManager)
    {
        honourSystemCertificateVariables();
        m_manager->setTransferTimeout(int(options.transferTimeout.count()));
    }

    HttpReply* send(const HttpRequest& request) override
    {
        QNetworkRequest networkRequest(request.url);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirectPolicy(request.redirects));
        networkRequest.setMaximumRedirectsAllowed(request.maximumRedirects);
        if (request.transferTimeout.count() > 0)
            networkRequest.setTransferTimeout(int(request.transferTimeout.count()));
        // GET and POST go as the manager's own operations, which follow a redirect the way the
        // protocol asks (a POST answered 303 is fetched again with GET).
        QNetworkReply* reply = nullptr;
        QBuffer* body = nullptr;
        if (request.body) {
            body = new QBuffer;
            body->setData(*request.body);
            body->open(QIODevice::ReadOnly);
            if (!networkRequest.header(QNetworkRequest::ContentLengthHeader).isValid())
                networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        }
        if (request.method == "GET" && !body)
            reply = m_manager->get(networkRequest);
        else if (request.method == "POST" && body)
            reply = m_manager->post(networkRequest, body);
        else if (body)
            reply = m_manager->sendCustomRequest(networkRequest, request.method, body);
        else
            reply = m_manager->sendCustomRequest(networkRequest, request.method);
        return new QtHttpReply(reply, request.redirects, deadlineOf(request), m_manager.get(), body);
    }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace

std::unique_ptr<HttpSession> makeQtHttpSession(const HttpSessionOptions& options)
{
    return std::make_unique<QtHttpSession>(options);
}

} // namespace vl::platform
