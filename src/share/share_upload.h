#pragma once

// The upload engine of Share Link: creates shares on the server, keeps one ShareRecord per share in
// the ShareStore, and carries each through its stages (the video's export, its multipart upload,
// the input files, the agent document) with one runner over a first-in-first-out queue. Every
// change of a record is committed at once, so an interrupted run resumes where it stopped. Main
// thread; timers and the clock come from the seams, so tests run it in virtual time.
#include "share/share_document_files.h"
#include "share/share_record.h"
#include "share/share_row.h"
#include "support/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vl::support {
class Clock;
class Scheduler;
} // namespace vl::support

namespace vl::share {

class ShareService;
class ShareStore;

// The video made for a share and what it was made from.
struct ShareVideo {
    ShareSourceVideo source;
    qint64 bytes = 0;
    friend bool operator==(const ShareVideo&, const ShareVideo&) = default;
};

// A share or the failure that prevented it.
struct ShareOutcome {
    std::optional<ShareRecord> record;
    std::optional<ShareFailure> failure;
    // What the user reads instead of the failure's reason (no keyring).
    std::optional<QString> note;
};

// Any error as a share failure: ShareServiceError gives its failure, everything else unexpected
// (the export maps its own failures before they reach here).
ShareFailure shareFailure(const std::exception_ptr& error);

class ShareUpload final : public QObject {
    Q_OBJECT
public:
    struct Stage {
        enum class Kind { exporting, uploading, document };
        Kind kind = Kind::exporting;
        double fraction = 0;
        friend bool operator==(const Stage&, const Stage&) = default;
    };

    using ExportVideo = std::function<QCoro::Task<ShareVideo>(QString recordingFolder, QString output,
                                                              std::function<void(double)> progress,
                                                              support::CancellationToken cancel)>;
    // The agent document of a take that was made from exactly this video, when it is ready.
    using DocumentMatch = std::function<std::optional<ShareDocumentFiles::Match>(const QString& takeFolder,
                                                                                const ShareSourceVideo& source)>;

    struct Seams {
        ExportVideo exportVideo;
        // Waits between tries; its clock is the engine's.
        support::Scheduler* scheduler = nullptr;
        const support::Clock* clock = nullptr;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        // Default: the take's "agent/source.json" (agentDocumentMatch).
        DocumentMatch documentMatch;
    };

    // Longest recording shared: 20 minutes.
    static constexpr qint64 longestDurationMs = 1'200'000;
    // Part sizes outside this range are not the server's to ask.
    static constexpr qint64 smallestPart = 1;
    static constexpr qint64 largestPart = 64ll * 1024 * 1024;

    ShareUpload(ShareStore& store, std::shared_ptr<ShareService> service, Seams seams, QObject* parent = nullptr);
    ~ShareUpload() override;

    ShareStore& store() const { return m_store; }
    const std::shared_ptr<ShareService>& service() const { return m_service; }
    void setService(std::shared_ptr<ShareService> service) { m_service = std::move(service); }

    // The folders under which recording folders are looked up by name.
    std::function<QStringList()> recordingsFolders = [] { return QStringList(); };
    // After a share got a new link (a renewal); and when a run ended with the video newly on the
    // server or with a failure.
    std::function<void(const ShareRecord&)> onNewLink = [](const ShareRecord&) {};
    std::function<void(const ShareRecord&)> onEnd = [](const ShareRecord&) {};

    const std::map<QString, Stage>& stages() const { return m_stages; }
    const std::optional<QString>& running() const { return m_running; }
    QStringList queue() const { return m_queue; }

    // The live share of the recording, or a new one made on the server and queued.
    QCoro::Task<ShareOutcome> share(QString recordingFolder, std::optional<bool> documentComing);
    // Queues a run unless the record is gone, stopped, already queued or (unless asked) running.
    void enqueue(QString id, bool evenIfRunning);
    // Retry Sharing: clears the failure, allows a renewal, queues even while running.
    void retry(QString id);
    // Queues the unfinished shares of one recording (its agent document became ready).
    void resume(QString recordingFolder);
    // At launch: drops expired records, sweeps the working folder, queues unfinished records
    // oldest first and deletes stop-requested ones on the server.
    void resumeAll();
    // ScreenGrabs' recording went off: the queue empties and the running upload is cancelled (it
    // stores no failure); the shares stay as they are and go on at the next resume.
    void stopAll();
    // Stop Sharing: none when the share is gone from the server, else the failure.
    QCoro::Task<std::optional<ShareFailure>> stopSharing(QString id);

