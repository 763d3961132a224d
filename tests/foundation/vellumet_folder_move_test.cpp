#include "foundation/vellumet_folder_move.h"

#include "foundation/exclusive_rename.h"
#include "platform/user_defaults.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/time.h>

using namespace vl::foundation;
using vl::platform::UserDefaults;
using Item = VellumetFolderItem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

QByteArray readMovedFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeMovedFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool exists(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

QStringList movedEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file manager whose copies fail at the first file they create, as a full disk would.
class FullDiskFileManager : public FileManager {
public:
    int createExclusively(const QString& path, mode_t mode, int* descriptor) override
    {
        if (path.contains(VellumetFolderMove::markerSuffix))
            return ENOSPC;
        return FileManager::createExclusively(path, mode, descriptor);
    }
};

class VellumetFolderMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        base = QDir(root.path()).canonicalPath();
        folders = {base + "/home/.local/share", base + "/home/Documents", base + "/tmp", base + "/home/.cache"};
        paths = ProductPaths::build("Vellumet", folders, FileRoots::standard(), folders);
        p = paths.vellumetFolder;
        d = paths.oldDocumentsFolder;
        defaults = std::make_unique<UserDefaults>(base + "/config/app.vellumet.json");
    }

    VellumetFolderMove::Summary run(VellumetFolderMove::Rename rename = &VellumetFolderMove::renameExclusively)
    {
        VellumetFolderMove move(paths, *fileManager, *defaults, clock, std::move(rename));
        return move.run();
    }

    void markExistingUser() { defaults->set("lastLaunchedVersion", "1.4"); }

    QTemporaryDir root;
    QString base;
    StandardFolders folders;
    ProductPaths paths;
    QString p;
    QString d;
    std::unique_ptr<UserDefaults> defaults;
    vl::support::ManualScheduler clock;
    FileManager* fileManager = &FileManager::standard();
};

TEST_F(VellumetFolderMoveTest, FreshInstallMovesNothingAndRemembersTheDate)
{
    vl::support::ScopedLogCapture capture;
    const auto summary = run();

    EXPECT_EQ(summary, VellumetFolderMove::Summary{});
    EXPECT_EQ(defaults->date(VellumetFolderMove::documentsMovedKey), clock.now());
    EXPECT_FALSE(exists(p)); // nothing is created on disk
    EXPECT_THAT(capture.messages("vellumet-folder"),
                ElementsAre("vellumet folder move moved=0 conflicts=0 failures=0 left=0 documents=false ms=0"));
}

TEST_F(VellumetFolderMoveTest, MovesAnOldFileOnceAndLeavesItAloneAfterwards)
{
    writeMovedFile(p + "/timers.json", R"([{"id":1}])");
    const auto first = run();
    EXPECT_EQ(first.moved, 1);
    EXPECT_EQ(first.failures, 0);
    EXPECT_THAT(first.left, IsEmpty());
    EXPECT_TRUE(first.documents); // the product folder existed, so an older build ran
    EXPECT_FALSE(exists(p + "/timers.json"));
    EXPECT_EQ(readMovedFile(p + "/timers/timers.json"), R"([{"id":1}])");
    EXPECT_EQ(QFileInfo(p + "/timers").permissions() & 0x0077, 0); // a private folder

    int renames = 0;
    const auto second = run([&](const QString& from, const QString& to) {
        ++renames;
        return renameExclusively(from, to);
    });
    EXPECT_EQ(second, (VellumetFolderMove::Summary{0, 0, 0, {}, false}));
    EXPECT_EQ(renames, 0);
    EXPECT_EQ(readMovedFile(p + "/timers/timers.json"), R"([{"id":1}])");
}

struct ConflictCase {
    const char* name;
    bool oldIsFolder;
    bool newIsFolder;
    QByteArray oldBytes;
    QByteArray newBytes;
    int moved;
    int conflicts;
    bool oldRemains;
};

class ConflictTest : public VellumetFolderMoveTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(ConflictTest, ResolvesAnOccupiedDestination)
{
    const ConflictCase& c = GetParam();
    const QString oldLocation = p + "/snippets.json";
    const QString newLocation = p + "/snippets/snippets.json";
    if (c.oldIsFolder)
        writeMovedFile(oldLocation + "/inner", c.oldBytes);
    else
        writeMovedFile(oldLocation, c.oldBytes);
    if (c.newIsFolder)
        writeMovedFile(newLocation + "/inner", c.newBytes);
    else
        writeMovedFile(newLocation, c.newBytes);

