#pragma once

// The media folder of the clipboard history: the image files its entries point to. Only files
// inside this folder belong to the history and are ever deleted by it; screenshot files that
// screen-capture entries name lie elsewhere and are left alone.
#include "capabilities/clipboard/clipboard_entry.h"
#include "foundation/file_manager.h"

#include <vector>

namespace vl::clipboard {

struct ClipboardHistoryFiles {
    QString mediaFolder;
    foundation::FileManager* fileManager = &foundation::FileManager::standard();

    // The path, links resolved and standardized, lies below the folder (never the folder itself).
    bool holds(const QString& path) const;
    // Deletes the entry's media file when it lies in the folder; failures are ignored.
    void removeMedia(const ClipboardEntry& entry) const;
    // Deletes every item of the folder that none of the entries names.
    void removeOrphans(const std::vector<ClipboardEntry>& keep) const;
};

// The path with every link resolved (as far as the path exists) and standardized.
QString resolvedPath(const QString& path);

} // namespace vl::clipboard
