// The home folder's file-name index on real folders: read on its worker at start without hidden
// entries, kept current by inotify (new files, deleted and renamed folders), and never answering
// a search that is no longer current.
#include "platform/search/linux/home_tree_reader.h"
#include "platform/search/linux/inotify_home_index.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using vl::platform::FileNameTable;
using vl::platform::FileSearching;
using vl::platform::FileSearchResult;
using vl::platform::HomeTreeReader;
using vl::platform::InotifyHomeIndex;

namespace {

void makeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList relative(const QString& home, const std::vector<FileSearchResult>& results)
{
    QStringList list;
    for (const auto& result : results)
        list.append(QDir(home).relativeFilePath(result.path) + (result.isFolder ? QStringLiteral("/") : QString()));
    return list;
}

class InotifyHomeIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        makeFile(home.filePath(QStringLiteral("Documents/Résumé.odt")));
        makeFile(home.filePath(QStringLiteral("Documents/budget.ods")));
        makeFile(home.filePath(QStringLiteral(".config/resume-tool/settings.ini")));
        makeFile(home.filePath(QStringLiteral("Projects/.resume-draft")));
        makeFile(home.filePath(QStringLiteral("Projects/site/resume.html")));
        ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("Projects")), home.filePath(QStringLiteral("resume link"))));
    }

    // The results delivered for `text` after the index has (re)answered; fails after 5 s.
    std::vector<FileSearchResult> awaitResults(InotifyHomeIndex& index, QSignalSpy& spy, const QString& text,
                                               const std::function<bool(const QStringList&)>& accept)
    {
        std::vector<FileSearchResult> latest;
        const bool found = vl::test::waitUntil([&] {
            while (!spy.isEmpty()) {
                const QList<QVariant> arguments = spy.takeFirst();
                EXPECT_EQ(arguments[0].toString(), text);
                latest = arguments[1].value<std::vector<FileSearchResult>>();
                if (accept(relative(index.homePath(), latest)))
                    return true;
            }
            return false;
        });
        EXPECT_TRUE(found) << "last answer: " << relative(index.homePath(), latest).join(u',').toStdString();
        return latest;
    }

    QTemporaryDir home;
};

TEST_F(InotifyHomeIndexTest, ReadsVisibleNamesAndSearchesThem)
{
    InotifyHomeIndex index(home.path());
    QSignalSpy ready(&index, &FileSearching::ready);
    QSignalSpy results(&index, &FileSearching::resultsReady);
    index.start();
    index.search(QStringLiteral("RESUME"));

    const auto answer = awaitResults(index, results, QStringLiteral("RESUME"), [](const QStringList&) { return true; });
    EXPECT_EQ(relative(home.path(), answer),
              (QStringList{QStringLiteral("resume link"), QStringLiteral("Projects/site/resume.html"),
                           QStringLiteral("Documents/Résumé.odt")}));
    EXPECT_EQ(ready.size(), 1);
    EXPECT_TRUE(index.isReady());
    // Documents, Projects, site, the link and three files.
    EXPECT_EQ(index.entryCount(), 7u);
}

TEST_F(InotifyHomeIndexTest, FollowsNewDeletedAndRenamedEntries)
{
    InotifyHomeIndex index(home.path());
    QSignalSpy results(&index, &FileSearching::resultsReady);
    index.start();
    index.search(QStringLiteral("quarterly"));
    awaitResults(index, results, QStringLiteral("quarterly"), [](const QStringList& list) { return list.isEmpty(); });

    makeFile(home.filePath(QStringLiteral("Documents/Quarterly report.pdf")));
    awaitResults(index, results, QStringLiteral("quarterly"), [](const QStringList& list) {
        return list == QStringList{QStringLiteral("Documents/Quarterly report.pdf")};
    });

    // A folder moved in brings its contents; hidden names never appear.
    QTemporaryDir outside;
    makeFile(outside.filePath(QStringLiteral("archive/quarterly 2024.pdf")));
    makeFile(outside.filePath(QStringLiteral("archive/.quarterly-cache")));
    ASSERT_TRUE(QDir().rename(outside.filePath(QStringLiteral("archive")), home.filePath(QStringLiteral("Archive"))));
    awaitResults(index, results, QStringLiteral("quarterly"), [](const QStringList& list) {
        return list == QStringList{QStringLiteral("Archive/quarterly 2024.pdf"), QStringLiteral("Documents/Quarterly report.pdf")};
    });

    // A renamed folder: the old path goes, the new one is watched too.
    ASSERT_TRUE(QDir().rename(home.filePath(QStringLiteral("Documents")), home.filePath(QStringLiteral("Papers"))));
    awaitResults(index, results, QStringLiteral("quarterly"), [](const QStringList& list) {
        return list == QStringList{QStringLiteral("Archive/quarterly 2024.pdf"), QStringLiteral("Papers/Quarterly report.pdf")};
    });
    makeFile(home.filePath(QStringLiteral("Papers/quarterly notes.txt")));
    awaitResults(index, results, QStringLiteral("quarterly"), [](const QStringList& list) { return list.size() == 3; });

    ASSERT_TRUE(QDir(home.filePath(QStringLiteral("Archive"))).removeRecursively());
    awaitResults(index, results, QStringLiteral("quarterly"), [](const QStringList& list) {
        return list == QStringList{QStringLiteral("Papers/quarterly notes.txt"), QStringLiteral("Papers/Quarterly report.pdf")};
    });
}

