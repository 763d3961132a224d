#pragma once

// Data files are replaced whole and never seen half written, even when the program is killed or
// the machine loses power during a save; folders that hold the user's data are readable by the
// user alone.
#include "foundation/file_error.h"
#include "foundation/file_manager.h"

#include <QByteArray>
#include <QString>

namespace vl::foundation {

// Writes `bytes` to a hidden ".<name>.<UUID>.tmp" file beside `destination` (created exclusively,
// permissions 0600), synchronises it to storage and renames it over the destination. The
// destination holds either its old contents or the complete new ones at every moment.
// Throws FileError: the folder creation's error as it comes; 513 (write-no-permission) when the
// temporary file may not be created (13 or 1), the system error otherwise (a full disk, a
// read-only file system); the system error of a failed write, synchronisation or close;
// 512 (write-unknown) when the final rename fails. No temporary file is left behind on failure.
void writeFileAtomically(const QByteArray& bytes, const QString& destination,
                         FileManager& fileManager = FileManager::standard());

// Creates the folder (and what is missing above it) with permissions 0700. An existing folder is
// left as it is, permissions included. Throws FileError when a creation fails, for example when a
// file stands at the folder's path (17); that case is logged, since no store can work below it.
void createPrivateFolder(const QString& folder, FileManager& fileManager = FileManager::standard());

// A temporary file older than this was left by a save that never finished.
constexpr qint64 staleTemporaryAgeSeconds = 60;

// Removes from `folder` the writer's temporary files (".<name>.<UUID>.tmp") that saves killed
// mid-way left, once they are older than staleTemporaryAgeSeconds. Returns how many went.
int removeStaleTemporaryFiles(const QString& folder, FileManager& fileManager = FileManager::standard());

} // namespace vl::foundation
