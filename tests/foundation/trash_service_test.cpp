#include "foundation/trash_service.h"

#include "platform/files/trash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

using namespace vl::foundation;
using vl::platform::PrivateTrash;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

void writeTrashFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readTrashFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList trashEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const QUuid kId = QUuid::fromString(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a71-92b3c4d5e6f7}"));
const QString kIdText = QStringLiteral("6F1C2A3B-4D5E-4F60-8A71-92B3C4D5E6F7");

class TrashServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        base = QDir(dir.path()).canonicalPath();
        desktop = std::make_shared<PrivateTrash>(base + "/desktop-trash");
    }

    QTemporaryDir dir;
    QString base;
    std::shared_ptr<PrivateTrash> desktop;
};

TEST_F(TrashServiceTest, StandardRootsUseTheDesktopTrashWhateverThePlacement)
{
    writeTrashFile(base + "/a.png", "a");
    writeTrashFile(base + "/folder/b.png", "b");
    const AppTrash trash = AppTrash::live(desktop, FileRoots::standard(), [] { return kId; });

    trash.send(base + "/a.png", OwnTrashPlacement::renamedToAnID);
    trash.send(base + "/folder", OwnTrashPlacement::inAFolderOfItsOwn);

    EXPECT_FALSE(QFileInfo::exists(base + "/a.png"));
    EXPECT_FALSE(QFileInfo::exists(base + "/folder"));
    EXPECT_THAT(trashEntries(desktop->filesFolder()), ElementsAre("a.png", "folder"));
    EXPECT_EQ(readTrashFile(desktop->filesFolder() + "/folder/b.png"), "b");
    EXPECT_EQ(desktop->entries().value(0).originalPath, base + "/a.png");
    // The desktop Trash remembers where each entry came from.
    EXPECT_TRUE(readTrashFile(base + "/desktop-trash/info/a.png.trashinfo").contains(QByteArray("Path=" + QFile::encodeName(base) + "/a.png")));
}

TEST_F(TrashServiceTest, TheDesktopTrashKeepsEntriesOfTheSameName)
{
    writeTrashFile(base + "/one/notes.txt", "1");
    writeTrashFile(base + "/two/notes.txt", "2");
    const AppTrash trash = AppTrash::live(desktop, FileRoots::standard());
    trash.send(base + "/one/notes.txt", OwnTrashPlacement::renamedToAnID);
    trash.send(base + "/two/notes.txt", OwnTrashPlacement::renamedToAnID);
    EXPECT_THAT(trashEntries(desktop->filesFolder()), ElementsAre("notes 2.txt", "notes.txt"));
    EXPECT_EQ(readTrashFile(desktop->filesFolder() + "/notes 2.txt"), "2");
}

TEST_F(TrashServiceTest, ReRootedFoldersUseTheirOwnTrashFolder)
{
    const FileRoots roots{base + "/sandbox", std::nullopt};
    writeTrashFile(base + "/sandbox/data/Vellumet/a.png", "a");
    writeTrashFile(base + "/sandbox/data/Vellumet/b.png", "b");
    QList<QUuid> ids{kId, QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-00000000000a}"))};
    const AppTrash trash = AppTrash::live(desktop, roots, [&] { return ids.takeFirst(); });

    trash.send(base + "/sandbox/data/Vellumet/a.png", OwnTrashPlacement::renamedToAnID);
    trash.send(base + "/sandbox/data/Vellumet/b.png", OwnTrashPlacement::inAFolderOfItsOwn);

    const QString own = base + "/sandbox/Trash";
    EXPECT_THAT(trashEntries(own), ElementsAre("00000000-0000-4000-8000-00000000000A", kIdText));
    EXPECT_EQ(readTrashFile(own + "/" + kIdText), "a");
    EXPECT_EQ(readTrashFile(own + "/00000000-0000-4000-8000-00000000000A/b.png"), "b");
    EXPECT_THAT(desktop->entries(), IsEmpty()); // the desktop Trash is never touched
}

