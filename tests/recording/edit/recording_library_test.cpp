#include "foundation/file_manager.h"
#include "platform/user_defaults.h"
#include "recording/edit/recording_library.h"
#include "support/log.h"
#include "take_folder_fixture.h"
#include "common/await_task.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <csignal>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using vl::platform::UserDefaults;
using vl::recording::IndexedRecording;
using vl::recording::RecordingCapture;
using vl::recording::RecordingLibrary;
using vl::recording::RecordingLibraryEnvironment;
using vl::recording::RecordingReviewOutcome;
using vl::recording::RecordingVideo;
using vl::recording::testing::makeTake;
using vl::recording::testing::readBytes;
using vl::recording::testing::writeBytes;

namespace {

class FakeScreenshotIndex final : public vl::recording::RecordingScreenshotImporting {
public:
    QString folder;
    bool writable = true;
    QStringList fingerprints;
    QStringList placed;
    bool isWritable() const override { return writable; }
    bool hasFingerprint(const QString& fingerprint) const override { return fingerprints.contains(fingerprint); }
    std::optional<QString> placeFile(const QString& path) override
    {
        const QString destination = folder + QLatin1Char('/') + QFileInfo(path).fileName();
        QDir().mkpath(folder);
        if (!QFile::rename(path, destination))
            return std::nullopt;
        return destination;
    }
    bool isListed(const QString& path) const override { return placed.contains(path); }
    void addScreenshot(const QString& path, const QDateTime&, const QString&, const QString& fingerprint) override
    {
        placed.append(path);
        fingerprints.append(fingerprint);
    }
};

class RecordingLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::setConfigFolderOverride(dir.filePath(QStringLiteral("config")));
        UserDefaults::resetSharedInstances();
        captures = dir.filePath(QStringLiteral("screengrabs/recordings"));
        storage = dir.filePath(QStringLiteral("screengrabs/recordings.json"));
        QDir().mkpath(captures);
    }
    void TearDown() override
    {
        UserDefaults::setConfigFolderOverride({});
        UserDefaults::resetSharedInstances();
    }
    UserDefaults& defaults() { return UserDefaults::domain(QStringLiteral("vellumet-recording-library-test")); }
    // Where the library keeps its index, takes and posters, and what it reads and writes through.
    RecordingLibraryEnvironment baseEnvironment()
    {
        RecordingLibraryEnvironment env;
        env.storageFile = storage;
        env.capturesFolder = captures;
        env.posterFolder = dir.filePath(QStringLiteral("cache/RecordingPosters"));
        env.defaults = &defaults();
        env.screenshots = screenshots;
        return env;
    }
    std::unique_ptr<RecordingLibrary> makeLibrary()
    {
        RecordingLibraryEnvironment env = baseEnvironment();
        env.posterWriter = [this](const QString& movie, const QString& destination) {
            ++postersWritten;
            // The test holds a poster back to end a review or remove an entry while it is made.
            while (!posterGateOpen.load())
                QThread::msleep(1);
            if (readBytes(movie).startsWith("broken"))
                return false;
            QDir().mkpath(QFileInfo(destination).path());
            QImage image(64, 36, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return image.save(destination, "JPEG", 80);
        };
        return std::make_unique<RecordingLibrary>(env);
    }
    QStringList listedNames(const RecordingLibrary& library) const
    {
        QStringList names;
        for (const auto& r : library.recordings())
            names.append(QFileInfo(r.folder).fileName());
        return names;
    }
    void loadAndWait(RecordingLibrary& library)
    {
        QSignalSpy finished(&library, &RecordingLibrary::launchCheckFinished);
        library.load();
        ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    }
    // What load() starts from: whether the first run's import ran, what the index file holds, and
    // with `folderInstead` a folder where the file must be (the read fails for another reason than
    // absence).
    void prepareIndex(bool importRan, const std::optional<QByteArray>& file, bool folderInstead)
    {
        if (importRan)
            defaults().set(RecordingLibrary::importedKey, true);
        else
            defaults().remove(RecordingLibrary::importedKey);
        if (file)
            writeBytes(storage, *file);
        if (folderInstead) {
            QFile::remove(storage);
            QDir().mkpath(storage);
        }
    }

    QTemporaryDir dir;
    QString captures;
    QString storage;
    std::shared_ptr<FakeScreenshotIndex> screenshots = std::make_shared<FakeScreenshotIndex>();
    std::atomic<int> postersWritten{0};
    std::atomic<bool> posterGateOpen{true};
};

