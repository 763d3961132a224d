#pragma once

// The copies folder, where the desktop's screenshot tool saves (Pictures/Screenshots, else
// Pictures), and the placing of one copy of a screenshot or of a recording's take folder there
// under a free name: a file as "Shot.png", "Shot 2.png", ...; a take folder as its own name, then
// its start time with "-2", "-3", ... Nothing is ever replaced. The folder is asked for on the
// main thread; a copy into a folder already known may run on any thread.
#include "capabilities/screengrabs/history/screengrab_files.h"

#include <QString>

#include <functional>
#include <optional>

namespace vl::screengrabs {

class ScreengrabCopies {
public:
    ScreengrabCopies(std::function<QString()> folder, foundation::FileManager& fileManager);

    // Asked again at every copy.
    QString folder() const { return m_folder(); }
    // The new copy's path, or none when no copy was made (the source lies in the folder already
    // or is missing, the folder cannot be made, a copy failed, or 1000 names are taken).
    std::optional<QString> copy(const QString& source) const;
    // The same into a folder already known (empty: no copy); touches nothing but the files.
    static std::optional<QString> copyInto(const QString& source, const QString& folder,
                                           foundation::FileManager& fileManager);
    foundation::FileManager& fileManager() const { return *m_fileManager; }

    // "Shot.png", "Shot 2.png", ... for n = 1, 2, ...
    static QString numberedFileName(const QString& name, int number);
    // "T", "B-2", "B-3", ... where B is the part of a take folder's name before the first "-".
    static QString numberedFolderName(const QString& name, int number);

    // The name the file manager shows for a folder (the localized name of a special folder), else
    // its last path component.
    static QString folderDisplayName(const QString& path);

    static constexpr int largestNumber = 1000;

private:
    std::function<QString()> m_folder;
    foundation::FileManager* m_fileManager;
};

} // namespace vl::screengrabs
