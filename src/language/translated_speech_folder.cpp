#include "language/translated_speech_folder.h"

#include "foundation/product_paths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::language {

namespace {

// One level of the path: made when missing, then checked to be our own folder, 0700.
bool ensureOwnFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

QString TranslatedSpeechFolder::standardPath(const QString& runtimeFolder, const QString& cacheFolder)
{
    if (!runtimeFolder.isEmpty() && QFileInfo(runtimeFolder).isDir())
        return QDir(runtimeFolder).filePath(QStringLiteral("Vellumet/TranslatedAudio"));
    return QDir(cacheFolder).filePath(QStringLiteral("TranslatedAudio"));
}

QString TranslatedSpeechFolder::standardPath()
{
    return standardPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), foundation::ProductPaths::current().caches);
}

std::optional<QString> TranslatedSpeechFolder::prepare(const QString& path)
{
    const QString folder = QDir::cleanPath(path);
    const QString parent = QFileInfo(folder).path();
    // The parent exists for the cache folder's own parents; make it when it does not.
    if (!QFileInfo(parent).exists() && !QDir().mkpath(QFileInfo(parent).path()))
        return std::nullopt;
    if (!ensureOwnFolder(parent) || !ensureOwnFolder(folder))
        return std::nullopt;
    return folder;
}

void TranslatedSpeechFolder::removeRenderedFiles(const QString& path)
{
    const QDir folder(path);
    for (const QString& name : folder.entryList({QStringLiteral("*.wav")}, QDir::Files | QDir::System | QDir::Hidden)) {
        const QByteArray native = QFile::encodeName(folder.filePath(name));
        struct stat info {};
        // Regular files and links go; a link is removed, never followed.
        if (::lstat(native.constData(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            ::unlink(native.constData());
    }
}

} // namespace vl::language