const QString earlier = QStringLiteral("2025-03-04T09:15:02Z");
const QString later = QStringLiteral("2025-03-05T09:15:02Z");

} // namespace

TEST_F(RecordingLibraryTest, LoadTable)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> file; // none: no file
        bool importRan;
        RecordingLibrary::State state;
        QString source;
        int count; // at load, before the background check
    };
    const QString good = QStringLiteral(R"({"version": 1, "recordings": [{"id": "0D6C6B8E-7B2B-4F3C-9A51-2D3E4F5A6B7C",
        "folder": "%1/1741079702", "startedAt": "2025-03-04T09:15:02Z", "videos": [{"file": "video-1.mov"}]}%2]})")
                                .arg(dir.filePath(QStringLiteral("screengrabs/recordings")));
    const Case cases[] = {
        {"missing, imported", std::nullopt, true, RecordingLibrary::State::ready, "rebuilt", 2},
        {"missing, first run", std::nullopt, false, RecordingLibrary::State::ready, "import", 2},
        {"corrupt", QByteArray("not json"), true, RecordingLibrary::State::ready, "corrupt+rebuilt", 2},
        {"corrupt, first run", QByteArray("not json"), false, RecordingLibrary::State::ready, "corrupt+import", 2},
        {"newer", QByteArray(R"({"version": 2, "recordings": []})"), true, RecordingLibrary::State::readOnly, "newer", 0},
        {"file", good.arg(QString()).toUtf8(), true, RecordingLibrary::State::ready, "file", 1},
        {"partial", good.arg(QStringLiteral(", 3")).toUtf8(), true, RecordingLibrary::State::ready, "partial", 2},
        {"unreadable", QByteArray("{}"), true, RecordingLibrary::State::readOnly, "unreadable", 2},
        {"over 64 MiB", good.arg(QString()).toUtf8(), true, RecordingLibrary::State::readOnly, "unreadable", 2},
    };
    for (const auto& c : cases) {
        QDir(dir.filePath(QStringLiteral("screengrabs"))).removeRecursively();
        QDir().mkpath(captures);
        makeTake(captures, QStringLiteral("1741079702"), earlier);
        makeTake(captures, QStringLiteral("1741166102"), later);
        prepareIndex(c.importRan, c.file, QString::fromLatin1(c.name) == QStringLiteral("unreadable"));
        // A sparse file one byte over the read cap: unreadable, and left as it is.
        const bool oversized = QString::fromLatin1(c.name) == QStringLiteral("over 64 MiB");
        if (oversized) {
            ASSERT_TRUE(QFile::resize(storage, vl::foundation::FileManager::maximumDataFileSize + 1));
        }
        vl::support::ScopedLogCapture log;
        auto library = makeLibrary();
        loadAndWait(*library);
        EXPECT_EQ(library->state(), c.state) << c.name;
        if (oversized) {
            EXPECT_EQ(QFileInfo(storage).size(), vl::foundation::FileManager::maximumDataFileSize + 1);
        }
        // Whatever the file held, the take folders end up listed (newer and plain files through
        // the background check).
        EXPECT_EQ(library->recordings().size(), 2) << c.name;
        const QString line = QStringLiteral("recordings index loaded source=%1 count=%2 missing=0").arg(c.source).arg(c.count);
        EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(line))
            << c.name << ": " << log.messages().join('\n').toStdString();
        if (c.file && (c.source.startsWith(QStringLiteral("corrupt")) || c.source == QStringLiteral("partial"))) {
            EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("screengrabs/recordings.unreadable.json"))), *c.file) << c.name;
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("screengrabs/.recordings.rebuilt.json"))));
        }
        if (c.state == RecordingLibrary::State::readOnly && c.file && c.source == QStringLiteral("newer")) {
            EXPECT_EQ(readBytes(storage), *c.file) << c.name;
            // The background check lists the take folders the newer file does not.
            EXPECT_EQ(listedNames(*library), (QStringList{"1741166102", "1741079702"}));
        }
        if (c.state == RecordingLibrary::State::ready) {
            EXPECT_EQ(vl::recording::RecordingIndexFile::decode(readBytes(storage)).entries.size(), library->recordings().size())
                << c.name;
        }
        EXPECT_TRUE(defaults().boolValue(RecordingLibrary::importedKey));
        library->load(); // a second load does nothing
        EXPECT_EQ(library->recordings().size(), 2);
    }
}

