#pragma once

// Builds ZIP archives byte by byte for the reader's tests, so that every field can be set to
// a hostile value on purpose.
#include <QByteArray>
#include <QString>

#include <vector>

#include <zlib.h>

namespace vl::snippets::testing {

struct ZipBuilderEntry {
    QByteArray name;
    QByteArray data;
    bool deflate = false;
    // Overrides of the central record's fields, for hostile archives.
    std::optional<quint32> crc;
    std::optional<quint32> compressedSize;
    std::optional<quint32> uncompressedSize;
    quint16 flags = 0;
    std::optional<quint16> method;
};

inline void put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline QByteArray rawDeflate(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

struct ZipEndOverrides {
    quint16 disk = 0;
    quint16 directoryDisk = 0;
    std::optional<quint16> entriesOnDisk;
    std::optional<quint16> totalEntries;
    std::optional<quint32> directorySize;
    std::optional<quint32> directoryOffset;
    QByteArray comment;
};

inline QByteArray buildZip(const std::vector<ZipBuilderEntry>& entries, const ZipEndOverrides& end = {})
{
    QByteArray out;
    QByteArray directory;
    for (const ZipBuilderEntry& entry : entries) {
        const QByteArray stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        const quint32 crc = entry.crc.value_or(quint32(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()),
                                                             uInt(entry.data.size()))));
        const quint16 method = entry.method.value_or(entry.deflate ? 8 : 0);
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, method);
        put32(out, 0);
        put32(out, crc);
        put32(out, quint32(stored.size()));
        put32(out, quint32(entry.data.size()));
        put16(out, quint32(entry.name.size()));
        put16(out, 0);
        out.append(entry.name);
        out.append(stored);

        put32(directory, 0x02014B50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, entry.flags);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, entry.compressedSize.value_or(quint32(stored.size())));
        put32(directory, entry.uncompressedSize.value_or(quint32(entry.data.size())));
        put16(directory, quint32(entry.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.append(entry.name);
    }
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054B50);
    put16(out, end.disk);
    put16(out, end.directoryDisk);
    put16(out, end.entriesOnDisk.value_or(quint16(entries.size())));
    put16(out, end.totalEntries.value_or(quint16(entries.size())));
    put32(out, end.directorySize.value_or(quint32(directory.size())));
    put32(out, end.directoryOffset.value_or(directoryOffset));
    put16(out, quint32(end.comment.size()));
    out.append(end.comment);
    return out;
}

} // namespace vl::snippets::testing
