#include "share/share_service.h"

namespace vl::share {

ShareService::~ShareService() = default;

namespace {

[[noreturn]] void throwUnavailable()
{
    throw ShareServiceError(ShareFailure::unavailable);
}

} // namespace

QCoro::Task<ShareAccount> InertShareService::account(support::CancellationToken)
{
    throwUnavailable();
    co_return {};
}

QCoro::Task<QUrl> InertShareService::signUpLink(support::CancellationToken)
{
    throwUnavailable();
    co_return {};
}

QCoro::Task<ShareLinks> InertShareService::createShare(QString, qint64, std::optional<bool>, support::CancellationToken)
{
    throwUnavailable();
    co_return {};
}

QCoro::Task<ShareVideoPlan> InertShareService::startVideo(QString, qint64, support::CancellationToken)
{
    throwUnavailable();
    co_return {};
}

QCoro::Task<QString> InertShareService::putVideoPart(QString, qint64, QByteArray, support::CancellationToken)
{
    throwUnavailable();
    co_return {};
}

QCoro::Task<void> InertShareService::completeVideo(QString, std::vector<ShareSentPart>, support::CancellationToken)
{
    throwUnavailable();
    co_return;
}

QCoro::Task<void> InertShareService::putInput(QString, QString, QByteArray, support::CancellationToken)
{
    throwUnavailable();
    co_return;
}

QCoro::Task<qint64> InertShareService::startDocument(QString, QString, std::vector<ShareDocumentFile>,
                                                     std::optional<ShareDocumentVideo>, support::CancellationToken)
{
    throwUnavailable();
    co_return 0;
}

QCoro::Task<void> InertShareService::putDocumentFile(QString, qint64, QString, QByteArray, support::CancellationToken)
{
    throwUnavailable();
    co_return;
}

QCoro::Task<void> InertShareService::completeDocument(QString, qint64, support::CancellationToken)
{
    throwUnavailable();
    co_return;
}

QCoro::Task<std::vector<ListedShare>> InertShareService::listShares(support::CancellationToken)
{
    throwUnavailable();
    co_return {};
}

QCoro::Task<void> InertShareService::deleteShare(QString, support::CancellationToken)
{
    throwUnavailable();
    co_return;
}

} // namespace vl::share
