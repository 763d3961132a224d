#include "share/http_share_service.h"

#include "share/share_device_token.h"
#include "share/share_document_files.h"
#include "share/share_http_client.h"
#include "share/share_server_address.h"
#include "support/coding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace vl::share {

namespace {

const QByteArray kJSON = QByteArrayLiteral("application/json");
const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kPut = QByteArrayLiteral("PUT");
const QByteArray kDelete = QByteArrayLiteral("DELETE");

[[noreturn]] void throwUnexpected()
{
    throw ShareServiceError(ShareFailure::unexpected);
}

void requireID(const QString& id)
{
    // An id that is not the server's form never becomes part of an address.
    if (!isUsableShareID(id))
        throwUnexpected();
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

template <class T>
T decodeAnswer(const QByteArray& body)
{
    try {
        return support::decodeJson<T>(body);
    } catch (const std::exception&) {
        throwUnexpected();
    }
}

void requirePage(const QUrl& address, const QUrl& base)
{
    if (!isServerPageAddress(address, base))
        throwUnexpected();
}

struct PageAddress {
    QUrl url;
    static PageAddress decode(const support::Decoder& decoder)
    {
        const QUrl url(decoder.member(QStringLiteral("url")).string(), QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            decoder.failCorrupted(QStringLiteral("Not an address"));
        return {url};
    }
};

struct ETagAnswer {
    QString etag;
    static ETagAnswer decode(const support::Decoder& decoder) { return {decoder.member(QStringLiteral("etag")).string()}; }
};

struct VersionAnswer {
    qint64 version = 0;
    static VersionAnswer decode(const support::Decoder& decoder)
    {
        return {decoder.member(QStringLiteral("version")).int64()};
    }
};

struct ListedAnswer {
    std::vector<ListedShare> shares;
    static ListedAnswer decode(const support::Decoder& decoder)
    {
        return {decoder.decode<std::vector<ListedShare>>(QStringLiteral("shares"))};
    }
};

struct ErrorAnswer {
    QString error;
    static ErrorAnswer decode(const support::Decoder& decoder) { return {decoder.member(QStringLiteral("error")).string()}; }
};

} // namespace

std::optional<std::chrono::seconds> parseRetryAfter(const QByteArray& value)
{
    if (value.isEmpty())
        return std::nullopt;
    qsizetype at = 0;
    bool negative = false;
    if (value[0] == '+' || value[0] == '-') {
        negative = value[0] == '-';
        at = 1;
    }
    if (at == value.size())
        return std::nullopt;
    qint64 seconds = 0;
    for (; at < value.size(); ++at) {
        const char c = value[at];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Beyond the 64-bit range the field is not a number this client reads.
        if (seconds > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        seconds = seconds * 10 + digit;
    }
    return std::chrono::seconds(negative ? 0 : seconds);
}

ShareServiceError mapShareError(const ShareHTTPResponse& response)
{
    std::optional<QString> code;
    try {
        code = support::decodeJson<ErrorAnswer>(response.body).error;
    } catch (const std::exception&) {
    }
    const auto field = response.header(QByteArrayLiteral("Retry-After"));
    const auto delay = field ? parseRetryAfter(*field) : std::nullopt;
    ShareFailure failure = response.status == 404 ? ShareFailure::notFound : ShareFailure::unexpected;
    if (code) {
        static const std::pair<const char*, ShareFailure> table[] = {
            {"too_long", ShareFailure::tooLong},
            {"too_large", ShareFailure::tooLarge},
            {"storage_full", ShareFailure::storageFull},
            {"rate_limited", ShareFailure::rateLimited},
            {"account_required", ShareFailure::accountRequired},
            {"not_found", ShareFailure::notFound},
            {"bad_request", ShareFailure::rejected},
            {"conflict", ShareFailure::rejected},
            {"upload_incomplete", ShareFailure::rejected},
        };
        for (const auto& [text, mapped] : table) {
            if (*code == QLatin1String(text)) {
                failure = mapped;
                break;
            }
        }
    }
    return ShareServiceError(failure, failure == ShareFailure::rateLimited ? delay : std::nullopt);
}

HTTPShareService::HTTPShareService(QUrl address, std::shared_ptr<ShareHTTPClient> http,
                                   std::shared_ptr<ShareDeviceToken> token)
    : m_address(std::move(address))
    , m_http(std::move(http))
    , m_token(std::move(token))
{
}

std::optional<QUrl> HTTPShareService::accountPage() const
{
    if (m_address.host().isEmpty())
        return std::nullopt;
    QUrl page;
    page.setScheme(m_address.scheme() == QStringLiteral("http") && isLoopbackHost(m_address.host())
                       ? QStringLiteral("http")
                       : QStringLiteral("https"));
    page.setHost(m_address.host());
    // A self-hosted server often listens on a port of its own: the page is on it too.
    page.setPort(m_address.port());
    page.setPath(QStringLiteral("/account/"));
    if (!page.isValid())
        return std::nullopt;
    return page;
}

QUrl HTTPShareService::addressOf(const QStringList& segments) const
{
    QByteArray encoded = m_address.toEncoded();
    for (const QString& segment : segments)
        encoded += '/' + QUrl::toPercentEncoding(segment);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QCoro::Task<ShareHTTPResponse> HTTPShareService::send(QByteArray method, QUrl url, Body kind, QByteArray body,
                                                      qint64 limit, support::CancellationToken cancel)
{
    ShareHTTPRequest request;
    request.url = std::move(url);
    request.method = std::move(method);
    request.answerLimit = limit;
    request.headers.append({QByteArrayLiteral("Accept"), kJSON});
    request.headers.append({QByteArrayLiteral("Authorization"),
                            QByteArray(QByteArrayLiteral("Bearer ") + m_token->tokenFor(shareServerOrigin(m_address)))});
    if (kind == Body::json)
        request.headers.append({QByteArrayLiteral("Content-Type"), kJSON});
    else if (kind == Body::bytes)
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")});
    if (kind != Body::none)
        request.body = std::move(body);
    const std::shared_ptr<ShareHTTPClient> http = m_http;
    ShareHTTPResponse response;
    try {
        response = co_await http->data(std::move(request), cancel);
    } catch (const ShareServiceError&) {
        throw;
    } catch (const ShareCancelled&) {
        throw;
    } catch (const ShareTransportError& error) {
        if (cancel.isCancelled())
            throw ShareCancelled();
        // What the user is told: a link too slow, or a server that ended the upload, is not "no
        // connection".
        switch (error.kind()) {
        case ShareTransportError::Kind::stalled: throw ShareServiceError(ShareFailure::tooSlow);
        case ShareTransportError::Kind::closedWhileSending: throw ShareServiceError(ShareFailure::serverClosed);
        case ShareTransportError::Kind::connection: break;
        }
        throw ShareServiceError(ShareFailure::network);
    } catch (...) {
        if (cancel.isCancelled())
            throw ShareCancelled();
        throw ShareServiceError(ShareFailure::network);
    }
    if (response.status < 200 || response.status > 299)
        throw mapShareError(response);
    co_return response;
}

QCoro::Task<ShareAccount> HTTPShareService::account(support::CancellationToken cancel)
{
    const QUrl url = addressOf({QStringLiteral("account")});
    const auto response = co_await send(kGet, url, Body::none, QByteArray(), answerLimit, cancel);
    co_return decodeAnswer<ShareAccount>(response.body);
}

QCoro::Task<QUrl> HTTPShareService::signUpLink(support::CancellationToken cancel)
{
    const QUrl url = addressOf({QStringLiteral("sign-up-link")});
    const auto response = co_await send(kPost, url, Body::none, QByteArray(), answerLimit, cancel);
    const QUrl page = decodeAnswer<PageAddress>(response.body).url;
    requirePage(page, m_address);
    co_return page;
}

QCoro::Task<ShareLinks> HTTPShareService::createShare(QString title, qint64 durationMs,
                                                      std::optional<bool> documentComing,
                                                      support::CancellationToken cancel)
{
    QJsonObject object{{QStringLiteral("title"), title}, {QStringLiteral("durationMs"), durationMs}};
    if (documentComing)
        object.insert(QStringLiteral("documentComing"), *documentComing);
    const QUrl url = addressOf({QStringLiteral("shares")});
    const auto response = co_await send(kPost, url, Body::json, compact(object),
                                        answerLimit, cancel);
    ShareLinks links = decodeAnswer<ShareLinks>(response.body);
    requireID(links.id);
    requirePage(links.url, m_address);
    requirePage(links.markdownURL, m_address);
    co_return links;
}

QCoro::Task<ShareVideoPlan> HTTPShareService::startVideo(QString id, qint64 bytes, support::CancellationToken cancel)
{
    requireID(id);
    const QJsonObject object{{QStringLiteral("bytes"), bytes}};
    const QUrl url = addressOf({QStringLiteral("shares"), id, QStringLiteral("video")});
    const auto response = co_await send(kPost, url,
                                        Body::json, compact(object), answerLimit, cancel);
    co_return decodeAnswer<ShareVideoPlan>(response.body);
}

QCoro::Task<QString> HTTPShareService::putVideoPart(QString id, qint64 number, QByteArray data,
                                                    support::CancellationToken cancel)
{
    requireID(id);
    const QUrl url = addressOf({QStringLiteral("shares"), id, QStringLiteral("video"), QStringLiteral("parts"),
                                QString::number(number)});
    const auto response = co_await send(kPut, url, Body::bytes, std::move(data), answerLimit, cancel);
    co_return decodeAnswer<ETagAnswer>(response.body).etag;
}

QCoro::Task<void> HTTPShareService::completeVideo(QString id, std::vector<ShareSentPart> parts,
                                                  support::CancellationToken cancel)
{
    requireID(id);
    QJsonArray list;
    for (const ShareSentPart& part : parts)
        list.append(part.toJson());
    const QJsonObject object{{QStringLiteral("parts"), list}};
    const QUrl url = addressOf({QStringLiteral("shares"), id, QStringLiteral("video"), QStringLiteral("complete")});
    co_await send(kPost, url,
                  Body::json, compact(object), answerLimit, cancel);
}

QCoro::Task<void> HTTPShareService::putInput(QString id, QString name, QByteArray data, support::CancellationToken cancel)
{
    requireID(id);
    const QUrl url = addressOf({QStringLiteral("shares"), id, QStringLiteral("inputs"), name});
    co_await send(kPut, url, Body::bytes,
                  std::move(data), answerLimit, cancel);
}

QCoro::Task<qint64> HTTPShareService::startDocument(QString id, QString title, std::vector<ShareDocumentFile> files,
                                                    std::optional<ShareDocumentVideo> video,
                                                    support::CancellationToken cancel)
{
    requireID(id);
    QJsonArray list;
    for (const ShareDocumentFile& file : files) {
        if (!ShareDocumentFiles::isAgentPath(file.path))
            throwUnexpected();
        list.append(file.toJson());
    }
    QJsonObject object{{QStringLiteral("title"), title}, {QStringLiteral("files"), list}};
    if (video) {
        object.insert(QStringLiteral("video"), QJsonObject{{QStringLiteral("display"), video->display},
                                                           {QStringLiteral("width"), video->width},
                                                           {QStringLiteral("height"), video->height}});
    }
    const QUrl url = addressOf({QStringLiteral("shares"), id, QStringLiteral("document")});
    const auto response = co_await send(kPost, url,
                                        Body::json, compact(object), answerLimit, cancel);
    co_return decodeAnswer<VersionAnswer>(response.body).version;
}

QCoro::Task<void> HTTPShareService::putDocumentFile(QString id, qint64 version, QString path, QByteArray data,
                                                    support::CancellationToken cancel)
{
    requireID(id);
    // Only the document's own names reach an address; its "/" stays a separator.
    if (!ShareDocumentFiles::isAgentPath(path))
        throwUnexpected();
    QStringList segments{QStringLiteral("shares"), id, QStringLiteral("document"), QString::number(version),
                         QStringLiteral("files")};
    segments += path.split(u'/');
    const QUrl url = addressOf(segments);
    co_await send(kPut, url, Body::bytes, std::move(data), answerLimit, cancel);
}

QCoro::Task<void> HTTPShareService::completeDocument(QString id, qint64 version, support::CancellationToken cancel)
{
    requireID(id);
    const QUrl url = addressOf({QStringLiteral("shares"), id, QStringLiteral("document"), QString::number(version),
                             QStringLiteral("complete")});
    co_await send(kPost,
                  url,
                  Body::none, {}, answerLimit, cancel);
}

QCoro::Task<std::vector<ListedShare>> HTTPShareService::listShares(support::CancellationToken cancel)
{
    const QUrl url = addressOf({QStringLiteral("shares")});
    const auto response = co_await send(kGet, url, Body::none, QByteArray(), listAnswerLimit, cancel);
    std::vector<ListedShare> shares = decodeAnswer<ListedAnswer>(response.body).shares;
    // One share the server describes wrongly makes the whole list untrustworthy.
    for (const ListedShare& share : shares) {
        requireID(share.id);
        requirePage(share.url, m_address);
        requirePage(share.markdownURL, m_address);
    }
    co_return shares;
}

QCoro::Task<void> HTTPShareService::deleteShare(QString id, support::CancellationToken cancel)
{
    requireID(id);
    const QUrl url = addressOf({QStringLiteral("shares"), id});
    co_await send(kDelete, url, Body::none, QByteArray(), answerLimit, cancel);
}

} // namespace vl::share