TEST_F(RecordingLibraryTest, TheFoldersAreSearchedAndMixedDownOffTheMainThread)
{
    // Whenever load() searches the take folders (no index, a damaged or partly read one, the first
    // run's import, an unreadable one), a take the program left without meta.json is described
    // again from its movie and its missing mixdown made: never on the main thread, which goes on
    // with its events meanwhile; the take is listed once the search is over.
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        bool importRan;
        QString source;
    };
    const QString partial = QStringLiteral(R"({"version": 1, "recordings": [3]})");
    const Case cases[] = {
        {"missing, imported", std::nullopt, true, "rebuilt"},
        {"missing, first run", std::nullopt, false, "import"},
        {"corrupt", QByteArray("not json"), true, "corrupt+rebuilt"},
        {"partial", partial.toUtf8(), true, "partial"},
        {"unreadable", std::nullopt, true, "unreadable"},
    };
    for (const auto& c : cases) {
        QDir(dir.filePath(QStringLiteral("screengrabs"))).removeRecursively();
        QDir().mkpath(captures);
        prepareIndex(c.importRan, c.file, QString::fromLatin1(c.name) == QStringLiteral("unreadable"));
        // Cut short by a quit: a movie with two sounds, no meta.json, no mixdown.
        const QString take = captures + QStringLiteral("/1741079702");
        writeBytes(take + QStringLiteral("/video-1.mov"), "movie with two sounds");
        std::mutex lock;
        QList<QThread*> probedOn;
        QList<QThread*> mixedOn;
        RecordingLibraryEnvironment env = baseEnvironment();
        env.probe = [&](const QString& file) -> std::optional<vl::recording::RecordingMovieFacts> {
            {
                std::lock_guard hold(lock);
                probedOn.append(QThread::currentThread());
            }
            if (!QFileInfo(file).isFile())
                return std::nullopt;
            return vl::recording::RecordingMovieFacts{2.0, QSize(320, 180), file.endsWith(".mov") ? 2 : 1};
        };
        env.mixDown = [&](const QString&, const QString& mixdown, const std::function<bool()>&) {
            {
                std::lock_guard hold(lock);
                mixedOn.append(QThread::currentThread());
            }
            writeBytes(mixdown, "mixdown");
        };
        vl::support::ScopedLogCapture log;
        RecordingLibrary library(env);
        QSignalSpy finished(&library, &RecordingLibrary::launchCheckFinished);
        library.load();
        ASSERT_TRUE(finished.count() > 0 || finished.wait(20000)) << c.name;
        EXPECT_EQ(listedNames(library), QStringList{"1741079702"}) << c.name;
        EXPECT_TRUE(log.messages(QStringLiteral("screencast"))
                        .contains(QStringLiteral("recordings index loaded source=%1 count=1 missing=0").arg(c.source)))
            << c.name << ": " << log.messages().join('\n').toStdString();
        std::lock_guard hold(lock);
        EXPECT_FALSE(probedOn.isEmpty()) << c.name;
        EXPECT_FALSE(probedOn.contains(QThread::currentThread())) << c.name << ": a movie was read on the main thread";
        EXPECT_EQ(mixedOn.size(), 1) << c.name;
        EXPECT_FALSE(mixedOn.contains(QThread::currentThread())) << c.name << ": a mixdown was made on the main thread";
        EXPECT_TRUE(QFile::exists(take + QStringLiteral("/video-1-mixdown.mp4"))) << c.name;
    }
}

