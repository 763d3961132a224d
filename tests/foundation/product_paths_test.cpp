#include "foundation/product_paths.h"

#include "platform/bundle_info.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

using namespace vl::foundation;

namespace {

StandardFolders foldersUnder(const QString& root)
{
    return {root + "/home/.local/share", root + "/home/Documents", root + "/tmp", root + "/home/.cache"};
}

TEST(ProductPathsTest, CurrentRootsResolveToTheXdgFolders)
{
    EXPECT_EQ(FileRoots::current(), FileRoots::standard());
    EXPECT_FALSE(FileRoots::current().trashFolder().has_value());

    const ProductPaths paths = ProductPaths::current();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    EXPECT_EQ(paths.vellumetFolder, data + "/Vellumet");
    EXPECT_EQ(paths.caches, cache + "/Vellumet");
    EXPECT_EQ(paths.translatedSpeechTemporary, QDir::tempPath() + "/Vellumet/TranslatedAudio");
    EXPECT_TRUE(paths.oldDocumentsFolder.endsWith("/Vellumet"));
    EXPECT_EQ(paths.leftInOldPlace, ProductPaths::itemsLeftAtLaunch());
}

TEST(ProductPathsTest, SandboxReplacesEveryStandardFolderAndOwnsTheTrash)
{
    const FileRoots roots{QString("/sandbox/app"), QString("/isolated")};
    const ProductPaths paths = ProductPaths::build("Vellumet", foldersUnder("/real"), roots, foldersUnder("/real"));
    EXPECT_EQ(paths.vellumetFolder, "/sandbox/app/data/Vellumet");
    EXPECT_EQ(paths.oldDocumentsFolder, "/sandbox/app/Documents/Vellumet");
    EXPECT_EQ(paths.translatedSpeechTemporary, "/sandbox/app/tmp/Vellumet/TranslatedAudio");
    EXPECT_EQ(paths.caches, "/sandbox/app/cache/Vellumet");
    EXPECT_EQ(roots.trashFolder(), QString("/sandbox/app/Trash"));
}

TEST(ProductPathsTest, IsolatedFoldersKeepTheirPathBelowTheRealFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const StandardFolders real = foldersUnder(dir.path());
    StandardFolders callers = real;
    callers.caches = real.caches + "/nested/deeper"; // below the real caches folder
    callers.documents = dir.path() + "/elsewhere";   // outside the real documents folder
    const FileRoots roots{std::nullopt, QString("/iso")};

    const ProductPaths paths = ProductPaths::build("Vellumet", callers, roots, real);
    EXPECT_EQ(paths.vellumetFolder, "/iso/data/Vellumet");
    EXPECT_EQ(paths.translatedSpeechTemporary, "/iso/tmp/Vellumet/TranslatedAudio");
    EXPECT_EQ(paths.caches, "/iso/cache/nested/deeper/Vellumet");
    EXPECT_EQ(paths.oldDocumentsFolder, dir.path() + "/elsewhere/Vellumet");
    EXPECT_EQ(roots.trashFolder(), QString("/iso/Trash"));
}

TEST(ProductPathsTest, ItemLocationsFollowTheLayoutAndTheLeftSet)
{
    ProductPaths paths = ProductPaths::build("Vellumet", foldersUnder("/r"), FileRoots::standard(), foldersUnder("/r"));
    const QString p = "/r/home/.local/share/Vellumet";
    const QString d = "/r/home/Documents/Vellumet";
    EXPECT_EQ(oldPath(VellumetFolderItem::dictationHistory, paths), d + "/recordings");
    EXPECT_EQ(newPath(VellumetFolderItem::dictationHistory, paths), p + "/dictation/recordings");
    EXPECT_EQ(oldPath(VellumetFolderItem::recordings, paths), d + "/captures");
    EXPECT_EQ(newPath(VellumetFolderItem::recordings, paths), p + "/screengrabs/recordings");
    EXPECT_EQ(oldPath(VellumetFolderItem::clipboardMedia, paths), p + "/clipboard-media");
    EXPECT_EQ(newPath(VellumetFolderItem::clipboardMedia, paths), p + "/clipboard_history/media");
    EXPECT_EQ(newPath(VellumetFolderItem::screencastRepositories, paths), p + "/screengrabs/screencast-repositories.json");

    EXPECT_EQ(currentPath(VellumetFolderItem::timers, paths), p + "/timers/timers.json");
    paths.leftInOldPlace.insert(VellumetFolderItem::timers);
    EXPECT_EQ(currentPath(VellumetFolderItem::timers, paths), p + "/timers.json");

    int folders = 0, documents = 0;
    QSet<QString> names;
    for (VellumetFolderItem item : vl::support::allCases<VellumetFolderItem>()) {
        folders += isFolderItem(item);
        documents += isDocumentsItem(item);
        names.insert(toString(item));
        EXPECT_EQ(vellumetFolderItemFromString(toString(item)), item);
        EXPECT_NE(oldPath(item, paths), newPath(item, paths));
    }
    EXPECT_EQ(folders, 4);
    EXPECT_EQ(documents, 2);
    EXPECT_EQ(names.size(), 16);
}

TEST(ProductPathsTest, EqualityIncludesTheLeftSet)
{
    const ProductPaths a = ProductPaths::build("Vellumet", foldersUnder("/r"), FileRoots::standard(), foldersUnder("/r"));
    ProductPaths b = ProductPaths::build("Vellumet", foldersUnder("/r"), FileRoots::standard(), foldersUnder("/r"));
    EXPECT_EQ(a, b);
    b.leftInOldPlace.insert(VellumetFolderItem::snippets);
    EXPECT_NE(a, b);
}

TEST(ProductPathsTest, CanonicalPathResolvesLinksAsFarAsThePathExists)
{
    EXPECT_EQ(ProductPaths::canonicalPath("/"), "/");
    EXPECT_EQ(ProductPaths::canonicalPath("/no-such-top/a/../b"), "/no-such-top/b");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(real + "/target/inner"));
    ASSERT_TRUE(QFile::link(real + "/target", real + "/link"));
    EXPECT_EQ(ProductPaths::canonicalPath(real + "/link/inner/not/yet.json"), real + "/target/inner/not/yet.json");
    EXPECT_EQ(ProductPaths::canonicalPath(real + "/link/./inner"), real + "/target/inner");
}

