#pragma once

// The one rename that never replaces what already stands at the destination. Data files are
// moved with it whenever losing the entry at the destination would lose the user's data
// (setting an unreadable file aside, naming a kept copy, moving old data into the product folder).
#include <QString>

#include <functional>

struct stat;

namespace vl::foundation {

// The system calls the rename is made of. Each returns 0 or the system error number (never -1),
// so a test can stand in for a file system that lacks exclusive renames or fails at one step.
struct ExclusiveRenameSystem {
    std::function<int(const char* from, const char* to)> renameNoReplace;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* existing, const char* link)> link;
    std::function<int(const char* path)> unlink;
    // Status of the entry itself, not following a final link.
    std::function<int(const char* path, struct stat* status)> lstat;

    // The running system's calls (renameat2 with RENAME_NOREPLACE, rename, link, unlink, lstat).
    static const ExclusiveRenameSystem& standard();
};

// Renames `source` to `destination` unless an entry exists there. Returns 0 on success, 17 (EEXIST)
// when the destination exists, or another system error number. Throws nothing and logs nothing:
// the caller decides what an error means.
//
// Where the file system refuses exclusive renames, a file is moved by link() and unlink(), which
// keeps the no-replace guarantee atomic; a folder (or a file on a file system without hard links)
// falls back to an existence test followed by rename(), which another process could race.
int renameExclusively(const QString& source, const QString& destination);
int renameExclusively(const QString& source, const QString& destination, const ExclusiveRenameSystem& system);

} // namespace vl::foundation