TEST_F(RecordingLibraryTest, OrderMissingMarksAndChanges)
{
    defaults().set(RecordingLibrary::importedKey, true);
    makeTake(captures, QStringLiteral("1741079702"), earlier);
    makeTake(captures, QStringLiteral("1741079703"), earlier, 1, true);
    const QString gone = makeTake(captures, QStringLiteral("1741166102"), later, 2);
    auto library = makeLibrary();
    loadAndWait(*library);
    EXPECT_EQ(listedNames(*library), (QStringList{"1741166102", "1741079703", "1741079702"}));

    QFile::remove(gone + QStringLiteral("/video-2.mov"));
    QFile::remove(captures + QStringLiteral("/1741079703/video-1-mixdown.mp4"));
    library->refreshMissing();
    EXPECT_TRUE(library->recordings()[0].isMissing);
    EXPECT_FALSE(library->recordings()[1].isMissing);

    // add() of a listed take, also through a link, replaces it in place.
    const IndexedRecording before = library->recordings()[2];
    ASSERT_TRUE(QFile::link(captures + QStringLiteral("/1741079702"), dir.filePath(QStringLiteral("link-1741079702"))));
    writeBytes(captures + QStringLiteral("/1741079702/meta.json"), vl::recording::testing::takeMeta(earlier, 1, false, 4));
    library->add(RecordingCapture{dir.filePath(QStringLiteral("link-1741079702")), {}, 4});
    const IndexedRecording after = library->recordings()[2];
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.folder, before.folder);
    EXPECT_EQ(after.posterFrame, before.posterFrame);
    EXPECT_EQ(after.duration, 4);

    // A new take whose meta.json cannot be read is described from the capture.
    const QString fresh = captures + QStringLiteral("/1741166200");
    writeBytes(fresh + QStringLiteral("/video-1.mov"), "movie");
    library->add(RecordingCapture{fresh, {RecordingVideo{fresh + QStringLiteral("/video-1.mov")}}, 3});
    EXPECT_EQ(library->recordings().size(), 4);
    // It started when its folder's name says (a full disk kept its meta.json out at the stop), not
    // when it was added.
    const auto added = std::find_if(library->recordings().begin(), library->recordings().end(),
                                    [&](const auto& r) { return r.folder == fresh; });
    ASSERT_NE(added, library->recordings().end());
    EXPECT_EQ(added->startedAt, QDateTime::fromSecsSinceEpoch(1741166200, Qt::UTC));
    EXPECT_EQ(vl::recording::RecordingIndexFile::decode(readBytes(storage)).entries.size(), 4);

    // saved: a new poster name and the old poster gone; discarded of an unlisted folder: nothing.
    const QString oldPoster = library->posterFrames().folder() + QLatin1Char('/') + before.posterFrame;
    writeBytes(oldPoster, "jpeg");
    library->apply({RecordingReviewOutcome::Kind::saved, RecordingCapture{before.folder}});
    const auto saved = std::find_if(library->recordings().begin(), library->recordings().end(),
                                    [&](const auto& r) { return r.id == before.id; });
    ASSERT_NE(saved, library->recordings().end());
    EXPECT_NE(saved->posterFrame, before.posterFrame);
    EXPECT_FALSE(QFile::exists(oldPoster));
    const QByteArray written = readBytes(storage);
    library->apply({RecordingReviewOutcome::Kind::discarded, RecordingCapture{dir.filePath(QStringLiteral("x/1741079799"))}});
    EXPECT_EQ(readBytes(storage), written);
    library->apply({RecordingReviewOutcome::Kind::movedToTrash, RecordingCapture{gone}});
    EXPECT_EQ(library->recordings().size(), 3);
}

