#include "foundation/atomic_file.h"

#include "foundation/faulty_file_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include "support/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using vl::foundation::createPrivateFolder;
using vl::foundation::FileError;
using vl::foundation::writeFileAtomically;
using vl::test::FaultyFileManager;
using Step = FaultyFileManager::Step;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t permissionsOf(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 07777;
    return status.st_mode & 07777;
}

QStringList hiddenTemporaries(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
}

class AtomicFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(AtomicFileTest, writesZeroBytesAsAnEmptyPrivateFile)
{
    writeFileAtomically({}, path("empty.json"));
    EXPECT_TRUE(QFileInfo(path("empty.json")).isFile());
    EXPECT_EQ(QFileInfo(path("empty.json")).size(), 0);
    EXPECT_EQ(permissionsOf(path("empty.json")), 0600u);
}

TEST_F(AtomicFileTest, createsMissingFoldersAndLeavesNoTemporaryFile)
{
    writeFileAtomically("[1]", path("a/b/c/data.json"));
    EXPECT_EQ(readAll(path("a/b/c/data.json")), "[1]");
    EXPECT_TRUE(hiddenTemporaries(path("a/b/c")).isEmpty());
}

TEST_F(AtomicFileTest, replacesAnExistingFileWholeAndMakesItPrivate)
{
    QFile old(path("data.json"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("a much longer previous content");
    old.close();
    ASSERT_TRUE(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    writeFileAtomically("new", path("data.json"));
    EXPECT_EQ(readAll(path("data.json")), "new");
    EXPECT_EQ(permissionsOf(path("data.json")), 0600u);
    EXPECT_TRUE(hiddenTemporaries(dir.path()).isEmpty());
}

TEST_F(AtomicFileTest, writesThroughAHiddenUniquelyNamedTemporaryFile)
{
    FaultyFileManager files;
    writeFileAtomically("x", path("timers.json"), files);
    writeFileAtomically("y", path("timers.json"), files);
    const QStringList temporaries = files.paths(Step::createExclusively);
    ASSERT_EQ(temporaries.size(), 2);
    const QRegularExpression form(QStringLiteral(
        "^\\.timers\\.json\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tmp$"));
    for (const QString& temporary : temporaries) {
        EXPECT_EQ(QFileInfo(temporary).path(), dir.path());
        EXPECT_TRUE(form.match(QFileInfo(temporary).fileName()).hasMatch()) << temporary.toStdString();
    }
    EXPECT_NE(temporaries[0], temporaries[1]);
}

struct FailingStep {
    const char* name;
    Step step;
    int errorNumber;
    QString expectedDomain;
    qint64 expectedCode;
};

class AtomicFileFailure : public AtomicFileTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(AtomicFileFailure, keepsThePreviousFileAndLeavesNoTemporary)
{
    const FailingStep failing = GetParam();
    writeFileAtomically("previous", path("data.json"));

    FaultyFileManager files;
    files.failAlways(failing.step, failing.errorNumber);
    try {
        writeFileAtomically("next", path("data.json"), files);
        FAIL() << "the write succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.domain(), failing.expectedDomain);
        EXPECT_EQ(error.code(), failing.expectedCode);
    }
    EXPECT_EQ(readAll(path("data.json")), "previous");
    EXPECT_TRUE(hiddenTemporaries(dir.path()).isEmpty());
}

const QString fileDomain = QStringLiteral("NSCocoaErrorDomain");
const QString posixDomain = QStringLiteral("NSPOSIXErrorDomain");

INSTANTIATE_TEST_SUITE_P(
    Steps, AtomicFileFailure,
    ::testing::Values(FailingStep{"open", Step::createExclusively, EACCES, fileDomain, 513},
                      FailingStep{"write", Step::writeAll, ENOSPC, posixDomain, ENOSPC},
                      FailingStep{"synchronise", Step::synchronise, EIO, posixDomain, EIO},
                      FailingStep{"close", Step::close, EDQUOT, posixDomain, EDQUOT},
                      FailingStep{"rename", Step::rename, EXDEV, fileDomain, 512}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, aFileWhereTheFolderMustBeFailsBeforeWriting)
{
    QFile blocker(path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        writeFileAtomically("x", path("blocker/inner/data.json"));
        FAIL() << "the write succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.domain(), posixDomain);
        EXPECT_EQ(error.code(), ENOTDIR);
    }
    EXPECT_TRUE(QFileInfo(path("blocker")).isFile());
}

TEST_F(AtomicFileTest, onlyARefusedOpenIsNoPermissionAndEveryOtherSaysWhatItWas)
{
    struct Row {
        int cause;
        qint64 code;
        bool permission;
    };
    for (const Row row : {Row{EACCES, 513, true}, Row{EPERM, 513, true}, Row{EROFS, EROFS, false},
                          Row{ENOSPC, ENOSPC, false}, Row{EDQUOT, EDQUOT, false}}) {
        FaultyFileManager files;
        files.failAlways(Step::createExclusively, row.cause);
        try {
            writeFileAtomically("x", path("data.json"), files);
            ADD_FAILURE() << "the write succeeded";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), row.code) << row.cause;
            if (row.permission) {
                ASSERT_TRUE(error.platformError().underlying.has_value());
                EXPECT_EQ(error.platformError().underlying->code, row.cause);
            } else {
                EXPECT_EQ(error.domain(), posixDomain);
            }
        }
    }
}

TEST_F(AtomicFileTest, aFileWhereAFolderMustBeIsLogged)
{
    QFile blocker(path("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vl::support::ScopedLogCapture capture;
    EXPECT_THROW(createPrivateFolder(path("data")), FileError);
    EXPECT_EQ(capture.messages(QStringLiteral("atomic-file")),
              QStringList{QStringLiteral("data folder blocked by a file code=%1").arg(EEXIST)});
}

TEST_F(AtomicFileTest, createPrivateFolderMakesNewFoldersOwnerOnly)
{
    createPrivateFolder(path("parent/child"));
    EXPECT_TRUE(QFileInfo(path("parent/child")).isDir());
    EXPECT_EQ(permissionsOf(path("parent/child")), 0700u);
    // The parent is an ordinary folder with default permissions, not a private one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(permissionsOf(path("parent")), 0777u & ~mask);
}

TEST_F(AtomicFileTest, createPrivateFolderLeavesAnExistingFolderAsItIs)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("open"));
    ASSERT_EQ(::chmod(QFile::encodeName(path("open")).constData(), 0755), 0);
    FaultyFileManager files;
    createPrivateFolder(path("open"), files);
    EXPECT_EQ(permissionsOf(path("open")), 0755u);
    EXPECT_EQ(files.calls(Step::makeFolder), 0);
}

TEST_F(AtomicFileTest, createPrivateFolderFailsWhereAFileStands)
{
    QFile file(path("taken"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        createPrivateFolder(path("taken"));
        FAIL() << "the folder was created";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    EXPECT_TRUE(QFileInfo(path("taken")).isFile());
}


// What killed saves left (".<file name>.<UUID>.tmp", a minute old) goes; every other name and a
// fresh temporary stay.
TEST_F(AtomicFileTest, removeStaleTemporaryFilesTakesOnlyOldSaveTemporaries)
{
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const struct {
        QString name;
        bool goes;
    } cases[] = {
        {QStringLiteral(".data.json.") + uuid + QStringLiteral(".tmp"), true},
        {QStringLiteral(".a.") + uuid.toLower() + QStringLiteral(".tmp"), true},
        {QStringLiteral(".history.json.") + uuid + QStringLiteral(".tmp.keep"), false},
        {QStringLiteral("..") + uuid + QStringLiteral(".tmp"), false},
        {QStringLiteral("data.json.") + uuid + QStringLiteral(".tmp"), false},
        {QStringLiteral(".data.json-") + uuid + QStringLiteral(".tmp"), false},
        {QStringLiteral(".data.json.") + uuid.left(35) + QStringLiteral(".tmp"), false},
        {QStringLiteral(".data.json.") + uuid + QStringLiteral(".TMP"), false},
        {QStringLiteral(".data.json.tmp"), false},
        {QStringLiteral("notes.txt"), false},
    };
    const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * vl::foundation::staleTemporaryAgeSeconds);
    int going = 0;
    for (const auto& c : cases) {
        QFile file(path(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name.toStdString();
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        going += c.goes ? 1 : 0;
    }
    const QString fresh = QStringLiteral(".data.json.") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    QFile freshFile(path(fresh));
    ASSERT_TRUE(freshFile.open(QIODevice::WriteOnly));
    freshFile.close();

    EXPECT_EQ(vl::foundation::removeStaleTemporaryFiles(dir.path()), going);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(path(c.name)), !c.goes) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(fresh)));
}

} // namespace