TEST_F(TrashServiceTest, FailuresCarryTheSystemErrorNumber)
{
    const AppTrash desktopTrash = AppTrash::live(desktop, FileRoots::standard());
    try {
        desktopTrash.send(base + "/missing", OwnTrashPlacement::renamedToAnID);
        FAIL() << "a missing item was trashed";
    } catch (const FileError& error) {
        EXPECT_EQ(error.platformError(), vl::foundation::PlatformError::posix(ENOENT));
    }

    writeTrashFile(base + "/item", "x");
    desktop->failNextWith(EXDEV);
    EXPECT_THROW(desktopTrash.send(base + "/item", OwnTrashPlacement::renamedToAnID), FileError);
    EXPECT_TRUE(QFileInfo::exists(base + "/item"));

    // A file standing where the own Trash folder must be.
    writeTrashFile(base + "/sandbox/Trash", "not a folder");
    const AppTrash own = AppTrash::live(desktop, FileRoots{base + "/sandbox", std::nullopt});
    try {
        own.send(base + "/item", OwnTrashPlacement::inAFolderOfItsOwn);
        FAIL() << "trashed into a file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
    }
    EXPECT_TRUE(QFileInfo::exists(base + "/item"));
}

TEST_F(TrashServiceTest, TheInertTrashIsAlwaysUnavailable)
{
    writeTrashFile(base + "/item", "x");
    EXPECT_THROW(AppTrash::inert().send(base + "/item", OwnTrashPlacement::renamedToAnID), TrashUnavailable);
    EXPECT_TRUE(QFileInfo::exists(base + "/item"));
    EXPECT_EQ(PlatformError::of(TrashUnavailable()).domain, "Vellumet.AppTrash.Failure");
}

struct RecordingFolderCase {
    const char* name;
    const char* folder;
    QStringList files;
    bool trashed;
};

class RecordingFolderTest : public TrashServiceTest, public ::testing::WithParamInterface<RecordingFolderCase> {};

TEST_P(RecordingFolderTest, OnlyTakeFoldersWithTheirOwnFilesAreTrashed)
{
    const RecordingFolderCase& c = GetParam();
    const QString folder = base + "/recordings/" + c.folder;
    writeTrashFile(folder + "/display-1.mov", "movie");
    QStringList files;
    for (const QString& file : c.files)
        files << folder + "/" + file;
    QStringList sent;
    const AppTrash trash([&](const QString& item, OwnTrashPlacement placement) {
        EXPECT_EQ(placement, OwnTrashPlacement::renamedToAnID);
        sent << item;
    });

    if (c.trashed) {
        AppTrash::trashRecordingFolder(folder + "/", files, trash);
        EXPECT_THAT(sent, ElementsAre(folder));
    } else {
        EXPECT_THROW(AppTrash::trashRecordingFolder(folder, files, trash), NotARecordingFolder);
        EXPECT_THAT(sent, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RecordingFolderTest,
    ::testing::Values(
        RecordingFolderCase{"take", "1700000000-2", {"display-1.mov", "meta.json"}, true},
        RecordingFolderCase{"dotted", "1700000000", {"./display-1.mov", "sub/../meta.json"}, true},
        RecordingFolderCase{"notes", "notes", {"display-1.mov"}, false},
        RecordingFolderCase{"leadingZero", "0123456789", {"display-1.mov"}, false},
        RecordingFolderCase{"fileInSubfolder", "1700000000", {"display-1.mov", "frames/1.png"}, false},
        RecordingFolderCase{"fileElsewhere", "1700000000", {"../1700000001/display-1.mov"}, false},
        RecordingFolderCase{"emptyList", "1700000000", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrashServiceTest, RollbackRunsOnceAndOnlyWhenSendFails)
{
    QStringList steps;
    const auto prepare = [&](const QString& item, OwnTrashPlacement) { steps << "prepare " + item; };
    const auto rollback = [&](const QString& item) { steps << "rollback " + item; };

    AppTrash::performWithRollback("/x", OwnTrashPlacement::inAFolderOfItsOwn, prepare,
                                  [&](const QString&, OwnTrashPlacement) { steps << "send"; }, rollback);
    EXPECT_THAT(steps, ElementsAre("prepare /x", "send"));

    steps.clear();
    EXPECT_THROW(AppTrash::performWithRollback("/x", OwnTrashPlacement::renamedToAnID, prepare,
                                               [](const QString& item, OwnTrashPlacement placement) {
                                                   AppTrash::inert().send(item, placement);
                                               },
                                               rollback),
                 TrashUnavailable);
    EXPECT_THAT(steps, ElementsAre("prepare /x", "rollback /x"));
}

} // namespace
