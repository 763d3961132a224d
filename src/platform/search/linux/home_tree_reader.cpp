#include "platform/search/linux/home_tree_reader.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

namespace vl::platform {

std::size_t HomeTreeReader::read(FileNameTable& table, FileNameTable::EntryId folder, const std::string& path,
                                 const WatchFolder& watchFolder)
{
    std::size_t added = 0;
    std::vector<std::pair<FileNameTable::EntryId, std::string>> pending{{folder, path}};
    while (!pending.empty()) {
        auto [id, folderPath] = std::move(pending.back());
        pending.pop_back();
        if (watchFolder)
            watchFolder(id, folderPath);
        const int fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (isHidden(name)) // also "." and ".."
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                isFolder = S_ISDIR(info.st_mode);
            }
            const FileNameTable::EntryId child = table.add(id, name, isFolder);
            ++added;
            if (isFolder) {
                std::string childPath = folderPath;
                childPath += '/';
                childPath += name;
                pending.emplace_back(child, std::move(childPath));
            }
        }
        ::closedir(dir);
    }
    return added;
}

std::size_t HomeTreeReader::readAll(FileNameTable& table, const WatchFolder& watchFolder)
{
    table.clear();
    const QByteArray root = QFile::encodeName(table.rootPath());
    return read(table, FileNameTable::root, std::string(root.constData(), std::size_t(root.size())), watchFolder);
}

} // namespace vl::platform
