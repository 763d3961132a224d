#include "platform/files/trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::platform {

namespace {

int entryStatus(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? 0 : errno;
}

// Creates the folder and its missing parents; 0 or the error number of the failing step.
int makeFolders(const QString& path)
{
    const QStringList components = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& component : components) {
        current += u'/' + component;
        if (::mkdir(QFile::encodeName(current).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return QFileInfo(path).isDir() ? 0 : ENOTDIR;
}

QString withCounter(const QString& name, int counter)
{
    if (counter < 2)
        return name;
    // "notes.txt" -> "notes 2.txt"; a leading dot is not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return name + u' ' + QString::number(counter);
    return name.left(dot) + u' ' + QString::number(counter) + name.mid(dot);
}

} // namespace

int SystemTrash::moveToTrash(const QString& path)
{
    if (const int status = entryStatus(path); status != 0)
        return status;
    errno = 0;
    if (QFile::moveToTrash(path))
        return 0;
    // QFile reports no error number; keep the last system error when there is one.
    return errno != 0 ? errno : EIO;
}

PrivateTrash::PrivateTrash(QString folder)
    : m_folder(QDir::cleanPath(std::move(folder)))
{
}

QString PrivateTrash::filesFolder() const
{
    return m_folder + QStringLiteral("/files");
}

int PrivateTrash::moveToTrash(const QString& path)
{
    std::lock_guard lock(m_mutex);
    if (m_nextFailure) {
        const int failure = *m_nextFailure;
        m_nextFailure.reset();
        return failure;
    }
    const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (const int status = entryStatus(source); status != 0)
        return status;
    const QString infoFolder = m_folder + QStringLiteral("/info");
    if (const int made = makeFolders(filesFolder()); made != 0)
        return made;
    if (const int made = makeFolders(infoFolder); made != 0)
        return made;

    const QString name = QFileInfo(source).fileName();
    for (int counter = 1;; ++counter) {
        const QString trashedName = withCounter(name, counter);
        const QString infoPath = infoFolder + u'/' + trashedName + QStringLiteral(".trashinfo");
        // The info file is created exclusively first: it reserves the name, as the
        // freedesktop.org Trash does, so two trashings never pick the same name.
        const int fd = ::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        const QByteArray info = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(source, "/")
            + "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        const int writeError = written ? 0 : errno;
        ::close(fd);
        const QString destination = filesFolder() + u'/' + trashedName;
        if (!written || entryStatus(destination) == 0) {
            ::unlink(QFile::encodeName(infoPath).constData());
            if (!written)
                return writeError != 0 ? writeError : EIO;
            continue;
        }
        if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) != 0) {
            const int error = errno;
            ::unlink(QFile::encodeName(infoPath).constData());
            return error;
        }
        m_entries.append({source, destination});
        return 0;
    }
}

QList<PrivateTrash::Entry> PrivateTrash::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void PrivateTrash::failNextWith(int errorNumber)
{
    std::lock_guard lock(m_mutex);
    m_nextFailure = errorNumber;
}

} // namespace vl::platform