TEST_F(RecordingLibraryTest, OnePosterTaskForTwoCards)
{
    defaults().set(RecordingLibrary::importedKey, true);
    makeTake(captures, QStringLiteral("1741079702"), earlier);
    const QString broken = makeTake(captures, QStringLiteral("1741079703"), earlier);
    writeBytes(broken + QStringLiteral("/video-1.mov"), "broken");
    auto library = makeLibrary();
    loadAndWait(*library);
    const IndexedRecording entry = library->recordings()[1];
    auto first = library->posterFrame(entry);
    auto second = library->posterFrame(entry);
    const auto a = vl::test::awaitTask(std::move(first));
    const auto b = vl::test::awaitTask(std::move(second));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    EXPECT_EQ(postersWritten.load(), 1);
    EXPECT_TRUE(QFile::exists(*a));
    // An existing poster is returned as it is.
    EXPECT_EQ(vl::test::awaitTask(library->posterFrame(entry)), a);
    EXPECT_EQ(postersWritten.load(), 1);
    EXPECT_FALSE(vl::test::awaitTask(library->posterFrame(library->recordings()[0])).has_value());

    // A poster that finishes after its entry went is deleted.
    const IndexedRecording other = library->recordings()[0];
    writeBytes(other.folder + QStringLiteral("/video-1.mov"), "movie");
    posterGateOpen = false;
    auto late = library->posterFrame(other);
    library->remove(other.folder);
    posterGateOpen = true;
    EXPECT_FALSE(vl::test::awaitTask(std::move(late)).has_value());
    EXPECT_FALSE(QFile::exists(library->posterFrames().folder() + QLatin1Char('/') + other.posterFrame));
}

TEST_F(RecordingLibraryTest, FirstRunImportsScreenshotsOnce)
{
    screenshots->folder = dir.filePath(QStringLiteral("screenshots"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (const char* take : {"1741079702", "1741079703"}) {
        const QString folder = captures + QLatin1Char('/') + QString::fromLatin1(take);
        writeBytes(folder + QStringLiteral("/meta.json"),
                   QStringLiteral(R"({"startedAt": "%1", "kind": "screenshot"})").arg(earlier).toUtf8());
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/screenshot-") + QString::fromLatin1(take) + QStringLiteral(".png"));
    }
    makeTake(captures, QStringLiteral("1741166102"), later);
    vl::support::ScopedLogCapture log;
    auto library = makeLibrary();
    loadAndWait(*library);
    EXPECT_EQ(screenshots->placed.size(), 1);
    EXPECT_EQ(library->recordings().size(), 1);
    EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(QStringLiteral("recordings imported recordings=1 screenshots=1")));
}

TEST_F(RecordingLibraryTest, AQuitStopsTheFirstRunImportAndLeavesItForTheNextStart)
{
    // The application quits while the first run's search still runs (held here in the probe of a
    // take without meta.json, before the screenshots are read): the search stops at its next
    // check, and nothing of it is taken in, so that the next start imports every screenshot.
    screenshots->folder = dir.filePath(QStringLiteral("screenshots"));
    const QString take = captures + QStringLiteral("/1741079702");
    writeBytes(take + QStringLiteral("/video-1.mov"), "movie with two sounds");
    const QString shots = captures + QStringLiteral("/1741079703");
    writeBytes(shots + QStringLiteral("/meta.json"),
               QStringLiteral(R"({"startedAt": "%1", "kind": "screenshot"})").arg(earlier).toUtf8());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(shots + QStringLiteral("/screenshot-1741079703.png")));
    prepareIndex(false, std::nullopt, false);
    std::atomic<bool> probing{false};
    std::atomic<bool> released{false};
    RecordingLibraryEnvironment env = baseEnvironment();
    env.probe = [&](const QString& file) -> std::optional<vl::recording::RecordingMovieFacts> {
        probing.store(true);
        while (!released.load())
            QThread::msleep(1);
        if (!QFileInfo(file).isFile())
            return std::nullopt;
        return vl::recording::RecordingMovieFacts{2.0, QSize(320, 180), 2};
    };
    vl::support::ScopedLogCapture log;
    RecordingLibrary library(env);
    library.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probing.load(); }, 20000));

    // A real quit of the event loop: Qt emits aboutToQuit before exec() returns.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    released.store(true);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    // The search's end reaches the library through an event posted before this one.
    bool reached = false;
    QMetaObject::invokeMethod(qApp, [&] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, 20000));

    EXPECT_TRUE(screenshots->placed.isEmpty());
    EXPECT_TRUE(QFile::exists(shots + QStringLiteral("/screenshot-1741079703.png")));
    EXPECT_FALSE(defaults().boolValue(RecordingLibrary::importedKey));
    EXPECT_FALSE(QFile::exists(storage));
    EXPECT_FALSE(log.messages(QStringLiteral("screencast")).join('\n').contains(QStringLiteral("recordings imported")))
        << log.messages().join('\n').toStdString();
}

