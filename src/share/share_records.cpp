#include "share/share_records.h"

#include "core/internet_dates.h"
#include "support/coding.h"

#include <QJsonObject>

namespace vl::share {

namespace {

QUrl decodeShareAddress(const support::Decoder& decoder)
{
    const QUrl url(decoder.string(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        decoder.failCorrupted(QStringLiteral("Not an address"));
    return url;
}

std::optional<QDateTime> optionalShareDate(const support::Decoder& decoder, const QString& key)
{
    const auto member = decoder.optionalMember(key);
    if (!member)
        return std::nullopt;
    return decodeShareDate(*member);
}

} // namespace

bool isUsableShareID(QStringView id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!ok)
            return false;
    }
    return true;
}

QDateTime decodeShareDate(const support::Decoder& decoder)
{
    const auto date = core::InternetDates::parse(decoder.string());
    if (!date)
        decoder.failCorrupted(QStringLiteral("Not an ISO 8601 date"));
    return *date;
}

ShareLinks ShareLinks::decode(const support::Decoder& decoder)
{
    ShareLinks links;
    links.id = decoder.member(QStringLiteral("id")).string();
    links.url = decodeShareAddress(decoder.member(QStringLiteral("url")));
    links.markdownURL = decodeShareAddress(decoder.member(QStringLiteral("markdownURL")));
    links.deletesAt = optionalShareDate(decoder, QStringLiteral("deletesAt"));
    return links;
}

ListedShare ListedShare::decode(const support::Decoder& decoder)
{
    ListedShare share;
    share.id = decoder.member(QStringLiteral("id")).string();
    share.url = decodeShareAddress(decoder.member(QStringLiteral("url")));
    share.markdownURL = decodeShareAddress(decoder.member(QStringLiteral("markdownURL")));
    share.title = decoder.member(QStringLiteral("title")).string();
    share.createdAt = decodeShareDate(decoder.member(QStringLiteral("createdAt")));
    share.bytes = decoder.member(QStringLiteral("bytes")).int64();
    share.status = decoder.member(QStringLiteral("status")).string();
    share.hasDocument = decoder.member(QStringLiteral("hasDocument")).boolean();
    share.deletesAt = optionalShareDate(decoder, QStringLiteral("deletesAt"));
    return share;
}

ShareAccount ShareAccount::decode(const support::Decoder& decoder)
{
    ShareAccount account;
    account.usedBytes = decoder.member(QStringLiteral("usedBytes")).int64();
    if (const auto limit = decoder.optionalMember(QStringLiteral("limitBytes")))
        account.limitBytes = limit->int64();
    if (const auto signedIn = decoder.optionalMember(QStringLiteral("signedIn")))
        account.isSignedIn = signedIn->boolean();
    return account;
}

ShareVideoPlan ShareVideoPlan::decode(const support::Decoder& decoder)
{
    return {decoder.member(QStringLiteral("partBytes")).int64(), decoder.member(QStringLiteral("partCount")).int64()};
}

QJsonValue ShareSentPart::toJson() const
{
    return support::ObjectEncoder().set(QStringLiteral("number"), number).set(QStringLiteral("etag"), etag);
}

ShareSentPart ShareSentPart::decode(const support::Decoder& decoder)
{
    return {decoder.member(QStringLiteral("number")).integer<int>(), decoder.member(QStringLiteral("etag")).string()};
}

QJsonValue ShareDocumentFile::toJson() const
{
    return support::ObjectEncoder().set(QStringLiteral("path"), path).set(QStringLiteral("bytes"), bytes);
}

ShareDocumentFile ShareDocumentFile::decode(const support::Decoder& decoder)
{
    return {decoder.member(QStringLiteral("path")).string(), decoder.member(QStringLiteral("bytes")).int64()};
}

} // namespace vl::share
