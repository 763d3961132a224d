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
// temporary file cannot be created; the system error of a failed write, synchronisation or close;
// 512 (write-unknown) when the final rename fails. No temporary file is left behind on failure.
void writeFileAtomically(const QByteArray& bytes, const QString& destination,
                         FileManager& fileManager = FileManager::standard());

// Creates the folder (and what is missing above it) with permissions 0700. An existing folder is
// left as it is, permissions included. Throws FileError when a creation fails, for example when a
// file stands at the folder's path (17).
void createPrivateFolder(const QString& folder, FileManager& fileManager = FileManager::standard());

} // namespace vl::foundation
