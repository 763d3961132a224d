#include "platform/installation/local_installation_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/xattr.h>

namespace vl::platform::installation_files {

bool itemExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isWritable(const QString& path)
{
    return QFileInfo(path).isWritable();
}

bool makeFolder(const QString& path)
{
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

namespace {

bool copyInto(const QFileInfo& from, const QString& to)
{
    if (from.isSymLink())
        return QFile::link(from.symLinkTarget(), to);
    if (!from.isDir())
        return QFile::copy(from.filePath(), to);
    if (!QDir().mkdir(to))
        return false;
    const QDir folder(from.filePath());
    const auto entries = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!copyInto(entry, QDir(to).filePath(entry.fileName())))
            return false;
    }
    return true;
}

} // namespace

bool copyItem(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    if (itemExists(to) || !(source.exists() || source.isSymLink()))
        return false;
    if (copyInto(source, to))
        return true;
    removeItem(to);
    return false;
}

bool moveItem(const QString& from, const QString& to)
{
    if (itemExists(to) || !itemExists(from))
        return false;
    return QDir().rename(from, to);
}

bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool removeEmptyFolder(const QString& path)
{
    return QDir().rmdir(path);
}

void removeAttributeDeep(const QString& path, const char* attributeName)
{
    ::lremovexattr(QFile::encodeName(path).constData(), attributeName);
    if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink())
        return;
    QDirIterator items(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (items.hasNext())
        ::lremovexattr(QFile::encodeName(items.next()).constData(), attributeName);
}

} // namespace vl::platform::installation_files
