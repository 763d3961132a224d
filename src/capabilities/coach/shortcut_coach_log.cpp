#include "capabilities/coach/shortcut_coach_log.h"

namespace vl::coach {

const foundation::FailureLog& shortcutCoachFailureLog()
{
    static const foundation::FailureLog log(QStringLiteral("shortcut-coach"));
    return log;
}

} // namespace vl::coach
