#include "maintenance/update_archive.h"

#include "platform/engines/system_library.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::maintenance {

namespace {

// libsodium and libarchive (with its compression libraries) are opened when an update is checked
// and unpacked, not at every start.
struct UpdateSodiumFunctions {
    decltype(&sodium_init) init = nullptr;
    decltype(&crypto_sign_verify_detached) verifyDetached = nullptr;

    bool resolve(const platform::SystemLibrary& library)
    {
        return library.resolve(init, "sodium_init") && library.resolve(verifyDetached, "crypto_sign_verify_detached");
    }
};

struct ArchiveFunctions {
    decltype(&archive_read_new) readNew = nullptr;
    decltype(&archive_read_free) readFree = nullptr;
    decltype(&archive_read_support_format_tar) supportTar = nullptr;
    decltype(&archive_read_support_format_zip) supportZip = nullptr;
    decltype(&archive_read_support_filter_gzip) supportGzip = nullptr;
    decltype(&archive_read_support_filter_xz) supportXz = nullptr;
    decltype(&archive_read_support_filter_zstd) supportZstd = nullptr;
    decltype(&archive_read_open_filename) openFilename = nullptr;
    decltype(&archive_read_next_header) nextHeader = nullptr;
    decltype(&archive_read_data) readData = nullptr;
    decltype(&archive_entry_pathname) entryPathname = nullptr;
    decltype(&archive_entry_hardlink) entryHardlink = nullptr;
    decltype(&archive_entry_filetype) entryFiletype = nullptr;
    decltype(&archive_entry_symlink) entrySymlink = nullptr;
    decltype(&archive_entry_size) entrySize = nullptr;
    decltype(&archive_entry_perm) entryPerm = nullptr;

    bool resolve(const platform::SystemLibrary& library)
    {
        return library.resolve(readNew, "archive_read_new") && library.resolve(readFree, "archive_read_free") &&
               library.resolve(supportTar, "archive_read_support_format_tar") &&
               library.resolve(supportZip, "archive_read_support_format_zip") &&
               library.resolve(supportGzip, "archive_read_support_filter_gzip") &&
               library.resolve(supportXz, "archive_read_support_filter_xz") &&
               library.resolve(supportZstd, "archive_read_support_filter_zstd") &&
               library.resolve(openFilename, "archive_read_open_filename") &&
               library.resolve(nextHeader, "archive_read_next_header") &&
               library.resolve(readData, "archive_read_data") &&
               library.resolve(entryPathname, "archive_entry_pathname") &&
               library.resolve(entryHardlink, "archive_entry_hardlink") &&
               library.resolve(entryFiletype, "archive_entry_filetype") &&
               library.resolve(entrySymlink, "archive_entry_symlink") &&
               library.resolve(entrySize, "archive_entry_size") && library.resolve(entryPerm, "archive_entry_perm");
    }
};

const UpdateSodiumFunctions* updateSodium()
{
    return platform::SystemLibrary::functions<UpdateSodiumFunctions>("libsodium.so.23");
}

const ArchiveFunctions* archiveFunctions()
{
    return platform::SystemLibrary::functions<ArchiveFunctions>("libarchive.so.13");
}

} // namespace

bool verifyUpdateSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    const UpdateSodiumFunctions* sodium = updateSodium();
    if (!sodium || sodium->init() < 0)
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<size_t>(info.st_size);
    static const unsigned char empty = 0;
    const unsigned char* data = &empty;
    void* mapped = MAP_FAILED;
    if (size > 0) {
        mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        data = static_cast<const unsigned char*>(mapped);
    }
    const bool valid = sodium->verifyDetached(reinterpret_cast<const unsigned char*>(signature.constData()), data,
                                                   size, reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
    if (mapped != MAP_FAILED)
        munmap(mapped, size);
    ::close(fd);
    return valid;
}

