#include "share/share_server_address.h"

#include "platform/bundle_info.h"
#include "platform/network/http_session.h"

namespace vl::share {

bool isLoopbackHost(const QString& host)
{
    return platform::isLoopbackHost(host);
}

std::optional<QUrl> shareServiceAddress(const QString& serverText)
{
    const QString text = serverText.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QStringLiteral("https") && !(scheme == QStringLiteral("http") && isLoopbackHost(url.host())))
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + shareAPIPath);
    return url;
}

QString deployedShareServer(const platform::BundleInfo& bundle)
{
    return bundle.shareServiceURL().value_or(QString()).trimmed();
}

bool isServerPageAddress(const QUrl& address, const QUrl& base)
{
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty())
        return false;
    if (address.host().compare(base.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (address.scheme() == QStringLiteral("https"))
        return true;
    return address.scheme() == QStringLiteral("http") && base.scheme() == QStringLiteral("http")
        && isLoopbackHost(base.host());
}

QString shareServerOrigin(const QUrl& base)
{
    const int defaultPort = base.scheme() == QStringLiteral("http") ? 80 : 443;
    return QStringLiteral("%1://%2:%3").arg(base.scheme(), base.host().toLower()).arg(base.port(defaultPort));
}

} // namespace vl::share
