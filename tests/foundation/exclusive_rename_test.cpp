#include "foundation/exclusive_rename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using vl::foundation::ExclusiveRenameSystem;
using vl::foundation::renameExclusively;

namespace {

QByteArray readRenamed(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file system whose rename refuses the no-replace flag, as Linux reports it.
ExclusiveRenameSystem withoutExclusiveRename(int refusal)
{
    ExclusiveRenameSystem system = ExclusiveRenameSystem::standard();
    system.renameNoReplace = [refusal](const char*, const char*) { return refusal; };
    return system;
}

struct Volume {
    const char* name;
    ExclusiveRenameSystem system;
};

class ExclusiveRenameOnVolume : public ::testing::TestWithParam<Volume> {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_P(ExclusiveRenameOnVolume, movesAFileToAFreeName)
{
    writeText(path("a.json"), "old");
    EXPECT_EQ(renameExclusively(path("a.json"), path("b.json"), GetParam().system), 0);
    EXPECT_FALSE(QFileInfo::exists(path("a.json")));
    EXPECT_EQ(readRenamed(path("b.json")), "old");
}

TEST_P(ExclusiveRenameOnVolume, neverReplacesAnExistingFile)
{
    writeText(path("a.json"), "source");
    writeText(path("b.json"), "destination");
    EXPECT_EQ(renameExclusively(path("a.json"), path("b.json"), GetParam().system), EEXIST);
    EXPECT_EQ(readRenamed(path("a.json")), "source");
    EXPECT_EQ(readRenamed(path("b.json")), "destination");
}

TEST_P(ExclusiveRenameOnVolume, neverReplacesAnExistingFolderOrLink)
{
    writeText(path("a.json"), "source");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
    EXPECT_EQ(renameExclusively(path("a.json"), path("folder"), GetParam().system), EEXIST);
    EXPECT_EQ(renameExclusively(path("a.json"), path("dangling"), GetParam().system), EEXIST);
    EXPECT_EQ(readRenamed(path("a.json")), "source");
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    EXPECT_TRUE(QFileInfo(path("dangling")).isSymLink());
}

TEST_P(ExclusiveRenameOnVolume, movesAFolderWithItsContents)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("old/inner"));
    writeText(path("old/inner/file"), "kept");
    EXPECT_EQ(renameExclusively(path("old"), path("new"), GetParam().system), 0);
    EXPECT_FALSE(QFileInfo::exists(path("old")));
    EXPECT_EQ(readRenamed(path("new/inner/file")), "kept");
}

TEST_P(ExclusiveRenameOnVolume, refusesAFolderOntoAnExistingFolder)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("old"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("new"));
    writeText(path("new/mine"), "untouched");
    EXPECT_EQ(renameExclusively(path("old"), path("new"), GetParam().system), EEXIST);
    EXPECT_TRUE(QFileInfo(path("old")).isDir());
    EXPECT_EQ(readRenamed(path("new/mine")), "untouched");
}

TEST_P(ExclusiveRenameOnVolume, reportsAMissingSource)
{
    EXPECT_EQ(renameExclusively(path("missing"), path("b.json"), GetParam().system), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(path("b.json")));
}

INSTANTIATE_TEST_SUITE_P(Volumes, ExclusiveRenameOnVolume,
                         ::testing::Values(Volume{"exclusive", ExclusiveRenameSystem::standard()},
                                           Volume{"refusesWithEINVAL", withoutExclusiveRename(EINVAL)},
                                           Volume{"refusesWithENOSYS", withoutExclusiveRename(ENOSYS)},
                                           Volume{"refusesWithENOTSUP", withoutExclusiveRename(ENOTSUP)}),
                         [](const auto& info) { return std::string(info.param.name); });

class ExclusiveRenameFallback : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ExclusiveRenameFallback, movesAFileByLinkAndUnlinkNotByRename)
{
    ExclusiveRenameSystem system = withoutExclusiveRename(EINVAL);
    int renames = 0;
    system.rename = [&renames](const char* from, const char* to) {
        ++renames;
        return ExclusiveRenameSystem::standard().rename(from, to);
    };
    writeText(path("a"), "bytes");
    EXPECT_EQ(renameExclusively(path("a"), path("b"), system), 0);
    EXPECT_EQ(renames, 0);
    EXPECT_EQ(readRenamed(path("b")), "bytes");
    EXPECT_FALSE(QFileInfo::exists(path("a")));
}

TEST_F(ExclusiveRenameFallback, withoutHardLinksChecksThenRenames)
{
    ExclusiveRenameSystem system = withoutExclusiveRename(EINVAL);
    system.link = [](const char*, const char*) { return EPERM; };
    writeText(path("a"), "bytes");
    writeText(path("taken"), "other");
    EXPECT_EQ(renameExclusively(path("a"), path("taken"), system), EEXIST);
    EXPECT_EQ(readRenamed(path("taken")), "other");
    EXPECT_EQ(renameExclusively(path("a"), path("b"), system), 0);
    EXPECT_EQ(readRenamed(path("b")), "bytes");
}

TEST_F(ExclusiveRenameFallback, aFailedUnlinkLeavesTheFileUnderItsOldNameOnly)
{
    ExclusiveRenameSystem system = withoutExclusiveRename(EINVAL);
    const QByteArray source = QFile::encodeName(path("a"));
    system.unlink = [source](const char* p) {
        return source == p ? EBUSY : ExclusiveRenameSystem::standard().unlink(p);
    };
    writeText(path("a"), "bytes");
    EXPECT_EQ(renameExclusively(path("a"), path("b"), system), EBUSY);
    EXPECT_EQ(readRenamed(path("a")), "bytes");
    EXPECT_FALSE(QFileInfo::exists(path("b")));
}

TEST_F(ExclusiveRenameFallback, anotherRenameErrorIsReturnedWithoutFallingBack)
{
    ExclusiveRenameSystem system = withoutExclusiveRename(EACCES);
    system.link = [](const char*, const char*) -> int {
        ADD_FAILURE() << "fell back";
        return EPERM;
    };
    writeText(path("a"), "bytes");
    EXPECT_EQ(renameExclusively(path("a"), path("b"), system), EACCES);
    EXPECT_TRUE(QFileInfo::exists(path("a")));
}

} // namespace
