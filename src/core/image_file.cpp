#include "core/image_file.h"

#include <QFile>
#include <QFileInfo>

namespace vl::core {

const std::vector<ImageFile::Kind>& ImageFile::Kind::all()
{
    static const std::vector<Kind> kinds{
        {QStringLiteral("public.png"), QStringLiteral("png"), {QStringLiteral("png")}},
        {QStringLiteral("public.jpeg"), QStringLiteral("jpg"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {QStringLiteral("public.heic"), QStringLiteral("heic"), {QStringLiteral("heic")}},
        {QStringLiteral("com.compuserve.gif"), QStringLiteral("gif"), {QStringLiteral("gif")}},
        {QStringLiteral("public.tiff"), QStringLiteral("tiff"), {QStringLiteral("tif"), QStringLiteral("tiff")}},
    };
    return kinds;
}

std::optional<ImageFile::Kind> ImageFile::Kind::forPath(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty())
        return std::nullopt;
    for (const Kind& kind : all()) {
        if (kind.fileExtensions.contains(extension))
            return kind;
    }
    return std::nullopt;
}

std::optional<ImageFile::Kind> ImageFile::Kind::forURL(const QUrl& url)
{
    return forPath(url.fileName());
}

std::optional<ImageFile> ImageFile::load(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return std::nullopt;
    return load(fileUrl.toLocalFile());
}

std::optional<ImageFile> ImageFile::load(const QString& path)
{
    // The kind comes from the name alone, before the file is touched.
    std::optional<Kind> kind = Kind::forPath(path);
    if (!kind)
        return std::nullopt;

    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const qint64 size = info.size();
    if (size < 1 || size > maximumByteCount)
        return std::nullopt;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size above may already be stale. Read at most one byte past the limit, so that a file
    // that grew meanwhile is seen to be too large instead of being read whole into memory; the
    // buffer starts at the expected size plus that byte and grows only when the file did.
    const qint64 limit = maximumByteCount + 1;
    QByteArray data(qsizetype(size + 1), Qt::Uninitialized);
    qint64 total = 0;
    while (total < limit) {
        if (total == data.size())
            data.resize(qsizetype(qMin(qint64(data.size()) * 2, limit)));
        const qint64 count = file.read(data.data() + total, data.size() - total);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        total += count;
    }
    if (total < 1 || total > maximumByteCount)
        return std::nullopt;
    data.truncate(qsizetype(total));
    if (total != size)
        data.squeeze();
    return ImageFile{std::move(*kind), std::move(data)};
}

QString ImageFile::fingerprint(QByteArrayView digest)
{
    return QStringLiteral("image:") + QString::fromLatin1(digest.toByteArray().toHex());
}

} // namespace vl::core
