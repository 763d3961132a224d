#include "foundation/json_file_store.h"

#include "foundation/faulty_file_manager.h"
#include "foundation/file_error.h"
#include "foundation/qt_printers.h"
#include "foundation/store_records.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <sys/stat.h>

using namespace vl::foundation;
using vl::support::LogLevel;
using vl::support::ScopedLogCapture;
using vl::test::FaultyFileManager;
using vl::test::TimerRecord;
using Step = FaultyFileManager::Step;
using Timers = LenientList<TimerRecord>;
using Kind = JSONFileLoadKind;

namespace {

const QString stamp = QStringLiteral("20240305-140709");
const QByteArray threeRecords = R"([{"id":"a","seconds":1},{"id":"b"},{"id":"c","seconds":3}])";
const QByteArray twoRecords = R"([{"id":"a","seconds":1},{"id":"c","seconds":3}])";

QByteArray readStored(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t storedPermissions(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 07777;
    return status.st_mode & 07777;
}

QStringList storeEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class JSONFileStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A local time, so the time stamp reads the same in every time zone.
    vl::support::ManualScheduler clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime)};
    FaultyFileManager files;
    ScopedLogCapture log;

    QString folder() const { return dir.filePath("timers"); }
    QString file() const { return dir.filePath("timers/timers.json"); }
    QString copy(const QString& name) const { return QDir(folder()).filePath(name); }

    template <class T = Timers>
    std::unique_ptr<JSONFileStore<T>> makeStore(JSONFileRecovery recovery = JSONFileRecovery::setAside,
                                                const QString& name = QStringLiteral("timers"),
                                                JSONOutputFormatting formatting = {})
    {
        return std::make_unique<JSONFileStore<T>>(JSONFileStoreConfiguration{
            .path = file(),
            .name = name,
            .recovery = recovery,
            .outputFormatting = formatting,
            .fileManager = &files,
            .clock = &clock,
        });
    }

    void writeFile(const QByteArray& bytes, const QString& path = {})
    {
        const QString target = path.isEmpty() ? file() : path;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QStringList storeLines() const { return log.messages(QStringLiteral("json-store")); }
};

// ---- loading and saving -----------------------------------------------------------------------

TEST_F(JSONFileStoreTest, aMissingFileIsWritableAndTheFirstSaveCreatesAPrivateFolder)
{
    auto store = makeStore();
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::missing());
    EXPECT_TRUE(store->isWritable());
    EXPECT_TRUE(storeLines().isEmpty());

    store->save(Timers{{{"b", 2}, {"a", 1}}, 0});
    EXPECT_EQ(storedPermissions(folder()), 0700u);
    EXPECT_EQ(storedPermissions(file()), 0600u);
    // The bare value, compact, with sorted keys.
    EXPECT_EQ(readStored(file()), R"([{"id":"b","seconds":2},{"id":"a","seconds":1}])");
}

TEST_F(JSONFileStoreTest, aSaveBeforeTheFirstLoadIsRefused)
{
    auto store = makeStore();
    EXPECT_THROW(store->save(Timers{{{"a", 1}}, 0}), JSONFileStoreError);
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_TRUE(storeLines().isEmpty());
}

struct ReadableForm {
    const char* name;
    QByteArray json;
};

class JSONFileStoreForms : public JSONFileStoreTest, public ::testing::WithParamInterface<ReadableForm> {};

