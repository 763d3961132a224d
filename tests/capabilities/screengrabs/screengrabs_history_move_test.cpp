#include "capabilities/screengrabs/history/screengrabs_history_move.h"

#include "foundation/file_manager.h"
#include "platform/user_defaults.h"
#include "support/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace vl::screengrabs {
namespace {

void writeMoveTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QJsonDocument readMoveTestJson(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll());
}

class ScreengrabsHistoryMoveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath("defaults.json")};
    QString product() const { return dir.filePath("Vellumet"); }
    ScreengrabsHistoryMove makeMove()
    {
        foundation::ProductPaths paths;
        paths.vellumetFolder = product();
        paths.oldDocumentsFolder = dir.filePath("Documents/Vellumet");
        // Clones are refused here as on a file system without them: the verified copy runs.
        return ScreengrabsHistoryMove(paths, foundation::FileManager::standard(), defaults,
                                      [](const QString&, const QString&) { return EXDEV; });
    }
};

TEST_F(ScreengrabsHistoryMoveTest, AFirstLaunchWithNothingOldSetsTheFlagQuietly)
{
    support::ScopedLogCapture logs;
    EXPECT_EQ(makeMove().run(), ScreengrabsHistoryMove::Summary{});
    EXPECT_TRUE(defaults.contains(ScreengrabsHistoryMove::movedKey));
    EXPECT_TRUE(logs.messages("screengrabs-history").isEmpty());
}

TEST_F(ScreengrabsHistoryMoveTest, ClipboardScreenshotsMoveIntoTheScreenshotsFolder)
{
    const QString media = product() + "/clipboard_history/media";
    writeMoveTestFile(media + "/a.png", "same");
    writeMoveTestFile(media + "/b.png", "same");
    writeMoveTestFile(media + "/c.png", "different");
    writeMoveTestFile(product() + "/screengrabs/screenshots/S.png", "taken by another");
    writeMoveTestFile(dir.filePath("secret"), "private");
    ASSERT_TRUE(QFile::link(dir.filePath("secret"), media + "/link.png"));
    const QJsonArray entries{
        QJsonObject{{"kind", "image"}, {"mediaPath", QString(media + "/a.png")}, {"sourcePath", "/gone/S.png"}, {"isScreenCapture", true}},
        QJsonObject{{"kind", "image"}, {"mediaPath", QString(media + "/b.png")}, {"sourcePath", "/gone/S.png"}},
        QJsonObject{{"kind", "image"}, {"mediaPath", QString(media + "/c.png")}, {"isScreenCapture", false}},
        QJsonObject{{"kind", "image"}, {"mediaPath", "/gone/x.png"}, {"sourcePath", "/gone/y.png"}},
        QJsonObject{{"kind", "image"}, {"mediaPath", QString(media + "/link.png")}, {"isScreenCapture", true}},
        QJsonObject{{"kind", "text"}, {"text", "hello"}},
    };
    const QString history = product() + "/clipboard_history/clipboard-history.json";
    writeMoveTestFile(history, QJsonDocument(entries).toJson());
    support::ScopedLogCapture logs;
    const auto summary = makeMove().run();
    EXPECT_EQ(summary.screenshots, 2);
    EXPECT_EQ(summary.failures, 1) << "the link is never followed";
    const QJsonArray written = readMoveTestJson(history).array();
    const QString shots = product() + "/screengrabs/screenshots";
    EXPECT_EQ(written[0].toObject()["mediaPath"].toString(), shots + "/S 2.png");
    EXPECT_EQ(written[1].toObject()["mediaPath"].toString(), shots + "/S 3.png");
    EXPECT_EQ(written[1].toObject()["sourcePath"].toString(), shots + "/S 3.png");
    EXPECT_EQ(written[2].toObject()["mediaPath"].toString(), media + "/c.png") << "not a screen capture";
    EXPECT_EQ(written[3].toObject()["mediaPath"].toString(), "/gone/x.png");
    EXPECT_FALSE(QFile::exists(media + "/a.png")) << "media files go once the history points at their copies";
    EXPECT_TRUE(QFile::exists(dir.filePath("secret")));
    const QStringList lines = logs.messages("screengrabs-history");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("screengrabs history move failed stage=copyScreenshot code="));
    EXPECT_TRUE(lines[1].startsWith("screengrabs history move screenshots=2 recordings=0 duplicates=0 partials=0 failures=1 ms="));
}

