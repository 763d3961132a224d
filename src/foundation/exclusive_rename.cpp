#include "foundation/exclusive_rename.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::foundation {

namespace {

int resultOf(int returned) { return returned == 0 ? 0 : errno; }

// The errors by which Linux says that the file system (or the kernel) cannot rename exclusively,
// as opposed to a real failure of this rename.
bool lacksExclusiveRename(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// link() refuses with these on file systems that have no hard links (FAT, some network shares).
bool lacksHardLinks(int error) { return error == EPERM || error == ENOTSUP || error == ENOSYS; }

int renameAfterExistenceCheck(const char* from, const char* to, const ExclusiveRenameSystem& system)
{
    struct stat status {};
    const int checked = system.lstat(to, &status);
    if (checked == 0) {
        return EEXIST;
    }
    if (checked != ENOENT) {
        return checked;
    }
    return system.rename(from, to);
}

} // namespace

const ExclusiveRenameSystem& ExclusiveRenameSystem::standard()
{
    static const ExclusiveRenameSystem calls{
        .renameNoReplace =
            [](const char* from, const char* to) {
                return resultOf(::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
            },
        .rename = [](const char* from, const char* to) { return resultOf(::rename(from, to)); },
        .link = [](const char* existing, const char* link) { return resultOf(::link(existing, link)); },
        .unlink = [](const char* path) { return resultOf(::unlink(path)); },
        .lstat = [](const char* path, struct stat* status) { return resultOf(::lstat(path, status)); },
    };
    return calls;
}

int renameExclusively(const QString& source, const QString& destination)
{
    return renameExclusively(source, destination, ExclusiveRenameSystem::standard());
}

int renameExclusively(const QString& source, const QString& destination, const ExclusiveRenameSystem& system)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);

    const int renamed = system.renameNoReplace(from.constData(), to.constData());
    if (renamed == 0 || !lacksExclusiveRename(renamed)) {
        return renamed;
    }

    struct stat status {};
    const int examined = system.lstat(from.constData(), &status);
    if (examined != 0) {
        return examined;
    }
    if (S_ISDIR(status.st_mode)) {
        return renameAfterExistenceCheck(from.constData(), to.constData(), system);
    }

    // A file: a hard link is created only where no entry exists, in one step; then the old name goes.
    const int linked = system.link(from.constData(), to.constData());
    if (linked != 0) {
        if (lacksHardLinks(linked)) {
            return renameAfterExistenceCheck(from.constData(), to.constData(), system);
        }
        return linked;
    }
    const int unlinked = system.unlink(from.constData());
    if (unlinked != 0) {
        // Leave things as they were rather than with the file under two names.
        system.unlink(to.constData());
        return unlinked;
    }
    return 0;
}

} // namespace vl::foundation
