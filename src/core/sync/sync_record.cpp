#include "core/sync/sync_record.h"

namespace vl::sync {

SyncRecord::SyncRecord(QString collection_, QString id_, qint64 version_, bool deleted_, QString device_,
                       SyncValue content_, std::optional<QByteArray> systemFields_)
    : collection(std::move(collection_))
    , id(std::move(id_))
    , version(version_)
    , deleted(deleted_)
    , device(std::move(device_))
    , content(deleted_ ? SyncValue() : std::move(content_))
    , systemFields(std::move(systemFields_))
{
}

SyncChange::SyncChange(QString collection_, QString id_, qint64 baseVersion_, bool deleted_, SyncValue content_)
    : collection(std::move(collection_))
    , id(std::move(id_))
    , baseVersion(baseVersion_)
    , deleted(deleted_)
    , content(deleted_ ? SyncValue() : std::move(content_))
{
}

} // namespace vl::sync
