#pragma once

// Clipboard history: watches the desktop clipboard, records what the user copies (texts and
// images, with the application and web page they came from), keeps at most 50 of them besides
// screen captures in "clipboard-history.json" with the images in a media folder, and writes a
// chosen entry back to the clipboard.
//
// The program's own clipboard writes (the text paster, Quick Search's paste, the restorer) are
// kept out through the suppressed change count, which also survives a copy of the user's between
// our write and the next poll. Contents marked concealed, transient or generated (password
// managers) are never recorded.
//
// The clipboard's change notice drives the reads: while nothing is copied the history does no
// work at all, and a copy is read as soon as the desktop reports it. The read itself runs where
// the clipboard puts it (off the main thread for another program's contents), bounded in time
// and size; a text larger than largestText is not recorded (a log line says so), so that the
// history file, which holds every text once, always stays loadable.
//
// Main thread only. Image files are written on a worker thread when a writer is given; the entry
// appears when the file is in place.
#include "capabilities/clipboard/clipboard_entry.h"
#include "capabilities/clipboard/clipboard_history_files.h"
#include "capabilities/clipboard/clipboard_source_tracker.h"
#include "core/screenshot_clipboard.h"
#include "core/screenshot_history_lookup.h"
#include "core/screenshot_record.h"
#include "foundation/deferred_saves.h"
#include "foundation/failure_log.h"
#include "foundation/json_file_store.h"
#include "foundation/lenient_list.h"
#include "platform/pasteboard/pasteboard.h"
#include "support/clock.h"
#include "support/scheduler.h"

#include <QObject>
#include <QSet>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::clipboard {

using ClipboardHistoryFile = foundation::JSONFileStore<foundation::LenientList<ClipboardEntry>>;

// What the screenshot index tells the history about its files.
using ScreenshotHistoryLookup = core::ScreenshotHistoryLookup;

class ClipboardHistoryService final : public QObject, public core::ScreenshotClipboard {
    Q_OBJECT
public:
    static constexpr int itemLimit = 50;
    static constexpr qint64 largestImage = 52'428'800;
    // The largest text recorded, in bytes as the history file holds it (UTF-8 with JSON escapes):
    // fifty of them stay well below what the file store reads.
    static constexpr qint64 largestText = 1'048'576;

    // Writes image bytes to a file and reports success on the main thread. The default writes at
    // once on the calling thread.
    using ImageWriter = std::function<void(QByteArray bytes, QString path, foundation::FileManager* fileManager,
                                           std::function<void(bool written, QString error)> done)>;

    struct Environment {
        platform::Pasteboard* pasteboard = nullptr;
        support::Scheduler* scheduler = nullptr;
        ClipboardSourceAppReader reader;
        foundation::FileManager* fileManager = nullptr; // none: the standard one
        std::optional<QString> storagePath;             // none: the product folder's
        std::optional<QString> mediaFolder;             // none: the product folder's
        const support::Clock* clock = nullptr;          // none: the system clock
        ImageWriter imageWriter;                        // none: synchronous
    };

    explicit ClipboardHistoryService(Environment environment, QObject* parent = nullptr);
    ~ClipboardHistoryService() override;

    // A writer that encodes nothing and writes on a worker thread, reporting on the main thread.
    static ImageWriter backgroundImageWriter();

    const std::vector<ClipboardEntry>& entries() const { return m_entries; }
    bool isPolling() const { return m_polling; }
    // A read of the clipboard is under way.
    bool isReading() const { return m_reading; }
    qint64 lastChangeCount() const { return m_lastChangeCount; }
    const std::optional<QDateTime>& lastChangeSeenAt() const { return m_lastChangeSeenAt; }
    std::optional<qint64> suppressedChangeCount() const { return m_suppressedChangeCount; }
    void setSuppressedChangeCount(std::optional<qint64> count);
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    bool holdsItemsItCantRead() const { return m_holdsItemsItCantRead; }
    bool isWritable() const { return m_store->isWritable(); }
    bool holdsALaterBuildsFile() const { return m_store->holdsALaterBuildsFile(); }
    const QString& storagePath() const { return m_storagePath; }
    const QString& mediaFolder() const { return m_files.mediaFolder; }
    ClipboardSourceTracker& sourceTracker() { return m_tracker; }
    void setScreenshotHistory(ScreenshotHistoryLookup* lookup) { m_screenshots = lookup; }
    int pendingImageWrites() const { return m_pendingWrites; }

