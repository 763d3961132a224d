#include "capabilities/clipboard/clipboard_settings_view.h"

#include "capabilities/clipboard/clipboard_history_service.h"


namespace vl::clipboard {

QString clipboardHistoryNote()
{
    return QStringLiteral("Keeps the %1 most recent copied text and image items on this computer, plus every "
                          "screenshot it lists. Images up to 50 MB each are stored separately, so a full history "
                          "can use several gigabytes. Copied secrets remain until you delete them or newer copies "
                          "replace them.")
        .arg(ClipboardHistoryService::itemLimit);
}

} // namespace vl::clipboard