QString toString(UpdateArchiveRefusal refusal)
{
    switch (refusal) {
    case UpdateArchiveRefusal::none: return QStringLiteral("none");
    case UpdateArchiveRefusal::unreadable: return QStringLiteral("unreadable");
    case UpdateArchiveRefusal::absolutePath: return QStringLiteral("absolute-path");
    case UpdateArchiveRefusal::parentReference: return QStringLiteral("parent-reference");
    case UpdateArchiveRefusal::specialFile: return QStringLiteral("special-file");
    case UpdateArchiveRefusal::hardLink: return QStringLiteral("hard-link");
    case UpdateArchiveRefusal::escapingLink: return QStringLiteral("escaping-link");
    case UpdateArchiveRefusal::belowLink: return QStringLiteral("below-link");
    case UpdateArchiveRefusal::tooMany: return QStringLiteral("too-many");
    case UpdateArchiveRefusal::tooLarge: return QStringLiteral("too-large");
    case UpdateArchiveRefusal::duplicate: return QStringLiteral("duplicate");
    case UpdateArchiveRefusal::writeFailed: return QStringLiteral("write-failed");
    }
    return {};
}

namespace {

// Links are few in a release; each new one is checked together with all before it.
constexpr qsizetype maximumLinks = 1000;

// The entry's path as clean components; none when it is absolute or climbs.
std::optional<QStringList> entryComponents(const QString& raw, UpdateArchiveRefusal& refusal)
{
    if (raw.startsWith(QLatin1Char('/'))) {
        refusal = UpdateArchiveRefusal::absolutePath;
        return std::nullopt;
    }
    QStringList parts;
    for (const QString& part : raw.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            refusal = UpdateArchiveRefusal::parentReference;
            return std::nullopt;
        }
        parts.append(part);
    }
    if (parts.isEmpty()) {
        refusal = UpdateArchiveRefusal::parentReference;
        return std::nullopt;
    }
    return parts;
}

// Whether a link at `linkParts` whose target is `target` resolves inside the root, following the
// links unpacked so far (`links`: relative path to target) wherever its way passes through one.
bool linkStaysInside(const QStringList& linkParts, const QString& target, const QHash<QString, QString>& links)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    QStringList pending = linkParts.mid(0, linkParts.size() - 1) + target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList resolved;
    int hops = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (resolved.isEmpty())
                return false;
            resolved.removeLast();
            continue;
        }
        resolved.append(part);
        const auto link = links.constFind(resolved.join(QLatin1Char('/')));
        if (link == links.constEnd())
            continue;
        // The way continues from where that link leads, relative to its folder.
        if (++hops > 40 || link->startsWith(QLatin1Char('/')))
            return false;
        resolved.removeLast();
        pending = link->split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return true;
}

// Every link unpacked so far still resolves inside: a later link can change where an earlier
// one's way leads.
bool everyLinkStaysInside(const QHash<QString, QString>& links)
{
    for (auto it = links.constBegin(); it != links.constEnd(); ++it) {
        if (!linkStaysInside(it.key().split(QLatin1Char('/')), it.value(), links))
            return false;
    }
    return true;
}

struct ArchiveReader {
    explicit ArchiveReader(const ArchiveFunctions& functions) : f(functions), handle(functions.readNew()) {}
    ~ArchiveReader()
    {
        if (handle)
            f.readFree(handle);
    }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    const ArchiveFunctions& f;
    archive* handle;
};

} // namespace