TEST_P(JSONFileStoreForms, loadToTheSameValue)
{
    writeFile(GetParam().json);
    auto store = makeStore();
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::loaded(Timers{{{"a", 1}}, 0}));
    EXPECT_TRUE(store->isWritable());
    EXPECT_FALSE(store->holdsALaterBuildsFile());
    EXPECT_TRUE(storeLines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, JSONFileStoreForms,
    ::testing::Values(ReadableForm{"bare", R"([{"id":"a","seconds":1}])"},
                      ReadableForm{"version1", R"({"version":1,"contents":[{"id":"a","seconds":1}]})"},
                      ReadableForm{"version0", R"({"version":0,"contents":[{"id":"a","seconds":1}]})"},
                      ReadableForm{"negativeVersion", R"({"contents":[{"id":"a","seconds":1}],"version":-4})"},
                      ReadableForm{"extraMembers", R"({"version":1,"note":"x","contents":[{"id":"a","seconds":1}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JSONFileStoreTest, anEnvelopeIsRewrittenAsTheBareValue)
{
    writeFile(R"({"version":1,"contents":[{"id":"a","seconds":1}]})");
    auto store = makeStore();
    store->load();
    store->save(Timers{{{"a", 1}}, 0});
    EXPECT_EQ(readStored(file()), R"([{"id":"a","seconds":1}])");
}

struct LaterFile {
    const char* name;
    QByteArray json;
    std::optional<Timers> value;
    const char* line;
};

class JSONFileStoreLaterBuild : public JSONFileStoreTest, public ::testing::WithParamInterface<LaterFile> {};

TEST_P(JSONFileStoreLaterBuild, isReportedAndKeptReadOnly)
{
    writeFile(GetParam().json);
    auto store = makeStore();
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::newer(2, GetParam().value));
    EXPECT_TRUE(store->holdsALaterBuildsFile());
    EXPECT_FALSE(store->isWritable());
    EXPECT_THROW(store->save(Timers{{{"x", 9}}, 0}), JSONFileStoreError);
    EXPECT_EQ(readStored(file()), GetParam().json);
    EXPECT_EQ(storeEntries(folder()), QStringList{"timers.json"});
    ASSERT_EQ(log.records().size(), 1);
    EXPECT_EQ(log.records()[0].level, LogLevel::notice);
    EXPECT_EQ(storeLines(), QStringList{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Files, JSONFileStoreLaterBuild,
    ::testing::Values(LaterFile{"readable", R"({"version":2,"contents":[{"id":"a","seconds":1}]})",
                                Timers{{{"a", 1}}, 0},
                                "json file newer store=timers version=2 current=1 readable=1"},
                      LaterFile{"unreadable", R"({"version":2,"contents":{"future":true}})", std::nullopt,
                                "json file newer store=timers version=2 current=1 readable=0"},
                      LaterFile{"noContents", R"({"version":2})", std::nullopt,
                                "json file newer store=timers version=2 current=1 readable=0"}),
    [](const auto& info) { return std::string(info.param.name); });

class JSONFileStoreUndecodable : public JSONFileStoreTest, public ::testing::WithParamInterface<ReadableForm> {};

TEST_P(JSONFileStoreUndecodable, isSetAsideUnderATimeStampedPrivateName)
{
    writeFile(GetParam().json);
    auto store = makeStore();
    const QString name = "timers.unreadable-" + stamp + ".json";
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::recovered(name));
    EXPECT_TRUE(store->isWritable());
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(readStored(copy(name)), GetParam().json);
    EXPECT_EQ(storedPermissions(copy(name)), 0600u);
    EXPECT_EQ(storeLines(), QStringList{"json file set aside store=timers reason=undecodable"});
    EXPECT_EQ(log.records()[0].level, LogLevel::error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JSONFileStoreUndecodable,
    ::testing::Values(ReadableForm{"version1WithBadContents", R"({"version":1,"contents":{"a":1}})"},
                      ReadableForm{"noVersion", R"({"contents":[{"id":"a","seconds":1}]})"},
                      ReadableForm{"versionAsText", R"({"version":"1","contents":[{"id":"a","seconds":1}]})"},
                      ReadableForm{"fractionalVersion", R"({"version":1.5,"contents":[{"id":"a","seconds":1}]})"},
                      ReadableForm{"empty", ""}, ReadableForm{"malformed", R"([{"id":"a",)"},
                      ReadableForm{"nothingDecodes", R"([{"id":"a"}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JSONFileStoreTest, aSecondSetAsideInTheSameSecondIsNumberedTwo)
{
    writeFile("first");
    EXPECT_EQ(makeStore()->load().copyName, "timers.unreadable-" + stamp + ".json");
    writeFile("second");
    EXPECT_EQ(makeStore()->load().copyName, "timers.unreadable-" + stamp + "-2.json");
    EXPECT_EQ(readStored(copy("timers.unreadable-" + stamp + ".json")), "first");
    EXPECT_EQ(readStored(copy("timers.unreadable-" + stamp + "-2.json")), "second");
}

TEST_F(JSONFileStoreTest, withAllHundredNamesTakenTheFileStaysAndTheStoreIsReadOnly)
{
    writeFile("taken", copy("timers.unreadable-" + stamp + ".json"));
    for (int attempt = 2; attempt <= 100; ++attempt)
        writeFile("taken", copy(QStringLiteral("timers.unreadable-%1-%2.json").arg(stamp).arg(attempt)));
    writeFile("broken");

    auto store = makeStore();
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::unreadable());
    EXPECT_EQ(files.calls(Step::renameExclusively), 100);
    EXPECT_EQ(readStored(file()), "broken");
    EXPECT_FALSE(store->isWritable());
    EXPECT_THROW(store->save({}), JSONFileStoreError);
    EXPECT_EQ(storeLines(),
              QStringList{"json file kept read-only store=timers reason=undecodable-not-moved code=17"});
}

TEST_F(JSONFileStoreTest, aSetAsideOnRequestUsesTheOwnersReasonAndReportsAFailedMove)
{
    writeFile(R"([{"id":"a","seconds":1}])");
    auto store = makeStore(JSONFileRecovery::keepACopy, QStringLiteral("snippets"));
    ASSERT_EQ(store->load().kind, Kind::loaded);

    files.failAlways(Step::renameExclusively, EXDEV);
    EXPECT_EQ(store->setAside(QStringLiteral("user-reset")), JSONFileLoad<Timers>::unreadable());
    EXPECT_FALSE(store->isWritable());
    EXPECT_TRUE(QFileInfo::exists(file()));

    files.failAlways(Step::readFile, 0);
    EXPECT_EQ(store->setAside(QStringLiteral("user-reset")).kind, Kind::recovered);
    EXPECT_TRUE(store->isWritable());
    EXPECT_EQ(storeLines(),
              (QStringList{"json file kept read-only store=snippets reason=user-reset-not-moved code=18",
                           "json file set aside store=snippets reason=user-reset"}));
}

// ---- partly decoded lists ---------------------------------------------------------------------

TEST_F(JSONFileStoreTest, keepACopyHandsOverWhatDecodedAndKeepsTheFileInPlace)
{
    writeFile(threeRecords);
    auto store = makeStore(JSONFileRecovery::keepACopy, QStringLiteral("snippets"));
    const QString name = "timers.unreadable-" + stamp + ".json";
    const JSONFileLoad<Timers> loaded = store->load();
    EXPECT_EQ(loaded, JSONFileLoad<Timers>::copied(Timers{{{"a", 1}, {"c", 3}}, 1}, name));
    EXPECT_EQ(loaded.value->skippedElements, 1);
    EXPECT_TRUE(store->isWritable());
    EXPECT_EQ(readStored(file()), threeRecords);
    EXPECT_EQ(readStored(copy(name)), threeRecords);
    EXPECT_EQ(storedPermissions(copy(name)), 0600u);
    EXPECT_EQ(storeLines(), QStringList{"json file copy kept store=snippets partial=1"});

    // Loading the same file again finds the identical copy: nothing written, nothing logged.
    log.sink().clear();
    const QStringList before = storeEntries(folder());
    auto again = makeStore(JSONFileRecovery::keepACopy, QStringLiteral("snippets"));
    EXPECT_EQ(again->load(), loaded);
    EXPECT_EQ(storeEntries(folder()), before);
    EXPECT_EQ(files.calls(Step::createExclusively), 1);
    EXPECT_TRUE(storeLines().isEmpty());
}

TEST_F(JSONFileStoreTest, keepACopyOfAFileWithNothingUsable)
{
    writeFile("{not json");
    auto store = makeStore(JSONFileRecovery::keepACopy, QStringLiteral("snippets"));
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::copied(std::nullopt, "timers.unreadable-" + stamp + ".json"));
    EXPECT_EQ(readStored(file()), "{not json");
    EXPECT_EQ(storeLines(), QStringList{"json file copy kept store=snippets partial=0"});
}

TEST_F(JSONFileStoreTest, aDifferentCopyIsNotMistakenForTheFile)
{
    writeFile(R"([{"id":"z","seconds":1},null])", copy("timers.unreadable-20240101-000000.json"));
    writeFile(threeRecords);
    auto store = makeStore(JSONFileRecovery::keepACopy);
    EXPECT_EQ(store->load().copyName, "timers.unreadable-" + stamp + ".json");
}

TEST_F(JSONFileStoreTest, setAsideKeepsACopyOfSkippedRecordsBeforeTheSaveDropsThem)
{
    writeFile(threeRecords);
    auto store = makeStore();
    const JSONFileLoad<Timers> loaded = store->load();
    EXPECT_EQ(loaded, JSONFileLoad<Timers>::loaded(Timers{{{"a", 1}, {"c", 3}}, 1}));
    const QString name = "timers.unreadable-" + stamp + ".json";
    EXPECT_EQ(readStored(copy(name)), threeRecords);
    EXPECT_EQ(storeLines(), QStringList{"json file copy kept store=timers partial=1"});

    store->save(*loaded.value);
    EXPECT_EQ(readStored(file()), twoRecords);
    EXPECT_EQ(readStored(copy(name)), threeRecords);
}

TEST_F(JSONFileStoreTest, aPartlyDecodedFileWhoseCopyFailsIsKeptReadOnly)
{
    writeFile(threeRecords);
    files.failAlways(Step::createExclusively, EROFS);
    auto store = makeStore();
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::unreadable());
    EXPECT_FALSE(store->isWritable());
    EXPECT_THROW(store->save({}), JSONFileStoreError);
    EXPECT_EQ(readStored(file()), threeRecords);
    EXPECT_EQ(storeLines(), QStringList{"json file kept read-only store=timers reason=copy-not-written code=30"});
}

TEST_F(JSONFileStoreTest, aCopyThatCannotBeNamedIsRemovedAndTheFileKept)
{
    writeFile(threeRecords);
    files.failAlways(Step::renameExclusively, EXDEV);
    auto store = makeStore(JSONFileRecovery::keepACopy);
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::unreadable());
    EXPECT_EQ(storeEntries(folder()), QStringList{"timers.json"});
    EXPECT_EQ(storeLines(), QStringList{"json file kept read-only store=timers reason=copy-not-kept code=18"});
}

// With keep-a-copy recovery the file stays in place and the next save overwrites it: a store
// whose copy failed must neither report a copy nor take saves, whatever decoded and however the
// copy failed.
TEST_F(JSONFileStoreTest, keepACopyWhoseCopyFailsReportsNoCopyAndTakesNoSave)
{
    struct Case {
        const char* what;
        QByteArray contents;
        bool copiesFolderIsAFile; // else: the finished copy cannot be renamed to its name
    };
    const Case cases[] = {
        {"partly decoded, copies folder is a file", threeRecords, true},
        {"nothing decoded, copies folder is a file", "{not json", true},
        {"partly decoded, copy not named", threeRecords, false},
        {"nothing decoded, copy not named", "{not json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir caseDir;
        ASSERT_TRUE(caseDir.isValid());
        const QString path = caseDir.filePath("snippets/snippets.json");
        const QString copies = caseDir.filePath("copies");
        writeFile(c.contents, path);
        if (c.copiesFolderIsAFile)
            writeFile("a file where the copies folder goes", copies);
        files.fault = [&](Step step, const QString&) {
            return !c.copiesFolderIsAFile && step == Step::renameExclusively ? EXDEV : 0;
        };
        log.sink().clear();
        JSONFileStore<Timers> store({.path = path, .name = "snippets", .copiesFolder = copies,
                                     .recovery = JSONFileRecovery::keepACopy, .fileManager = &files, .clock = &clock});
        const JSONFileLoad<Timers> loaded = store.load();
        EXPECT_EQ(loaded.kind, Kind::unreadable);
        EXPECT_TRUE(loaded.copyName.isEmpty());
        EXPECT_FALSE(store.isWritable());
        EXPECT_THROW(store.save(Timers{{{"x", 9}}, 0}), JSONFileStoreError);
        EXPECT_EQ(readStored(path), c.contents) << "the only copy of the user's file was overwritten";
        const QStringList lines = storeLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.front().startsWith("json file kept read-only store=snippets reason=copy-not-"))
            << lines.front().toStdString();
    }
}

// ---- files that cannot be examined or read ---------------------------------------------------

TEST_F(JSONFileStoreTest, aFileThatCannotBeExaminedIsNeitherMovedNorRewritten)
{
    writeFile("[]");
    files.fault = [this](Step step, const QString& path) { return step == Step::status && path == file() ? EACCES : 0; };
    auto store = makeStore();
    EXPECT_EQ(store->fileState(), (JSONFileState{JSONFileState::Kind::failed, EACCES}));
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::unreadable());
    EXPECT_FALSE(store->isWritable());
    EXPECT_THROW(store->save(Timers{{{"a", 1}}, 0}), JSONFileStoreError);
    EXPECT_EQ(readStored(file()), "[]");
    EXPECT_EQ(files.calls(Step::renameExclusively), 0);
    EXPECT_EQ(storeLines(), QStringList{"json file kept read-only store=timers reason=unreadable code=13"});
}

TEST_F(JSONFileStoreTest, aReadErrorKeepsTheStoreReadOnly)
{
    writeFile("[]");
    files.failAlways(Step::readFile, EIO);
    auto store = makeStore();
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::unreadable());
    EXPECT_EQ(storeLines(), QStringList{"json file kept read-only store=timers reason=unreadable code=5"});
}

TEST_F(JSONFileStoreTest, aFolderAtTheStoresPathIsUnreadableAndNeverRemoved)
{
    ASSERT_TRUE(QDir().mkpath(file()));
    writeFile("mine", file() + "/inside");
    auto store = makeStore();
    EXPECT_EQ(store->fileState().kind, JSONFileState::Kind::exists);
    EXPECT_EQ(store->load(), JSONFileLoad<Timers>::unreadable());
    store->removeFile();
    EXPECT_TRUE(QFileInfo(file()).isDir());
    EXPECT_EQ(readStored(file() + "/inside"), "mine");
    EXPECT_FALSE(store->isWritable());
    EXPECT_EQ(storeLines(), (QStringList{"json file kept read-only store=timers reason=unreadable code=21",
                                         "json file not removed store=timers code=21"}));
}

TEST_F(JSONFileStoreTest, fileStateTellsMissingFromExisting)
{
    auto store = makeStore();
    EXPECT_EQ(store->fileState().kind, JSONFileState::Kind::missing);
    writeFile("x", dir.filePath("timers"));
    EXPECT_EQ(store->fileState().kind, JSONFileState::Kind::missing) << "a file where the folder should be";
    ASSERT_TRUE(QFile::remove(dir.filePath("timers")));
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), file()));
    EXPECT_EQ(store->fileState().kind, JSONFileState::Kind::exists) << "a dangling link";
}

