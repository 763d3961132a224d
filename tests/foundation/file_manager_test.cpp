// Reading data files: only regular files within the size cap are read, and nothing at a data path
// can make a read wait; a store that meets such an entry keeps it and refuses to write over it.
#include "foundation/file_manager.h"
#include "foundation/json_file_store.h"

#include "foundation/qt_printers.h"
#include "foundation/store_records.h"
#include "support/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vl::foundation;
using vl::test::TimerRecord;
using Timers = LenientList<TimerRecord>;

namespace {

class DataFileReadingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray encoded(const QString& name) const { return QFile::encodeName(path(name)); }

    QTemporaryDir dir;
};

struct Row {
    const char* name;
    int expected;
};

TEST_F(DataFileReadingTest, OnlyRegularFilesWithinTheCapAreRead)
{
    // A pipe without a writer would block a plain open() for ever.
    ASSERT_EQ(::mkfifo(encoded("pipe.json").constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = encoded("socket.json");
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Sparse: the size is what counts, not the blocks.
    {
        QFile huge(path("huge.json"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(FileManager::maximumDataFileSize + 1));
        QFile full(path("full.json"));
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        ASSERT_TRUE(full.resize(FileManager::maximumDataFileSize));
    }

    for (const Row row : {Row{"pipe.json", ENOTSUP}, Row{"folder.json", EISDIR}, Row{"socket.json", ENXIO},
                          Row{"huge.json", EFBIG}, Row{"full.json", 0}, Row{"missing.json", ENOENT}}) {
        QByteArray bytes("untouched");
        EXPECT_EQ(FileManager::standard().readFile(path(row.name), &bytes), row.expected) << row.name;
        if (row.expected != 0)
            EXPECT_EQ(bytes, "untouched") << row.name;
        else
            EXPECT_EQ(bytes.size(), FileManager::maximumDataFileSize);
    }
    ::close(listener);
}

TEST_F(DataFileReadingTest, AStoreKeepsAPipeOrAnOversizedFileAndNeverWritesOverIt)
{
    ASSERT_EQ(::mkfifo(encoded("pipe.json").constData(), 0600), 0);
    {
        QFile huge(path("huge.json"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(FileManager::maximumDataFileSize + 1));
    }
    for (const Row row : {Row{"pipe.json", ENOTSUP}, Row{"huge.json", EFBIG}}) {
        vl::support::ScopedLogCapture capture;
        JSONFileStore<Timers> store({path(row.name), QStringLiteral("timers")});
        EXPECT_EQ(store.load(), JSONFileLoad<Timers>::unreadable()) << row.name;
        EXPECT_FALSE(store.isWritable());
        EXPECT_THROW(store.save({}), JSONFileStoreError);
        EXPECT_EQ(capture.messages(QStringLiteral("json-store")),
                  QStringList{QStringLiteral("json file kept read-only store=timers reason=unreadable code=%1")
                                  .arg(row.expected)});
    }
    struct stat status {};
    ASSERT_EQ(::lstat(encoded("pipe.json").constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(QFileInfo(path("huge.json")).size(), FileManager::maximumDataFileSize + 1);
}

} // namespace
