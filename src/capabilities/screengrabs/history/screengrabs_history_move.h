#pragma once

// Brings older screen captures under "screengrabs" once: screenshots that Clipboard History kept in
// its media folder (or wherever the desktop saved them) into the screenshots folder, and recording
// take folders that the recordings index or the extra recordings folders point at into the
// recordings folder. It copies (a clone where the file system can, else a verified copy under a
// hidden name renamed into place without replacing anything), never follows a symbolic link, and
// deletes only clipboard media files once the clipboard history points at their copies. The search
// for unindexed recordings runs until it has succeeded once ("screengrabs.historyMoved").
#include "foundation/product_paths.h"

#include <QSet>
#include <QString>

#include <functional>

namespace vl::platform {
class UserDefaults;
}
namespace vl::foundation {
class FileManager;
}

namespace vl::screengrabs {

class ScreengrabsHistoryMove {
public:
    struct Summary {
        int screenshots = 0;
        int recordings = 0;
        int duplicates = 0;
        int partials = 0;
        int failures = 0;
        friend bool operator==(const Summary&, const Summary&) = default;
    };

    static inline const QString movedKey = QStringLiteral("screengrabs.historyMoved");

    ScreengrabsHistoryMove(foundation::ProductPaths paths, foundation::FileManager& fileManager,
                           platform::UserDefaults& defaults,
                           std::function<int(const QString&, const QString&)> clone);

    // Nothing unless the roots are the standard ones.
    static void runAtLaunch(const foundation::FileRoots& roots, platform::UserDefaults& defaults);
    Summary run();

    QString screenshotsFolder() const;
    QString recordingsFolder() const;

private:
    void recordFailure(const QString& stage, qint64 code);
    void moveClipboardScreenshots();
    bool waitsForOldRecordings() const;
    QSet<QString> moveIndexedRecordings();
    void copyUnindexedRecordings(const QSet<QString>& handled);
    QSet<QString> claimedNames(const QString& folder, const QStringList& paths) const;

    foundation::ProductPaths m_paths;
    foundation::FileManager* m_fileManager;
    platform::UserDefaults* m_defaults;
    std::function<int(const QString&, const QString&)> m_clone;
    Summary m_summary;
};

} // namespace vl::screengrabs
