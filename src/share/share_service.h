#pragma once

// Everything the program does with the share server goes through ShareService: the upload engine,
// the Share Link flow and the Sharing settings hold one and never speak HTTP themselves.
//
// Every asynchronous operation throws ShareServiceError for a failed exchange and ShareCancelled
// when its token is cancelled while it waits. Arguments are taken by value: they live in the task.
#include "share/share_failure.h"
#include "share/share_records.h"
#include "support/cancellation_token.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace vl::share {

class ShareService {
public:
    virtual ~ShareService();

    // Whether a share server is configured.
    virtual bool isAvailable() const = 0;
    // The account web page on the server; none when it cannot be formed.
    virtual std::optional<QUrl> accountPage() const = 0;

    virtual QCoro::Task<ShareAccount> account(support::CancellationToken cancel = {}) = 0;
    // A one-time page where the owner binds this computer to the account.
    virtual QCoro::Task<QUrl> signUpLink(support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<ShareLinks> createShare(QString title, qint64 durationMs, std::optional<bool> documentComing,
                                                support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<ShareVideoPlan> startVideo(QString id, qint64 bytes, support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<QString> putVideoPart(QString id, qint64 number, QByteArray data,
                                              support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<void> completeVideo(QString id, std::vector<ShareSentPart> parts,
                                            support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<void> putInput(QString id, QString name, QByteArray data, support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<qint64> startDocument(QString id, QString title, std::vector<ShareDocumentFile> files,
                                              std::optional<ShareDocumentVideo> video,
                                              support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<void> putDocumentFile(QString id, qint64 version, QString path, QByteArray data,
                                              support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<void> completeDocument(QString id, qint64 version, support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<std::vector<ListedShare>> listShares(support::CancellationToken cancel = {}) = 0;
    virtual QCoro::Task<void> deleteShare(QString id, support::CancellationToken cancel = {}) = 0;
};

// No share server configured: nothing is available and every operation fails as unavailable.
class InertShareService final : public ShareService {
public:
    bool isAvailable() const override { return false; }
    std::optional<QUrl> accountPage() const override { return std::nullopt; }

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
};

} // namespace vl::share
