#include "support/precondition.h"

#include "support/log.h"

#include <cstdio>
#include <cstdlib>

namespace vl::support {

void preconditionFailure(const char* condition, const char* message, std::source_location where)
{
    const QString line = QStringLiteral("precondition failed: %1 (%2) at %3:%4")
                             .arg(QString::fromUtf8(message), QString::fromUtf8(condition),
                                  QString::fromUtf8(where.file_name()))
                             .arg(where.line());
    Log(QStringLiteral("precondition")).fault(line);
    std::fflush(stderr);
    std::abort();
}

} // namespace vl::support
