#include "core/image_file.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using vl::core::ImageFile;

namespace {

class ImageFileTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }
    // A sparse file of the given size: only its length matters to the size limit.
    QString writeSized(const QString& name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST(ImageFileKindTest, FixedOrderOfKinds)
{
    const auto& all = ImageFile::Kind::all();
    ASSERT_EQ(all.size(), 5u);
    const QStringList types{QStringLiteral("public.png"), QStringLiteral("public.jpeg"), QStringLiteral("public.heic"),
                            QStringLiteral("com.compuserve.gif"), QStringLiteral("public.tiff")};
    const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("heic"),
                                 QStringLiteral("gif"), QStringLiteral("tiff")};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].pasteboardType, types[qsizetype(i)]);
        EXPECT_EQ(all[i].fileExtension, extensions[qsizetype(i)]);
        EXPECT_TRUE(all[i].fileExtensions.contains(all[i].fileExtension));
    }
}

TEST(ImageFileKindTest, KindFromFileName)
{
    struct Case {
        QString path;
        std::optional<QString> pasteboardType;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("/tmp/Photo.JPEG"), QStringLiteral("public.jpeg")},
        {QStringLiteral("/tmp/photo.jpg"), QStringLiteral("public.jpeg")},
        {QStringLiteral("/tmp/scan.tif"), QStringLiteral("public.tiff")},
        {QStringLiteral("/tmp/scan.TIFF"), QStringLiteral("public.tiff")},
        {QStringLiteral("/tmp/a.b/shot.png"), QStringLiteral("public.png")},
        {QStringLiteral("/tmp/x.tar.gif"), QStringLiteral("com.compuserve.gif")},
        {QStringLiteral("/tmp/live.HEIC"), QStringLiteral("public.heic")},
        {QStringLiteral("/tmp/image.webp"), std::nullopt},
        {QStringLiteral("/tmp/png"), std::nullopt},
        {QStringLiteral("/tmp/a.png/noextension"), std::nullopt},
        {QStringLiteral("/tmp/trailing."), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto byPath = ImageFile::Kind::forPath(c.path);
        const auto byURL = ImageFile::Kind::forURL(QUrl::fromLocalFile(c.path));
        EXPECT_EQ(byPath, byURL);
        ASSERT_EQ(byPath.has_value(), c.pasteboardType.has_value());
        if (byPath) {
            EXPECT_EQ(byPath->pasteboardType, *c.pasteboardType);
        }
    }
    EXPECT_EQ(ImageFile::Kind::forPath(QStringLiteral("scan.tif"))->fileExtension, QStringLiteral("tiff"));
}

TEST_F(ImageFileTest, LoadsTheBytesUnchanged)
{
    const QByteArray bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
    const QString path = write(QStringLiteral("shot.PNG"), bytes);
    const auto image = ImageFile::load(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data, bytes);
    EXPECT_EQ(image->kind, ImageFile::Kind::all()[0]);
    // Kept images stay in memory: a small file must not hold a buffer sized for the limit.
    EXPECT_LT(image->data.capacity(), 1024);
    EXPECT_EQ(ImageFile::load(QUrl::fromLocalFile(path)), image);
    // The kind comes from the name alone: any bytes load.
    EXPECT_EQ(ImageFile::load(write(QStringLiteral("text.gif"), "hello"))->data, QByteArray("hello"));
}

TEST_F(ImageFileTest, RefusesWhatItCannotOrMustNotRead)
{
    const QByteArray bytes("GIF89a");
    struct Case {
        const char* name;
        QString path;
    };
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
    const std::vector<Case> cases = {
        {"empty file", write(QStringLiteral("empty.png"), QByteArray())},
        {"no image extension", write(QStringLiteral("image.webp"), bytes)},
        {"no extension", write(QStringLiteral("image"), bytes)},
        {"missing file", dir.filePath(QStringLiteral("missing.png"))},
        {"a folder", dir.filePath(QStringLiteral("folder.png"))},
        {"inside a missing folder", dir.filePath(QStringLiteral("nowhere/shot.png"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageFile::load(c.path), std::nullopt);
    }
    EXPECT_EQ(ImageFile::load(QUrl(QStringLiteral("https://example.com/shot.png"))), std::nullopt);
}

TEST_F(ImageFileTest, SizeLimitIsFiftyMebibytes)
{
    EXPECT_EQ(ImageFile::maximumByteCount, 52'428'800);
    const auto atLimit = ImageFile::load(writeSized(QStringLiteral("limit.tiff"), ImageFile::maximumByteCount));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->data.size(), ImageFile::maximumByteCount);
    EXPECT_EQ(ImageFile::load(writeSized(QStringLiteral("over.tiff"), ImageFile::maximumByteCount + 1)), std::nullopt);
}

TEST(ImageFileFingerprintTest, LowerCaseHexadecimalOfTheDigest)
{
    EXPECT_EQ(ImageFile::fingerprint(QByteArray("\x00\xab", 2)), QStringLiteral("image:00ab"));
    EXPECT_EQ(ImageFile::fingerprint(QByteArray()), QStringLiteral("image:"));
    const QByteArray digest = QCryptographicHash::hash("abc", QCryptographicHash::Sha256);
    EXPECT_EQ(ImageFile::fingerprint(digest),
              QStringLiteral("image:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}
