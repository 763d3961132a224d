#include "core/web_page_host.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace vl::core {

const QString& WebPageHost::hostCharacters()
{
    static const QString characters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789.-");
    return characters;
}

const std::set<QString>& WebPageHost::nonPublicNames()
{
    static const std::set<QString> names{QStringLiteral("localhost"), QStringLiteral("local"),
                                         QStringLiteral("test"),      QStringLiteral("invalid"),
                                         QStringLiteral("internal"),  QStringLiteral("arpa")};
    return names;
}

std::optional<WebPageHost> WebPageHost::fromAddress(const std::optional<QString>& address)
{
    if (!address)
        return std::nullopt;
    // Strict parsing: an address with blanks, stray percent signs or a bad port is no address.
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.authority().isNull())
        return std::nullopt;

    // The encoded form: an internationalised name in its ASCII form, as it goes over the wire.
    QString host = url.host(QUrl::FullyEncoded).toLower();
    // QUrl drops the brackets of an IPv6 host; keep them so that host and port stay one
    // unambiguous text.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);

    WebPageHost result{host, std::nullopt};
    if (const int port = url.port(); port >= 0)
        result.port = port;
    return result;
}

bool WebPageHost::isPublicHost(const QString& host)
{
    if (host.size() > 253)
        return false;
    const QString& allowed = hostCharacters();
    for (QChar c : host) {
        if (!allowed.contains(c))
            return false;
    }
    const QStringList labels = host.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (labels.size() < 2)
        return false;
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63)
            return false;
    }
    const QString& last = labels.last();
    const bool allDigits = std::all_of(last.cbegin(), last.cend(),
                                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (allDigits)
        return false;
    return !nonPublicNames().contains(last);
}

std::optional<QString> WebPageHost::publicHost(const std::optional<QString>& address)
{
    std::optional<WebPageHost> parsed = fromAddress(address);
    if (!parsed || !isPublicHost(parsed->host))
        return std::nullopt;
    return parsed->host;
}

} // namespace vl::core
