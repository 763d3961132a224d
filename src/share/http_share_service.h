#pragma once

// The share service over the share server's HTTP interface: each operation is one request below
// the base address ("…/api/share/v1"), its answer tested and decoded. It keeps nothing between
// calls and never retries: waiting and retrying are the callers' business.
#include "share/share_service.h"

#include <chrono>
#include <memory>
#include <optional>

namespace vl::share {

class ShareDeviceToken;
class ShareHTTPClient;
struct ShareHTTPResponse;

// A non-2xx answer as the failure it means, with the server's wait for rate limits.
ShareServiceError mapShareError(const ShareHTTPResponse& response);
// The delay of a Retry-After value: an optional sign and ASCII digits only, negative as zero.
std::optional<std::chrono::seconds> parseRetryAfter(const QByteArray& value);

class HTTPShareService final : public ShareService {
public:
    // Largest answer read; the share list may be longer.
    static constexpr qint64 answerLimit = 1 << 20;
    static constexpr qint64 listAnswerLimit = 8 << 20;

    HTTPShareService(QUrl address, std::shared_ptr<ShareHTTPClient> http, std::shared_ptr<ShareDeviceToken> token);

    const QUrl& address() const { return m_address; }

    bool isAvailable() const override { return true; }
    std::optional<QUrl> accountPage() const override;

    QCoro::Task<ShareAccount> account(support::CancellationToken cancel = {}) override;
    QCoro::Task<QUrl> signUpLink(support::CancellationToken cancel = {}) override;
    QCoro::Task<ShareLinks> createShare(QString title, qint64 durationMs, std::optional<bool> documentComing,
                                        support::CancellationToken cancel = {}) override;
    QCoro::Task<ShareVideoPlan> startVideo(QString id, qint64 bytes, support::CancellationToken cancel = {}) override;
    QCoro::Task<QString> putVideoPart(QString id, qint64 number, QByteArray data,
                                      support::CancellationToken cancel = {}) override;
    QCoro::Task<void> completeVideo(QString id, std::vector<ShareSentPart> parts,
                                    support::CancellationToken cancel = {}) override;
    QCoro::Task<void> putInput(QString id, QString name, QByteArray data, support::CancellationToken cancel = {}) override;
    QCoro::Task<qint64> startDocument(QString id, QString title, std::vector<ShareDocumentFile> files,
                                      std::optional<ShareDocumentVideo> video,
                                      support::CancellationToken cancel = {}) override;
    QCoro::Task<void> putDocumentFile(QString id, qint64 version, QString path, QByteArray data,
                                      support::CancellationToken cancel = {}) override;
    QCoro::Task<void> completeDocument(QString id, qint64 version, support::CancellationToken cancel = {}) override;
    QCoro::Task<std::vector<ListedShare>> listShares(support::CancellationToken cancel = {}) override;
    QCoro::Task<void> deleteShare(QString id, support::CancellationToken cancel = {}) override;

private:
    enum class Body { none, json, bytes };
    // The address of the path's segments below the base, each percent-encoded ("/" included).
    QUrl addressOf(const QStringList& segments) const;
    QCoro::Task<ShareHTTPResponse> send(QByteArray method, QUrl url, Body kind, QByteArray body, qint64 limit,
                                        support::CancellationToken cancel);

    QUrl m_address;
    std::shared_ptr<ShareHTTPClient> m_http;
    std::shared_ptr<ShareDeviceToken> m_token;
};

} // namespace vl::share
