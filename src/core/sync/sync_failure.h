#pragma once

// Why a cloud operation failed. Thrown by the cloud and the engine; the service decides what it
// means. The category text is what the sync log writes.
#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace vl::sync {

class SyncFailure final : public std::exception {
public:
    enum class Kind { unexpected, unreachable, signedOut, storageFull, zoneDeleted, zonePurged };

    static SyncFailure unexpected(qint64 code) { return SyncFailure(Kind::unexpected, code); }
    static SyncFailure unreachable() { return SyncFailure(Kind::unreachable); }
    static SyncFailure signedOut() { return SyncFailure(Kind::signedOut); }
    static SyncFailure storageFull() { return SyncFailure(Kind::storageFull); }
    static SyncFailure zoneDeleted() { return SyncFailure(Kind::zoneDeleted); }
    static SyncFailure zonePurged() { return SyncFailure(Kind::zonePurged); }

    Kind kind() const { return m_kind; }
    // The error code of `unexpected`; 0 for the other cases.
    qint64 code() const { return m_code; }

    // "unexpected_<code>", "unreachable", "signed_out", "storage_full", "zone_deleted", "zone_purged".
    QString category() const;
    const char* what() const noexcept override;

    friend bool operator==(const SyncFailure& a, const SyncFailure& b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::unexpected || a.m_code == b.m_code);
    }

private:
    explicit SyncFailure(Kind kind, qint64 code = 0);
    Kind m_kind;
    qint64 m_code;
    std::string m_what;
};

} // namespace vl::sync
