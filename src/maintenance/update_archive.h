#pragma once

// A downloaded update: its Ed25519 signature is checked over the whole file before anything reads
// it, then its archive is unpacked with a strict entry filter: only regular files, folders and
// symbolic links that stay inside the destination; no absolute path, no "..", no device, fifo,
// socket or hard link, no entry below a symbolic link, and caps on entries, sizes and name length.
#include <QByteArray>
#include <QString>

#include <optional>

namespace vl::maintenance {

// Pure Ed25519 over the mapped file (not the pre-hashed variant). False when the file cannot be
// read, the signature is not 64 bytes or the key not 32.
bool verifyUpdateSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

struct UpdateArchiveLimits {
    qint64 maximumEntries = 20000;
    qint64 maximumTotalBytes = 2LL * 1024 * 1024 * 1024;
    qint64 maximumEntryBytes = 1024LL * 1024 * 1024;
    int maximumPathLength = 1024;
};

enum class UpdateArchiveRefusal {
    none,
    unreadable,
    absolutePath,
    parentReference,
    specialFile, // device, fifo, socket
    hardLink,
    escapingLink,
    belowLink,
    tooMany,
    tooLarge,
    duplicate,
    writeFailed,
};
QString toString(UpdateArchiveRefusal refusal);

// Unpacks `archivePath` into `destination`, which must exist and be empty. On a refusal the caller
// removes the destination; nothing outside it has been touched.
UpdateArchiveRefusal extractUpdateArchive(const QString& archivePath, const QString& destination,
                                          const UpdateArchiveLimits& limits = {});

// What the unpacked release says of itself (share/vellumet/Info.json).
struct UpdateReleaseInfo {
    QString version;      // CFBundleShortVersionString
    QString installation; // VLInstallation: "user", "package" or empty

    static std::optional<UpdateReleaseInfo> read(const QString& releaseFolder);
};

} // namespace vl::maintenance