TEST(ProductPathsTest, VersionDescription)
{
    using vl::platform::BundleInfo;
    EXPECT_EQ(ProductPaths::versionDescription(BundleInfo::fromValues(
                  {{BundleInfo::versionKey, "2.3"}, {BundleInfo::buildKey, "417"}})),
              "Vellumet 2.3 (417)");
    EXPECT_EQ(ProductPaths::versionDescription(BundleInfo::fromValues({{BundleInfo::versionKey, "2.3"}})),
              "Vellumet 2.3");
    EXPECT_EQ(ProductPaths::versionDescription(BundleInfo::fromValues({{BundleInfo::buildKey, "417"}})),
              "Vellumet Unknown Version (417)");
}

TEST(ProductPathsTest, MascotImageIsFourteenHigh)
{
    EXPECT_EQ(ProductPaths::mascotImageSize({36, 18}), QSize(28, 14));
    EXPECT_EQ(ProductPaths::mascotImageSize({10, 0.5}), QSize(140, 14));
    EXPECT_EQ(ProductPaths::mascotImageSize({3, 4}), QSize(11, 14)); // 10.5 rounds away from zero

    QSystemTrayIcon item;
    EXPECT_FALSE(ProductPaths::setMascotImage(item, QImage()));
    EXPECT_TRUE(item.icon().isNull());
    QImage mascot(36, 18, QImage::Format_ARGB32);
    mascot.fill(Qt::black);
    EXPECT_TRUE(ProductPaths::setMascotImage(item, mascot));
    EXPECT_FALSE(item.icon().isNull());
    EXPECT_EQ(item.toolTip(), "Vellumet");
}

} // namespace