TEST_F(RecordingLibraryTest, FailedSetAsideTurnsReadOnly)
{
    defaults().set(RecordingLibrary::importedKey, true);
    makeTake(captures, QStringLiteral("1741079702"), earlier);
    writeBytes(storage, "not json");
    // A folder where the rebuilt file must be written makes the save that keeps the old file fail.
    QDir().mkpath(dir.filePath(QStringLiteral("screengrabs/.recordings.rebuilt.json/x")));
    vl::support::ScopedLogCapture log;
    auto library = makeLibrary();
    loadAndWait(*library);
    EXPECT_EQ(library->state(), RecordingLibrary::State::readOnly);
    EXPECT_EQ(readBytes(storage), "not json");
    EXPECT_EQ(library->recordings().size(), 1);
}

TEST_F(RecordingLibraryTest, ExtraRecordingsFolders)
{
    defaults().set(RecordingLibrary::foldersKey,
                   vl::platform::DefaultsValue(vl::platform::DefaultsValue::Array{QStringLiteral("/srv/takes"), QStringLiteral("takes")}));
    EXPECT_EQ(RecordingLibrary::recordingsFolders(defaults()), (QStringList{"/srv/takes"}));
}

// Two take folders whose meta.json list thousands of videos, some with names no file can have,
// and a target of a megabyte: each brings at most its bound into the index, which the next start
// reads back whole.
TEST_F(RecordingLibraryTest, ATakeBringsAtMostItsBoundIntoTheIndex)
{
    defaults().set(RecordingLibrary::importedKey, true);
    const qsizetype bound = IndexedRecording::largestVideoCount;
    for (const QString& name : {QStringLiteral("1741079702"), QStringLiteral("1741166102")}) {
        QByteArray videos;
        // First a name longer than any file name, then more videos than any take has displays.
        videos += "{\"file\": \"" + QByteArray(300, 'v') + ".mov\"}";
        for (int i = 1; i <= 5000; ++i)
            videos += ",{\"file\": \"video-" + QByteArray::number(i) + ".mov\", \"mixdown\": \"video-"
                      + QByteArray::number(i) + "-mixdown.mp4\"}";
        writeBytes(captures + QLatin1Char('/') + name + QStringLiteral("/meta.json"),
                   "{\"startedAt\": \"" + earlier.toUtf8() + "\", \"target\": \"" + QByteArray(1 << 20, 't')
                       + "\", \"videos\": [" + videos + "]}");
    }
    {
        auto library = makeLibrary();
        loadAndWait(*library);
        ASSERT_EQ(library->recordings().size(), 2);
    }
    // The index as written: small, and read back whole by the next start.
    EXPECT_LT(QFileInfo(storage).size(), 64 << 10);
    vl::support::ScopedLogCapture log;
    auto reloaded = makeLibrary();
    loadAndWait(*reloaded);
    EXPECT_EQ(reloaded->state(), RecordingLibrary::State::ready);
    EXPECT_TRUE(log.messages(QStringLiteral("screencast"))
                    .contains(QStringLiteral("recordings index loaded source=file count=2 missing=2")))
        << log.messages().join('\n').toStdString();
    ASSERT_EQ(reloaded->recordings().size(), 2);
    for (const IndexedRecording& entry : reloaded->recordings()) {
        ASSERT_EQ(entry.videos.size(), bound);
        EXPECT_EQ(entry.videos.first().file, QStringLiteral("video-1.mov"));
        EXPECT_EQ(entry.videos.last().file, QStringLiteral("video-%1.mov").arg(bound));
        EXPECT_EQ(entry.target, QStringLiteral("display"));
    }
}