UpdateArchiveRefusal extractUpdateArchive(const QString& archivePath, const QString& destination,
                                          const UpdateArchiveLimits& limits)
{
    const ArchiveFunctions* functions = archiveFunctions();
    if (!functions)
        return UpdateArchiveRefusal::unreadable;
    const ArchiveFunctions& f = *functions;
    ArchiveReader reader(f);
    if (!reader.handle)
        return UpdateArchiveRefusal::unreadable;
    f.supportTar(reader.handle);
    f.supportZip(reader.handle);
    f.supportGzip(reader.handle);
    f.supportXz(reader.handle);
    f.supportZstd(reader.handle);
    if (f.openFilename(reader.handle, QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return UpdateArchiveRefusal::unreadable;

    const QString root = QDir(destination).absolutePath();
    QSet<QString> seen;
    QHash<QString, QString> links; // relative path of each link unpacked so far, to its target
    qint64 entries = 0;
    qint64 total = 0;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = f.nextHeader(reader.handle, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return UpdateArchiveRefusal::unreadable;
        if (++entries > limits.maximumEntries)
            return UpdateArchiveRefusal::tooMany;
        const char* rawName = f.entryPathname(entry);
        if (!rawName)
            return UpdateArchiveRefusal::unreadable;
        const QString name = QString::fromUtf8(rawName);
        if (name.size() > limits.maximumPathLength)
            return UpdateArchiveRefusal::tooLarge;
        UpdateArchiveRefusal refusal = UpdateArchiveRefusal::none;
        const auto parts = entryComponents(name, refusal);
        if (!parts)
            return refusal;
        if (f.entryHardlink(entry))
            return UpdateArchiveRefusal::hardLink;
        const QString relative = parts->join(QLatin1Char('/'));
        for (int i = 1; i < parts->size(); ++i) {
            if (links.contains(parts->mid(0, i).join(QLatin1Char('/'))))
                return UpdateArchiveRefusal::belowLink;
        }
        const mode_t type = f.entryFiletype(entry);
        const QString target = root + QLatin1Char('/') + relative;
        const QByteArray targetPath = QFile::encodeName(target);
        if (type == AE_IFDIR) {
            if (!QDir().mkpath(target))
                return UpdateArchiveRefusal::writeFailed;
            seen.insert(relative);
            continue;
        }
        if (seen.contains(relative))
            return UpdateArchiveRefusal::duplicate;
        seen.insert(relative);
        if (type != AE_IFREG && type != AE_IFLNK)
            return UpdateArchiveRefusal::specialFile;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return UpdateArchiveRefusal::writeFailed;
        if (type == AE_IFLNK) {
            const char* rawTarget = f.entrySymlink(entry);
            const QString linkTarget = rawTarget ? QString::fromUtf8(rawTarget) : QString();
            if (links.size() >= maximumLinks)
                return UpdateArchiveRefusal::tooMany;
            links.insert(relative, linkTarget);
            if (!everyLinkStaysInside(links))
                return UpdateArchiveRefusal::escapingLink;
            if (::symlink(rawTarget, targetPath.constData()) != 0)
                return UpdateArchiveRefusal::writeFailed;
            continue;
        }
        const qint64 size = f.entrySize(entry);
        if (size > limits.maximumEntryBytes || total + size > limits.maximumTotalBytes)
            return UpdateArchiveRefusal::tooLarge;
        const mode_t mode = (f.entryPerm(entry) & 0111) ? 0755 : 0644;
        const int fd = ::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            return UpdateArchiveRefusal::writeFailed;
        qint64 written = 0;
        char buffer[64 * 1024];
        bool failed = false;
        while (true) {
            const la_ssize_t count = f.readData(reader.handle, buffer, sizeof buffer);
            if (count == 0)
                break;
            if (count < 0) {
                failed = true;
                break;
            }
            written += count;
            if (written > size || total + written > limits.maximumTotalBytes) {
                ::close(fd);
                return UpdateArchiveRefusal::tooLarge;
            }
            if (::write(fd, buffer, static_cast<size_t>(count)) != count) {
                failed = true;
                break;
            }
        }
        ::close(fd);
        if (failed)
            return UpdateArchiveRefusal::unreadable;
        total += written;
    }
    return UpdateArchiveRefusal::none;
}

std::optional<UpdateReleaseInfo> UpdateReleaseInfo::read(const QString& releaseFolder)
{
    QFile file(releaseFolder + QStringLiteral("/share/vellumet/Info.json"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    UpdateReleaseInfo info;
    info.version = object.value(QStringLiteral("CFBundleShortVersionString")).toString();
    info.installation = object.value(QStringLiteral("VLInstallation")).toString();
    if (info.version.isEmpty())
        return std::nullopt;
    return info;
}

} // namespace vl::maintenance
