#include "share/share_failure.h"

#include "support/coding.h"

namespace vl::share {

QString toString(ShareFailure failure)
{
    switch (failure) {
    case ShareFailure::tooLong: return QStringLiteral("tooLong");
    case ShareFailure::tooLarge: return QStringLiteral("tooLarge");
    case ShareFailure::storageFull: return QStringLiteral("storageFull");
    case ShareFailure::rateLimited: return QStringLiteral("rateLimited");
    case ShareFailure::accountRequired: return QStringLiteral("accountRequired");
    case ShareFailure::unavailable: return QStringLiteral("unavailable");
    case ShareFailure::notFound: return QStringLiteral("notFound");
    case ShareFailure::rejected: return QStringLiteral("rejected");
    case ShareFailure::network: return QStringLiteral("network");
    case ShareFailure::tooSlow: return QStringLiteral("tooSlow");
    case ShareFailure::serverClosed: return QStringLiteral("serverClosed");
    case ShareFailure::recordingMissing: return QStringLiteral("recordingMissing");
    case ShareFailure::diskFull: return QStringLiteral("diskFull");
    case ShareFailure::exportFailed: return QStringLiteral("exportFailed");
    case ShareFailure::unexpected: return QStringLiteral("unexpected");
    }
    return QStringLiteral("unexpected");
}

std::optional<ShareFailure> shareFailureFromString(QStringView text)
{
    for (ShareFailure failure : allShareFailures) {
        if (toString(failure) == text)
            return failure;
    }
    return std::nullopt;
}

QString reason(ShareFailure failure)
{
    switch (failure) {
    case ShareFailure::tooLong: return QStringLiteral("it’s over 20 minutes");
    case ShareFailure::tooLarge: return QStringLiteral("it’s too large to share");
    case ShareFailure::storageFull: return QStringLiteral("your Share Link storage is full");
    case ShareFailure::rateLimited: return QStringLiteral("too many shares in the last hour");
    // The server is the user's own: there is no product website to sign up at.
    case ShareFailure::accountRequired: return QStringLiteral("sharing needs an account on your share server");
    case ShareFailure::unavailable: return QStringLiteral("the share server isn’t answering");
    case ShareFailure::notFound: return QStringLiteral("the share is gone, and Retry makes a new link");
    case ShareFailure::rejected: return QStringLiteral("the server refused the upload");
    case ShareFailure::network: return QStringLiteral("there’s no connection");
    case ShareFailure::tooSlow: return QStringLiteral("the connection is too slow");
    case ShareFailure::serverClosed: return QStringLiteral("the server closed the connection");
    case ShareFailure::recordingMissing: return QStringLiteral("the recording was moved or deleted");
    case ShareFailure::diskFull: return QStringLiteral("the disk is full");
    case ShareFailure::exportFailed: return QStringLiteral("the video couldn’t be made");
    case ShareFailure::unexpected: return QStringLiteral("something went wrong");
    }
    return QStringLiteral("something went wrong");
}

ShareFailure decodeStoredShareFailure(const support::Decoder& decoder)
{
    return shareFailureFromString(decoder.string()).value_or(ShareFailure::unexpected);
}

ShareServiceError::ShareServiceError(ShareFailure failure, std::optional<std::chrono::seconds> retryAfter)
    : m_failure(failure)
    , m_retryAfter(retryAfter)
    , m_what("share failure " + toString(failure).toStdString())
{
}

ShareServiceError ShareServiceError::noKeyring()
{
    ShareServiceError error(ShareFailure::unavailable);
    error.m_note = QStringLiteral("Share Link needs the desktop’s keyring.");
    return error;
}

QString ShareServiceError::reasonText() const
{
    return m_note.value_or(reason(m_failure));
}

} // namespace vl::share
