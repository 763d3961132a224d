#pragma once

// The file calls of the data stores, behind one overridable object so that tests can make any
// single step fail (the test machines run as root, where permissions provoke nothing). Every call
// returns 0 or the system error number and throws nothing; the callers turn errors into FileError.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

namespace vl::foundation {

class FileManager {
public:
    virtual ~FileManager() = default;

    // The process's file manager: the system's calls as they are.
    static FileManager& standard();

    // Status of the entry itself (a final link is not followed).
    virtual int status(const QString& path, struct stat* result);
    // One folder; its parent must exist. `mode` is applied exactly (not reduced by the umask).
    virtual int makeFolder(const QString& path, mode_t mode);
    // A new file for writing only; fails when any entry exists at `path`.
    virtual int createExclusively(const QString& path, mode_t mode, int* descriptor);
    virtual int writeAll(int descriptor, const QByteArray& bytes);
    virtual int synchronise(int descriptor);
    virtual int close(int descriptor);
    // Replaces an existing destination in one step.
    virtual int rename(const QString& from, const QString& to);
    // Never replaces an existing destination (17 when one exists).
    virtual int renameExclusively(const QString& from, const QString& to);
    // A file or link is unlinked; a folder is removed with everything in it.
    virtual int removeItem(const QString& path);
    // Permissions of the entry itself, not following a final link.
    virtual int setPermissions(const QString& path, mode_t mode);
    // Names of the folder's entries, "." and ".." left out, in no particular order.
    virtual int contentsOfFolder(const QString& path, QStringList* names);
    // Reads a regular file of at most maximumDataFileSize bytes. Anything else is refused without
    // waiting on it: a folder with 21 (EISDIR), a pipe, socket or device with 95 (ENOTSUP), a
    // larger file with 27 (EFBIG).
    virtual int readFile(const QString& path, QByteArray* bytes);
    // Makes a finished rename inside the folder durable; failures are of no consequence.
    virtual void synchroniseFolder(const QString& path);

    // Creates the folder and every missing folder above it. Intermediate folders get the default
    // permissions; the folder itself gets `mode` when given. An existing folder is fine (its
    // permissions are left alone); an existing entry that is not a folder fails with 17 (EEXIST)
    // at the folder itself or 20 (ENOTDIR) above it.
    int createFolderWithIntermediates(const QString& path, mode_t mode = defaultFolderMode);

    static constexpr mode_t defaultFolderMode = 0777; // reduced by the umask
    // The largest data file a store reads: far above what any feature writes, low enough that a
    // runaway or planted file cannot take the memory of the program.
    static constexpr qint64 maximumDataFileSize = qint64(64) << 20;
};

// The reading of FileManager::readFile with a cap of the caller's (for files other than data
// stores, such as the settings). Returns 0 or the error number.
int readRegularFile(const QString& path, qint64 maximumSize, QByteArray* bytes);

} // namespace vl::foundation
