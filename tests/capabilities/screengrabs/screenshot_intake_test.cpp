// The intake of screenshots from the desktop's screenshot folder as the program wires it: the
// folder watcher over inotify and the file system, handing what it takes to the ScreenGrabs
// history, which copies it into the index. A screenshot written over under its own name (in place,
// or by a new file moved over it) is taken again and its new picture replaces the entry of the old
// one; a screenshot renamed after it was taken is the same entry, never a second one.
#include "capabilities/screengrabs/history/screengrab_history.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"

#include "common/test_support.h"
#include "core/image_file.h"
#include "platform/files/linux/inotify_folder_events.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using namespace std::chrono_literals;

class IntakeTestClipboard final : public core::ScreenshotClipboard {
public:
    bool sawChange(const QDateTime&) override { return true; }
    void addScreenshot(const core::ScreenshotRecord& record, bool) override { added << record.file.toLocalFile(); }
    bool copyImageFile(const QString&) override { return true; }
    QStringList removeScreenshots(const QStringList& paths) override
    {
        removed << paths;
        return {};
    }
    std::vector<core::ScreenshotRecord> screenCaptureRecords() const override { return {}; }
    int removeEntries(const QString&, const QSet<QString>&) override { return 0; }
    QStringList added;
    QStringList removed;
};

QByteArray intakeTestContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString intakeTestFingerprint(const QByteArray& bytes)
{
    return core::ImageFile::fingerprint(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

class ScreenshotIntakeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The desktop's own screenshot folder, where every new image is a screenshot.
    QString shots = dir.filePath(QStringLiteral("Pictures/Screenshots"));
    QStringList trashed;
    IntakeTestClipboard clipboard;
    support::ManualScheduler scheduler;
    platform::InotifyFolderEvents events;
    std::unique_ptr<ScreenshotIndex> index;
    std::unique_ptr<ScreengrabHistory> history;
    std::unique_ptr<ScreenshotService> service;
    QStringList named;

    void SetUp() override
    {
        QDir().mkpath(shots);
        ScreenshotIndex::Environment indexEnvironment;
        indexEnvironment.folder = dir.filePath(QStringLiteral("data/screengrabs/screenshots"));
        indexEnvironment.trash = foundation::AppTrash([this](const QString& item, foundation::OwnTrashPlacement) {
            const QString trash = dir.filePath(QStringLiteral("Trash"));
            QDir().mkpath(trash);
            if (!QFile::rename(item, trash + u'/' + QString::number(trashed.size()) + u'-' + QFileInfo(item).fileName()))
                throw foundation::TrashUnavailable();
            trashed << QFileInfo(item).fileName();
        });
        index = std::make_unique<ScreenshotIndex>(std::move(indexEnvironment));
        ScreengrabHistory::Environment historyEnvironment;
        historyEnvironment.screenshots = index.get();
        historyEnvironment.clipboard = &clipboard;
        historyEnvironment.copiesToClipboard = [] { return false; };
        historyEnvironment.opensWithVellumet = [] { return false; };
        history = std::make_unique<ScreengrabHistory>(std::move(historyEnvironment));
        // As the ScreenGrabs assembly wires the watcher to the history.
        ScreenshotService::Environment serviceEnvironment;
        serviceEnvironment.location = [this] { return QFileInfo(shots).path(); };
        serviceEnvironment.screenshotsFolder = [this] { return shots; };
        serviceEnvironment.events = &events;
        serviceEnvironment.scheduler = &scheduler;
        ScreengrabHistory* intake = history.get();
        serviceEnvironment.ingest = [intake](const ScreenshotDirectoryEntry& entry) {
            return intake->addScreenshot(entry.path, true);
        };
        serviceEnvironment.renamed = [intake](const QString& from, const QString& to) { intake->screenshotRenamed(from, to); };
        service = std::make_unique<ScreenshotService>(std::move(serviceEnvironment));
        QObject::connect(&events, &platform::FolderEvents::named,
                         [this](const QString&, const QString& name) { named << name; });
        service->start();
        ASSERT_EQ(service->status(), ScreenshotStatus::watching(shots));
    }

    // Waits for inotify to name the file, then lets the watcher's scans run until it settles.
    void settleAfterEventFor(const QString& name)
    {
        ASSERT_TRUE(test::waitUntil([&] { return named.contains(name); }, 30s)) << name.toStdString();
        scheduler.advance(2s);
    }
    // Each change starts a new wait for its event.
    void write(const QString& path, const QByteArray& bytes)
    {
        named.clear();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A new file written beside and moved over the old one, as screenshot tools save.
    void moveOver(const QString& path, const QByteArray& bytes)
    {
        const QString part = QFileInfo(path).path() + QStringLiteral("/.part");
        write(part, bytes);
        named.clear();
        ASSERT_EQ(::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()), 0);
    }
    QStringList fingerprints() const
    {
        QStringList list;
        for (const IndexedScreenshot& item : index->screenshots())
            list << item.entry.fingerprint.value_or(QString());
        return list;
    }
};

TEST_F(ScreenshotIntakeTest, AScreenshotWrittenOverUnderItsNameReplacesItsEntry)
{
    struct Case {
        const char* name;
        bool inPlace;
    };
    const Case cases[] = {{"written in place", true}, {"a new file moved over it", false}};
    int round = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("Screenshot from 2026-01-02 03-04-0%1.png").arg(round++);
        const QString path = shots + u'/' + name;
        const QByteArray first = test::solidPng(4, 4, Qt::red);
        write(path, first);
        settleAfterEventFor(name);
        ASSERT_EQ(fingerprints(), QStringList{intakeTestFingerprint(first)}) << c.name;
        const IndexedScreenshot old = index->screenshots().front();

        // Another picture under the same name.
        const QByteArray second = test::solidPng(6, 6, Qt::blue);
        if (c.inPlace)
            write(path, second);
        else
            moveOver(path, second);
        settleAfterEventFor(name);
        EXPECT_EQ(fingerprints(), QStringList{intakeTestFingerprint(second)}) << c.name << ": the history keeps one entry, of the new picture";
        ASSERT_EQ(index->screenshots().size(), 1u) << c.name;
        const IndexedScreenshot now = index->screenshots().front();
        EXPECT_NE(now.entry.id, old.entry.id) << c.name;
        EXPECT_NE(now.path, old.path) << c.name << ": a new picture has a path of its own (thumbnails are kept by path)";
        EXPECT_TRUE(intakeTestContents(now.path) == second) << c.name;
        // The old picture's copy went to the Trash, its clipboard entries with it.
        EXPECT_TRUE(trashed.contains(QFileInfo(old.path).fileName())) << c.name;
        EXPECT_FALSE(QFileInfo::exists(old.path)) << c.name;
        EXPECT_TRUE(clipboard.removed.contains(old.path)) << c.name;

        // Named again with nothing changed: nothing more happens.
        named.clear();
        ASSERT_TRUE(QFile(path).open(QIODevice::Append));
        settleAfterEventFor(name);
        EXPECT_EQ(fingerprints(), QStringList{intakeTestFingerprint(second)}) << c.name;

        // The next round starts from an empty history.
        index->moveToTrash(index->screenshots());
        trashed.clear();
        clipboard.removed.clear();
    }
}

