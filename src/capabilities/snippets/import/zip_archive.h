#pragma once

// Reads a ZIP archive held wholly in memory: single-disk archives without ZIP64 whose entries
// are stored or DEFLATE-compressed. Opening checks the central directory against the caller's
// limits and decompresses nothing; extraction inflates one entry on demand into a buffer of its
// declared size and tests it against the directory's CRC-32. Entry names are reported as the
// archive spells them ("../x" included): choosing among them is the caller's business, and
// nothing here touches the file system.
#include <QByteArray>
#include <QString>

#include <exception>
#include <vector>

namespace vl::snippets {

class ZipArchive {
public:
    enum class Failure { damaged, unsupported, tooLarge };

    class Error final : public std::exception {
    public:
        explicit Error(Failure failure)
            : m_failure(failure)
        {
        }
        Failure failure() const { return m_failure; }
        const char* what() const noexcept override;

    private:
        Failure m_failure;
    };

    struct Entry {
        QString path;
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc32 = 0;
        qint64 compressedSize = 0;
        qint64 uncompressedSize = 0;
        qint64 localHeaderOffset = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Limits {
        qint64 maximumBytes = 0;
        qint64 maximumEntries = 0;
        qint64 maximumEntryBytes = 0;
        qint64 maximumTotalBytes = 0;
    };

    // Throws Error.
    ZipArchive(QByteArray bytes, const Limits& limits);

    const std::vector<Entry>& entries() const { return m_entries; }
    const QByteArray& bytes() const { return m_bytes; }
    // The entry's bytes; throws Error. The archive stays usable after a failure.
    QByteArray contents(const Entry& entry) const;

    // The CRC-32 of the ZIP format.
    static quint32 crc32(const QByteArray& data);

private:
    quint16 read16(qint64 position) const;
    quint32 read32(qint64 position) const;

    QByteArray m_bytes;
    std::vector<Entry> m_entries;
};

} // namespace vl::snippets
