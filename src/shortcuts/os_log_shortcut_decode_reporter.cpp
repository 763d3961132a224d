#include "shortcuts/os_log_shortcut_decode_reporter.h"

namespace vl::shortcuts {

OSLogShortcutDecodeReporter::OSLogShortcutDecodeReporter()
    : m_logger(QStringLiteral("preferences"))
{
}

void OSLogShortcutDecodeReporter::report(ShortcutDecodeStage stage, ShortcutDecodeCategory category)
{
    m_logger.error(QStringLiteral("shortcuts not decoded stage=%1 category=%2")
                       .arg(support::publicValue(toString(stage)), support::publicValue(toString(category))));
}

} // namespace vl::shortcuts