// The index is replaced whole or not at all: a process killed while it writes the index (here by
// the kernel, as the write passes the file size limit the test sets) leaves the index it had,
// with every entry and id, for the next start.
TEST_F(RecordingLibraryTest, AKillWhileTheIndexIsWrittenLeavesTheIndexWhole)
{
    defaults().set(RecordingLibrary::importedKey, true);
    makeTake(captures, QStringLiteral("1741079702"), earlier);
    makeTake(captures, QStringLiteral("1741166102"), later);
    auto library = makeLibrary();
    loadAndWait(*library);
    ASSERT_EQ(library->recordings().size(), 2);
    const QByteArray before = readBytes(storage);
    ASSERT_FALSE(before.isEmpty());
    const QString fresh = makeTake(captures, QStringLiteral("1741252502"), later, 2);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Any file written past half the index's size ends this process, midway through a write.
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{rlim_t(before.size() / 2), rlim_t(before.size() / 2)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        library->add(RecordingCapture{fresh, {}, 4});
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;

    const QByteArray after = readBytes(storage);
    EXPECT_TRUE(after == before) << "the index holds " << after.size() << " bytes of its " << before.size();
    vl::support::ScopedLogCapture log;
    auto next = makeLibrary();
    loadAndWait(*next);
    EXPECT_TRUE(log.messages(QStringLiteral("screencast"))
                    .contains(QStringLiteral("recordings index loaded source=file count=2 missing=0")))
        << log.messages().join('\n').toStdString();
    // The take added in the killed process is found again by the check that follows the load.
    QList<QUuid> ids;
    for (const IndexedRecording& entry : next->recordings())
        ids.append(entry.id);
    EXPECT_EQ(ids.size(), 3);
    for (const IndexedRecording& entry : library->recordings())
        EXPECT_TRUE(ids.contains(entry.id)) << entry.folder.toStdString();
}

// A take whose meta.json is there but cannot be read (a folder stands where the file must be) or
// decoded is left out of the library, and one line names its folder and why; the others load.
TEST_F(RecordingLibraryTest, ATakeWhoseMetaCannotBeReadIsLeftOutWithALineNamingIt)
{
    struct Case {
        const char* name;
        QString rebuild; // "rebuilt": no index file; "import": first run; "file": an index without the take
        QString line;
    };
    const Case cases[] = {
        {"undecodable, rebuilt", QStringLiteral("rebuilt"),
         QStringLiteral("recordings take left out folder=1741166102 reason=undecodable")},
        {"undecodable, first run", QStringLiteral("import"),
         QStringLiteral("recordings take left out folder=1741166102 reason=undecodable")},
        {"a folder for meta.json, rebuilt", QStringLiteral("rebuilt"),
         QStringLiteral("recordings take left out folder=1741166102 reason=unreadable code=21")},
        {"undecodable, found by the launch check", QStringLiteral("file"),
         QStringLiteral("recordings take left out folder=1741166102 reason=undecodable")},
    };
    for (const Case& c : cases) {
        QDir(dir.filePath(QStringLiteral("screengrabs"))).removeRecursively();
        QDir().mkpath(captures);
        makeTake(captures, QStringLiteral("1741079702"), earlier);
        const QString broken = makeTake(captures, QStringLiteral("1741166102"), later);
        QFile::remove(broken + QStringLiteral("/meta.json"));
        if (QString::fromLatin1(c.name).startsWith(QStringLiteral("a folder")))
            QDir().mkpath(broken + QStringLiteral("/meta.json"));
        else
            writeBytes(broken + QStringLiteral("/meta.json"), "{\"version\": 1, \"startedAt\": ");
        if (c.rebuild == QStringLiteral("import"))
            defaults().remove(RecordingLibrary::importedKey);
        else
            defaults().set(RecordingLibrary::importedKey, true);
        if (c.rebuild == QStringLiteral("file")) {
            writeBytes(storage, QStringLiteral(R"({"version": 1, "recordings": [{"id": "0D6C6B8E-7B2B-4F3C-9A51-2D3E4F5A6B7C",
                "folder": "%1/1741079702", "startedAt": "2025-03-04T09:15:02Z", "videos": [{"file": "video-1.mov"}]}]})")
                                    .arg(captures)
                                    .toUtf8());
        }
        vl::support::ScopedLogCapture log;
        auto library = makeLibrary();
        loadAndWait(*library);
        EXPECT_EQ(listedNames(*library), QStringList{QStringLiteral("1741079702")}) << c.name;
        EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(c.line))
            << c.name << ": " << log.messages().join('\n').toStdString();
    }
}
