#include "foundation/ephemeral_http_session.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>

namespace vl::foundation {

namespace {

// The manager would otherwise keep every cookie in memory and send it back.
class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Marks every request, whoever builds it, so that the manager neither reuses credentials it
// learned from an earlier request nor touches a cache or the cookies.
class EphemeralNetworkAccessManager final : public QNetworkAccessManager {
public:
    EphemeralNetworkAccessManager()
    {
        setCookieJar(new RefusingCookieJar(this));
        setCache(nullptr);
        setStrictTransportSecurityEnabled(false);
        setTransferTimeout(int(EphemeralHTTPSession::requestTimeout.count()));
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

} // namespace

EphemeralHTTPSession EphemeralHTTPSession::make()
{
    return EphemeralHTTPSession{std::make_shared<EphemeralNetworkAccessManager>()};
}

} // namespace vl::foundation
