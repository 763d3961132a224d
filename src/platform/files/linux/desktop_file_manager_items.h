#pragma once

// The desktop's file manager as the shortcut coach can see it: not at all. File managers publish
// their items over AT-SPI without the files they stand for, and no panel shows a Trash that items
// are dropped on, so no process is taken for either and no drag onto the Trash is ever followed.
#include "platform/files/file_manager_items.h"

namespace vl::platform {

class DesktopFileManagerItems final : public FileManagerItems {
public:
    bool isFileManager(qint32) const override { return false; }
    bool showsTrash(qint32) const override { return false; }
    bool isTrashTarget(const AccessibilityElement&) const override { return false; }
    std::optional<QString> itemPath(const AccessibilityElement&) const override { return std::nullopt; }
};

} // namespace vl::platform
