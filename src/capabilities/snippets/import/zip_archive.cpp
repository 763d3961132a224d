#include "capabilities/snippets/import/zip_archive.h"

#include <QStringDecoder>

#include <zlib.h>

namespace vl::snippets {

namespace {

constexpr quint32 endSignature = 0x06054B50;
constexpr quint32 centralSignature = 0x02014B50;
constexpr quint32 localSignature = 0x04034B50;
constexpr qint64 endRecordSize = 22;
constexpr qint64 longestComment = 65535;
constexpr qint64 centralRecordSize = 46;
constexpr qint64 localHeaderSize = 30;

[[noreturn]] void fail(ZipArchive::Failure failure)
{
    throw ZipArchive::Error(failure);
}

QByteArray inflateRaw(const char* data, qint64 size, qint64 expected)
{
    if (expected == 0)
        return {};
    if (size == 0)
        fail(ZipArchive::Failure::damaged);
    // One spare byte: a stream that holds more than declared fills it and is refused.
    QByteArray output(qsizetype(expected + 1), '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        fail(ZipArchive::Failure::damaged);
    qint64 written = 0;
    qint64 consumed = 0;
    int status = Z_OK;
    // zlib counts in 32 bits; the limits keep an entry far below that, but feed it in pieces anyway.
    while (status == Z_OK) {
        const qint64 inputLeft = size - consumed;
        const qint64 outputLeft = qint64(output.size()) - written;
        if (outputLeft == 0)
            break;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + consumed));
        stream.avail_in = uInt(std::min<qint64>(inputLeft, 1 << 30));
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + written);
        stream.avail_out = uInt(std::min<qint64>(outputLeft, 1 << 30));
        const uInt inputBefore = stream.avail_in;
        const uInt outputBefore = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        consumed += inputBefore - stream.avail_in;
        written += outputBefore - stream.avail_out;
        if (status == Z_BUF_ERROR && inputBefore == stream.avail_in && outputBefore == stream.avail_out)
            break; // no progress: the stream is cut short
        if (status == Z_OK && consumed == size && outputBefore == stream.avail_out)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        fail(ZipArchive::Failure::damaged);
    if (written != expected)
        fail(ZipArchive::Failure::damaged);
    output.truncate(qsizetype(expected));
    return output;
}

} // namespace

const char* ZipArchive::Error::what() const noexcept
{
    switch (m_failure) {
    case Failure::damaged:
        return "zip archive damaged";
    case Failure::unsupported:
        return "zip archive unsupported";
    case Failure::tooLarge:
        return "zip archive too large";
    }
    return "zip archive failure";
}

quint32 ZipArchive::crc32(const QByteArray& data)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    qint64 done = 0;
    while (done < data.size()) {
        const uInt piece = uInt(std::min<qint64>(data.size() - done, 1 << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data.constData() + done), piece);
        done += piece;
    }
    return quint32(crc);
}

quint16 ZipArchive::read16(qint64 position) const
{
    if (position < 0 || position + 2 > m_bytes.size())
        fail(Failure::damaged);
    const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + position);
    return quint16(p[0] | (p[1] << 8));
}

quint32 ZipArchive::read32(qint64 position) const
{
    if (position < 0 || position + 4 > m_bytes.size())
        fail(Failure::damaged);
    const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + position);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

ZipArchive::ZipArchive(QByteArray bytes, const Limits& limits)
{
    if (bytes.size() > limits.maximumBytes)
        fail(Failure::tooLarge);
    m_bytes = std::move(bytes);
    const qint64 length = m_bytes.size();
    if (length < endRecordSize)
        fail(Failure::damaged);
    qint64 end = -1;
    const qint64 lowest = std::max<qint64>(0, length - endRecordSize - longestComment);
    for (qint64 position = length - endRecordSize; position >= lowest; --position)
        if (read32(position) == endSignature) {
            end = position;
            break;
        }
    if (end < 0)
        fail(Failure::damaged);

    const quint16 disk = read16(end + 4);
    const quint16 directoryDisk = read16(end + 6);
    const quint16 entriesOnDisk = read16(end + 8);
    const quint16 totalEntries = read16(end + 10);
    const quint32 directorySize = read32(end + 12);
    const quint32 directoryOffset = read32(end + 16);
    if (totalEntries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF || disk != 0
        || directoryDisk != 0 || entriesOnDisk != totalEntries)
        fail(Failure::unsupported);
    if (qint64(totalEntries) > limits.maximumEntries)
        fail(Failure::tooLarge);
    const qint64 directoryEnd = qint64(directoryOffset) + qint64(directorySize);
    if (directoryEnd > end)
        fail(Failure::damaged);

    qint64 position = directoryOffset;
    qint64 uncompressedTotal = 0;
    qint64 compressedTotal = 0;
    m_entries.reserve(totalEntries);
    for (int index = 0; index < totalEntries; ++index) {
        if (read32(position) != centralSignature)
            fail(Failure::damaged);
        const quint32 compressed = read32(position + 20);
        const quint32 uncompressed = read32(position + 24);
        const quint16 nameLength = read16(position + 28);
        const quint16 extraLength = read16(position + 30);
        const quint16 commentLength = read16(position + 32);
        const quint32 localOffset = read32(position + 42);
        if (compressed == 0xFFFFFFFF || uncompressed == 0xFFFFFFFF || localOffset == 0xFFFFFFFF)
            fail(Failure::unsupported);
        if (qint64(uncompressed) > limits.maximumEntryBytes)
            fail(Failure::tooLarge);
        uncompressedTotal += uncompressed;
        if (uncompressedTotal > limits.maximumTotalBytes)
            fail(Failure::tooLarge);
        compressedTotal += compressed;
        if (compressedTotal > length)
            fail(Failure::damaged);
        const qint64 next = position + centralRecordSize + nameLength + extraLength + commentLength;
        if (next > directoryEnd)
            fail(Failure::damaged);
        Entry entry;
        QStringDecoder decoder(QStringDecoder::Utf8);
        entry.path = decoder.decode(QByteArrayView(m_bytes.constData() + position + centralRecordSize, nameLength));
        entry.flags = read16(position + 8);
        entry.method = read16(position + 10);
        entry.crc32 = read32(position + 16);
        entry.compressedSize = compressed;
        entry.uncompressedSize = uncompressed;
        entry.localHeaderOffset = localOffset;
        m_entries.push_back(std::move(entry));
        position = next;
    }
}

QByteArray ZipArchive::contents(const Entry& entry) const
{
    if (entry.flags & 0x1)
        fail(Failure::unsupported);
    if (read32(entry.localHeaderOffset) != localSignature)
        fail(Failure::damaged);
    const qint64 start = entry.localHeaderOffset + localHeaderSize + read16(entry.localHeaderOffset + 26)
        + read16(entry.localHeaderOffset + 28);
    if (start + entry.compressedSize > m_bytes.size())
        fail(Failure::damaged);
    QByteArray contents;
    switch (entry.method) {
    case 8:
        contents = inflateRaw(m_bytes.constData() + start, entry.compressedSize, entry.uncompressedSize);
        break;
    case 0:
        if (entry.compressedSize != entry.uncompressedSize)
            fail(Failure::damaged);
        contents = m_bytes.mid(qsizetype(start), qsizetype(entry.compressedSize));
        break;
    default:
        fail(Failure::unsupported);
    }
    if (crc32(contents) != entry.crc32)
        fail(Failure::damaged);
    return contents;
}

} // namespace vl::snippets
