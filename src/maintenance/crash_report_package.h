#pragma once

// The crash reporter itself: started in full (crash capture and hang watchdog) or to send only,
// it keeps every event as an envelope file in "envelopes" below its cache folder until the
// destination took it, sends them on flush, and turns the record a crash left into an event at
// the next start. Every event is scrubbed before it is written. Pending envelopes are kept for at
// most 30 days and 30 files; a 429 answer pauses sending until its Retry-After has passed. The
// raw maps copy never leaves the computer: only symbolised frames and module build ids do.
// Main thread, except the symbolising worker.
#include "maintenance/crash_envelope.h"
#include "maintenance/crash_event.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace vl::platform {
class HttpSession;
}

namespace vl::maintenance {

class CrashHangWatchdog;

struct CrashReportFolders {
    QString cache;          // $XDG_CACHE_HOME/Vellumet/crash-reports
    QString problemReports; // cache/Problem reports
    QString records;        // cache/records: what a crash leaves (raw, local only)

    static CrashReportFolders forCache(const QString& cacheFolder);
    static CrashReportFolders standard();
    QString recordFile() const { return records + QStringLiteral("/crash.record"); }
    QString mapsFile() const { return records + QStringLiteral("/crash.maps"); }
    QString claimedRecordFile() const { return records + QStringLiteral("/crash.record.claimed"); }
    QString claimedMapsFile() const { return records + QStringLiteral("/crash.maps.claimed"); }
};

class CrashReportPackage : public QObject {
    Q_OBJECT

public:
    static constexpr int maximumPending = 30;
    static constexpr qint64 maximumPendingAgeSeconds = 30LL * 24 * 60 * 60;

    struct Options {
        CrashReportsDSN dsn;
        QString cacheFolder; // its "envelopes" folder holds the pending events
        QString installId;
        bool capturesCrashes = false; // crash handler and hang watchdog
        QString release;              // "vellumet@<version>"
        QString records;              // where crash records are written and read
        std::map<QString, QJsonObject> contexts; // os, device, app, plugins
    };

    explicit CrashReportPackage(QObject* parent = nullptr);
    ~CrashReportPackage() override;

    void start(const Options& options);
    bool isRunning() const { return m_running; }
    // Scrubs the event, sets the installation as its user, and writes it as a pending envelope.
    void capture(CrashReportEvent event);
    // Sends the pending envelopes; `done` runs once they are all sent, or refused, or after
    // `timeoutSeconds`.
    void flush(int timeoutSeconds, std::function<void()> done);
    void close();
    void setContext(const QString& name, const QJsonObject& value);

    // A crash record the previous run left: claimed (renamed) first, so that a crash while it is
    // symbolised cannot come back; then symbolised on a worker and captured. `done` runs on the
    // main thread once the event is written (or there was none).
    void processCrashRecord(std::function<void()> done = {});

    // The event of a crash record with its symbolised frames and the package's contexts.
    static CrashReportEvent eventForRecord(const struct CrashRecord& record, const QString& mapsPath,
                                           const Options& options);
    const Options& options() const { return m_options; }

    // Pending envelope files, oldest first.
    static QStringList pendingEnvelopes(const QString& cacheFolder);

Q_SIGNALS:
    void captured(const QString& envelopePath);

private:
    void startFlush(int timeoutSeconds, std::function<void()> done);
    void sendNext(std::shared_ptr<QStringList> queue, std::shared_ptr<bool> finished, std::function<void()> done);
    void prune();

    Options m_options;
    bool m_running = false;
    std::unique_ptr<platform::HttpSession> m_network;
    std::unique_ptr<CrashHangWatchdog> m_watchdog;
    // The contexts, shared with the hang watchdog's thread.
    struct LiveContexts {
        std::mutex mutex;
        std::map<QString, QJsonObject> contexts;
    };
    std::shared_ptr<LiveContexts> m_liveContexts;
    // One flush at a time: a flush asked for meanwhile runs after it, so no envelope goes twice.
    bool m_flushing = false;
    std::vector<std::pair<int, std::function<void()>>> m_waitingFlushes;
    // Envelopes sent whose answer has not come yet. A flush that ran out of time leaves each to its
    // answer, which removes it once taken: a later flush does not send it a second time.
    QSet<QString> m_sending;
};

// Removes every crash record and every pending crash envelope below the cache folder; problem
// reports (below "Problem reports") stay.
void deleteCrashReports(const CrashReportFolders& folders);

} // namespace vl::maintenance
