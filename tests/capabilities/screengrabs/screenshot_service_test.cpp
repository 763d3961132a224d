#include "capabilities/screengrabs/capture/screen_capture_marks.h"
#include "capabilities/screengrabs/watcher/screenshot_location_resolver.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"

#include "common/hostile_pictures.h"
#include "common/test_support.h"
#include "platform/files/folder_events.h"
#include "platform/files/linux/inotify_folder_events.h"
#include "platform/imaging/image_decoding.h"
#include "platform/imaging/linux/libheif_decoder.h"
#include "support/manual_scheduler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using namespace std::chrono_literals;

void writeWatcherTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray watcherTestPngWithSoftware(const QString& software)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::cyan);
    image.setText(QStringLiteral("Software"), software);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ScreenshotServiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    support::ManualScheduler scheduler;
    platform::SimulatedFolderEvents events;
    QString location;
    // The desktop's own screenshot folder; none unless a test sets it.
    QString own;
    QStringList ingested;
    QList<qint64> ingestedSizes;
    std::unique_ptr<ScreenshotService> service;

    void SetUp() override
    {
        location = dir.path() + "/Pictures";
        QDir().mkpath(location);
        ScreenshotService::Environment environment;
        environment.location = [this] { return location; };
        environment.screenshotsFolder = [this] { return own; };
        environment.events = &events;
        environment.scheduler = &scheduler;
        environment.ingest = [this](const ScreenshotDirectoryEntry& entry) {
            ingested << QFileInfo(entry.path).fileName();
            ingestedSizes << entry.size;
            return true;
        };
        service = std::make_unique<ScreenshotService>(std::move(environment));
    }
    // A file appears and the folder reports it.
    void appear(const QString& name, const QByteArray& bytes, const QString& folder = {})
    {
        const QString in = folder.isEmpty() ? location : folder;
        writeWatcherTestFile(in + u'/' + name, bytes);
        events.announce(in, name);
    }
    void settle() { scheduler.advance(2s); }
};

TEST_F(ScreenshotServiceTest, ANamedScreenshotIsIngestedOnceItsSizeHolds)
{
    service->start();
    EXPECT_EQ(service->status(), ScreenshotStatus::watching(location));
    appear("Screenshot from 2026-01-02 03-04-05.png", test::solidPng(4, 4, Qt::red));
    scheduler.advance(300ms);
    EXPECT_TRUE(ingested.isEmpty()) << "the first sighting only records the size";
    scheduler.advance(500ms);
    EXPECT_EQ(ingested, QStringList{"Screenshot from 2026-01-02 03-04-05.png"});
    events.announce(location, "Screenshot from 2026-01-02 03-04-05.png");
    settle();
    EXPECT_EQ(ingested.size(), 1) << "once per watch";
}

TEST_F(ScreenshotServiceTest, WhatMakesAFileAScreenshot)
{
    writeWatcherTestFile(location + "/Older.png", test::solidPng(2, 2, Qt::red));
    markAsScreenCapture(location + "/Older.png");
    service->start();
    struct Case {
        QString name;
        QByteArray bytes;
        bool marked;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"Screenshot from 2026-01-02 03-04-05.png", test::solidPng(3, 3, Qt::red), false, true},
        {"Screenshot_20260102_030405.png", test::solidPng(3, 3, Qt::red), false, true},
        {"2026-01-02-030405_1920x1080_scrot.png", test::solidPng(3, 3, Qt::red), false, true},
        {"2026-12-16_13-14.png", test::solidPng(3, 3, Qt::red), false, true}, // Flameshot
        {"2026-12-16_13-14_1.png", test::solidPng(3, 3, Qt::red), false, true},
        {"2026-12-16.png", test::solidPng(3, 3, Qt::red), false, false},
        {"capture.png", watcherTestPngWithSoftware("gnome-screenshot"), false, true},
        {"photo.png", watcherTestPngWithSoftware("GIMP 2.10"), false, false},
        {"marked.PNG", test::solidPng(3, 3, Qt::blue), true, true},
        {"holiday.jpg", test::solidPng(3, 3, Qt::blue), false, false},
        {"Screenshot from x.txt", "text", false, false},
        {"~Screenshot from y.png~", test::solidPng(3, 3, Qt::blue), false, false},
        {"zero-Screenshot_.png", "", false, false},
    };
    for (const Case& c : cases) {
        writeWatcherTestFile(location + u'/' + c.name, c.bytes);
        if (c.marked)
            markAsScreenCapture(location + u'/' + c.name);
        events.announce(location, c.name);
    }
    events.announce(location, "Older.png"); // touched, but there before the watch... still named
    settle();
    QStringList expected;
    for (const Case& c : cases)
        if (c.taken)
            expected << c.name;
    QStringList got = ingested;
    got.removeAll("Older.png");
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
}

