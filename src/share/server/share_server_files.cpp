#include "share/server/share_server_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::share::server {

namespace {

int openStoredFile(const QByteArray& path, int flags, bool* direct)
{
    *direct = false;
#ifdef O_DIRECT
    // Direct I/O is for regular files: on anything else (a pipe, say) the system refuses it only
    // once the open has waited for the other end, which a second open would wait for again.
    struct stat status {};
    if (::stat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return ::open(path.constData(), flags | O_CLOEXEC, 0644);
    int fd = ::open(path.constData(), flags | O_DIRECT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        *direct = true;
        return fd;
    }
    // tmpfs and some others have no direct I/O.
    if (errno != EINVAL)
        return -1;
#endif
    return ::open(path.constData(), flags | O_CLOEXEC, 0644);
}

} // namespace

void ShareServerStaging::Free::operator()(char* data) const
{
    std::free(data);
}

ShareServerStaging::ShareServerStaging()
    : m_data(static_cast<char*>(std::aligned_alloc(size_t(block), size_t(bytes))))
{
    if (!m_data)
        throw std::bad_alloc();
}

ShareServerFileWriter::ShareServerFileWriter(QString path, ShareServerStaging& staging)
    : m_path(std::move(path))
    , m_temporary(QFile::encodeName(m_path) + ".writing")
    , m_staging(staging)
{
}

ShareServerFileWriter::~ShareServerFileWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporary.constData());
    }
}

bool ShareServerFileWriter::open()
{
    m_fd = openStoredFile(m_temporary, O_WRONLY | O_CREAT | O_TRUNC, &m_direct);
    return m_fd >= 0;
}

bool ShareServerFileWriter::writeAll(const char* data, qint64 count)
{
    while (count > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(count));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        count -= written;
        m_offset += written;
    }
    return true;
}

bool ShareServerFileWriter::stopDirect()
{
#ifdef O_DIRECT
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_DIRECT) < 0)
        return false;
#endif
    m_direct = false;
    return true;
}

bool ShareServerFileWriter::write(const char* data, qint64 count)
{
    if (m_fd < 0)
        return false;
    constexpr qint64 block = ShareServerStaging::block;
    if (m_direct && m_offset % block != 0 && !stopDirect())
        return false;
    while (m_direct && count >= block) {
        const qint64 chunk = std::min(ShareServerStaging::bytes, count - count % block);
        // Bytes already in the buffer (read there by shareServerAppendFile) are not copied again.
        if (data != m_staging.data())
            std::memcpy(m_staging.data(), data, size_t(chunk));
        if (!writeAll(m_staging.data(), chunk))
            return false;
        data += chunk;
        count -= chunk;
    }
    // A tail shorter than a block goes through the cache; the file's last block is the only one.
    if (count > 0 && m_direct && !stopDirect())
        return false;
    return writeAll(data, count);
}

bool ShareServerFileWriter::commit()
{
    if (m_fd < 0)
        return false;
    bool ok = ::fdatasync(m_fd) == 0;
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    if (ok)
        ok = ::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) == 0;
    if (!ok)
        ::unlink(m_temporary.constData());
    return ok;
}

bool shareServerAppendFile(const QString& path, ShareServerFileWriter& writer, ShareServerStaging& staging)
{
    bool direct = false;
    const int fd = openStoredFile(QFile::encodeName(path), O_RDONLY, &direct);
    if (fd < 0)
        return false;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, staging.data(), size_t(ShareServerStaging::bytes));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        if (!writer.write(staging.data(), got)) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

bool shareServerWriteLargeFile(const QString& path, const QByteArray& bytes, ShareServerStaging& staging)
{
    ShareServerFileWriter writer(path, staging);
    return writer.open() && writer.write(bytes.constData(), bytes.size()) && writer.commit();
}

bool shareServerWriteRecord(const QString& path, const QByteArray& bytes, unsigned permissions)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".writing";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, permissions);
    if (fd < 0)
        return false;
    // A leftover temporary file keeps its mode through O_CREAT.
    bool ok = ::fchmod(fd, permissions) == 0;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            ok = false;
            break;
        }
        data += written;
        left -= written;
    }
    // Blocks a file system has not yet given (delayed allocation, a full disk) fail here, not in
    // the write: until then nothing replaces the old file.
    ok = ok && ::fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        errno = failure;
        return false;
    }
    // The new name lasts once the folder's entry is on disk too; a folder that cannot be synced
    // (some file systems refuse) still holds the whole file under it.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool shareServerIsPlainFile(const QString& root, const QString& path)
{
    const QString base = QDir::cleanPath(QDir(root).absolutePath());
    const QString file = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (!file.startsWith(base + u'/'))
        return false;
    QString at = base;
    const QStringList parts = file.mid(base.size() + 1).split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        at += u'/' + parts[i];
        struct stat status {};
        if (::lstat(QFile::encodeName(at).constData(), &status) != 0)
            return false;
        const bool last = i == parts.size() - 1;
        if (last ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode))
            return false;
        // A file the server wrote has one name, its own, and belongs to the server's user: a hard
        // link made to a file elsewhere (which no check of the path can see) has two names, or
        // another owner.
        if (last && (status.st_nlink != 1 || status.st_uid != ::geteuid()))
            return false;
    }
    return true;
}

} // namespace vl::share::server
