#pragma once

// The launch move of old data into the product folder's per-feature subfolders.
//
// Data files used to lie flat in the product folder, and dictation and screen recordings in a
// folder of the user's documents. At every launch, before any store is built, each of the sixteen
// VellumetFolderItem entries is brought from its old location to its new one, stored absolute
// paths that pointed into the old places are rewritten, and the items that had to stay where they
// were are published as ProductPaths::itemsLeftAtLaunch, from which the stores pick their
// location. Once everything is in place a launch costs one file-status call per item and a look
// into each data folder, which sweeps temporary files of saves killed mid-way.
//
// Nothing here ever replaces what stands at a destination: every rename is exclusive, an old
// entry is removed only when an equal copy (not the same file reached through a link) stands at
// the destination, and a copy across file systems is built under a hidden marker name and renamed
// into place only once verified. No failure stops the launch; each is logged with its stage,
// item and code and the run goes on.
#include "foundation/file_manager.h"
#include "foundation/product_paths.h"
#include "support/enum_names.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace vl::platform {
class UserDefaults;
}
namespace vl::support {
class Clock;
}

namespace vl::foundation {

class VellumetFolderMove {
public:
    // Renames without replacing: 0, 17 (EEXIST) when the destination exists, or an error number.
    using Rename = std::function<int(const QString& source, const QString& destination)>;

    enum class Stage { inspect, makeFolder, list, copy, verify, place, removeOriginal, rewrite };

    enum class EntryKind { missing, file, folder, unreadable };
    struct Entry {
        EntryKind kind = EntryKind::missing;
        int error = 0; // the error number of an unreadable entry
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Summary {
        int moved = 0;     // entries that reached their new place (duplicates removed included)
        int conflicts = 0; // entries left because something different stood at the destination
        int failures = 0;  // failures recorded
        QSet<VellumetFolderItem> left; // items whose store keeps the old location
        bool documents = false;        // whether the two Documents items took part
        friend bool operator==(const Summary&, const Summary&) = default;
    };

    static inline const QString documentsMovedKey = QStringLiteral("vellumetFolder.documentsMoved");
    // Set once the clipboard history's stored paths were rewritten.
    static inline const QString clipboardHistoryRewrittenKey = QStringLiteral("vellumetFolder.clipboardHistoryRewritten");
    static inline const QString recordingsFoldersKey = QStringLiteral("screencast.recordingsFolders");
    static inline const QString markerSuffix = QStringLiteral(".vellumet-moving");
    static inline const QString finderMetadataName = QStringLiteral(".DS_Store");

    VellumetFolderMove(ProductPaths paths, FileManager& fileManager, platform::UserDefaults& defaults,
                       const support::Clock& clock, Rename rename = &VellumetFolderMove::renameExclusively);

    // The launch entry: does nothing unless the program runs under the standard file roots; then
    // moves with the system's folders, file manager, standard defaults and exclusive rename, and
    // publishes what was left in the old place.
    static void runIfNeeded();
    // The same with every root given; none when `roots` is not the standard roots.
    static std::optional<Summary> runAtLaunch(const FileRoots& roots, const StandardFolders& folders,
                                              FileManager& fileManager, platform::UserDefaults& defaults,
                                              const support::Clock& clock, const Rename& rename);

    // One move with this value's fields. Logs one summary line.
    Summary run();

    // The exclusive rename every move goes through.
    static int renameExclusively(const QString& source, const QString& destination);

    // "." + name + ".vellumet-moving" beside the destination.
    static QString markerPath(const QString& destination);
    // Whether the Documents items take part in this run (may store the date of a fresh install).
    bool shouldMoveDocuments();
    // Whether `location` is, or lies above, one of the folders the user chose for captures.
    static bool holdsChosenFolder(const QString& location, const QStringList& chosenFolders);
    // The rewrite of one stored absolute path, or none: the first pair whose old path is the
    // stored path or one of its ancestors gives the candidate, which applies only when nothing
    // stands at the stored path and something at the candidate.
    std::optional<QString> rewrittenPath(const QString& stored, const QList<QPair<QString, QString>>& pairs);
    Entry classify(const QString& path);

private:
    void moveEntry(const QString& source, const QString& destination, VellumetFolderItem item);
    void placeEntry(const QString& source, Entry sourceEntry, const QString& destination, VellumetFolderItem item);
    void resolveConflict(const QString& source, Entry sourceEntry, const QString& destination,
                         VellumetFolderItem item);
    void copyIntoPlace(const QString& source, const QString& destination, VellumetFolderItem item);
    void removeIfOnlyFinderFiles(const QString& folder);
    void moveSnippetSetAsides();
    void gatherDictationRecordings();
    void rewriteStoredPaths(bool documents);
    void recordFailure(Stage stage, VellumetFolderItem item, qint64 code);
    bool exists(const QString& path);
    std::optional<QStringList> sortedNames(const QString& folder, int* error = nullptr);
    int copyItem(const QString& source, const QString& destination);
    bool contentsEqual(const QString& a, const QString& b);

    ProductPaths m_paths;
    FileManager& m_fileManager;
    platform::UserDefaults& m_defaults;
    const support::Clock& m_clock;
    Rename m_rename;
    Summary m_summary;
};

constexpr std::array<VellumetFolderMove::Stage, 8> allCasesOf(VellumetFolderMove::Stage)
{
    using S = VellumetFolderMove::Stage;
    return {S::inspect, S::makeFolder, S::list, S::copy, S::verify, S::place, S::removeOriginal, S::rewrite};
}
QString toString(VellumetFolderMove::Stage stage);

} // namespace vl::foundation