// ---- saving ----------------------------------------------------------------------------------

TEST_F(JSONFileStoreTest, aFailedSaveLogsThrowsAndKeepsThePreviousFile)
{
    writeFile(R"([{"id":"a","seconds":1}])");
    auto store = makeStore();
    store->load();
    files.failAlways(Step::rename, EIO);
    try {
        store->save(Timers{{{"b", 2}}, 0});
        FAIL() << "saved";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), 512);
    }
    EXPECT_EQ(readStored(file()), R"([{"id":"a","seconds":1}])");
    EXPECT_EQ(storeLines(), QStringList{"json file not written store=timers code=512"});
}

TEST_F(JSONFileStoreTest, aValueThatCannotBeEncodedIsNotWritten)
{
    auto store = makeStore<std::vector<double>>();
    store->load();
    EXPECT_THROW(store->save({1.0, std::nan("")}), vl::support::EncodingError);
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(storeLines(), QStringList{"json file not written store=timers code=4866"});
}

TEST_F(JSONFileStoreTest, slashesAreEscapedUnlessTheOwnerAsksOtherwise)
{
    const Timers value{{{"a/b", 1}}, 0};
    auto escaped = makeStore();
    escaped->load();
    escaped->save(value);
    EXPECT_EQ(readStored(file()), R"([{"id":"a\/b","seconds":1}])");
    EXPECT_EQ(makeStore()->load(), JSONFileLoad<Timers>::loaded(value));

    auto plain = makeStore(JSONFileRecovery::setAside, QStringLiteral("timers"),
                           {.prettyPrinted = true, .withoutEscapingSlashes = true});
    plain->load();
    plain->save(value);
    EXPECT_TRUE(readStored(file()).contains(R"("id": "a/b")"));
    EXPECT_TRUE(readStored(file()).contains('\n'));
    EXPECT_EQ(makeStore()->load(), JSONFileLoad<Timers>::loaded(value));
}