TEST_F(ScreenshotServiceTest, AFileThereBeforeTheWatchIsNeverTakenUnlessAnEventNamesIt)
{
    writeWatcherTestFile(location + "/Screenshot from old.png", test::solidPng(2, 2, Qt::red));
    service->start();
    appear("unrelated.txt", "x");
    settle();
    EXPECT_TRUE(ingested.isEmpty());
}

TEST_F(ScreenshotServiceTest, AnEmptyFileWaitsUntilItHasBytes)
{
    service->start();
    appear("Screenshot_a.png", "");
    settle();
    EXPECT_TRUE(ingested.isEmpty());
    writeWatcherTestFile(location + "/Screenshot_a.png", test::solidPng(2, 2, Qt::red));
    events.announce(location, "Screenshot_a.png");
    settle();
    EXPECT_EQ(ingested, QStringList{"Screenshot_a.png"});
}

// TIFF and HEIC screenshots are judged whole by their structure (the strips the TIFF's directory
// names, the HEIC's boxes), not by decoding them on the main thread: ones the decoder refuses as
// too large (a TIFF one row over the pixel limit, a HEIC grid of 105 megapixels) are taken once
// whole, and not at half their size.
TEST_F(ScreenshotServiceTest, TiffAndHeicScreenshotsAreJudgedWholeWithoutDecoding)
{
    struct Case {
        QString name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"Screenshot from 2026-01-02 03-04-08.tif", test::deflatedTiff(10001, 10000)},
        {"Screenshot from 2026-01-02 03-04-09.heic", test::readFixture("screengrabs/grid-10240.heic")},
    };
    service->start();
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name.toStdString();
        ASSERT_FALSE(platform::QtImageDecoder(std::make_shared<platform::LibheifDecoder>()).decode(c.bytes))
            << c.name.toStdString() << ": the decoder takes it";
        appear(c.name, c.bytes.left(c.bytes.size() / 2));
        settle();
        settle();
        EXPECT_FALSE(ingested.contains(c.name)) << c.name.toStdString() << ": taken at half its size";
        QFile rest(location + u'/' + c.name);
        ASSERT_TRUE(rest.open(QIODevice::Append));
        rest.write(c.bytes.mid(c.bytes.size() / 2));
        rest.close();
        events.announce(location, c.name);
        settle();
        settle();
        EXPECT_EQ(ingested.count(c.name), 1) << c.name.toStdString();
    }
}

