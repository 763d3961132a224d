// Downloaded updates: the signature is pure Ed25519 over the whole file, and the archive filter
// refuses every hostile entry without touching anything outside the destination.
#include "maintenance/update_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

using vl::maintenance::UpdateArchiveRefusal;

namespace vl::test {
namespace {

struct ArchiveEntrySpec {
    QByteArray path;
    mode_t type = AE_IFREG;
    QByteArray content;
    QByteArray linkTarget; // symbolic link target, or hard link source
    bool hardLink = false;
};

void writeTarGz(const QString& path, const std::vector<ArchiveEntrySpec>& entries)
{
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto& wanted : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, wanted.path.constData());
        if (wanted.hardLink) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, wanted.linkTarget.constData());
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, wanted.type);
            if (wanted.type == AE_IFLNK)
                archive_entry_set_symlink(entry, wanted.linkTarget.constData());
            archive_entry_set_size(entry, wanted.type == AE_IFREG ? wanted.content.size() : 0);
        }
        archive_entry_set_perm(entry, wanted.type == AE_IFDIR ? 0755 : 0644);
        archive_write_header(writer, entry);
        if (wanted.type == AE_IFREG && !wanted.hardLink && !wanted.content.isEmpty())
            archive_write_data(writer, wanted.content.constData(), static_cast<size_t>(wanted.content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

QStringList listTree(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

TEST(UpdateArchiveTest, HostileArchivesAreRefusedAndNothingOutsideChanges)
{
    struct Case {
        const char* name;
        std::vector<ArchiveEntrySpec> entries;
        UpdateArchiveRefusal refusal;
    };
    const ArchiveEntrySpec good{"vellumet", AE_IFREG, "binary", {}, false};
    const Case cases[] = {
        {"absolute path", {good, {"/tmp/vl-evil", AE_IFREG, "x", {}, false}}, UpdateArchiveRefusal::absolutePath},
        {"parent reference", {good, {"share/../../outside", AE_IFREG, "x", {}, false}},
         UpdateArchiveRefusal::parentReference},
        {"bare parent", {{"..", AE_IFDIR, {}, {}, false}}, UpdateArchiveRefusal::parentReference},
        {"character device", {good, {"dev", AE_IFCHR, {}, {}, false}}, UpdateArchiveRefusal::specialFile},
        {"block device", {good, {"disk", AE_IFBLK, {}, {}, false}}, UpdateArchiveRefusal::specialFile},
        {"fifo", {good, {"pipe", AE_IFIFO, {}, {}, false}}, UpdateArchiveRefusal::specialFile},
        {"hard link", {good, {"again", AE_IFREG, {}, "vellumet", true}}, UpdateArchiveRefusal::hardLink},
        {"absolute link", {good, {"passwd", AE_IFLNK, {}, "/etc/passwd", false}},
         UpdateArchiveRefusal::escapingLink},
        {"climbing link", {good, {"share/up", AE_IFLNK, {}, "../../..", false}}, UpdateArchiveRefusal::escapingLink},
        {"link through an earlier link to the root",
         {good, {"a/b/c/d/e/f", AE_IFDIR, {}, {}, false}, {"a/b/c/d/e/f/s", AE_IFLNK, {}, "../../../../../..", false},
          {"a/b/c/d/e/f/t", AE_IFLNK, {}, "s/../../../../../../../etc", false}},
         UpdateArchiveRefusal::escapingLink},
        {"a later link turns an earlier way outside",
         {good, {"a", AE_IFLNK, {}, "b/..", false}, {"b", AE_IFLNK, {}, ".", false}}, UpdateArchiveRefusal::escapingLink},
        {"link chain that stays inside",
         {good, {"share", AE_IFDIR, {}, {}, false}, {"lib", AE_IFLNK, {}, "share", false},
          {"lib2", AE_IFLNK, {}, "lib/../vellumet", false}},
         UpdateArchiveRefusal::none},
        {"write through a link", {good, {"lib", AE_IFLNK, {}, "share", false}, {"lib/x", AE_IFREG, "x", {}, false}},
         UpdateArchiveRefusal::belowLink},
        {"entry replaces a file", {good, {"vellumet", AE_IFREG, "again", {}, false}}, UpdateArchiveRefusal::duplicate},
        {"link replaces a file", {good, {"vellumet", AE_IFLNK, {}, "share", false}}, UpdateArchiveRefusal::duplicate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString archivePath = home.filePath(QStringLiteral("update.tar.gz"));
        writeTarGz(archivePath, c.entries);
        const QString outside = home.filePath(QStringLiteral("outside"));
        QFile(outside).open(QIODevice::WriteOnly);
        const QString destination = home.filePath(QStringLiteral("dest/0.2.0.partial"));
        ASSERT_TRUE(QDir().mkpath(destination));
        const QStringList before = listTree(home.path());
        EXPECT_EQ(toString(vl::maintenance::extractUpdateArchive(archivePath, destination)), toString(c.refusal));
        QDir(destination).removeRecursively();
        QStringList after = listTree(home.path());
        after.append(QStringLiteral("dest/0.2.0.partial"));
        after.sort();
        EXPECT_EQ(after, before) << "nothing outside the destination changes";
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/vl-evil")));
    }
}

TEST(UpdateArchiveTest, CapsOnEntriesAndSizesHold)
{
    QTemporaryDir home;
    const QString archivePath = home.filePath(QStringLiteral("update.tar.gz"));
    writeTarGz(archivePath, {{"a", AE_IFREG, QByteArray(4096, 'a'), {}, false}, {"b", AE_IFREG, "b", {}, false},
                             {"c", AE_IFREG, "c", {}, false}});
    const auto extract = [&](vl::maintenance::UpdateArchiveLimits limits) {
        const QString destination = home.filePath(QStringLiteral("d"));
        QDir(destination).removeRecursively();
        QDir().mkpath(destination);
        return vl::maintenance::extractUpdateArchive(archivePath, destination, limits);
    };
    EXPECT_EQ(extract({.maximumEntries = 2}), UpdateArchiveRefusal::tooMany);
    EXPECT_EQ(extract({.maximumEntryBytes = 1000}), UpdateArchiveRefusal::tooLarge);
    EXPECT_EQ(extract({.maximumTotalBytes = 4097}), UpdateArchiveRefusal::tooLarge);
    EXPECT_EQ(extract({}), UpdateArchiveRefusal::none);
}

TEST(UpdateArchiveTest, AWellFormedReleaseUnpacksWithItsLinksAndInfo)
{
    QTemporaryDir home;
    const QString archivePath = home.filePath(QStringLiteral("update.tar.gz"));
    writeTarGz(archivePath,
               {{"share", AE_IFDIR, {}, {}, false},
                {"share/vellumet", AE_IFDIR, {}, {}, false},
                {"share/vellumet/Info.json", AE_IFREG,
                 R"({"CFBundleShortVersionString":"0.2.0","VLInstallation":"user"})", {}, false},
                {"./vellumet", AE_IFREG, "#!/bin/sh\n", {}, false},
                {"lib/libx.so.1", AE_IFREG, "elf", {}, false},
                {"lib/libx.so", AE_IFLNK, {}, "libx.so.1", false}});
    const QString destination = home.filePath(QStringLiteral("0.2.0.partial"));
    QDir().mkpath(destination);
    ASSERT_EQ(vl::maintenance::extractUpdateArchive(archivePath, destination), UpdateArchiveRefusal::none);
    EXPECT_EQ(QFileInfo(destination + QStringLiteral("/lib/libx.so")).symLinkTarget(),
              destination + QStringLiteral("/lib/libx.so.1"));
    const auto info = vl::maintenance::UpdateReleaseInfo::read(destination);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, QStringLiteral("0.2.0"));
    EXPECT_EQ(info->installation, QStringLiteral("user"));
}

TEST(UpdateArchiveTest, TheSignatureCoversEveryByteWithTheGivenKeyOnly)
{
    ASSERT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
    unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(otherPublic, otherSecret);

    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("update.tar.gz"));
    const QByteArray content = QByteArray(300000, 'u') + "end";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QByteArray signature(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(content.constData()), static_cast<size_t>(content.size()),
                         secretKey);
    const QByteArray key(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    const QByteArray other(reinterpret_cast<const char*>(otherPublic), sizeof otherPublic);
    EXPECT_TRUE(vl::maintenance::verifyUpdateSignature(path, signature, key));
    EXPECT_FALSE(vl::maintenance::verifyUpdateSignature(path, signature, other));
    EXPECT_FALSE(vl::maintenance::verifyUpdateSignature(path, signature.left(63), key));
    EXPECT_FALSE(vl::maintenance::verifyUpdateSignature(home.filePath(QStringLiteral("missing")), signature, key));

    // One byte changed at the very end.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(content.size() - 1);
    file.write("E");
    file.close();
    EXPECT_FALSE(vl::maintenance::verifyUpdateSignature(path, signature, key));
}

} // namespace
} // namespace vl::test