// ---- reset and removal -----------------------------------------------------------------------

TEST_F(JSONFileStoreTest, resetWritesTheValueAndMakesALaterBuildsStoreWritable)
{
    writeFile(R"({"version":2,"contents":[]})");
    writeFile("old", copy("timers.unreadable-20240101-000000.json"));
    auto store = makeStore();
    ASSERT_EQ(store->load().kind, Kind::newer);
    EXPECT_EQ(store->reset(Timers{{{"a", 1}}, 0}), JSONFileResetResult::written);
    EXPECT_EQ(readStored(file()), R"([{"id":"a","seconds":1}])");
    EXPECT_TRUE(store->isWritable());
    EXPECT_FALSE(store->holdsALaterBuildsFile());
    EXPECT_EQ(storeEntries(folder()), QStringList{"timers.json"});
}

TEST_F(JSONFileStoreTest, aResetThatCannotWriteReportsTheRemovalInsteadOfSuccess)
{
    writeFile(R"([{"id":"old","seconds":1}])");
    auto store = makeStore();
    store->load();
    files.failAlways(Step::rename, EIO);
    EXPECT_EQ(store->reset(Timers{{{"new", 2}}, 0}), JSONFileResetResult::removed);
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_TRUE(store->isWritable());
    EXPECT_EQ(storeLines(), QStringList{"json file not written store=timers code=512"});
}

