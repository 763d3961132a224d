#pragma once

// The record of the screenshots ScreenGrabs manages: image files in one folder
// (<product folder>/screengrabs/screenshots) and one entry per file in "screenshots.json" beside
// that folder, published newest first. It places new files into the folder under free names,
// finds screenshots by name or by content, moves them to the Trash, clears them, answers the
// clipboard history's questions, and reconciles itself at launch with its folder and with the
// clipboard history's screen captures.
//
// Main thread only; every operation is synchronous.
#include "capabilities/screengrabs/history/screenshot_index_entry.h"
#include "core/screenshot_clipboard.h"
#include "core/screenshot_history_lookup.h"
#include "foundation/deferred_saves.h"
#include "foundation/json_file_store.h"
#include "foundation/lenient_list.h"
#include "foundation/trash_service.h"

#include <QObject>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace vl::support {
class Clock;
}

namespace vl::screengrabs {

// What the launch reconciliation did.
struct ScreenshotIndexMigration {
    enum class Stage { take, adopt, save, drop };
    int taken = 0;
    int adopted = 0;
    int dropped = 0;
    bool unlisted = false;
    bool readOnly = false;
    std::optional<Stage> failedStage;
    qint64 code = 0;

    friend bool operator==(const ScreenshotIndexMigration&, const ScreenshotIndexMigration&) = default;
};
QString toString(ScreenshotIndexMigration::Stage stage);

using ScreenshotIndexFile = foundation::JSONFileStore<foundation::LenientList<ScreenshotIndexEntry>>;

class ScreenshotIndex final : public QObject, public core::ScreenshotHistoryLookup {
    Q_OBJECT
public:
    struct Environment {
        // None: <product folder>/screengrabs/screenshots.
        std::optional<QString> folder;
        // None: "screenshots.json" beside the folder.
        std::optional<QString> indexPath;
        foundation::FileManager* fileManager = nullptr; // none: the standard one
        foundation::AppTrash trash = foundation::AppTrash::inert();
        const support::Clock* clock = nullptr; // none: the system clock
    };

    // Resolves the defaults and loads; creates no folder and no file.
    explicit ScreenshotIndex(Environment environment, QObject* parent = nullptr);
    ~ScreenshotIndex() override;

    const std::vector<IndexedScreenshot>& screenshots() const { return m_screenshots; }
    const QString& folder() const { return m_folder; }
    const QString& indexPath() const { return m_indexPath; }
    bool isWritable() const { return m_store->isWritable(); }

    // By name, when the path lies directly in the folder.
    std::optional<IndexedScreenshot> screenshotNamed(const QString& path) const;
    // By name, else by content.
    std::optional<IndexedScreenshot> screenshotForFile(const QString& path) const;

    // core::ScreenshotHistoryLookup
    bool isScreenshot(const QString& path) const override;
    std::optional<core::ScreenshotRecord> screenshotRecord(const QString& fingerprint) const override;

    // Places the file and adds a new entry at the front; saves soon after, on a worker thread,
    // once for the entries added meanwhile. None when it is refused.
    std::optional<IndexedScreenshot> add(const QString& path);
    // Copies the file into the folder under a free name (a file already there is its own place).
    std::optional<QString> placeFile(const QString& path);
    // Inserts by capture time, newest first, after equal times.
    void updateScreenshots(const IndexedScreenshot& item);
    // Throws JSONFileStoreError when read-only, else the store's errors. Now, on this thread.
    void save();
    // Writes the save `add` left waiting, now (tests; the end of the index does it too).
    void flushSaves();
    // Returns the items not moved to the Trash.
    std::vector<IndexedScreenshot> moveToTrash(const std::vector<IndexedScreenshot>& items);
    // Clear screenshots: the paths of the screenshots cleared.
    QStringList clear(core::ScreenshotClipboard& clipboard);
    // The launch reconciliation: take, adopt, save, drop.
    ScreenshotIndexMigration migrate(core::ScreenshotClipboard& clipboard,
                                     std::optional<ScreenshotIndexMigration::Stage> lastStage = std::nullopt);

    // The record handed to the clipboard history.
    static core::ScreenshotRecord record(const IndexedScreenshot& item);

    struct ImageDetails {
        QString pasteboardType;
        QString fingerprint;
    };
    // Kind and fingerprint of an image file of 1 byte to 50 MiB; none otherwise.
    static std::optional<ImageDetails> imageDetails(const QString& path);

Q_SIGNALS:
    void screenshotsChanged();

private:
    void setScreenshots(std::vector<IndexedScreenshot> list);
    IndexedScreenshot indexed(ScreenshotIndexEntry entry) const;
    std::vector<IndexedScreenshot> trashForClear(const std::vector<IndexedScreenshot>& items);
    std::vector<IndexedScreenshot> trashFiles(const std::vector<IndexedScreenshot>& remembered,
                                              const std::vector<IndexedScreenshot>& items);
    int takeRecords(const std::vector<core::ScreenshotRecord>& records);
    std::pair<int, bool> adoptFiles(const QSet<QString>& excludedFingerprints);
    QSet<QString> listedFileNames() const;
    void logMigration(const ScreenshotIndexMigration& outcome, std::chrono::milliseconds elapsed) const;
    QDateTime now() const;

    Environment m_environment;
    QString m_folder;
    QString m_indexPath;
    foundation::FileManager* m_fileManager;
    std::unique_ptr<ScreenshotIndexFile> m_store;
    std::vector<IndexedScreenshot> m_screenshots;
    // The saves of `add`, batched and off the main thread; gone (flushed) before the store.
    std::unique_ptr<foundation::DeferredSaves> m_deferredSaves;
};

} // namespace vl::screengrabs
