#include "recording/engine/model/take_folder.h"

#include "recording/engine/model/capture_geometry.h"
#include "recording/engine/model/recording_take.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::recording {

QString takeFolderBaseName(const QDateTime& start)
{
    const double seconds = start.isValid() ? double(start.toMSecsSinceEpoch()) / 1000.0 : 0.0;
    const qint64 whole = clampedInteger(std::floor(seconds), 0, std::numeric_limits<qint64>::max(), 0);
    return whole > 999999999 ? QString::number(whole) : QStringLiteral("0");
}

namespace {

bool isAsciiDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

bool entryExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Removes what `fd` (an open folder) holds, never following links.
bool removeFolderContents(int fd)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !removeFolderContents(child)) {
                ok = false;
                continue;
            }
            if (::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(::dirfd(dir), name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

bool isTakeFolderName(QStringView name)
{
    const auto pieces = name.split(u'-');
    if (pieces.size() < 1 || pieces.size() > 2)
        return false;
    for (QStringView piece : pieces) {
        if (!isAsciiDigits(piece))
            return false;
    }
    const QStringView first = pieces.first();
    return first == u"0" || (first.size() >= 10 && first.front() != u'0');
}

QString makeTakeFolder(const QString& capturesFolder, const QDateTime& start)
{
    if (!QDir().mkpath(capturesFolder) || !QFileInfo(capturesFolder).isDir())
        throw RecordingFailureError(RecordingFailure::folderUnavailable);
    const QString base = takeFolderBaseName(start);
    const QDir captures(capturesFolder);
    for (int counter = 1; counter < 100000; ++counter) {
        const QString name = counter == 1 ? base : base + u'-' + QString::number(counter);
        const QString path = captures.filePath(name);
        if (entryExists(path))
            continue;
        if (::mkdir(QFile::encodeName(path).constData(), 0755) == 0)
            return path;
        if (errno != EEXIST)
            break;
    }
    throw RecordingFailureError(RecordingFailure::folderUnavailable);
}

QString movieFileName(int displayNumber)
{
    return QStringLiteral("video-%1.mov").arg(displayNumber);
}

QString mixdownFileName(int displayNumber)
{
    return QStringLiteral("video-%1-mixdown.mp4").arg(displayNumber);
}

QString inputFileName(const QString& movieFileName)
{
    QString stem = QFileInfo(movieFileName).completeBaseName();
    if (stem.startsWith(u"video-"))
        stem = stem.mid(6);
    return u"input-" + stem + u".json";
}

bool removeWithoutFollowingLinks(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(encoded.constData()) == 0;
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    removeFolderContents(fd);
    return ::rmdir(encoded.constData()) == 0;
}

namespace {

int openTakeFolder(const QString& folder)
{
    int descriptor;
    do
        descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int lockTakeFolder(int descriptor, int operation)
{
    int result;
    do
        result = ::flock(descriptor, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

TakeFolderClaim::TakeFolderClaim(const QString& folder)
    : m_descriptor(openTakeFolder(folder))
{
    if (m_descriptor >= 0 && lockTakeFolder(m_descriptor, LOCK_SH) != 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

TakeFolderClaim::~TakeFolderClaim()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool TakeFolderClaim::isClaimed(const QString& folder)
{
    const int descriptor = openTakeFolder(folder);
    if (descriptor < 0)
        return false;
    // A lock of its own on a second opening conflicts with any claim, this process's included.
    const bool claimed = lockTakeFolder(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return claimed;
}

} // namespace vl::recording