    const auto summary = run();
    EXPECT_EQ(summary.moved, c.moved);
    EXPECT_EQ(summary.conflicts, c.conflicts);
    EXPECT_EQ(summary.failures, 0);
    EXPECT_THAT(summary.left, IsEmpty()); // the store uses the new place either way
    EXPECT_EQ(exists(oldLocation), c.oldRemains);
    EXPECT_EQ(readMovedFile(c.newIsFolder ? newLocation + "/inner" : newLocation), c.newBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, ConflictTest,
    ::testing::Values(ConflictCase{"equalFile", false, false, "[1]", "[1]", 1, 0, false},
                      ConflictCase{"differentFile", false, false, "[1]", "[2]", 0, 1, true},
                      ConflictCase{"fileAgainstFolder", false, true, "[1]", "[1]", 0, 1, true},
                      ConflictCase{"folderAgainstFile", true, false, "[1]", "[1]", 0, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VellumetFolderMoveTest, TheSameFileBehindALinkIsNotADuplicate)
{
    // Someone pointed the new location at the old file; removing the "duplicate" would lose it.
    writeMovedFile(p + "/timers.json", "[1]");
    ASSERT_TRUE(QDir().mkpath(p + "/timers"));
    ASSERT_TRUE(QFile::link(p + "/timers.json", p + "/timers/timers.json"));

    const auto summary = run();
    EXPECT_EQ(summary.moved, 0);
    EXPECT_EQ(summary.conflicts, 1);
    EXPECT_EQ(readMovedFile(p + "/timers.json"), "[1]");
    EXPECT_EQ(readMovedFile(p + "/timers/timers.json"), "[1]");
}

TEST_F(VellumetFolderMoveTest, MergesAnOldFolderIntoTheNewOneNameByName)
{
    const QString oldMedia = p + "/clipboard-media";
    const QString newMedia = p + "/clipboard_history/media";
    writeMovedFile(oldMedia + "/a.png", "A");       // equal copy already in place
    writeMovedFile(oldMedia + "/b.png", "B");       // missing in the new folder
    writeMovedFile(oldMedia + "/sub/c.png", "C");   // a nested folder, merged too
    writeMovedFile(oldMedia + "/.DS_Store", "meta"); // Finder metadata is skipped
    writeMovedFile(oldMedia + "/sub/.DS_Store", "meta");
    writeMovedFile(newMedia + "/a.png", "A");
    writeMovedFile(newMedia + "/sub/d.png", "D");

    const auto summary = run();
    EXPECT_EQ(summary.moved, 3); // a (duplicate removed), b, sub/c
    EXPECT_EQ(summary.conflicts, 0);
    EXPECT_EQ(summary.failures, 0);
    EXPECT_FALSE(exists(oldMedia)); // only Finder metadata was left in it
    EXPECT_THAT(movedEntries(newMedia), ElementsAre("a.png", "b.png", "sub"));
    EXPECT_THAT(movedEntries(newMedia + "/sub"), ElementsAre("c.png", "d.png"));
}

TEST_F(VellumetFolderMoveTest, AMergeKeepsWhatDiffersAndTheOldFolderWithIt)
{
    const QString oldMedia = p + "/clipboard-media";
    const QString newMedia = p + "/clipboard_history/media";
    writeMovedFile(oldMedia + "/a.png", "old A");
    writeMovedFile(oldMedia + "/b.png", "B");
    writeMovedFile(newMedia + "/a.png", "new A");

    const auto summary = run();
    EXPECT_EQ(summary.moved, 1);
    EXPECT_EQ(summary.conflicts, 1);
    EXPECT_THAT(movedEntries(oldMedia), ElementsAre("a.png"));
    EXPECT_EQ(readMovedFile(newMedia + "/a.png"), "new A");
    EXPECT_EQ(readMovedFile(newMedia + "/b.png"), "B");
    EXPECT_THAT(summary.left, IsEmpty()); // the new folder exists, so the store uses it
}

TEST_F(VellumetFolderMoveTest, AcrossFileSystemsCopiesThroughTheMarker)
{
    markExistingUser();
    writeMovedFile(p + "/timers.json", "[1]");
    writeMovedFile(d + "/captures/1700000000/meta.json", "{}");
    writeMovedFile(d + "/captures/1700000000/display-1.mov", QByteArray(200'000, 'x'));
    ASSERT_TRUE(QFile::link("meta.json", d + "/captures/1700000000/latest"));

    QStringList renames;
    const auto summary = run([&](const QString& from, const QString& to) {
        renames << QFileInfo(from).fileName() + " -> " + QFileInfo(to).fileName();
        // Only renames of the original entries cross the (simulated) file system boundary.
        if (!QFileInfo(from).fileName().endsWith(VellumetFolderMove::markerSuffix))
            return EXDEV;
        return renameExclusively(from, to);
    });

    EXPECT_EQ(summary.moved, 2);
    EXPECT_EQ(summary.failures, 0);
    EXPECT_THAT(renames, ElementsAre("timers.json -> timers.json", ".timers.json.vellumet-moving -> timers.json",
                                     "captures -> recordings", ".recordings.vellumet-moving -> recordings"));
    EXPECT_FALSE(exists(p + "/timers.json"));
    EXPECT_EQ(readMovedFile(p + "/timers/timers.json"), "[1]");
    const QString take = p + "/screengrabs/recordings/1700000000";
    EXPECT_EQ(readMovedFile(take + "/display-1.mov"), QByteArray(200'000, 'x'));
    EXPECT_EQ(QFileInfo(take + "/latest").symLinkTarget(), take + "/meta.json"); // a link stays a link
    EXPECT_FALSE(exists(d)); // the old documents folder is gone once emptied
    EXPECT_THAT(movedEntries(p + "/timers"), ElementsAre("timers.json"));
    EXPECT_THAT(movedEntries(p + "/screengrabs"), ElementsAre("recordings"));
}

TEST_F(VellumetFolderMoveTest, AFailedCopyKeepsTheOriginalInItsOldPlace)
{
    FullDiskFileManager fullDisk;
    fileManager = &fullDisk;
    writeMovedFile(p + "/timers.json", "[1]");

    vl::support::ScopedLogCapture capture;
    const auto summary = run([](const QString&, const QString&) { return EXDEV; });

    EXPECT_EQ(summary.moved, 0);
    EXPECT_EQ(summary.failures, 1);
    EXPECT_THAT(summary.left, UnorderedElementsAre(Item::timers));
    EXPECT_EQ(readMovedFile(p + "/timers.json"), "[1]");
    EXPECT_THAT(movedEntries(p + "/timers"), IsEmpty()); // no marker left behind
    EXPECT_EQ(capture.messages("vellumet-folder").value(0), "vellumet folder move failed stage=copy item=timers code=28");
}

TEST_F(VellumetFolderMoveTest, AStaleMarkerIsRemovedBeforeTheNextMove)
{
    writeMovedFile(p + "/timers.json", "[1]");
    writeMovedFile(p + "/timers/.timers.json.vellumet-moving", "half a cop");

    const auto summary = run();
    EXPECT_EQ(summary.moved, 1);
    EXPECT_THAT(movedEntries(p + "/timers"), ElementsAre("timers.json"));
    EXPECT_EQ(readMovedFile(p + "/timers/timers.json"), "[1]");
}

TEST_F(VellumetFolderMoveTest, AStaleMarkerDoesNotBlockACopy)
{
    writeMovedFile(p + "/timers.json", "[1]");
    writeMovedFile(p + "/timers/.timers.json.vellumet-moving", "half a cop");

    const auto summary = run([](const QString& from, const QString& to) {
        return from.endsWith("/timers.json") ? EXDEV : renameExclusively(from, to);
    });
    EXPECT_EQ(summary.moved, 1);
    EXPECT_EQ(summary.failures, 0);
    EXPECT_THAT(movedEntries(p + "/timers"), ElementsAre("timers.json"));
}

TEST_F(VellumetFolderMoveTest, DocumentsItemsMoveForAnExistingUserAndTheDateIsStored)
{
    markExistingUser();
    writeMovedFile(d + "/recordings/1700000000/output.wav", "wav");
    writeMovedFile(d + "/captures/1700000001/meta.json", "{}");
    writeMovedFile(d + "/.DS_Store", "meta");

    const auto summary = run();
    EXPECT_TRUE(summary.documents);
    EXPECT_EQ(summary.moved, 2);
    EXPECT_EQ(readMovedFile(p + "/dictation/recordings/1700000000/output.wav"), "wav");
    EXPECT_EQ(readMovedFile(p + "/screengrabs/recordings/1700000001/meta.json"), "{}");
    EXPECT_FALSE(exists(d));
    EXPECT_EQ(defaults->date(VellumetFolderMove::documentsMovedKey), clock.now());
}

TEST_F(VellumetFolderMoveTest, AChosenCaptureFolderKeepsTheRecordingsInPlace)
{
    markExistingUser();
    writeMovedFile(d + "/captures/shots/one.png", "png");
    defaults->set("screengrabs.screenshotsFolder", QString(d + "/captures/shots"));
    defaults->set("screengrabs.recordingsFolder", "relative/ignored");
    defaults->set(VellumetFolderMove::documentsMovedKey, true); // the distant past
    writeMovedFile(p + "/timers.json", "[1]"); // newer than the distant past

    const auto summary = run();
    EXPECT_TRUE(summary.documents);
    EXPECT_THAT(summary.left, UnorderedElementsAre(Item::recordings));
    EXPECT_EQ(readMovedFile(d + "/captures/shots/one.png"), "png");
    EXPECT_FALSE(exists(p + "/screengrabs/recordings"));
    EXPECT_FALSE(defaults->contains(VellumetFolderMove::documentsMovedKey)); // tried again next launch
}

TEST_F(VellumetFolderMoveTest, OnlyANewerFlatItemBringsTheDocumentsBack)
{
    const QDateTime movedAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    defaults->set(VellumetFolderMove::documentsMovedKey, movedAt);
    writeMovedFile(d + "/recordings/1700000000/output.wav", "wav"); // newer, but a Documents item
    writeMovedFile(p + "/snippets.json", "[]");
    // An old flat file from before the date does not count either.
    const struct timeval times[2] = {{movedAt.toSecsSinceEpoch() - 60, 0}, {movedAt.toSecsSinceEpoch() - 60, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(p + "/snippets.json").constData(), times), 0);
    {
        VellumetFolderMove move(paths, *fileManager, *defaults, clock);
        EXPECT_FALSE(move.shouldMoveDocuments());
    }
    writeMovedFile(p + "/timers.json", "[1]"); // written now, after the date
    VellumetFolderMove move(paths, *fileManager, *defaults, clock);
    EXPECT_TRUE(move.shouldMoveDocuments());
}

TEST_F(VellumetFolderMoveTest, RewritesTheRememberedRecordingFolders)
{
    markExistingUser();
    writeMovedFile(d + "/captures/1700000000/meta.json", "{}");
    const QString oldCaptures = d + "/captures";
    const QString newRecordings = p + "/screengrabs/recordings";
    defaults->set(VellumetFolderMove::recordingsFoldersKey,
                  QStringList{oldCaptures, "/media/external/takes", newRecordings, oldCaptures + "/1700000000"});

    run();
    EXPECT_EQ(defaults->stringArray(VellumetFolderMove::recordingsFoldersKey),
              (QStringList{newRecordings, "/media/external/takes", newRecordings + "/1700000000"}));
}

TEST_F(VellumetFolderMoveTest, RememberedFoldersStayWhenNothingChanges)
{
    defaults->set(VellumetFolderMove::recordingsFoldersKey, QStringList{"/a", "/a"});
    markExistingUser();
    int assigned = 0;
    QObject::connect(defaults.get(), &UserDefaults::keyAssigned, [&](const QString& key) {
        assigned += key == VellumetFolderMove::recordingsFoldersKey;
    });
    run();
    EXPECT_EQ(assigned, 0);
    EXPECT_EQ(defaults->stringArray(VellumetFolderMove::recordingsFoldersKey), (QStringList{"/a", "/a"}));
}

TEST_F(VellumetFolderMoveTest, RewritesStoredPathsOnlyWhereTheOldEntryIsGone)
{
    writeMovedFile(p + "/clipboard-media/moved.png", "png");
    writeMovedFile(p + "/clipboard_history/media/kept.png", "png new");
    writeMovedFile(p + "/clipboard-media/kept.png", "png old"); // differs: stays in the old folder
    const QJsonArray history{
        QJsonObject{{"mediaPath", QString(p + "/clipboard-media/moved.png")}, {"text", "a"}},
        QJsonObject{{"mediaPath", QString(p + "/clipboard-media/kept.png")}},
        QJsonObject{{"sourcePath", QString(p + "/clipboard-media/missing.png")}},
    };
    writeMovedFile(p + "/clipboard-history.json", QJsonDocument(history).toJson());
    const QByteArray laterIndex = R"({"version": 2, "recordings": [{"folder": ")" + p.toUtf8() + R"(/DictationModels"}]})";
    writeMovedFile(p + "/recordings.json", laterIndex);

    const auto summary = run();
    EXPECT_EQ(summary.failures, 0);
    const QJsonArray rewritten = QJsonDocument::fromJson(readMovedFile(p + "/clipboard_history/clipboard-history.json")).array();
    ASSERT_EQ(rewritten.size(), 3);
    EXPECT_EQ(rewritten[0]["mediaPath"].toString(), p + "/clipboard_history/media/moved.png");
    EXPECT_EQ(rewritten[0]["text"].toString(), "a");
    EXPECT_EQ(rewritten[1]["mediaPath"].toString(), p + "/clipboard-media/kept.png");
    EXPECT_EQ(rewritten[2]["sourcePath"].toString(), p + "/clipboard-media/missing.png");
    EXPECT_EQ(readMovedFile(p + "/screengrabs/recordings.json"), laterIndex); // a later version is not ours to edit
}

TEST_F(VellumetFolderMoveTest, TheClipboardHistoryIsRewrittenOnceAndAgainOnlyAfterAMove)
{
    const QString oldMedia = p + "/clipboard-media/a.png";
    const QString newMedia = p + "/clipboard_history/media/a.png";
    const QString history = p + "/clipboard_history/clipboard-history.json";
    writeMovedFile(oldMedia, "png");
    writeMovedFile(p + "/clipboard-history.json", QJsonDocument(QJsonArray{QJsonObject{{"mediaPath", oldMedia}}}).toJson());
    EXPECT_EQ(run().failures, 0);
    EXPECT_EQ(QJsonDocument::fromJson(readMovedFile(history)).array().at(0).toObject().value("mediaPath").toString(), newMedia);
    EXPECT_TRUE(defaults->boolValue(VellumetFolderMove::clipboardHistoryRewrittenKey));

    // Later launches with nothing to move leave the history unread, whatever it holds.
    const QByteArray stillOld = QJsonDocument(QJsonArray{QJsonObject{{"mediaPath", oldMedia}}}).toJson();
    writeMovedFile(history, stillOld);
    run();
    EXPECT_EQ(readMovedFile(history), stillOld);

    // An older build ran in between and left something flat: the move runs, the rewrite with it.
    writeMovedFile(p + "/timers.json", "[]");
    EXPECT_EQ(run().moved, 1);
    EXPECT_EQ(QJsonDocument::fromJson(readMovedFile(history)).array().at(0).toObject().value("mediaPath").toString(), newMedia);
}

TEST_F(VellumetFolderMoveTest, TemporaryFilesOfKilledSavesAreSwept)
{
    const QString stale = p + "/timers/.timers.json.0B7E8B0A-3C57-4E64-9A8B-3D2C1B0A9F8E.tmp";
    const QString staleAtTheTop = p + "/.settings.json.1B7E8B0A-3C57-4E64-9A8B-3D2C1B0A9F8E.tmp";
    const QString fresh = p + "/timers/.timers.json.2B7E8B0A-3C57-4E64-9A8B-3D2C1B0A9F8E.tmp";
    const QString unrelated = p + "/timers/.notes.tmp";
    for (const QString& file : {stale, staleAtTheTop, fresh, unrelated})
        writeMovedFile(file, "partial");
    for (const QString& file : {stale, staleAtTheTop, unrelated}) {
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    }
    run();
    EXPECT_FALSE(exists(stale));
    EXPECT_FALSE(exists(staleAtTheTop));
    EXPECT_TRUE(exists(fresh)); // a save of this moment may own it
    EXPECT_TRUE(exists(unrelated));
}

TEST_F(VellumetFolderMoveTest, AFileWhereTheDataFolderMustBeIsReported)
{
    writeMovedFile(p, "not a folder");
    vl::support::ScopedLogCapture capture;
    run();
    EXPECT_TRUE(capture.messages("vellumet-folder").contains("vellumet folder is not a folder"));
    EXPECT_EQ(readMovedFile(p), "not a folder");
}

TEST_F(VellumetFolderMoveTest, RewritesTheRecordingsIndexAndTheModelLocation)
{
    writeMovedFile(p + "/DictationModels/whisperCppTurbo/model.bin", "weights");
    writeMovedFile(p + "/DictationModels/whisperCppTurbo/model-location.txt",
              (p + "/DictationModels/whisperCppTurbo/model.bin\n").toUtf8());
    const QJsonObject index{{"version", 1},
                            {"recordings", QJsonArray{QJsonObject{{"folder", QString(p + "/DictationModels")}}, "not an object"}}};
    writeMovedFile(p + "/recordings.json", QJsonDocument(index).toJson());

    const auto summary = run();
    EXPECT_EQ(summary.failures, 0);
    EXPECT_EQ(readMovedFile(p + "/dictation/models/whisperCppTurbo/model-location.txt"),
              (p + "/dictation/models/whisperCppTurbo/model.bin").toUtf8());
    const QJsonObject rewritten = QJsonDocument::fromJson(readMovedFile(p + "/screengrabs/recordings.json")).object();
    EXPECT_EQ(rewritten["recordings"][0]["folder"].toString(), p + "/dictation/models");
    EXPECT_EQ(rewritten["recordings"][1].toString(), "not an object");
}

TEST_F(VellumetFolderMoveTest, MovesSnippetSetAsidesAndGathersDictationRecordings)
{
    writeMovedFile(p + "/snippets.unreadable-2024-05-01-101500.json", "broken");
    writeMovedFile(p + "/snippets.unreadable.json", "not a set-aside name");
    writeMovedFile(p + "/dictation/1700000000/output.wav", "a");
    writeMovedFile(p + "/dictation/1700000000-2/output.wav", "b");
    writeMovedFile(p + "/dictation/1700000000-2-3/output.wav", "c");
    writeMovedFile(p + "/dictation/17000000x0/output.wav", "d");
    writeMovedFile(p + "/dictation/1700000005", "a file, not a recording folder");

    const auto summary = run();
    EXPECT_EQ(summary.moved, 3);
    EXPECT_EQ(readMovedFile(p + "/snippets/snippets.unreadable-2024-05-01-101500.json"), "broken");
    EXPECT_TRUE(exists(p + "/snippets.unreadable.json"));
    EXPECT_THAT(movedEntries(p + "/dictation/recordings"), ElementsAre("1700000000", "1700000000-2"));
    EXPECT_THAT(movedEntries(p + "/dictation"),
                ElementsAre("1700000000-2-3", "1700000005", "17000000x0", "recordings"));
}

TEST_F(VellumetFolderMoveTest, TheLaunchEntryRunsOnlyUnderTheStandardRoots)
{
    ProductPaths::publishItemsLeftAtLaunch({});
    writeMovedFile(p + "/timers.json", "[1]");
    ASSERT_TRUE(QDir().mkpath(p + "/timers/timers.json")); // a folder where the file goes: a conflict
    writeMovedFile(d + "/captures/shots/a.png", "png");
    defaults->set("screengrabs.screenshotsFolder", QString(d + "/captures/shots"));
    markExistingUser();

    const FileRoots sandboxed{base + "/sandbox", std::nullopt};
    EXPECT_FALSE(VellumetFolderMove::runAtLaunch(sandboxed, folders, *fileManager, *defaults, clock,
                                                 &VellumetFolderMove::renameExclusively));
    EXPECT_THAT(ProductPaths::itemsLeftAtLaunch(), IsEmpty());
    EXPECT_TRUE(exists(p + "/timers.json"));

    const auto summary = VellumetFolderMove::runAtLaunch(FileRoots::standard(), folders, *fileManager, *defaults,
                                                         clock, &VellumetFolderMove::renameExclusively);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->conflicts, 1);
    EXPECT_THAT(ProductPaths::itemsLeftAtLaunch(), UnorderedElementsAre(Item::recordings));
    ProductPaths::publishItemsLeftAtLaunch({});
}

TEST(VellumetFolderMoveHelpersTest, MarkersAndChosenFolders)
{
    EXPECT_EQ(VellumetFolderMove::markerPath("/p/timers/timers.json"), "/p/timers/.timers.json.vellumet-moving");
    const QStringList chosen{"/u/Documents/Vellumet/captures/shots"};
    EXPECT_TRUE(VellumetFolderMove::holdsChosenFolder("/u/Documents/Vellumet/captures", chosen));
    EXPECT_TRUE(VellumetFolderMove::holdsChosenFolder("/u/Documents/Vellumet/captures/shots/", chosen));
    EXPECT_TRUE(VellumetFolderMove::holdsChosenFolder("/u/Documents/Vellumet", chosen));
    EXPECT_FALSE(VellumetFolderMove::holdsChosenFolder("/u/Documents/Vellumet/capt", chosen));
    EXPECT_FALSE(VellumetFolderMove::holdsChosenFolder("/u/Documents/Vellumet/captures/shots/x", chosen));
}

} // namespace
