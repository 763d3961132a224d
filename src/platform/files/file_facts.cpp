#include "platform/files/file_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::platform {
namespace {

// File systems whose files live on another computer.
bool isNetworkFileSystem(const QByteArray& type)
{
    static const QList<QByteArray> network = {"nfs",  "nfs4", "cifs",  "smb3",      "smbfs",     "ncpfs",
                                              "afs",  "9p",   "ceph",  "glusterfs", "fuse.sshfs", "sshfs",
                                              "davfs", "fuse.davfs2", "fuse.rclone", "fuse.gvfsd-fuse"};
    return network.contains(type);
}

// Whether the block device behind a mount is marked removable by the kernel (USB sticks, card
// readers, optical drives). A partition's flag is its disk's. None when the device is not a block
// device the kernel lists (virtual file systems, network shares).
std::optional<bool> blockDeviceIsRemovable(const QByteArray& device)
{
    if (!device.startsWith("/dev/"))
        return std::nullopt;
    const QString resolved = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    const QString name = QFileInfo(resolved).fileName();
    const QString block = QStringLiteral("/sys/class/block/") + name;
    if (!QFileInfo::exists(block))
        return std::nullopt;
    const QStringList candidates{QString(block + QStringLiteral("/removable")),
                                 QString(block + QStringLiteral("/../removable"))};
    for (const QString& candidate : candidates) {
        QFile flag(candidate);
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
    }
    return false;
}

// The immutable and append-only flags of the inode, or none when they cannot be read. A file
// system that keeps no such flags has neither set.
std::optional<std::pair<bool, bool>> inodeFlags(const QByteArray& path)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    int flags = 0;
    const int result = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags);
    const int error = errno;
    ::close(descriptor);
    if (result != 0) {
        if (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL)
            return std::pair{false, false};
        return std::nullopt;
    }
    return std::pair{(flags & FS_IMMUTABLE_FL) != 0, (flags & FS_APPEND_FL) != 0};
}

} // namespace

std::optional<FileFacts> readFileFacts(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat entry {};
    if (path.isEmpty() || ::lstat(native.constData(), &entry) != 0)
        return std::nullopt;

    FileFacts facts;
    facts.isRegularFile = S_ISREG(entry.st_mode);
    facts.isDirectory = S_ISDIR(entry.st_mode);
    facts.isSymbolicLink = S_ISLNK(entry.st_mode);
    facts.isAliasFile = false;
    // A link's own writability, not its target's (which may be missing).
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_SYMLINK_NOFOLLOW) == 0)
        facts.isWritable = true;
    else if (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EPERM)
        facts.isWritable = false;

    // The volume of the folder that holds a symbolic link is the link's; otherwise the entry's own.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString examined = *facts.isSymbolicLink ? QFileInfo(absolute).absolutePath() : absolute;
    const QStorageInfo storage(examined);
    if (storage.isValid()) {
        const QString canonical = QFileInfo(absolute).canonicalFilePath();
        facts.isVolume = !*facts.isSymbolicLink && *facts.isDirectory && canonical == storage.rootPath();
        const QByteArray type = storage.fileSystemType();
        facts.volumeIsLocal = !isNetworkFileSystem(type);
        facts.volumeIsReadOnly = storage.isReadOnly();
        const std::optional<bool> removable = blockDeviceIsRemovable(storage.device());
        // A file system without a block device (tmpfs, overlays) lives in this computer.
        facts.volumeIsRemovable = removable.value_or(false);
        facts.volumeIsEjectable = removable.value_or(false);
        facts.volumeIsInternal = *facts.volumeIsLocal && !*facts.volumeIsRemovable;
    }

    if (*facts.isSymbolicLink) {
        // Links carry no inode flags of their own that can be read without following them.
        facts.isUserImmutable = false;
        facts.isSystemImmutable = false;
    } else if (const auto flags = inodeFlags(native)) {
        facts.isUserImmutable = flags->first;
        facts.isSystemImmutable = flags->second;
    }
    return facts;
}

} // namespace vl::platform