TEST_F(JSONFileStoreTest, aResetThatCanNeitherWriteNorRemoveFailsAndChangesNoFlag)
{
    writeFile(R"({"version":2,"contents":[]})");
    auto store = makeStore();
    ASSERT_EQ(store->load().kind, Kind::newer);
    log.sink().clear();
    files.fault = [](Step step, const QString&) { return step == Step::rename || step == Step::removeItem ? EIO : 0; };
    EXPECT_EQ(store->reset(Timers{{{"new", 2}}, 0}), JSONFileResetResult::failed);
    EXPECT_EQ(readStored(file()), R"({"version":2,"contents":[]})");
    EXPECT_FALSE(store->isWritable());
    EXPECT_TRUE(store->holdsALaterBuildsFile());
    EXPECT_EQ(storeLines(), (QStringList{"json file not written store=timers code=512",
                                         "json file not removed store=timers code=5"}));
}

TEST_F(JSONFileStoreTest, removeFileTakesTheFileAndItsLeftoversAndMakesTheStoreWritable)
{
    writeFile(R"({"version":7,"contents":[]})");
    writeFile("old", copy("timers.unreadable-20240101-000000.json"));
    auto store = makeStore();
    ASSERT_EQ(store->load().kind, Kind::newer);
    store->removeFile();
    EXPECT_TRUE(storeEntries(folder()).isEmpty());
    EXPECT_TRUE(store->isWritable());
    EXPECT_FALSE(store->holdsALaterBuildsFile());
}

