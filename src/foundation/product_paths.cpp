#include "foundation/product_paths.h"

#include "platform/bundle_info.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>
#include <QSystemTrayIcon>

#include <cmath>
#include <mutex>

namespace vl::foundation {

namespace {

struct ItemLocations {
    VellumetFolderItem item;
    bool inDocuments; // old location under oldDocumentsFolder, else under vellumetFolder
    QStringList oldComponents;
    QStringList newComponents;
    bool isFolder;
};

const std::array<ItemLocations, 16>& itemTable()
{
    using I = VellumetFolderItem;
    using L = QStringList;
    static const std::array<ItemLocations, 16> table{{
        {I::dictationHistory, true, L{"recordings"}, L{"dictation", "recordings"}, true},
        {I::lastDictation, false, L{"last-dictation.txt"}, L{"dictation", "last-dictation.txt"}, false},
        {I::dictationModels, false, L{"DictationModels"}, L{"dictation", "models"}, true},
        {I::emojiRecents, false, L{"emoji-recent.json"}, L{"emoji_picker", "emoji-recent.json"}, false},
        {I::recentItems, false, L{"recent-items.json"}, L{"quick_search", "recent-items.json"}, false},
        {I::applicationUsage, false, L{"application-usage.json"}, L{"quick_search", "application-usage.json"}, false},
        {I::timers, false, L{"timers.json"}, L{"timers", "timers.json"}, false},
        {I::clipboardMedia, false, L{"clipboard-media"}, L{"clipboard_history", "media"}, true},
        {I::clipboardHistory, false, L{"clipboard-history.json"}, L{"clipboard_history", "clipboard-history.json"}, false},
        {I::recentTranslations, false, L{"recent-translations.json"}, L{"translations", "recent-translations.json"}, false},
        {I::snippets, false, L{"snippets.json"}, L{"snippets", "snippets.json"}, false},
        {I::coachingEvents, false, L{"coaching-events.json"}, L{"shortcut_coach", "coaching-events.json"}, false},
        {I::recordings, true, L{"captures"}, L{"screengrabs", "recordings"}, true},
        {I::recordingsIndex, false, L{"recordings.json"}, L{"screengrabs", "recordings.json"}, false},
        {I::recordingsIndexUnreadable, false, L{"recordings.unreadable.json"}, L{"screengrabs", "recordings.unreadable.json"}, false},
        {I::screencastRepositories, false, L{"screencast-repositories.json"}, L{"screengrabs", "screencast-repositories.json"}, false},
    }};
    return table;
}

const ItemLocations& locations(VellumetFolderItem item)
{
    return itemTable()[std::size_t(item)];
}

QString joined(const QString& base, const QStringList& components)
{
    QString path = base;
    for (const QString& component : components) {
        if (!path.endsWith(u'/'))
            path += u'/';
        path += component;
    }
    return path;
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString resolveStandardFolder(const QString& callers, const QString& defaults, const QString& standardName,
                              const FileRoots& roots)
{
    if (roots.sandbox)
        return joined(*roots.sandbox, {standardName});
    if (!roots.isolatedUserFolders)
        return callers;
    const QString p = ProductPaths::canonicalPath(callers);
    const QString r = ProductPaths::canonicalPath(defaults);
    const QString isolated = joined(*roots.isolatedUserFolders, {standardName});
    if (p == r)
        return isolated;
    const QString prefix = r == u"/" ? r : r + u'/';
    if (p.startsWith(prefix)) {
        const QStringList rest = p.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
        return joined(isolated, rest);
    }
    return callers;
}

std::mutex& itemsLeftMutex()
{
    static std::mutex mutex;
    return mutex;
}

QSet<VellumetFolderItem>& itemsLeftStorage()
{
    static QSet<VellumetFolderItem> items;
    return items;
}

} // namespace

QString toString(VellumetFolderItem item)
{
    using I = VellumetFolderItem;
    switch (item) {
    case I::dictationHistory: return QStringLiteral("dictationHistory");
    case I::lastDictation: return QStringLiteral("lastDictation");
    case I::dictationModels: return QStringLiteral("dictationModels");
    case I::emojiRecents: return QStringLiteral("emojiRecents");
    case I::recentItems: return QStringLiteral("recentItems");
    case I::applicationUsage: return QStringLiteral("applicationUsage");
    case I::timers: return QStringLiteral("timers");
    case I::clipboardMedia: return QStringLiteral("clipboardMedia");
    case I::clipboardHistory: return QStringLiteral("clipboardHistory");
    case I::recentTranslations: return QStringLiteral("recentTranslations");
    case I::snippets: return QStringLiteral("snippets");
    case I::coachingEvents: return QStringLiteral("coachingEvents");
    case I::recordings: return QStringLiteral("recordings");
    case I::recordingsIndex: return QStringLiteral("recordingsIndex");
    case I::recordingsIndexUnreadable: return QStringLiteral("recordingsIndexUnreadable");
    case I::screencastRepositories: return QStringLiteral("screencastRepositories");
    }
    return {};
}

std::optional<VellumetFolderItem> vellumetFolderItemFromString(QStringView rawValue)
{
    return support::fromString<VellumetFolderItem>(rawValue);
}

StandardFolders StandardFolders::system()
{
    StandardFolders folders;
    folders.applicationSupport = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    folders.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folders.documents.isEmpty())
        folders.documents = QDir::homePath() + QStringLiteral("/Documents");
    folders.temporary = QDir::tempPath();
    folders.caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return folders;
}

const FileRoots& FileRoots::standard()
{
    static const FileRoots roots{};
    return roots;
}

const FileRoots& FileRoots::current()
{
    // A function-local static: initialised once, thread-safely, on first use.
    static const FileRoots roots = standard();
    return roots;
}

std::optional<QString> FileRoots::trashFolder() const
{
    if (sandbox)
        return joined(*sandbox, {standard_name::trash});
    if (isolatedUserFolders)
        return joined(*isolatedUserFolders, {standard_name::trash});
    return std::nullopt;
}

ProductPaths ProductPaths::build(const QString& folderName, const StandardFolders& callers, const FileRoots& roots,
                                 const StandardFolders& defaults)
{
    const auto resolve = [&](QString StandardFolders::*field, const QString& standardName) {
        return withoutTrailingSlash(resolveStandardFolder(callers.*field, defaults.*field, standardName, roots));
    };
    ProductPaths paths;
    paths.vellumetFolder = joined(resolve(&StandardFolders::applicationSupport, standard_name::applicationSupport),
                                  {folderName});
    paths.oldDocumentsFolder = joined(resolve(&StandardFolders::documents, standard_name::documents), {folderName});
    paths.translatedSpeechTemporary = joined(resolve(&StandardFolders::temporary, standard_name::temporary),
                                             {folderName, QStringLiteral("TranslatedAudio")});
    paths.caches = joined(resolve(&StandardFolders::caches, standard_name::caches), {folderName});
    return paths;
}

ProductPaths ProductPaths::current()
{
    const StandardFolders system = StandardFolders::system();
    ProductPaths paths = build(QStringLiteral("Vellumet"), system, FileRoots::current(), system);
    paths.leftInOldPlace = itemsLeftAtLaunch();
    return paths;
}

QSet<VellumetFolderItem> ProductPaths::itemsLeftAtLaunch()
{
    std::lock_guard lock(itemsLeftMutex());
    return itemsLeftStorage();
}

void ProductPaths::publishItemsLeftAtLaunch(const QSet<VellumetFolderItem>& items)
{
    std::lock_guard lock(itemsLeftMutex());
    itemsLeftStorage() = items;
}

QString ProductPaths::canonicalPath(const QString& path)
{
    QString remaining = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QStringList missing;
    while (remaining != u"/" && !QFileInfo::exists(remaining)) {
        const qsizetype slash = remaining.lastIndexOf(u'/');
        missing.prepend(remaining.mid(slash + 1));
        remaining = slash <= 0 ? QStringLiteral("/") : remaining.left(slash);
    }
    QString resolved = QFileInfo(remaining).canonicalFilePath();
    if (resolved.isEmpty()) // vanished between the two calls
        resolved = remaining;
    return joined(resolved, missing);
}

QString ProductPaths::versionDescription(const platform::BundleInfo& bundle)
{
    const QString version = bundle.version().value_or(QStringLiteral("Unknown Version"));
    const std::optional<QString> build = bundle.build();
    if (build && !build->isEmpty())
        return QStringLiteral("Vellumet ") + version + QStringLiteral(" (") + *build + u')';
    return QStringLiteral("Vellumet ") + version;
}

QSize ProductPaths::mascotImageSize(QSizeF imageSize)
{
    constexpr double height = 14;
    const double sourceHeight = imageSize.height() <= 1 ? 1 : imageSize.height();
    return QSize(int(std::round(imageSize.width() * height / sourceHeight)), int(height));
}

bool ProductPaths::setMascotImage(QSystemTrayIcon& item, const QImage& mascot)
{
    if (mascot.isNull())
        return false;
    const QSize size = mascotImageSize(mascot.size());
    QIcon icon(QPixmap::fromImage(mascot.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // The desktop's equivalent of a template image: the panel may recolour it to match its theme.
    icon.setIsMask(true);
    item.setIcon(icon);
    item.setToolTip(QStringLiteral("Vellumet"));
    return true;
}

QString oldPath(VellumetFolderItem item, const ProductPaths& paths)
{
    const ItemLocations& l = locations(item);
    return joined(l.inDocuments ? paths.oldDocumentsFolder : paths.vellumetFolder, l.oldComponents);
}

QString newPath(VellumetFolderItem item, const ProductPaths& paths)
{
    return joined(paths.vellumetFolder, locations(item).newComponents);
}

QString currentPath(VellumetFolderItem item, const ProductPaths& paths)
{
    return paths.leftInOldPlace.contains(item) ? oldPath(item, paths) : newPath(item, paths);
}

bool isFolderItem(VellumetFolderItem item)
{
    return locations(item).isFolder;
}

bool isDocumentsItem(VellumetFolderItem item)
{
    return locations(item).inDocuments;
}

} // namespace vl::foundation
