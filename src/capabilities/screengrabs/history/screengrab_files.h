#pragma once

// File operations of ScreenGrabs that never replace an existing item: a file or folder copied to
// an exact destination (a clone first, else a copy under a hidden temporary name that is verified
// and renamed into place exclusively), removal of leftovers of interrupted copies, and the test
// whether a path lies directly in a folder.
//
// Copies never follow a symbolic link: a link inside a copied folder is copied as a link, and a
// source that is itself a link is refused (the user's folders may hold links planted anywhere).
#include <QString>

#include <functional>

namespace vl::foundation {
class FileManager;
}

namespace vl::screengrabs {

struct ScreengrabFilesResult {
    enum class Kind { copied, failed, exists };
    Kind kind = Kind::failed;
    // copied: the destination.
    QString path;
    // failed: a system error number.
    int code = 0;

    static ScreengrabFilesResult copied(QString path) { return {Kind::copied, std::move(path), 0}; }
    static ScreengrabFilesResult failed(int code) { return {Kind::failed, {}, code}; }
    static ScreengrabFilesResult exists() { return {Kind::exists, {}, 0}; }

    friend bool operator==(const ScreengrabFilesResult&, const ScreengrabFilesResult&) = default;
};

class ScreengrabFiles {
public:
    // A first step of a copy: (source, destination) -> 0 or a system error number.
    using FirstStep = std::function<int(const QString& source, const QString& destination)>;

    static ScreengrabFilesResult copy(const QString& source, const QString& destination,
                                      foundation::FileManager& fileManager);
    // As copy, with `firstStep` in place of the clone. Never removes the source.
    static ScreengrabFilesResult move(const QString& source, const QString& destination,
                                      foundation::FileManager& fileManager, const FirstStep& firstStep);
    // Removes the hidden ".<name>.vellumet-moving" leftovers in the folder; returns how many went.
    static int removeLeftovers(const QString& folder, foundation::FileManager& fileManager);
    static bool isLeftoverName(const QString& name);
    // Whether `path` lies directly in `folder` (by cleaned paths, else by canonical paths).
    static bool isInside(const QString& path, const QString& folder);

    // The clone call (FICLONE) for a regular file, never following a link; 0 or an error number.
    // Folders are never cloned (EISDIR), so they go through the verified copy.
    static int clone(const QString& source, const QString& destination);
    // Copies a file, a link (as a link) or a folder (whole) to a destination that must not exist;
    // 0 or an error number. Nothing is followed.
    static int copyItem(const QString& source, const QString& destination);
    // Whether two items hold the same: files by bytes, links by target, folders by the same names
    // with equal items. Links are never followed.
    static bool contentsEqual(const QString& first, const QString& second);
    // Whether anything (also a dangling link) stands at the path.
    static bool entryExists(const QString& path);
    static bool isFolder(const QString& path);
};

} // namespace vl::screengrabs