TEST_F(JSONFileStoreTest, aFailedRemovalRewritesTheStoredTypesEmptyForm)
{
    using Usage = std::map<QString, qint64>;
    writeFile(R"({"app":3})");
    files.fault = [this](Step step, const QString& path) { return step == Step::removeItem && path == file() ? EBUSY : 0; };
    auto store = makeStore<Usage>(JSONFileRecovery::setAside, QStringLiteral("usage"));
    store->load();
    store->removeFile();
    EXPECT_EQ(readStored(file()), "{}");
    EXPECT_EQ(storeLines(), QStringList{"json file not removed store=usage code=16"});
    // The next launch reads an empty store instead of setting the file aside.
    EXPECT_EQ(makeStore<Usage>()->load(), JSONFileLoad<Usage>::loaded(Usage{}));
}

TEST_F(JSONFileStoreTest, aFailedRemovalOfAListRewritesAnEmptyArray)
{
    writeFile(R"([{"id":"a","seconds":1}])");
    files.fault = [this](Step step, const QString& path) { return step == Step::removeItem && path == file() ? EBUSY : 0; };
    auto store = makeStore();
    store->load();
    store->removeFile();
    EXPECT_EQ(readStored(file()), "[]");
}

TEST_F(JSONFileStoreTest, leftoverRemovalTakesOnlyThisStoresCopies)
{
    const QString uuid = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    const QStringList leftovers{"timers.unreadable-20240101-000000.json", "timers.unreadable-20240101-000000-2.json",
                                ".timers.json." + uuid + ".copy"};
    const QStringList kept{"timers.json", ".timers.json." + uuid + ".tmp", "usage.unreadable-20240101-000000.json",
                           "timers.unreadable-20240101-000000.txt", ".usage.json." + uuid + ".copy"};
    for (const QString& name : leftovers + kept)
        writeFile("x", copy(name));

    makeStore()->removeLeftovers();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(storeEntries(folder()), expected);
}

