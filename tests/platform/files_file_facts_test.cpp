#include "platform/files/file_facts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vl::platform {
namespace {

void writeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Sets or clears inode flags; false when this process may not (no CAP_LINUX_IMMUTABLE, or a file
// system without them).
bool setInodeFlags(const QString& path, int add, int remove)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = (flags | add) & ~remove;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

TEST(FileFacts, EntriesInATemporaryFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    const QString folder = dir.filePath(QStringLiteral("Photos"));
    const QString link = dir.filePath(QStringLiteral("report link"));
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    writeFile(file);
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing")), dangling));

    struct Case {
        const char* name;
        QString path;
        bool regular, directory, symbolicLink;
    };
    const Case cases[] = {
        {"a regular file", file, true, false, false},
        {"a folder", folder, false, true, false},
        {"a symbolic link to a file, not its target", link, false, false, true},
        {"a dangling symbolic link", dangling, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = readFileFacts(c.path);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->isRegularFile, c.regular);
        EXPECT_EQ(facts->isDirectory, c.directory);
        EXPECT_EQ(facts->isSymbolicLink, c.symbolicLink);
        EXPECT_EQ(facts->isAliasFile, false);
        EXPECT_EQ(facts->isVolume, false);
        EXPECT_EQ(facts->isWritable, true);
        EXPECT_EQ(facts->volumeIsLocal, true);
        EXPECT_EQ(facts->volumeIsReadOnly, false);
        EXPECT_EQ(facts->isUserImmutable, false);
        EXPECT_EQ(facts->isSystemImmutable, false);
    }
    EXPECT_FALSE(readFileFacts(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(readFileFacts(QString()));
}

TEST(FileFacts, TheRootOfAFileSystemIsAVolume)
{
    const auto root = readFileFacts(QStringLiteral("/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->isVolume, true);
    EXPECT_EQ(root->isDirectory, true);
    const auto proc = readFileFacts(QStringLiteral("/proc"));
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->isVolume, true);
    const auto inside = readFileFacts(QStringLiteral("/proc/self"));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->isVolume, false);
}

TEST(FileFacts, ImmutableAndAppendOnlyFlags)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        int flag;
        bool user, system;
    };
    const Case cases[] = {
        {"immutable", FS_IMMUTABLE_FL, true, false},
        {"append only", FS_APPEND_FL, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path);
        if (!setInodeFlags(path, c.flag, 0))
            GTEST_SKIP() << "this process may not set inode flags here";
        const auto facts = readFileFacts(path);
        setInodeFlags(path, 0, c.flag);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->isUserImmutable, c.user);
        EXPECT_EQ(facts->isSystemImmutable, c.system);
    }
}

TEST(FileFacts, AFileWithoutWritePermission)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any file";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("locked.txt"));
    writeFile(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    const auto facts = readFileFacts(path);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->isWritable, false);
    EXPECT_EQ(facts->volumeIsReadOnly, false);
}

TEST(FileFacts, AFileOnAReadOnlyVolume)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this process may not mount a file system";
    writeFile(dir.filePath(QStringLiteral("kept.txt")));
    const int remounted =
        ::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k");
    const auto facts = readFileFacts(dir.filePath(QStringLiteral("kept.txt")));
    const auto rootFacts = readFileFacts(dir.path());
    ::umount2(mountPoint.constData(), MNT_DETACH);
    ASSERT_EQ(remounted, 0) << errno;
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->volumeIsReadOnly, true);
    EXPECT_EQ(facts->isWritable, false);
    EXPECT_EQ(facts->isVolume, false);
    EXPECT_EQ(facts->volumeIsInternal, true);
    ASSERT_TRUE(rootFacts);
    EXPECT_EQ(rootFacts->isVolume, true);
}

} // namespace
} // namespace vl::platform
