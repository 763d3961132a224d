#pragma once

// The file operations of an application installation on the local file system, shared by the
// Linux and the simulated installation (the simulated one adds its injected failures on top).
#include <QString>

namespace vl::platform::installation_files {

bool itemExists(const QString& path);
bool isWritable(const QString& path);
bool makeFolder(const QString& path);
// Copies a file, a symbolic link (as a link) or a folder with everything in it; `to` must not
// exist. A failed copy leaves nothing at `to`.
bool copyItem(const QString& from, const QString& to);
bool moveItem(const QString& from, const QString& to);
bool removeItem(const QString& path);
bool removeEmptyFolder(const QString& path);
// Removes the extended attribute from the item and from everything inside it, without following
// symbolic links; errors are ignored.
void removeAttributeDeep(const QString& path, const char* attributeName);

} // namespace vl::platform::installation_files
