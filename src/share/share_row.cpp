#include "share/share_row.h"

namespace vl::share {

std::optional<QDateTime> ShareRow::deletesAt() const
{
    if ((kind == Kind::sharing || kind == Kind::shared) && shareRecord)
        return shareRecord->deletesAt;
    return std::nullopt;
}

bool ShareRow::startsNewShare() const
{
    return kind == Kind::share
           || (kind == Kind::failed && (failure == ShareFailure::notFound || failure == ShareFailure::tooLarge));
}

} // namespace vl::share