TEST_F(ScreengrabsHistoryMoveTest, AVersionedClipboardFileIsLeftAlone)
{
    writeMoveTestFile(product() + "/clipboard_history/media/a.png", "x");
    const QString history = product() + "/clipboard_history/clipboard-history.json";
    const QByteArray versioned = R"({"version":1,"contents":[]})";
    writeMoveTestFile(history, versioned);
    EXPECT_EQ(makeMove().run().screenshots, 0);
    QFile file(history);
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), versioned);
}

TEST_F(ScreengrabsHistoryMoveTest, IndexedRecordingsAreCopiedAndTheirDuplicatesRemoved)
{
    const QString takes = dir.filePath("Movies");
    writeMoveTestFile(takes + "/1767225600-2/display-1.mov", "movie");
    writeMoveTestFile(takes + "/1767225600-2/meta.json", "{}");
    writeMoveTestFile(product() + "/screengrabs/recordings/1767225600-2/display-1.mov", "another movie");
    writeMoveTestFile(takes + "/1767225700/display-1.mov", "twin");
    writeMoveTestFile(product() + "/screengrabs/recordings/1767225700/display-1.mov", "twin");
    const QJsonObject index{{"version", 1},
                            {"recordings", QJsonArray{QJsonObject{{"folder", QString(takes + "/1767225600-2")}, {"id", "A"}},
                                                      QJsonObject{{"folder", QString(takes + "/1767225700")}, {"id", "B"}},
                                                      QJsonObject{{"folder", QString(product() + "/screengrabs/recordings/1767225700")}, {"id", "C"}}}},
                            {"other", "kept"}};
    const QString indexPath = product() + "/screengrabs/recordings.json";
    writeMoveTestFile(indexPath, QJsonDocument(index).toJson());
    const auto summary = makeMove().run();
    EXPECT_EQ(summary.recordings, 1);
    EXPECT_EQ(summary.duplicates, 1);
    const QJsonObject written = readMoveTestJson(indexPath).object();
    EXPECT_EQ(written["other"].toString(), "kept");
    const QJsonArray records = written["recordings"].toArray();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toObject()["folder"].toString(), product() + "/screengrabs/recordings/1767225600-3");
    EXPECT_EQ(records[1].toObject()["id"].toString(), "C");
    EXPECT_TRUE(QFile::exists(takes + "/1767225600-2/display-1.mov")) << "the source stays";
}

TEST_F(ScreengrabsHistoryMoveTest, UnindexedTakesOfTheExtraFoldersAreCopiedOnce)
{
    const QString extra = dir.filePath("Extra");
    writeMoveTestFile(extra + "/1767225600/meta.json", R"({"kind":"screen","videos":[{"file":"display-1.mov"}]})");
    writeMoveTestFile(extra + "/1767225600/display-1.mov", "movie");
    writeMoveTestFile(extra + "/1767225601/meta.json", R"({"kind":"screenshot","videos":[{"file":"a.png"}]})");
    writeMoveTestFile(extra + "/1767225602/meta.json", R"({"kind":"screen","videos":[]})");
    writeMoveTestFile(extra + "/not-a-take/meta.json", R"({"kind":"screen","videos":[{"file":"x"}]})");
    defaults.set("screencast.recordingsFolders", QStringList{extra});
    EXPECT_EQ(makeMove().run().recordings, 1);
    EXPECT_TRUE(QFile::exists(product() + "/screengrabs/recordings/1767225600/display-1.mov"));
    EXPECT_FALSE(QFile::exists(product() + "/screengrabs/recordings/1767225601"));
    EXPECT_TRUE(defaults.contains(ScreengrabsHistoryMove::movedKey));
    writeMoveTestFile(extra + "/1767225603/meta.json", R"({"kind":"screen","videos":[{"file":"display-1.mov"}]})");
    EXPECT_EQ(makeMove().run().recordings, 0) << "once the search succeeded it does not run again";
}

TEST_F(ScreengrabsHistoryMoveTest, NonStandardRootsRunNothing)
{
    foundation::FileRoots roots;
    roots.isolatedUserFolders = dir.filePath("isolated");
    ScreengrabsHistoryMove::runAtLaunch(roots, defaults);
    EXPECT_FALSE(defaults.contains(ScreengrabsHistoryMove::movedKey));
}

} // namespace
} // namespace vl::screengrabs
