#pragma once

// Writing the large files of the share server (video parts, the assembled video) past the page
// cache. They are written once, read back once when the video is assembled or streamed, and each
// fresh page of cache would cost the copy into it and the page itself: with O_DIRECT the disk takes
// the blocks from one reused buffer. A file system that refuses O_DIRECT gets ordinary writes.
// Every file is written under a temporary name beside its place, made durable, then renamed over
// it, so a reader sees the old file or the whole new one.
#include <QByteArray>
#include <QString>

#include <memory>

namespace vl::share::server {

// A page-aligned buffer kept for every direct write and read of one server (its thread alone).
class ShareServerStaging {
public:
    static constexpr qint64 bytes = qint64(1) << 20;
    static constexpr qint64 block = 4096;

    ShareServerStaging();
    char* data() const { return m_data.get(); }

private:
    struct Free {
        void operator()(char* data) const;
    };
    std::unique_ptr<char, Free> m_data;
};

class ShareServerFileWriter {
public:
    ShareServerFileWriter(QString path, ShareServerStaging& staging);
    // Removes the temporary file unless committed.
    ~ShareServerFileWriter();
    ShareServerFileWriter(const ShareServerFileWriter&) = delete;
    ShareServerFileWriter& operator=(const ShareServerFileWriter&) = delete;

    bool open();
    // Appends; false on a failed write (the error stays in errno).
    bool write(const char* data, qint64 count);
    // The bytes written so far.
    qint64 size() const { return m_offset; }
    // Durable and in place; false when it could not be (the temporary file is removed).
    bool commit();

private:
    bool writeAll(const char* data, qint64 count);
    bool stopDirect();

    QString m_path;
    QByteArray m_temporary;
    ShareServerStaging& m_staging;
    int m_fd = -1;
    bool m_direct = false;
    qint64 m_offset = 0;
};

// Appends the whole file at `path` to `writer`, read past the page cache where it can be.
bool shareServerAppendFile(const QString& path, ShareServerFileWriter& writer, ShareServerStaging& staging);

// Writes `bytes` to `path` through a writer.
bool shareServerWriteLargeFile(const QString& path, const QByteArray& bytes, ShareServerStaging& staging);

// Writes a small file (a record, an input, a document file) whole or not at all: a temporary file
// beside it, every byte written and made durable before it is renamed over the old one, so a full
// disk or a kill leaves the old file as it was. QSaveFile is no help here: on a full disk its
// commit reports success and leaves an empty or cut file in place. False with errno set; with
// `permissions`, the file's mode (else 0644).
bool shareServerWriteRecord(const QString& path, const QByteArray& bytes, unsigned permissions = 0644);

// Whether `path`, below `root`, is a regular file reached through folders alone: no part of it
// below the root is a symbolic link (one planted in the data folder would serve what it points at),
// and the file is one the server wrote: one link to it, owned by the server's user (a hard link
// planted there would serve a file from elsewhere).
bool shareServerIsPlainFile(const QString& root, const QString& path);

} // namespace vl::share::server
