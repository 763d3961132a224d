#include "share/share_log.h"

#include "support/log.h"

namespace vl::share {

void shareLogLine(const QString& line)
{
    static const support::Log log(shareLogCategory);
    log.info(line);
}

} // namespace vl::share