    void start();
    void stop();
    // One tick: notes a change of the clipboard and, when it is to be recorded, reads it.
    void poll();

    // Writes the save that screenshots taken in left waiting, now (tests; the end of the service
    // does it too).
    void flushSaves();

    bool writeToPasteboard(const ClipboardEntry& entry, bool refile);
    void deleteEntry(const ClipboardEntry& entry);
    bool remove(const ClipboardEntry& entry);
    void clear();
    // The suppressed change count becomes the clipboard's current one.
    void ignoreCurrentContents() override;

    // Recording, as a tick does it.
    void addText(const QString& text, const std::optional<ClipboardSourceApp>& app,
                 const std::optional<QString>& domain);
    bool addImage(const QByteArray& data, const QString& type, const QString& extension,
                  const std::optional<QString>& sourcePath, const std::optional<ClipboardSourceApp>& app,
                  const std::optional<QString>& domain);

    // The screenshot side.
    bool sawChange(const QDateTime& date) override;
    void addScreenshot(const core::ScreenshotRecord& record, bool copies) override;
    bool copyScreenshot(const core::ScreenshotRecord& record) override;
    bool copyImageFile(const QString& path) override;
    QStringList removeScreenshots(const QStringList& paths) override;
    std::vector<core::ScreenshotRecord> screenCaptureRecords() const override;
    int removeEntries(const QString& folder, const QSet<QString>& names) override;

    // Keeps the first 50 entries that are not screen captures, and every screen capture.
    static std::pair<std::vector<ClipboardEntry>, std::vector<ClipboardEntry>>
    applyLimit(const std::vector<ClipboardEntry>& list);

Q_SIGNALS:
    void entriesChanged();
    void enabledChanged();
    void pollingChanged();

private:
    void scheduleTick();
    void readContents();
    void capture(const platform::PasteboardRead& read);
    // Bytes the text takes in the history file.
    static qint64 storedTextSize(const QString& text);
    void sweepMedia(const std::vector<ClipboardEntry>& loaded);
    void setEntries(std::vector<ClipboardEntry> entries);
    void insert(ClipboardEntry entry);
    bool reuseNewest(const QString& key);
    void moveToTop(const QUuid& id);
    void unhide(const QUuid& id);
    std::optional<ClipboardEntry> screenshotEntry(const core::ScreenshotRecord& record, bool atTop);
    bool save();
    QDateTime now() const;
    bool isHeldByIndex(const ClipboardEntry& entry) const;

    Environment m_environment;
    platform::Pasteboard* m_pasteboard;
    foundation::FileManager* m_fileManager;
    std::vector<ClipboardEntry> m_entries;
    support::ScheduledCall m_timer;
    QMetaObject::Connection m_changeConnection;
    bool m_polling = false;
    bool m_reading = false;
    // A change that wants reading came while a read ran: read again when it ends.
    bool m_readAgain = false;
    qint64 m_lastChangeCount = 0;
    std::optional<QDateTime> m_lastChangeSeenAt;
    std::optional<qint64> m_suppressedChangeCount;
    QString m_storagePath;
    bool m_isEnabled = true;
    QPointer<QObject> m_screenshotsGuard;
    ScreenshotHistoryLookup* m_screenshots = nullptr;
    ClipboardSourceTracker m_tracker;
    ClipboardHistoryFiles m_files;
    std::unique_ptr<ClipboardHistoryFile> m_store;
    bool m_holdsItemsItCantRead = false;
    foundation::FailureLog m_failures{QStringLiteral("clipboard-history")};
    int m_pendingWrites = 0;
    // The standardized paths the entries refer to, as of `m_pathsGeneration` (each change of the
    // entries counts one): a screenshot taken in looks itself up here, not in every entry.
    quint64 m_entriesGeneration = 0;
    quint64 m_pathsGeneration = ~quint64(0);
    QSet<QString> m_entryPaths;
    // The saves of screenshots taken in, batched and off the main thread; gone (flushed) first.
    std::unique_ptr<foundation::DeferredSaves> m_deferredSaves;
};

} // namespace vl::clipboard
