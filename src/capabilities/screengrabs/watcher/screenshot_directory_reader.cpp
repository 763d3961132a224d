#include "capabilities/screengrabs/watcher/screenshot_directory_reader.h"

#include "capabilities/screengrabs/capture/screen_capture_marks.h"
#include "platform/imaging/image_decoding.h"
#include "platform/imaging/linux/libheif_decoder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

namespace vl::screengrabs {

namespace {

std::optional<ScreenshotFolderReadError> screenshotReaderOpen(const QString& folder, DIR** handle)
{
    *handle = ::opendir(QFile::encodeName(folder).constData());
    if (*handle)
        return std::nullopt;
    return errno == EACCES || errno == EPERM ? ScreenshotFolderReadError::accessDenied
                                             : ScreenshotFolderReadError::unavailable;
}

quint32 screenshotReaderBigEndian(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// A TIFF whose first directory and every strip or tile it names lie within the data. Decoding
// would tell as much, at the cost of the whole picture on the thread that takes screenshots in.
bool screenshotReaderTiffIsWhole(const QByteArray& data)
{
    const bool little = data.startsWith("II");
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const qint64 size = data.size();
    const auto u16 = [&](qint64 at) {
        return little ? quint32(b[at]) | (quint32(b[at + 1]) << 8) : (quint32(b[at]) << 8) | quint32(b[at + 1]);
    };
    const auto u32 = [&](qint64 at) {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    if (size < 8 || u16(2) != 42)
        return false;
    const qint64 directory = u32(4);
    if (directory + 2 > size || directory + 2 + qint64(u16(directory)) * 12 + 4 > size)
        return false;
    struct Values {
        qint64 at = 0;
        quint32 count = 0;
        bool shorts = false;
    };
    Values offsets;
    Values counts;
    const quint32 entries = u16(directory);
    for (quint32 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + qint64(i) * 12;
        const quint32 tag = u16(entry);
        const quint32 type = u16(entry + 2);
        if ((type != 3 && type != 4) || (tag != 273 && tag != 279 && tag != 324 && tag != 325))
            continue;
        const quint32 count = u32(entry + 4);
        const qint64 bytes = qint64(count) * (type == 3 ? 2 : 4);
        const Values values{bytes <= 4 ? entry + 8 : qint64(u32(entry + 8)), count, type == 3};
        if (values.at + bytes > size)
            return false;
        (tag == 273 || tag == 324 ? offsets : counts) = values;
    }
    if (offsets.count == 0 || offsets.count != counts.count)
        return false;
    for (quint32 i = 0; i < offsets.count; ++i) {
        const qint64 offset = offsets.shorts ? u16(offsets.at + 2 * i) : u32(offsets.at + 4 * i);
        const qint64 length = counts.shorts ? u16(counts.at + 2 * i) : u32(counts.at + 4 * i);
        if (offset + length > size)
            return false;
    }
    return true;
}

// An ISO media file (HEIC) whose top-level boxes run exactly to its end.
bool screenshotReaderBoxesAreWhole(const QByteArray& data)
{
    qint64 at = 0;
    const qint64 size = data.size();
    while (at + 8 <= size) {
        qint64 length = screenshotReaderBigEndian(data.constData() + at);
        if (length == 1) {
            if (at + 16 > size)
                return false;
            length = (qint64(screenshotReaderBigEndian(data.constData() + at + 8)) << 32) |
                     screenshotReaderBigEndian(data.constData() + at + 12);
        } else if (length == 0) {
            return true; // the last box runs to the end
        }
        if (length < 8 || length > size - at)
            return false;
        at += length;
    }
    return at == size;
}

} // namespace

bool FileSystemScreenshotDirectoryReader::hasImageExtension(const QString& name)
{
    static const QSet<QString> extensions = {"png", "jpg", "jpeg", "heic", "tif", "tiff", "gif", "webp"};
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

std::optional<QString> FileSystemScreenshotDirectoryReader::pngSoftware(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(64 * 1024);
    if (!head.startsWith("\x89PNG\r\n\x1a\n"))
        return std::nullopt;
    qsizetype offset = 8;
    while (offset + 8 <= head.size()) {
        const quint32 length = screenshotReaderBigEndian(head.constData() + offset);
        const QByteArray type = head.mid(offset + 4, 4);
        const qsizetype data = offset + 8;
        if (qint64(data) + qint64(length) > head.size() || type == "IDAT" || type == "IEND")
            return std::nullopt;
        if (type == "tEXt" || type == "iTXt") {
            const QByteArray chunk = head.mid(data, qsizetype(length));
            const qsizetype zero = chunk.indexOf('\0');
            if (zero > 0 && chunk.left(zero) == "Software") {
                QByteArray text = chunk.mid(zero + 1);
                if (type == "iTXt") {
                    // Compression flag, method, language tag and translated keyword precede it.
                    const qsizetype language = text.indexOf('\0', 2);
                    const qsizetype translated = language < 0 ? -1 : text.indexOf('\0', language + 1);
                    text = translated < 0 ? QByteArray() : text.mid(translated + 1);
                    return QString::fromUtf8(text);
                }
                return QString::fromLatin1(text);
            }
        }
        offset = data + qsizetype(length) + 4;
    }
    return std::nullopt;
}

bool FileSystemScreenshotDirectoryReader::softwareIsScreenshotTool(const QString& software)
{
    static const QRegularExpression tools(
        QStringLiteral("screenshot|screenshooter|spectacle|flameshot|ksnip|scrot|maim|shutter"),
        QRegularExpression::CaseInsensitiveOption);
    return tools.match(software).hasMatch();
}

bool FileSystemScreenshotDirectoryReader::nameIsScreenshotTools(const QString& name)
{
    // Flameshot's default: the date and the minute ("2026-12-16_13-14.png"), a number after a
    // clash.
    static const QRegularExpression flameshot(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}(-\\d{2})?(_\\d+)?\\.png$"),
                                              QRegularExpression::CaseInsensitiveOption);
    return name.startsWith(QStringLiteral("Screenshot from ")) || name.startsWith(QStringLiteral("Screenshot_")) ||
           name.toLower().endsWith(QStringLiteral("_scrot.png")) || flameshot.match(name).hasMatch();
}

bool FileSystemScreenshotDirectoryReader::isWhole(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > platform::ImageDecoding::largestByteCount)
        return false;
    const QByteArray data = file.readAll();
    if (data.startsWith("\x89PNG\r\n\x1a\n")) {
        // Chunk by chunk, each with its checksum, to the end chunk.
        qsizetype offset = 8;
        while (offset + 12 <= data.size()) {
            const qint64 length = screenshotReaderBigEndian(data.constData() + offset);
            if (offset + 12 + length > data.size())
                return false;
            const auto* typeAndData = reinterpret_cast<const Bytef*>(data.constData() + offset + 4);
            if (crc32(0, typeAndData, uInt(length + 4)) != screenshotReaderBigEndian(data.constData() + offset + 8 + length))
                return false;
            if (data.mid(offset + 4, 4) == "IEND")
                return true;
            offset += 12 + qsizetype(length);
        }
        return false;
    }
    if (data.startsWith("\xff\xd8"))
        return data.endsWith("\xff\xd9");
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP" && data.size() >= 12) {
        const auto* b = reinterpret_cast<const unsigned char*>(data.constData() + 4);
        const qint64 stated = qint64(b[0]) | (qint64(b[1]) << 8) | (qint64(b[2]) << 16) | (qint64(b[3]) << 24);
        return stated + 8 <= data.size();
    }
    if (data.startsWith("GIF8"))
        return data.endsWith(';');
    if (data.startsWith(QByteArray("II*\0", 4)) || data.startsWith(QByteArray("MM\0*", 4)))
        return screenshotReaderTiffIsWhole(data);
    const auto heif = std::make_shared<platform::LibheifDecoder>();
    if (heif->isHeif(data))
        return screenshotReaderBoxesAreWhole(data);
    return platform::QtImageDecoder(heif).decode(data).has_value();
}

std::optional<ScreenshotFolderReadError> FileSystemScreenshotDirectoryReader::check(const QString& folder) const
{
    DIR* handle = nullptr;
    if (auto error = screenshotReaderOpen(folder, &handle))
        return error;
    ::closedir(handle);
    return std::nullopt;
}

std::variant<std::vector<ScreenshotDirectoryEntry>, ScreenshotFolderReadError>
FileSystemScreenshotDirectoryReader::entries(const QString& folder, const QSet<QString>& names) const
{
    DIR* handle = nullptr;
    if (auto error = screenshotReaderOpen(folder, &handle))
        return *error;
    std::vector<ScreenshotDirectoryEntry> result;
    while (const dirent* item = ::readdir(handle)) {
        const QString name = QFile::decodeName(item->d_name);
        if (name.startsWith(u'.') || !names.contains(name) || !hasImageExtension(name))
            continue;
        const QString path = folder + u'/' + name;
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        ScreenshotDirectoryEntry entry;
        entry.path = path;
        const QDateTime born = QFileInfo(path).birthTime();
        entry.createdAt = born.isValid() ? born : QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec, Qt::UTC);
        entry.size = qint64(status.st_size);
        entry.isScreenCapture = hasScreenCaptureMark(path) || nameIsScreenshotTools(name) ||
                                softwareIsScreenshotTool(pngSoftware(path).value_or(QString()));
        result.push_back(entry);
    }
    ::closedir(handle);
    return result;
}

} // namespace vl::screengrabs
