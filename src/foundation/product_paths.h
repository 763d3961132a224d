#pragma once

// Where every data file of the program lives.
//
// The user's standard folders are found through StandardFolders (on Linux the XDG data home for the
// Mac's "Application Support", the documents folder, the temporary folder and the XDG cache
// home); FileRoots may re-root them, which is how tests and a sandboxed install see their own
// tree. ProductPaths turns them into the product's folders, and VellumetFolderItem names the
// sixteen data entries that moved from a flat layout into per-feature subfolders, with both
// locations. Building paths creates nothing on disk; stores create their folders when they write.
#include "support/enum_names.h"

#include <QHash>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

class QSystemTrayIcon;
class QImage;

namespace vl::platform {
class BundleInfo;
}

namespace vl::foundation {

enum class VellumetFolderItem {
    dictationHistory,
    lastDictation,
    dictationModels,
    emojiRecents,
    recentItems,
    applicationUsage,
    timers,
    clipboardMedia,
    clipboardHistory,
    recentTranslations,
    snippets,
    coachingEvents,
    recordings,
    recordingsIndex,
    recordingsIndexUnreadable,
    screencastRepositories,
};

// Declaration order, which is also the order of the launch move.
constexpr std::array<VellumetFolderItem, 16> allCasesOf(VellumetFolderItem)
{
    using I = VellumetFolderItem;
    return {I::dictationHistory, I::lastDictation, I::dictationModels, I::emojiRecents,
            I::recentItems, I::applicationUsage, I::timers, I::clipboardMedia,
            I::clipboardHistory, I::recentTranslations, I::snippets, I::coachingEvents,
            I::recordings, I::recordingsIndex, I::recordingsIndexUnreadable, I::screencastRepositories};
}

// The case name.
QString toString(VellumetFolderItem item);
std::optional<VellumetFolderItem> vellumetFolderItemFromString(QStringView rawValue);

inline size_t qHash(VellumetFolderItem item, size_t seed = 0)
{
    return ::qHash(toString(item), seed);
}

// The user's standard folders as one source reports them. The system's come from QStandardPaths;
// tests hand in folders of a temporary tree.
struct StandardFolders {
    QString applicationSupport; // $XDG_DATA_HOME
    QString documents;          // $XDG_DOCUMENTS_DIR, or ~/Documents
    QString temporary;          // QDir::tempPath()
    QString caches;             // $XDG_CACHE_HOME

    static StandardFolders system();

    friend bool operator==(const StandardFolders&, const StandardFolders&) = default;
};

// The roots under which the product paths resolve.
struct FileRoots {
    // A substitute home folder: each standard folder is this folder followed by its standard
    // name, and the Trash is its subfolder "Trash". The layout matches a Flatpak install's
    // per-application folder ("data", "cache", "tmp"), plus "Documents".
    std::optional<QString> sandbox;
    // When set and `sandbox` is not: each standard folder is re-rooted under this folder followed
    // by its standard name, keeping its path relative to the real standard folder.
    std::optional<QString> isolatedUserFolders;

    // Both fields unset.
    static const FileRoots& standard();
    // The roots of the running program: a copy of standard(), made once, never changed.
    static const FileRoots& current();

    // The program's own Trash folder under re-rooted folders; none means the system Trash.
    std::optional<QString> trashFolder() const;

    friend bool operator==(const FileRoots&, const FileRoots&) = default;
};

// The standard names under `sandbox` and `isolatedUserFolders`.
namespace standard_name {
inline const QString applicationSupport = QStringLiteral("data");
inline const QString documents = QStringLiteral("Documents");
inline const QString temporary = QStringLiteral("tmp");
inline const QString caches = QStringLiteral("cache");
inline const QString trash = QStringLiteral("Trash");
} // namespace standard_name

struct ProductPaths {
    // Absolute folder paths, without a trailing "/".
    QString vellumetFolder;            // <application support>/Vellumet
    QString oldDocumentsFolder;        // <documents>/Vellumet: only old item locations point here
    QString translatedSpeechTemporary; // <temporary>/Vellumet/TranslatedAudio
    QString caches;                    // <caches>/Vellumet
    // Items whose store keeps using the old location.
    QSet<VellumetFolderItem> leftInOldPlace;

    // Resolves the folders (no disk writes) with an empty `leftInOldPlace`. `callers` are the
    // folders as the caller's source reports them, `defaults` as the system's does; the two only
    // differ in tests and matter only for `isolatedUserFolders`.
    static ProductPaths build(const QString& folderName, const StandardFolders& callers, const FileRoots& roots,
                              const StandardFolders& defaults);
    // What every store of the running program uses: "Vellumet" under FileRoots::current() and the
    // system's folders, carrying itemsLeftAtLaunch().
    static ProductPaths current();

    // The items the launch move left in their old place; empty until it has run. Thread-safe.
    static QSet<VellumetFolderItem> itemsLeftAtLaunch();
    // Written once by the launch move (and by tests to reset it).
    static void publishItemsLeftAtLaunch(const QSet<VellumetFolderItem>& items);

    // The absolute, cleaned path with symbolic links resolved as far as the path exists; missing
    // trailing components stay as written. Never fails.
    static QString canonicalPath(const QString& path);

    // "Vellumet <version> (<build>)", or without the build when it is empty or missing; the version
    // falls back to "Unknown Version".
    static QString versionDescription(const platform::BundleInfo& bundle);

    // The status-item image size: 14 high, the width scaled to match (heights of 1 or less count
    // as 1), rounded half away from zero.
    static QSize mascotImageSize(QSizeF imageSize);
    // Dresses a tray icon with the mascot image (a mask icon at mascotImageSize) and the tool tip
    // "Vellumet". A null image leaves the item untouched and returns false. The caller connects
    // the item's activation to its action.
    static bool setMascotImage(QSystemTrayIcon& item, const QImage& mascot);

    friend bool operator==(const ProductPaths&, const ProductPaths&) = default;
};

// The item's location in the flat layout and in its per-feature subfolder.
QString oldPath(VellumetFolderItem item, const ProductPaths& paths);
QString newPath(VellumetFolderItem item, const ProductPaths& paths);
// The old location when the item was left there, else the new one.
QString currentPath(VellumetFolderItem item, const ProductPaths& paths);
// True for the items that are folders (the others are files).
bool isFolderItem(VellumetFolderItem item);
// The two items whose old location lies in the old Documents folder.
bool isDocumentsItem(VellumetFolderItem item);

} // namespace vl::foundation