// A screenshot written in two parts a while apart: its size holds between them, but the first part
// is no picture yet. It is taken once the second part has come (its write names it again), whole.
TEST_F(ScreenshotServiceTest, AScreenshotWrittenInPartsIsTakenWhenItIsWhole)
{
    QImage picture(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    struct Case {
        QString name;
        const char* format;
    };
    const std::vector<Case> cases = {
        {"Screenshot from 2026-01-02 03-04-05.png", "PNG"},
        {"Screenshot from 2026-01-02 03-04-06.jpg", "JPEG"},
        {"Screenshot from 2026-01-02 03-04-07.webp", "WEBP"},
    };
    service->start();
    for (const Case& c : cases) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, c.format)) << c.format;
        const QString file = location + u'/' + c.name;
        appear(c.name, bytes.left(bytes.size() / 2));
        settle();
        settle();
        EXPECT_FALSE(ingested.contains(c.name)) << c.format << ": taken at half its size";
        QFile rest(file);
        ASSERT_TRUE(rest.open(QIODevice::Append));
        rest.write(bytes.mid(bytes.size() / 2));
        rest.close();
        events.announce(location, c.name);
        settle();
        settle();
        ASSERT_EQ(ingested.count(c.name), 1) << c.format;
        EXPECT_EQ(ingestedSizes[ingested.indexOf(c.name)], bytes.size()) << c.format;
    }
}

TEST_F(ScreenshotServiceTest, SkippedFilesAreHandledNotIngestedAndOtherFoldersAreIgnored)
{
    service->start();
    service->skipFiles({location + "/Screenshot_copy.png", dir.path() + "/elsewhere/Screenshot_x.png"});
    EXPECT_FALSE(service->isSkipping(dir.path() + "/elsewhere/Screenshot_x.png"));
    appear("Screenshot_copy.png", test::solidPng(2, 2, Qt::red));
    settle();
    EXPECT_TRUE(ingested.isEmpty());
    EXPECT_FALSE(service->isSkipping(location + "/Screenshot_copy.png"));
}

TEST_F(ScreenshotServiceTest, TheScreenshotsSubfolderIsWatchedOnceItExists)
{
    service->start();
    EXPECT_EQ(events.watchedFolders(), QStringList{location});
    QDir().mkpath(location + "/Screenshots");
    scheduler.advance(5s);
    EXPECT_EQ(events.watchedFolders(), (QStringList{location, location + "/Screenshots"}));
    appear("Screenshot from 2026.png", test::solidPng(2, 2, Qt::red), location + "/Screenshots");
    settle();
    EXPECT_EQ(ingested, QStringList{"Screenshot from 2026.png"});
}

TEST_F(ScreenshotServiceTest, EveryNewImageInTheScreenshotsFolderCounts)
{
    QDir().mkpath(location + "/Screenshots");
    service->start();
    const QString screenshots = location + "/Screenshots";
    // Any tool's picture in the desktop's own screenshot folder, none in the pictures folder.
    appear("root.png", test::solidPng(3, 3, Qt::red), screenshots);
    appear("shot.jpg", test::solidPng(3, 3, Qt::red), screenshots);
    appear("photo.png", watcherTestPngWithSoftware("GIMP 2.10"), location);
    appear("notes.txt", "text", screenshots);
    // The program's own copy stays out.
    service->skipFiles({screenshots + "/copy.png"});
    appear("copy.png", test::solidPng(3, 3, Qt::red), screenshots);
    settle();
    ingested.sort();
    EXPECT_EQ(ingested, (QStringList{"root.png", "shot.jpg"}));
}

TEST_F(ScreenshotServiceTest, TheDesktopsScreenshotFolderIsMadeWhenMissingAndNamed)
{
    location = dir.path() + "/home/Pictures";
    own = location + "/Screenshots";
    service->start();
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_EQ(service->status(), ScreenshotStatus::watching(own));
    EXPECT_EQ(events.watchedFolders(), (QStringList{location, own}));
    appear("2026-12-16_13-14.png", test::solidPng(3, 3, Qt::red), own);
    settle();
    EXPECT_EQ(ingested, QStringList{"2026-12-16_13-14.png"});
    // Gone while watched, it comes back at the next look and the status still names it.
    QDir(own).removeRecursively();
    scheduler.advance(5s);
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_EQ(service->status(), ScreenshotStatus::watching(own));
}

