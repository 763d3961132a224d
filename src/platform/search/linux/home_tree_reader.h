#pragma once

// Reads a folder tree into a FileNameTable: every entry whose name does not begin with a dot,
// descending into folders that are not hidden and never through symbolic links (a link is listed
// as a file). Each folder is handed to `watchFolder` before its contents are read, so a watch
// placed there sees every entry made afterwards. Runs on the caller's thread.
#include "platform/search/file_name_table.h"

#include <functional>
#include <string>

namespace vl::platform {

class HomeTreeReader {
public:
    // Called with a folder's id and absolute path before its contents are read.
    using WatchFolder = std::function<void(FileNameTable::EntryId, const std::string& path)>;

    // Reads the contents of `folder` (already in the table, at `path`) and everything below it.
    // Answers the number of entries added.
    static std::size_t read(FileNameTable& table, FileNameTable::EntryId folder, const std::string& path,
                            const WatchFolder& watchFolder = {});
    // Clears the table and reads its whole tree from the root path.
    static std::size_t readAll(FileNameTable& table, const WatchFolder& watchFolder = {});

    static bool isHidden(std::string_view name) { return !name.empty() && name.front() == '.'; }
};

} // namespace vl::platform