    // The shared display's movie (its mixdown when it has one) copied as it is, with its source: an
    // export for takes whose movies are not real ones (the engine's own tests); the program
    // re-encodes (reencodingExport).
    static ExportVideo copyingExport();

    // The recording's share state; none when sharing is unavailable (no usable server). The
    // duration (seconds) tells a recording too long to share; 0 when only a new share matters.
    std::optional<ShareRow> row(const QString& recordingFolder, double duration) const;
    // A sharing row's progress from the record's stage: the export is the first half, the upload
    // the second, the document whole; 0 without a stage.
    static double sharingProgress(const std::optional<Stage>& stage);
    // The recording's newest record whose deletion date has not come.
    std::optional<ShareRecord> currentRecord(const QString& recordingFolder) const;

    void removeWorkingFiles(const QString& id) const;
    void sweepWorkingFiles();
    void removeExpired();
    // The server's deletion dates of the listed shares into their records (saved when one changed).
    void takeDeletionDates(const std::vector<ListedShare>& listed);
    QDateTime currentTime() const { return now(); }
    // The first recordings folder that holds an item of that name.
    std::optional<QString> recordingFolder(const QString& name) const;

Q_SIGNALS:
    void stagesChanged();
    void runningChanged();
    // A run ended (its stage entry is gone and the next one may start).
    void runEnded();
    // A creation ended (callers of share() for the same recording wait on it).
    void creationEnded();

private:
    enum class Retry { base, withRejected };

    QCoro::Task<ShareOutcome> create(QString recordingFolder, std::optional<bool> documentComing);
    void setStage(const QString& id, std::optional<Stage> stage);
    void setExportProgress(const QString& id, double fraction);
    void setRunning(std::optional<QString> id);
    void startRunner();
    QCoro::Task<void> runOne(QString id, support::CancellationToken cancel);
    QCoro::Task<void> pipeline(ShareRecord record, bool renew, support::CancellationToken cancel);
    QCoro::Task<ShareRecord> prepareVideo(ShareRecord record, support::CancellationToken cancel);
    QCoro::Task<ShareRecord> uploadVideo(ShareRecord record, support::CancellationToken cancel);
    QCoro::Task<ShareRecord> uploadInputs(ShareRecord record, support::CancellationToken cancel);
    QCoro::Task<void> uploadDocument(ShareRecord record, support::CancellationToken cancel);
    QCoro::Task<ShareRecord> renew(ShareRecord record, support::CancellationToken cancel);
    QCoro::Task<bool> isReadyOnServer(QString id, support::CancellationToken cancel);
    QCoro::Task<void> deleteStep(QString id, support::CancellationToken cancel);
    QCoro::Task<std::optional<ShareFailure>> deleteOnServer(QString id);
    QCoro::Task<std::optional<ShareFailure>> deleteShare(QString id);
    // Saves the record unless it was stopped or removed meanwhile (then ShareCancelled).
    void commit(const ShareRecord& record);
    // One server call with retries of the set's failures (1, 2, 4 s or the server's wait).
    template <class T>
    QCoro::Task<T> step(std::function<QCoro::Task<T>()> operation, Retry retry, std::chrono::seconds waitLimit,
                        support::CancellationToken cancel);
    // The end of a step: logs success, or turns the error into a logged ShareFailure (a
    // cancellation into ShareCancelled) and throws it.
    [[noreturn]] void failStep(const QString& name, std::exception_ptr error, const support::CancellationToken& cancel);
    void logStep(const QString& name, std::chrono::milliseconds started, std::optional<qint64> bytes = std::nullopt);
    std::chrono::milliseconds elapsed() const;
    QDateTime now() const;
    QString videoFile(const QString& id) const;

    ShareStore& m_store;
    std::shared_ptr<ShareService> m_service;
    Seams m_seams;
    std::map<QString, Stage> m_stages;
    std::optional<QString> m_running;
    QStringList m_queue;
    bool m_runnerActive = false;
    support::CancellationSource m_runCancel;
    std::set<QString> m_renewing;
    std::set<QString> m_deleting;
    struct Creation;
    std::map<QString, std::shared_ptr<Creation>> m_creating;
};

// The agent document of a take made from exactly this video: "agent/source.json" lists the video
// (name, size, modification time) and its preparation date, and "agent/recording.md" exists.
std::optional<ShareDocumentFiles::Match> agentDocumentMatch(const QString& takeFolder, const ShareSourceVideo& source);

} // namespace vl::share