// Thousands of entries arriving at once make the worker lay the table out again, which renumbers
// every entry: the watched folders must still lead to the right entries afterwards.
TEST_F(InotifyHomeIndexTest, FollowsChangesAfterALargeArrivalIsLaidOut)
{
    InotifyHomeIndex index(home.path());
    QSignalSpy results(&index, &FileSearching::resultsReady);
    index.start();
    QTemporaryDir outside;
    for (int i = 0; i < 5000; ++i)
        makeFile(outside.filePath(QStringLiteral("photos/%1/img %2.jpg").arg(i / 500).arg(i)));
    index.search(QStringLiteral("img 4999"));
    awaitResults(index, results, QStringLiteral("img 4999"), [](const QStringList& list) { return list.isEmpty(); });

    ASSERT_TRUE(QDir().rename(outside.filePath(QStringLiteral("photos")), home.filePath(QStringLiteral("Photos"))));
    awaitResults(index, results, QStringLiteral("img 4999"), [](const QStringList& list) {
        return list == QStringList{QStringLiteral("Photos/9/img 4999.jpg")};
    });

    // New files in a folder read at start, in one that arrived, and a removal in each.
    makeFile(home.filePath(QStringLiteral("Documents/zebra one.txt")));
    makeFile(home.filePath(QStringLiteral("Photos/3/zebra two.jpg")));
    ASSERT_TRUE(QFile::remove(home.filePath(QStringLiteral("Documents/budget.ods"))));
    ASSERT_TRUE(QDir(home.filePath(QStringLiteral("Photos/9"))).removeRecursively());
    // The index answers the current search again after each change it reads; answers to the last
    // search that came after the awaited one are dropped before a new search (none can come after
    // it: the index delivers only the current search's).
    results.clear();
    index.search(QStringLiteral("zebra"));
    awaitResults(index, results, QStringLiteral("zebra"), [](const QStringList& list) {
        return list == QStringList{QStringLiteral("Documents/zebra one.txt"), QStringLiteral("Photos/3/zebra two.jpg")};
    });
    results.clear();
    index.search(QStringLiteral("img 4"));
    const auto answer = awaitResults(index, results, QStringLiteral("img 4"), [](const QStringList& list) { return !list.isEmpty(); });
    EXPECT_EQ(relative(home.path(), answer).first(), QStringLiteral("Photos/0/img 4.jpg"));
    for (const QString& path : relative(home.path(), answer))
        EXPECT_FALSE(path.startsWith(QStringLiteral("Photos/9/"))) << path.toStdString();
    results.clear();
    index.search(QStringLiteral("budget"));
    awaitResults(index, results, QStringLiteral("budget"), [](const QStringList& list) { return list.isEmpty(); });
}

TEST_F(InotifyHomeIndexTest, AnswersOnlyTheCurrentSearch)
{
    InotifyHomeIndex index(home.path());
    QSignalSpy ready(&index, &FileSearching::ready);
    QSignalSpy results(&index, &FileSearching::resultsReady);
    index.start();
    ASSERT_TRUE(vl::test::waitUntil([&] { return !ready.isEmpty(); }));

    index.search(QStringLiteral("budget"));
    index.search(QStringLiteral("site"));
    awaitResults(index, results, QStringLiteral("site"), [](const QStringList& list) {
        return list == QStringList{QStringLiteral("Projects/site/")};
    });

    index.search(QStringLiteral("budget"));
    index.cancel();
    makeFile(home.filePath(QStringLiteral("budget 2.ods")));
    // The index has taken the new file in, yet the cancelled search got no answer.
    index.search(QStringLiteral("budget 2"));
    awaitResults(index, results, QStringLiteral("budget 2"), [](const QStringList& list) { return list.size() == 1; });
    EXPECT_TRUE(results.isEmpty());
}

TEST(HomeTreeReaderTest, SkipsHiddenEntriesAndDoesNotFollowLinks)
{
    QTemporaryDir home;
    makeFile(home.filePath(QStringLiteral("a/b/c.txt")));
    makeFile(home.filePath(QStringLiteral(".hidden/d.txt")));
    makeFile(home.filePath(QStringLiteral("a/.e.txt")));
    ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("a")), home.filePath(QStringLiteral("loop"))));
    FileNameTable table(home.path());
    QStringList watched;
    const auto added = HomeTreeReader::readAll(table, [&](FileNameTable::EntryId, const std::string& path) {
        watched.append(QDir(home.path()).relativeFilePath(QString::fromStdString(path)));
    });
    EXPECT_EQ(added, 4u); // a, a/b, a/b/c.txt, loop
    watched.sort();
    EXPECT_EQ(watched, (QStringList{QStringLiteral("."), QStringLiteral("a"), QStringLiteral("a/b")}));
    EXPECT_FALSE(table.isFolder(table.child(FileNameTable::root, "loop")));
}

} // namespace
