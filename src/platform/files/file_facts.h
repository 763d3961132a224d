#pragma once

// What the file system says of one entry, as far as it matters for moving it to the Trash. Every
// fact is optional: none when it could not be read. The entry itself is looked at, never what a
// symbolic link points to.
#include <QString>

#include <optional>

namespace vl::platform {

struct FileFacts {
    std::optional<bool> isRegularFile;
    std::optional<bool> isDirectory;
    std::optional<bool> isSymbolicLink;
    // A file that stands for another the way a symbolic link does but is a file of its own; Linux
    // file systems have none, so this is false whenever the entry could be read.
    std::optional<bool> isAliasFile;
    // The entry is the root of a mounted file system.
    std::optional<bool> isVolume;
    std::optional<bool> isWritable;
    std::optional<bool> volumeIsLocal;
    std::optional<bool> volumeIsInternal;
    std::optional<bool> volumeIsRemovable;
    std::optional<bool> volumeIsEjectable;
    std::optional<bool> volumeIsReadOnly;
    // The inode's immutable flag (chattr +i): nobody may change, rename or remove it.
    std::optional<bool> isUserImmutable;
    // The inode's append-only flag (chattr +a): it may not be renamed or removed either.
    std::optional<bool> isSystemImmutable;

    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

// Reads the facts of the entry at `path` (an absolute path). Returns none when the entry cannot be
// examined at all (it is missing or a folder on its way cannot be searched).
std::optional<FileFacts> readFileFacts(const QString& path);

} // namespace vl::platform