// A picture the image readers know but the history does not keep (a lossless WebP: the history
// keeps PNG, JPEG, HEIC, GIF and TIFF) is left out with a log line that says why; a screenshot
// beside it is taken in.
TEST_F(ScreenshotIntakeTest, APictureTheHistoryDoesNotKeepIsLeftOutWithALogLine)
{
    support::ScopedLogCapture logs;
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    QByteArray webp;
    {
        QBuffer buffer(&webp);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        QImageWriter writer(&buffer, "webp");
        writer.setQuality(100); // lossless
        ASSERT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    }
    const QString webpName = QStringLiteral("Screenshot from 2026-01-02 03-04-05.webp");
    write(shots + u'/' + webpName, webp);
    settleAfterEventFor(webpName);
    const QString pngName = QStringLiteral("Screenshot from 2026-01-02 03-04-06.png");
    const QByteArray png = test::solidPng(4, 4, Qt::red);
    write(shots + u'/' + pngName, png);
    settleAfterEventFor(pngName);
    EXPECT_EQ(fingerprints(), QStringList{intakeTestFingerprint(png)});
    EXPECT_EQ(logs.messages(QStringLiteral("screengrabs-history")),
              QStringList{QStringLiteral("screenshot left out reason=kind extension=webp file=<private>")});
}

TEST_F(ScreenshotIntakeTest, AScreenshotRenamedAfterItWasTakenStaysOneEntry)
{
    const QString name = QStringLiteral("Screenshot from 2026-01-02 03-04-05.png");
    const QByteArray picture = test::solidPng(4, 4, Qt::red);
    write(shots + u'/' + name, picture);
    settleAfterEventFor(name);
    ASSERT_EQ(index->screenshots().size(), 1u);
    const IndexedScreenshot taken = index->screenshots().front();

    // Renamed in the file manager.
    named.clear();
    ASSERT_TRUE(QFile::rename(shots + u'/' + name, shots + QStringLiteral("/Login bug.png")));
    settleAfterEventFor(QStringLiteral("Login bug.png"));
    ASSERT_EQ(index->screenshots().size(), 1u) << "the renamed screenshot is listed twice";
    EXPECT_EQ(index->screenshots().front(), taken);
    EXPECT_EQ(clipboard.added.size(), 1);

    // The entry now stands for the file under its new name: written over there, it is replaced.
    const QByteArray second = test::solidPng(6, 6, Qt::blue);
    write(shots + QStringLiteral("/Login bug.png"), second);
    settleAfterEventFor(QStringLiteral("Login bug.png"));
    EXPECT_EQ(fingerprints(), QStringList{intakeTestFingerprint(second)});

    // A new screenshot under the old name is a screenshot of its own.
    const QByteArray third = test::solidPng(5, 5, Qt::green);
    write(shots + u'/' + name, third);
    settleAfterEventFor(name);
    EXPECT_EQ(fingerprints(), (QStringList{intakeTestFingerprint(third), intakeTestFingerprint(second)}));
}

} // namespace
} // namespace vl::screengrabs
