#pragma once

// The copies folder, where the desktop's screenshot tool saves (Pictures/Screenshots, else
// Pictures), and the placing of one copy of a screenshot or of a recording's take folder there
// under a free name.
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
    // The new copy's path, or none when no copy was made. It takes the source's name, or `name`
    // when one is given ("name", "name 2", ... while taken).
    std::optional<QString> copy(const QString& source, const QString& name = {}) const;

    // "Shot.png", "Shot 2.png", ... for n = 1, 2, ...
    static QString numberedFileName(const QString& name, int number);
    // "T", "B-2", "B-3", ... where B is the part of a take folder's name before the first "-".
    static QString numberedFolderName(const QString& name, int number);

    static constexpr int largestNumber = 1000;

private:
    std::function<QString()> m_folder;
    foundation::FileManager* m_fileManager;
};

} // namespace vl::screengrabs