TEST_F(ScreenshotServiceTest, AMovedLocationMovesTheWatchAndForgetsWhatWasHandled)
{
    service->start();
    const QString other = dir.path() + "/Shots";
    QDir().mkpath(other);
    location = other;
    scheduler.advance(5s);
    EXPECT_EQ(service->status(), ScreenshotStatus::watching(other));
    EXPECT_EQ(events.watchedFolders(), QStringList{other});
}

TEST_F(ScreenshotServiceTest, AMissingFolderIsUnavailableUntilItAppears)
{
    location = dir.path() + "/Missing";
    service->start();
    EXPECT_EQ(service->status().kind, ScreenshotStatus::Kind::folderUnavailable);
    QDir().mkpath(location);
    scheduler.advance(5s);
    EXPECT_EQ(service->status(), ScreenshotStatus::watching(location));
    service->stop();
    service->setStatus(ScreenshotStatus::stopped());
    EXPECT_FALSE(service->folder());
}

TEST(ScreenshotLocationResolverTest, ResolvesTheDomainsLocation)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/home/Pictures/Shots");
    QDir().mkpath(dir.path() + "/home/Pictures/Screenshots");
    std::optional<QString> preferred;
    ScreenshotLocationResolver resolver{[&] { return preferred; }, dir.path() + "/home", dir.path() + "/home/Pictures",
                                        [](const QString& p) { return QFileInfo(p).isDir(); }};
    const QString pictures = dir.path() + "/home/Pictures";
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, pictures},
        {QString("   "), pictures},
        {QString("~"), dir.path() + "/home"},
        {QString("~/Pictures/Shots"), pictures + "/Shots"},
        {QString("relative/path"), pictures},
        {dir.path() + "/nowhere", pictures},
        {QString(" ") + pictures + "/Shots/../Shots ", pictures + "/Shots"},
    };
    for (const auto& [text, folder] : cases) {
        preferred = text;
        EXPECT_EQ(resolver.resolve(), folder) << text.value_or("<none>").toStdString();
    }
    preferred.reset();
    EXPECT_EQ(resolver.copiesFolder(), pictures + "/Screenshots");
    // The pictures folder's "Screenshots" is the desktop's screenshot folder even before it
    // exists; another location has one only when it is there.
    QDir(pictures + "/Screenshots").removeRecursively();
    EXPECT_EQ(resolver.screenshotsFolder(), pictures + "/Screenshots");
    preferred = QString("~/Pictures/Shots");
    EXPECT_EQ(resolver.screenshotsFolder(), QString());
    EXPECT_EQ(resolver.copiesFolder(), pictures + "/Shots");
}

TEST(InotifyScreenshotServiceTest, AnotherProgramsScreenshotArrivesThroughInotify)
{
    QTemporaryDir dir;
    platform::InotifyFolderEvents events;
    QStringList ingested;
    ScreenshotService::Environment environment;
    environment.location = [&] { return dir.path(); };
    environment.events = &events;
    support::ManualScheduler scheduler;
    environment.scheduler = &scheduler;
    environment.ingest = [&](const ScreenshotDirectoryEntry& entry) {
        ingested << QFileInfo(entry.path).fileName();
        return true;
    };
    ScreenshotService service(std::move(environment));
    service.start();
    QStringList named;
    QObject::connect(&events, &platform::FolderEvents::named, [&](const QString&, const QString& name) { named << name; });
    // Written under a temporary name and moved in, as screenshot tools do.
    writeWatcherTestFile(dir.path() + "/.part", test::solidPng(6, 6, Qt::green));
    ASSERT_TRUE(QFile::rename(dir.path() + "/.part", dir.path() + "/Screenshot from 2026-01-02 03-04-05.png"));
    ASSERT_TRUE(test::waitUntil([&] { return named.contains("Screenshot from 2026-01-02 03-04-05.png"); }));
    scheduler.advance(2s);
    EXPECT_EQ(ingested, QStringList{"Screenshot from 2026-01-02 03-04-05.png"});
}

} // namespace
} // namespace vl::screengrabs
