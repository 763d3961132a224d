#pragma once

// Watches the folder where the desktop saves screenshots (and its "Screenshots" subfolder once it
// exists) and hands each new screenshot, once it has stopped growing and is whole (a file written
// in parts is taken when its last part arrives), to an ingest function: the
// ScreenGrabs history in the program. A file is new when a folder event of this watch named it
// (creation, close after writing, move in), so files already there at start are never taken; in
// the "Screenshots" folder every image is a screenshot, elsewhere by the reader's rule. Files the
// program puts there itself are announced with skipFiles and passed over. The location is re-read every 5 seconds and the watch follows it.
//
// Main thread only; timers through the scheduler.
#include "capabilities/screengrabs/watcher/screenshot_directory_reader.h"
#include "support/scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vl::platform {
class FolderEvents;
}

namespace vl::screengrabs {

struct ScreenshotStatus {
    enum class Kind { watching, folderAccessDenied, folderUnavailable, stopped, notWatching };
    Kind kind = Kind::stopped;
    QString folder; // the first three only

    static ScreenshotStatus watching(QString folder) { return {Kind::watching, std::move(folder)}; }
    static ScreenshotStatus stopped() { return {Kind::stopped, {}}; }
    static ScreenshotStatus notWatching() { return {Kind::notWatching, {}}; }
    friend bool operator==(const ScreenshotStatus&, const ScreenshotStatus&) = default;
};

class ScreenshotService final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounce{300};
    static constexpr std::chrono::milliseconds settleInterval{500};
    static constexpr std::chrono::milliseconds locationInterval{5000};
    // A few thousand files moved in at once are taken in over many short turns of the event loop:
    // one turn lists at most this many names of a folder, and takes files in (at least one) until
    // this much time has gone.
    static constexpr int namesPerTurn = 256;
    static constexpr std::chrono::milliseconds turnBudget{25};

    struct Environment {
        std::function<QString()> location;
        // The desktop's own screenshot folder, where screenshots go: made when it is missing and
        // named by the status while watched. None: the location stands alone.
        std::function<QString()> screenshotsFolder;
        std::shared_ptr<const ScreenshotDirectoryReading> reader;
        // Owned by the caller; outlives the service.
        platform::FolderEvents* events = nullptr;
        support::Scheduler* scheduler = nullptr;
        std::function<bool(const ScreenshotDirectoryEntry&)> ingest;
        // A file taken before (or passed over as the program's own) turned up under another name
        // of a watched folder, the same file: it is not taken again. None: nobody is told.
        std::function<void(const QString& from, const QString& to)> renamed;
    };

    explicit ScreenshotService(Environment environment, QObject* parent = nullptr);
    ~ScreenshotService() override;

    const ScreenshotStatus& status() const { return m_status; }
    void setStatus(const ScreenshotStatus& status);
    // The folder being watched, if any.
    const std::optional<QString>& folder() const { return m_folder; }

    void start();
    // Ends the watch; the status stays as it is.
    void stop();
    void skipFiles(const QStringList& paths);
    void unskipFiles(const QStringList& paths);
    bool isSkipping(const QString& path) const;

    // For tests: run the pending scan or location check now.
    void scan();
    void recheckLocation();

Q_SIGNALS:
    void statusChanged();

private:
    void checkAndWatch(const QString& folder);
    QStringList watchedFolders() const;
    void onNamed(const QString& folder, const QString& name);
    // `continuing`: the turn goes on with the scan of this round (the listing or the taking in
    // was left unfinished); else a new round starts, in which a size seen in the last one holds.
    void scheduleScan(std::chrono::milliseconds delay, bool continuing = false);
    void scanTurn(bool continuing);
    // Takes in what is ready until the turn has used its time; true when something was taken.
    void takeInReady(const QElapsedTimer& turn, bool& tookAny);
    void scheduleLocationCheck();

    Environment m_environment;
    ScreenshotStatus m_status;
    std::optional<QString> m_folder;
    QSet<QString> m_named; // paths named by events of this watch
    QSet<QString> m_handled;
    // What each handled file was when it was handled. A file taken in that an event names again
    // with other contents (written over) is taken again; one that turns up under a new name is
    // known by its device and inode.
    struct HandledFile {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool ingested = false;
        bool sameFile(const HandledFile& other) const { return device == other.device && inode == other.inode; }
        bool sameContents(const HandledFile& other) const
        {
            return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
        }
    };
    static std::optional<HandledFile> handledFileAt(const QString& path);
    void rememberHandled(const QString& path, bool ingested);
    // The path a handled file had before it was renamed to `path`, if it is one.
    std::optional<QString> renamedFrom(const QString& path, const HandledFile& file) const;
    QHash<QString, HandledFile> m_handledFiles;
    QHash<QPair<quint64, quint64>, QString> m_handledByInode;
    struct Sighting {
        qint64 size = 0;
        quint64 round = 0;
    };
    QHash<QString, Sighting> m_lastSeen; // the size a file had, and the round that saw it
    QHash<QString, qint64> m_partialSize; // files found not whole, at that size
    std::deque<ScreenshotDirectoryEntry> m_ready; // settled, waiting to be taken in
    QSet<QString> m_readyPaths;
    quint64 m_round = 0;
    bool m_scanContinues = false; // the scan pending goes on with this round
    QSet<QString> m_skipped; // canonical paths
    support::ScheduledCall m_pendingScan;
    support::ScheduledCall m_locationTimer;
    QMetaObject::Connection m_eventsConnection;
};

} // namespace vl::screengrabs
