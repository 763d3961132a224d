#pragma once

// What can go wrong with a share, as records store it and the user reads it, and the one error that
// every exchange with the share server throws.
#include <QString>
#include <QStringView>

#include <array>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace vl::support {
class Decoder;
}

namespace vl::share {

// Stored as its case name; the order is the declaration order of allShareFailures.
enum class ShareFailure {
    tooLong,
    tooLarge,
    storageFull,
    rateLimited,
    accountRequired,
    unavailable,
    notFound,
    rejected,
    network,
    // An upload whose bytes stopped leaving for a while (the connection gave out or crawls).
    tooSlow,
    // The connection ended while a request's body was being sent: the server refused it (it cannot
    // be told why while it is sent) or the connection was cut.
    serverClosed,
    recordingMissing,
    diskFull,
    exportFailed,
    unexpected,
};

inline constexpr std::array<ShareFailure, 15> allShareFailures{
    ShareFailure::tooLong,      ShareFailure::tooLarge,  ShareFailure::storageFull,  ShareFailure::rateLimited,
    ShareFailure::accountRequired, ShareFailure::unavailable, ShareFailure::notFound, ShareFailure::rejected,
    ShareFailure::network,      ShareFailure::tooSlow,   ShareFailure::serverClosed, ShareFailure::recordingMissing,
    ShareFailure::diskFull,     ShareFailure::exportFailed, ShareFailure::unexpected,
};

QString toString(ShareFailure failure);
// Exact, case-sensitive case names only.
std::optional<ShareFailure> shareFailureFromString(QStringView text);
// The phrase that follows "Couldn’t share: " and the like: lower case, no final full stop.
QString reason(ShareFailure failure);
// A stored failure: a text naming no case reads as unexpected; a value that is not text fails.
ShareFailure decodeStoredShareFailure(const support::Decoder& decoder);

// A failed exchange with the share server (or a failed step of an upload).
class ShareServiceError final : public std::exception {
public:
    explicit ShareServiceError(ShareFailure failure, std::optional<std::chrono::seconds> retryAfter = std::nullopt);

    // No keyring to keep this computer's share token in: sharing cannot be used at all.
    static ShareServiceError noKeyring();

    ShareFailure failure() const { return m_failure; }
    std::optional<std::chrono::seconds> retryAfter() const { return m_retryAfter; }
    // Set only for a missing keyring, whose words say more than the failure's reason.
    const std::optional<QString>& note() const { return m_note; }
    // The note when there is one, else the failure's reason.
    QString reasonText() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    // The failure and the delay, both; the note takes no part.
    friend bool operator==(const ShareServiceError& a, const ShareServiceError& b)
    {
        return a.m_failure == b.m_failure && a.m_retryAfter == b.m_retryAfter;
    }

private:
    ShareFailure m_failure;
    std::optional<std::chrono::seconds> m_retryAfter;
    std::optional<QString> m_note;
    std::string m_what;
};

// The calling task was cancelled while it waited on the server: not a failure of the exchange.
class ShareCancelled final : public std::exception {
public:
    const char* what() const noexcept override { return "share request cancelled"; }
};

} // namespace vl::share
