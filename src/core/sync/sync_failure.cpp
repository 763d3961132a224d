#include "core/sync/sync_failure.h"

namespace vl::sync {

SyncFailure::SyncFailure(Kind kind, qint64 code)
    : m_kind(kind)
    , m_code(kind == Kind::unexpected ? code : 0)
{
    m_what = "sync failure " + category().toStdString();
}

QString SyncFailure::category() const
{
    switch (m_kind) {
    case Kind::unexpected:
        return QStringLiteral("unexpected_") + QString::number(m_code);
    case Kind::unreachable:
        return QStringLiteral("unreachable");
    case Kind::signedOut:
        return QStringLiteral("signed_out");
    case Kind::storageFull:
        return QStringLiteral("storage_full");
    case Kind::zoneDeleted:
        return QStringLiteral("zone_deleted");
    case Kind::zonePurged:
        return QStringLiteral("zone_purged");
    }
    return QStringLiteral("unreachable");
}

const char* SyncFailure::what() const noexcept { return m_what.c_str(); }

} // namespace vl::sync
