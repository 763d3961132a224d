// The screenshots the clipboard history recognises, from a real screenshot folder in a temporary
// folder: which files count as screenshots (also through a linked folder, never a sibling folder
// with the same prefix), which screenshot a copied image's fingerprint names, and what the
// history does with them: a copied screenshot image refers to the file instead of a copy in the
// media folder, and deleting it from the tab removes the entry but never the file.
#include "capabilities/clipboard/screenshot_folder_lookup.h"

#include "core/image_file.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "support/manual_scheduler.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using vl::clipboard::ClipboardEntry;
using vl::clipboard::ClipboardHistoryService;
using vl::clipboard::ScreenshotFolderLookup;

namespace {

QByteArray screenshotPng(QColor colour)
{
    return vl::test::solidPng(64, 40, colour);
}

QString fingerprintOf(const QByteArray& bytes)
{
    return vl::core::ImageFile::fingerprint(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

class ScreenshotFolderLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(screenshots()));
    }

    QString screenshots() const { return dir.filePath(QStringLiteral("Pictures/Screenshots")); }

    QString save(const QString& folder, const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(ScreenshotFolderLookupTest, FilesDirectlyInTheFolderAreScreenshots)
{
    const QString shot = save(screenshots(), QStringLiteral("Screenshot from 2026-12-14.png"), screenshotPng(Qt::red));
    const QString sibling = save(dir.filePath(QStringLiteral("Pictures/Screenshots-old")), QStringLiteral("a.png"),
                                 screenshotPng(Qt::red));
    const QString nested = save(screenshots() + QStringLiteral("/inner"), QStringLiteral("b.png"), screenshotPng(Qt::red));
    const QString notImage = save(screenshots(), QStringLiteral("notes.txt"), "text");
    ASSERT_TRUE(QFile::link(screenshots(), dir.filePath(QStringLiteral("linked"))));

    ScreenshotFolderLookup lookup(screenshots());
    struct Case {
        QString path;
        bool isScreenshot;
    };
    const std::vector<Case> cases{
        {shot, true},
        {dir.filePath(QStringLiteral("linked/Screenshot from 2026-12-14.png")), true},
        {screenshots() + QStringLiteral("/./Screenshot from 2026-12-14.png"), true},
        {sibling, false},
        {nested, false},
        {notImage, false},
        {screenshots() + QStringLiteral("/gone.png"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookup.isScreenshot(c.path), c.isScreenshot) << c.path.toStdString();
    // Seen from the linked folder, too.
    ScreenshotFolderLookup throughLink(dir.filePath(QStringLiteral("linked")));
    EXPECT_TRUE(throughLink.isScreenshot(shot));
}

TEST_F(ScreenshotFolderLookupTest, AFingerprintNamesTheScreenshotWithTheSameBytes)
{
    const QByteArray red = screenshotPng(Qt::red);
    const QByteArray blue = screenshotPng(Qt::blue);
    const QString redPath = save(screenshots(), QStringLiteral("red.png"), red);
    save(screenshots(), QStringLiteral("blue.jpg.txt"), blue); // not an image name

    ScreenshotFolderLookup lookup(screenshots());
    const auto record = lookup.screenshotRecord(fingerprintOf(red));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->file, QUrl::fromLocalFile(redPath));
    EXPECT_EQ(record->fingerprint, fingerprintOf(red));
    EXPECT_EQ(record->pasteboardType, QStringLiteral("public.png"));
    EXPECT_TRUE(record->capturedAt.isValid());
    EXPECT_FALSE(record->id.isNull());
    EXPECT_EQ(lookup.screenshotRecord(fingerprintOf(red))->id, record->id) << "one id per file";
    EXPECT_EQ(lookup.screenshotRecord(fingerprintOf(blue)), std::nullopt);
    EXPECT_EQ(lookup.screenshotRecord(QString()), std::nullopt);

    // The file changed: its new bytes are what counts.
    QFile::remove(redPath);
    save(screenshots(), QStringLiteral("red.png"), blue);
    EXPECT_EQ(lookup.screenshotRecord(fingerprintOf(red)), std::nullopt);
    EXPECT_TRUE(lookup.screenshotRecord(fingerprintOf(blue)).has_value());

    // Knowing the length, files of another length are not read at all; the others only once.
    ScreenshotFolderLookup sized(screenshots());
    const QByteArray longer = red + QByteArray(64, '\0');
    save(screenshots(), QStringLiteral("longer.png"), longer);
    EXPECT_EQ(sized.screenshotRecord(fingerprintOf(longer), longer.size())->file,
              QUrl::fromLocalFile(screenshots() + QStringLiteral("/longer.png")));
    EXPECT_EQ(sized.filesRead(), 1);
    EXPECT_EQ(sized.screenshotRecord(fingerprintOf(red), blue.size()), std::nullopt);
    EXPECT_EQ(sized.screenshotRecord(fingerprintOf(blue), blue.size())->file, QUrl::fromLocalFile(redPath));
    EXPECT_EQ(sized.filesRead(), 2);
    EXPECT_TRUE(sized.screenshotRecord(fingerprintOf(blue), blue.size()).has_value());
    EXPECT_EQ(sized.filesRead(), 2);

    ScreenshotFolderLookup missing(dir.filePath(QStringLiteral("no such folder")));
    EXPECT_EQ(missing.screenshotRecord(fingerprintOf(blue)), std::nullopt);
}

TEST_F(ScreenshotFolderLookupTest, TheHistoryRefersToACopiedScreenshotAndDeletingKeepsTheFile)
{
    const QByteArray shotBytes = screenshotPng(QColor(10, 200, 90));
    const QString shot = save(screenshots(), QStringLiteral("Screenshot.png"), shotBytes);
    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedPasteboard pasteboard;
    ScreenshotFolderLookup lookup(screenshots());
    ClipboardHistoryService::Environment environment;
    environment.pasteboard = &pasteboard;
    environment.scheduler = &scheduler;
    environment.clock = &scheduler;
    environment.storagePath = dir.filePath(QStringLiteral("history/clipboard-history.json"));
    environment.mediaFolder = dir.filePath(QStringLiteral("history/media"));
    ClipboardHistoryService service(std::move(environment));
    service.setScreenshotHistory(&lookup);
    service.start();

    vl::platform::PasteboardItem item;
    item.setData(QStringLiteral("image/png"), shotBytes);
    pasteboard.copyFromOtherApplication(item);
    scheduler.advance(450ms);
    ASSERT_EQ(service.entries().size(), 1u);
    const ClipboardEntry entry = service.entries().front();
    EXPECT_TRUE(entry.isScreenCapture);
    EXPECT_EQ(entry.mediaPath, shot);
    EXPECT_EQ(entry.sourcePath, shot);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("history/media"))).entryList(QDir::Files).isEmpty())
        << "no copy of a screenshot in the media folder";

    // Another image is kept in the media folder as ever.
    vl::platform::PasteboardItem other;
    other.setData(QStringLiteral("image/png"), screenshotPng(Qt::yellow));
    pasteboard.copyFromOtherApplication(other);
    scheduler.advance(450ms);
    ASSERT_EQ(service.entries().size(), 2u);
    EXPECT_FALSE(service.entries().front().isScreenCapture);

    service.deleteEntry(entry);
    EXPECT_EQ(service.entries().size(), 1u) << "the folder holds it, so the entry goes";
    EXPECT_TRUE(QFile::exists(shot)) << "the screenshot itself stays";
}

} // namespace