TEST_F(JSONFileStoreTest, copiesGoToTheCopiesFolderWhenOneIsGiven)
{
    writeFile("broken");
    JSONFileStore<Timers> store({.path = file(), .name = "timers", .copiesFolder = dir.filePath("copies/timers"),
                                 .fileManager = &files, .clock = &clock});
    EXPECT_EQ(store.load().kind, Kind::recovered);
    EXPECT_EQ(storedPermissions(dir.filePath("copies/timers")), 0700u);
    EXPECT_EQ(readStored(dir.filePath("copies/timers/timers.unreadable-" + stamp + ".json")), "broken");
}

TEST_F(JSONFileStoreTest, aNameWithoutExtensionHasNoneInItsCopies)
{
    JSONFileStore<Timers> store({.path = dir.filePath("timers/history"), .name = "history", .fileManager = &files,
                                 .clock = &clock});
    EXPECT_EQ(store.copyNameFor(clock.now(), 1), "history.unreadable-" + stamp);
    EXPECT_EQ(store.copyNameFor(clock.now(), 3), "history.unreadable-" + stamp + "-3");
}

TEST(JSONFileStoreDeathTest, aStoreWithoutAFileOrANameIsAProgrammingError)
{
    EXPECT_DEATH(JSONFileStore<Timers>({.name = "timers"}), "needs the path");
    EXPECT_DEATH(JSONFileStore<Timers>({.path = "/tmp/x.json"}), "needs a name");
}

} // namespace
