#include "capabilities/screengrabs/history/screengrab_copies.h"

#include "foundation/file_manager.h"
#include "foundation/take_folder_name.h"

#include <QDir>
#include <QFileInfo>

#include <gio/gio.h>

namespace vl::screengrabs {

ScreengrabCopies::ScreengrabCopies(std::function<QString()> folder, foundation::FileManager& fileManager)
    : m_folder(std::move(folder))
    , m_fileManager(&fileManager)
{
}

QString ScreengrabCopies::numberedFileName(const QString& name, int number)
{
    if (number <= 1)
        return name;
    const int dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return name + u' ' + QString::number(number);
    return name.left(dot) + u' ' + QString::number(number) + name.mid(dot);
}

QString ScreengrabCopies::numberedFolderName(const QString& name, int number)
{
    if (number <= 1)
        return name;
    QString base = name;
    if (foundation::isTakeFolderName(name))
        base = name.section(u'-', 0, 0);
    return base + u'-' + QString::number(number);
}

QString ScreengrabCopies::folderDisplayName(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QString name = clean.section(u'/', -1);
    GFile* file = g_file_new_for_path(clean.toUtf8().constData());
    if (GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME, G_FILE_QUERY_INFO_NONE,
                                            nullptr, nullptr)) {
        if (const char* display = g_file_info_get_display_name(info))
            name = QString::fromUtf8(display);
        g_object_unref(info);
    }
    g_object_unref(file);
    return name.isEmpty() ? clean : name;
}

std::optional<QString> ScreengrabCopies::copy(const QString& source) const
{
    return copyInto(source, m_folder(), *m_fileManager);
}

std::optional<QString> ScreengrabCopies::copyInto(const QString& source, const QString& folder,
                                                  foundation::FileManager& fileManager)
{
    if (folder.isEmpty() || ScreengrabFiles::isInside(source, folder))
        return std::nullopt;
    if (!ScreengrabFiles::entryExists(source))
        return std::nullopt;
    const bool isFolder = ScreengrabFiles::isFolder(source);
    const QString name = QFileInfo(source).fileName();
    ScreengrabFiles::removeLeftovers(folder, fileManager);
    if (fileManager.createFolderWithIntermediates(folder) != 0)
        return std::nullopt;
    for (int n = 1; n <= largestNumber; ++n) {
        const QString candidate = isFolder ? numberedFolderName(name, n) : numberedFileName(name, n);
        const auto result = ScreengrabFiles::copy(source, folder + u'/' + candidate, fileManager);
        switch (result.kind) {
        case ScreengrabFilesResult::Kind::copied:
            return result.path;
        case ScreengrabFilesResult::Kind::failed:
            return std::nullopt;
        case ScreengrabFilesResult::Kind::exists:
            break;
        }
    }
    return std::nullopt;
}

} // namespace vl::screengrabs
