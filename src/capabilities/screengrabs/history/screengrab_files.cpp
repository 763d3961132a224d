#include "capabilities/screengrabs/history/screengrab_files.h"

#include "foundation/file_manager.h"
#include "foundation/product_paths.h"
#include "foundation/vellumet_folder_move.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::screengrabs {

namespace {

QByteArray screengrabFilesNative(const QString& path)
{
    return QFile::encodeName(path);
}

int screengrabFilesCopyFile(const QString& source, const QString& destination, mode_t mode)
{
    const int in = ::open(screengrabFilesNative(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(screengrabFilesNative(destination).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        ssize_t written = 0;
        while (written < got) {
            const ssize_t n = ::write(out, buffer + written, size_t(got - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            written += n;
        }
        if (error)
            break;
    }
    ::close(in);
    if (::close(out) != 0 && !error)
        error = errno;
    return error;
}

bool screengrabFilesSameBytes(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    while (!a.atEnd()) {
        const QByteArray x = a.read(1 << 16);
        const QByteArray y = b.read(1 << 16);
        if (x != y)
            return false;
    }
    return b.atEnd();
}

ScreengrabFilesResult screengrabFilesFallback(const QString& source, const QString& destination,
                                              foundation::FileManager& fileManager)
{
    const QString temporary = foundation::VellumetFolderMove::markerPath(destination);
    fileManager.removeItem(temporary);
    if (const int error = ScreengrabFiles::copyItem(source, temporary)) {
        fileManager.removeItem(temporary);
        return ScreengrabFilesResult::failed(error);
    }
    if (!ScreengrabFiles::contentsEqual(source, temporary)) {
        fileManager.removeItem(temporary);
        return ScreengrabFilesResult::failed(EIO);
    }
    const int renamed = fileManager.renameExclusively(temporary, destination);
    if (renamed == 0)
        return ScreengrabFilesResult::copied(destination);
    fileManager.removeItem(temporary);
    if (renamed == EEXIST)
        return ScreengrabFilesResult::exists();
    return ScreengrabFilesResult::failed(renamed);
}

} // namespace

bool ScreengrabFiles::entryExists(const QString& path)
{
    struct stat status {};
    return ::lstat(screengrabFilesNative(path).constData(), &status) == 0;
}

bool ScreengrabFiles::isFolder(const QString& path)
{
    struct stat status {};
    return ::lstat(screengrabFilesNative(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

int ScreengrabFiles::clone(const QString& source, const QString& destination)
{
    struct stat status {};
    if (::lstat(screengrabFilesNative(source).constData(), &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    const int in = ::open(screengrabFilesNative(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(screengrabFilesNative(destination).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    if (::ioctl(out, FICLONE, in) != 0)
        error = errno;
    ::close(in);
    ::close(out);
    if (error)
        ::unlink(screengrabFilesNative(destination).constData());
    return error;
}

int ScreengrabFiles::copyItem(const QString& source, const QString& destination)
{
    struct stat status {};
    if (::lstat(screengrabFilesNative(source).constData(), &status) != 0)
        return errno;
    if (S_ISLNK(status.st_mode)) {
        const QByteArray target = QFile::encodeName(QFile::symLinkTarget(source));
        QByteArray raw(4096, '\0');
        const ssize_t length = ::readlink(screengrabFilesNative(source).constData(), raw.data(), size_t(raw.size()));
        if (length < 0)
            return errno;
        raw.truncate(int(length));
        (void)target;
        return ::symlink(raw.constData(), screengrabFilesNative(destination).constData()) == 0 ? 0 : errno;
    }
    if (S_ISREG(status.st_mode))
        return screengrabFilesCopyFile(source, destination, status.st_mode);
    if (!S_ISDIR(status.st_mode))
        return EINVAL;
    if (::mkdir(screengrabFilesNative(destination).constData(), status.st_mode & 07777) != 0)
        return errno;
    const QStringList names =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (const int error = copyItem(source + u'/' + name, destination + u'/' + name))
            return error;
    }
    return 0;
}

bool ScreengrabFiles::contentsEqual(const QString& first, const QString& second)
{
    struct stat a {};
    struct stat b {};
    if (::lstat(screengrabFilesNative(first).constData(), &a) != 0 ||
        ::lstat(screengrabFilesNative(second).constData(), &b) != 0)
        return false;
    if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT))
        return false;
    if (S_ISLNK(a.st_mode))
        return QFile::symLinkTarget(first) == QFile::symLinkTarget(second);
    if (S_ISREG(a.st_mode))
        return screengrabFilesSameBytes(first, second);
    if (!S_ISDIR(a.st_mode))
        return false;
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList names = QDir(first).entryList(filter, QDir::Name);
    if (names != QDir(second).entryList(filter, QDir::Name))
        return false;
    for (const QString& name : names) {
        if (!contentsEqual(first + u'/' + name, second + u'/' + name))
            return false;
    }
    return true;
}

ScreengrabFilesResult ScreengrabFiles::copy(const QString& source, const QString& destination,
                                            foundation::FileManager& fileManager)
{
    return move(source, destination, fileManager, &ScreengrabFiles::clone);
}

ScreengrabFilesResult ScreengrabFiles::move(const QString& source, const QString& destination,
                                            foundation::FileManager& fileManager, const FirstStep& firstStep)
{
    // A source that is a link is never followed: what it points at may lie anywhere.
    struct stat status {};
    if (::lstat(screengrabFilesNative(source).constData(), &status) != 0)
        return ScreengrabFilesResult::failed(errno);
    if (S_ISLNK(status.st_mode))
        return ScreengrabFilesResult::failed(ELOOP);
    const int error = firstStep(source, destination);
    if (error == 0)
        return ScreengrabFilesResult::copied(destination);
    if (error == EEXIST)
        return ScreengrabFilesResult::exists();
    if (error == ENOENT && !entryExists(source))
        return ScreengrabFilesResult::failed(ENOENT);
    return screengrabFilesFallback(source, destination, fileManager);
}

bool ScreengrabFiles::isLeftoverName(const QString& name)
{
    static const QString suffix = QStringLiteral(".vellumet-moving");
    return name.startsWith(u'.') && name.endsWith(suffix) && name.size() > 1 + suffix.size();
}

int ScreengrabFiles::removeLeftovers(const QString& folder, foundation::FileManager& fileManager)
{
    QStringList names;
    if (fileManager.contentsOfFolder(folder, &names) != 0)
        return 0;
    int removed = 0;
    for (const QString& name : names) {
        if (isLeftoverName(name) && fileManager.removeItem(folder + u'/' + name) == 0)
            ++removed;
    }
    return removed;
}

bool ScreengrabFiles::isInside(const QString& path, const QString& folder)
{
    const QString parent = QFileInfo(QDir::cleanPath(path)).path();
    if (parent == QDir::cleanPath(folder))
        return true;
    return foundation::ProductPaths::canonicalPath(parent) == foundation::ProductPaths::canonicalPath(folder);
}

} // namespace vl::screengrabs
