// The share server's large-file writes: whole blocks past the page cache, short tails through it,
// on a disk file system and on tmpfs (which has no direct I/O), always whole or not at all.
#include "share/server/share_server_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

namespace {

using vl::share::server::ShareServerFileWriter;
using vl::share::server::ShareServerStaging;

QByteArray serverFilesPattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 4096 + seed) & 0xff);
    return bytes;
}

QByteArray serverFilesRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The folders the writes are tried in: the temporary folder's file system, and tmpfs when there is one.
std::vector<QString> serverFilesRoots()
{
    std::vector<QString> roots{QDir::tempPath()};
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        roots.push_back(QStringLiteral("/dev/shm"));
    return roots;
}

TEST(ShareServerFiles, WritesAndAppendsWholeFilesOfEverySize)
{
    constexpr qint64 block = ShareServerStaging::block;
    constexpr qint64 chunk = ShareServerStaging::bytes;
    ShareServerStaging staging;
    for (const QString& root : serverFilesRoots()) {
        QTemporaryDir folder(root + QStringLiteral("/vl-share-files-XXXXXX"));
        ASSERT_TRUE(folder.isValid()) << root.toStdString();
        // Sizes around the block and the staging buffer: empty, a tail alone, whole blocks, whole
        // buffers, and a buffer and a block and a byte.
        for (const qint64 size : {qint64(0), qint64(5), block, 3 * block + 7, chunk, 3 * chunk, chunk + block + 1}) {
            const QString path = folder.filePath(QStringLiteral("part-%1").arg(size));
            const QByteArray bytes = serverFilesPattern(size, int(size));
            ASSERT_TRUE(vl::share::server::shareServerWriteLargeFile(path, bytes, staging))
                << root.toStdString() << " " << size;
            EXPECT_TRUE(serverFilesRead(path) == bytes) << root.toStdString() << " " << size;
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".writing")));
        }
        // Parts appended one after another into one file, one of them not a whole number of blocks,
        // so that the file's blocks no longer line up after it.
        const std::vector<qint64> parts{2 * chunk, block + 3, chunk, 17};
        ShareServerFileWriter whole(folder.filePath(QStringLiteral("video.mp4")), staging);
        ASSERT_TRUE(whole.open());
        QByteArray expected;
        for (size_t i = 0; i < parts.size(); ++i) {
            const QString path = folder.filePath(QStringLiteral("piece-%1").arg(i));
            const QByteArray bytes = serverFilesPattern(parts[i], int(i) + 100);
            ASSERT_TRUE(vl::share::server::shareServerWriteLargeFile(path, bytes, staging));
            ASSERT_TRUE(vl::share::server::shareServerAppendFile(path, whole, staging)) << root.toStdString() << " " << i;
            expected += bytes;
        }
        EXPECT_EQ(whole.size(), expected.size());
        ASSERT_TRUE(whole.commit());
        EXPECT_TRUE(serverFilesRead(folder.filePath(QStringLiteral("video.mp4"))) == expected) << root.toStdString();
    }
}

TEST(ShareServerFiles, AnUncommittedOrFailedWriteLeavesTheOldFileAndNoTemporaryOne)
{
    ShareServerStaging staging;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("video.mp4"));
    ASSERT_TRUE(vl::share::server::shareServerWriteLargeFile(path, "old", staging));
    {
        ShareServerFileWriter abandoned(path, staging);
        ASSERT_TRUE(abandoned.open());
        const QByteArray bytes = serverFilesPattern(3 * ShareServerStaging::block, 1);
        ASSERT_TRUE(abandoned.write(bytes.constData(), bytes.size()));
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".writing")));
    }
    EXPECT_EQ(serverFilesRead(path), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".writing")));

    // The place is taken by a folder: the rename fails and the temporary file goes.
    const QString blocked = folder.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    EXPECT_FALSE(vl::share::server::shareServerWriteLargeFile(blocked, "new", staging));
    EXPECT_FALSE(QFileInfo::exists(blocked + QStringLiteral(".writing")));
    // A missing source appends nothing and says so.
    ShareServerFileWriter writer(folder.filePath(QStringLiteral("other")), staging);
    ASSERT_TRUE(writer.open());
    EXPECT_FALSE(vl::share::server::shareServerAppendFile(folder.filePath(QStringLiteral("missing")), writer, staging));
    EXPECT_EQ(writer.size(), 0);
}

} // namespace
