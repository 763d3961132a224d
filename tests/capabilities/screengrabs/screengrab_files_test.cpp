#include "capabilities/screengrabs/history/screengrab_copies.h"
#include "capabilities/screengrabs/history/screengrab_files.h"

#include "foundation/file_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace vl::screengrabs {
namespace {

void writeFilesTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFilesTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ScreengrabFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    foundation::FileManager& files = foundation::FileManager::standard();
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }
};

TEST_F(ScreengrabFilesTest, CopyNeverReplacesAnExistingDestination)
{
    writeFilesTestFile(path("a.png"), "one");
    writeFilesTestFile(path("b.png"), "two");
    EXPECT_EQ(ScreengrabFiles::copy(path("a.png"), path("b.png"), files), ScreengrabFilesResult::exists());
    EXPECT_EQ(readFilesTestFile(path("b.png")), "two");
    EXPECT_EQ(readFilesTestFile(path("a.png")), "one");
}

TEST_F(ScreengrabFilesTest, AMissingSourceFailsWithNoSuchEntry)
{
    EXPECT_EQ(ScreengrabFiles::copy(path("gone.png"), path("b.png"), files), ScreengrabFilesResult::failed(ENOENT));
    EXPECT_FALSE(QFile::exists(path("b.png")));
}

TEST_F(ScreengrabFilesTest, ARefusedFirstStepCopiesThroughAVerifiedTemporaryName)
{
    writeFilesTestFile(path("src/take/movie.mov"), "frames");
    writeFilesTestFile(path("src/take/meta.json"), "{}");
    QDir().mkpath(path("dst"));
    const auto refuse = [](const QString&, const QString&) { return EXDEV; };
    EXPECT_EQ(ScreengrabFiles::move(path("src/take"), path("dst/take"), files, refuse),
              ScreengrabFilesResult::copied(path("dst/take")));
    EXPECT_EQ(readFilesTestFile(path("dst/take/movie.mov")), "frames");
    EXPECT_TRUE(QFile::exists(path("src/take/movie.mov"))) << "the source stays";
    EXPECT_EQ(QDir(path("dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"take"});
}

TEST_F(ScreengrabFilesTest, CopiesNeverFollowLinks)
{
    writeFilesTestFile(path("secret/key"), "private");
    QDir().mkpath(path("take"));
    ASSERT_TRUE(QFile::link(path("secret/key"), path("take/link")));
    ASSERT_TRUE(QFile::link(path("secret/key"), path("shot.png")));
    QDir().mkpath(path("dst"));
    // A source that is a link is refused.
    EXPECT_EQ(ScreengrabFiles::copy(path("shot.png"), path("dst/shot.png"), files), ScreengrabFilesResult::failed(ELOOP));
    // A link inside a copied folder stays a link.
    ASSERT_EQ(ScreengrabFiles::copy(path("take"), path("dst/take"), files).kind, ScreengrabFilesResult::Kind::copied);
    EXPECT_TRUE(QFileInfo(path("dst/take/link")).isSymLink());
}

TEST_F(ScreengrabFilesTest, LeftoversAreRemovedButAPlainMarkerNameIsNot)
{
    writeFilesTestFile(path("c/.Shot.png.vellumet-moving"), "half");
    writeFilesTestFile(path("c/.vellumet-moving"), "keep");
    EXPECT_EQ(ScreengrabFiles::removeLeftovers(path("c"), files), 1);
    EXPECT_TRUE(QFile::exists(path("c/.vellumet-moving")));
}

TEST_F(ScreengrabFilesTest, InsideMeansADirectChildAlsoThroughALink)
{
    QDir().mkpath(path("folder/sub"));
    ASSERT_TRUE(QFile::link(path("folder"), path("alias")));
    EXPECT_TRUE(ScreengrabFiles::isInside(path("folder/a.png"), path("folder")));
    EXPECT_FALSE(ScreengrabFiles::isInside(path("folder/sub/a.png"), path("folder")));
    EXPECT_TRUE(ScreengrabFiles::isInside(path("alias/a.png"), path("folder")));
}

TEST_F(ScreengrabFilesTest, CopiesTakeTheNextFreeNumber)
{
    writeFilesTestFile(path("src/Shot.png"), "new");
    writeFilesTestFile(path("copies/Shot.png"), "a");
    writeFilesTestFile(path("copies/Shot 2.png"), "b");
    writeFilesTestFile(path("copies/.Shot 3.png.vellumet-moving"), "stale");
    writeFilesTestFile(path("src/Notes"), "n");
    const ScreengrabCopies copies([this] { return path("copies"); }, files);
    EXPECT_EQ(copies.copy(path("src/Shot.png")), path("copies/Shot 3.png"));
    EXPECT_FALSE(QFile::exists(path("copies/.Shot 3.png.vellumet-moving")));
    EXPECT_EQ(copies.copy(path("src/Notes")), path("copies/Notes"));
    EXPECT_EQ(copies.copy(path("src/Notes")), path("copies/Notes 2"));
    EXPECT_EQ(copies.copy(path("copies/Shot.png")), std::nullopt) << "a file already there is not copied";
    EXPECT_EQ(copies.copy(path("src/none.png")), std::nullopt);
}

TEST_F(ScreengrabFilesTest, TakeFolderCopiesCountOnFromTheirStartTime)
{
    writeFilesTestFile(path("src/1767225600-2/meta.json"), "{}");
    writeFilesTestFile(path("copies/1767225600-2/meta.json"), "{\"other\":1}");
    const ScreengrabCopies copies([this] { return path("copies"); }, files);
    EXPECT_EQ(copies.copy(path("src/1767225600-2")), path("copies/1767225600-3"));
    EXPECT_EQ(ScreengrabCopies::numberedFolderName("Plain-name", 2), "Plain-name-2");
}

TEST_F(ScreengrabFilesTest, ACopiesFolderThatCannotBeMadeMakesNoCopy)
{
    writeFilesTestFile(path("src/Shot.png"), "x");
    writeFilesTestFile(path("blocker"), "file where a folder must be");
    const ScreengrabCopies copies([this] { return path("blocker/copies"); }, files);
    EXPECT_EQ(copies.copy(path("src/Shot.png")), std::nullopt);
}

} // namespace
} // namespace vl::screengrabs
