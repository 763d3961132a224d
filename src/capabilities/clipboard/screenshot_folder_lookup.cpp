#include "capabilities/clipboard/screenshot_folder_lookup.h"

#include "core/image_file.h"
#include "foundation/product_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vl::clipboard {

namespace {

// The same folder, written either way: as given (standardized) or with links resolved.
bool sameFolder(const QString& a, const QString& b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QString canonicalA = foundation::ProductPaths::canonicalPath(a);
    return !canonicalA.isEmpty() && canonicalA == foundation::ProductPaths::canonicalPath(b);
}

// Records keep one id per file across runs.
QUuid recordId(const QString& path)
{
    static const QUuid space(QStringLiteral("{5C0E9D3A-3E8B-4B7B-9F57-2D0F1C6A8E41}"));
    return QUuid::createUuidV5(space, path);
}

} // namespace

ScreenshotFolderLookup::ScreenshotFolderLookup(QString folder)
    : m_folder(QDir::cleanPath(std::move(folder)))
{
}

QString ScreenshotFolderLookup::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath(QStringLiteral("Screenshots"));
}

bool ScreenshotFolderLookup::isScreenshot(const QString& path) const
{
    const QFileInfo file(path);
    return core::ImageFile::Kind::forPath(path).has_value() && file.isFile() && sameFolder(file.absolutePath(), m_folder);
}

std::optional<core::ScreenshotRecord> ScreenshotFolderLookup::screenshotRecord(const QString& fingerprint) const
{
    return screenshotRecord(fingerprint, -1);
}

std::optional<core::ScreenshotRecord> ScreenshotFolderLookup::screenshotRecord(const QString& fingerprint,
                                                                               qint64 byteCount) const
{
    const QDir folder(m_folder);
    if (fingerprint.isEmpty() || !folder.exists())
        return std::nullopt;
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    int compared = 0;
    for (const QFileInfo& file : files) {
        const auto kind = core::ImageFile::Kind::forPath(file.fileName());
        if (!kind)
            continue;
        if (++compared > newestFiles)
            break;
        if (byteCount >= 0 && file.size() != byteCount)
            continue;
        const QString path = file.absoluteFilePath();
        Known& known = m_known[path];
        if (known.size != file.size() || known.modified != file.lastModified()) {
            known = Known{file.size(), file.lastModified(), QString(), kind->pasteboardType};
            ++m_filesRead;
            if (const auto image = core::ImageFile::load(path))
                known.fingerprint = core::ImageFile::fingerprint(
                    QCryptographicHash::hash(image->data, QCryptographicHash::Sha256));
        }
        if (known.fingerprint != fingerprint)
            continue;
        core::ScreenshotRecord record;
        record.id = recordId(path);
        record.file = QUrl::fromLocalFile(path);
        const QDateTime born = file.birthTime();
        record.capturedAt = born.isValid() ? born : file.lastModified();
        record.pasteboardType = known.pasteboardType;
        record.fingerprint = known.fingerprint;
        return record;
    }
    return std::nullopt;
}

} // namespace vl::clipboard
