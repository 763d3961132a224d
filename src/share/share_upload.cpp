#include "share/share_upload.h"

#include "agentdocs/agent_document_recording.h"
#include "recording/edit/recording_export_failure.h"
#include "share/share_log.h"
#include "share/share_service.h"
#include "share/share_store.h"
#include "share/share_take.h"
#include "support/clock.h"
#include "support/coding.h"
#include "support/scheduler.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace vl::share {

namespace {

bool inBaseRetrySet(ShareFailure failure)
{
    // A stalled upload and a connection ended under it are retried as a failed connection is.
    return failure == ShareFailure::network || failure == ShareFailure::tooSlow || failure == ShareFailure::serverClosed
        || failure == ShareFailure::unexpected || failure == ShareFailure::rateLimited
        || failure == ShareFailure::unavailable;
}

bool startsNewShare(const std::optional<ShareFailure>& failure)
{
    return failure == ShareFailure::notFound || failure == ShareFailure::tooLarge;
}

[[noreturn]] void throwFailure(ShareFailure failure)
{
    throw ShareServiceError(failure);
}

// Built outside the coroutines: string-builder temporaries inside them are not kept alive
// reliably by this compiler.
QString shareTitle(const QDateTime& startedAt, const QTimeZone& zone)
{
    QString title = QStringLiteral("Recording ");
    title.append(startedAt.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return title;
}

} // namespace

ShareFailure shareFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ShareServiceError& e) {
        return e.failure();
    } catch (const recording::RecordingExportError& e) {
        switch (e.failure()) {
        case recording::RecordingExportFailure::diskFull: return ShareFailure::diskFull;
        case recording::RecordingExportFailure::recordingMissing: return ShareFailure::recordingMissing;
        case recording::RecordingExportFailure::failed:
        case recording::RecordingExportFailure::cancelled: return ShareFailure::exportFailed;
        }
        return ShareFailure::exportFailed;
    } catch (...) {
        return ShareFailure::unexpected;
    }
}

std::optional<ShareDocumentFiles::Match> agentDocumentMatch(const QString& takeFolder, const ShareSourceVideo& source)
{
    const QDir agent(QDir(takeFolder).filePath(QStringLiteral("agent")));
    if (!QFileInfo(agent.filePath(QStringLiteral("recording.md"))).isFile())
        return std::nullopt;
    QFile file(agent.filePath(QStringLiteral("source.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read as the document job writes it: "modified" is the movie's time as seconds since 1970.
    const std::optional<agentdocs::AgentDocumentSource> document = agentdocs::AgentDocumentSource::decoded(file.readAll());
    if (!document)
        return std::nullopt;
    for (const agentdocs::AgentDocumentSource::Video& video : document->videos) {
        // The share keeps the movie's time to the millisecond, cut as it was taken from the same seconds.
        if (video.file == source.file && video.size == source.size
            && qint64(std::floor(video.modified * 1000.0)) == source.modified.toMSecsSinceEpoch())
            return ShareDocumentFiles::Match{agent.path(), document->preparedAt};
    }
    return std::nullopt;
}

struct ShareUpload::Creation {
    bool done = false;
    ShareOutcome outcome;
};

ShareUpload::ShareUpload(ShareStore& store, std::shared_ptr<ShareService> service, Seams seams, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_service(std::move(service))
    , m_seams(std::move(seams))
{
    if (!m_seams.documentMatch)
        m_seams.documentMatch = agentDocumentMatch;
}

ShareUpload::~ShareUpload()
{
    m_runCancel.cancel();
}

std::chrono::milliseconds ShareUpload::elapsed() const
{
    return m_seams.clock ? m_seams.clock->elapsed() : 0ms;
}

QDateTime ShareUpload::now() const
{
    return m_seams.clock ? m_seams.clock->now() : QDateTime::currentDateTimeUtc();
}

QString ShareUpload::videoFile(const QString& id) const
{
    return QDir(m_store.uploads()).filePath(id + QStringLiteral(".mp4"));
}

void ShareUpload::logStep(const QString& name, std::chrono::milliseconds started, std::optional<qint64> bytes)
{
    QString line = QStringLiteral("share step=%1 ms=%2").arg(name).arg((elapsed() - started).count());
    if (bytes)
        line += QStringLiteral(" bytes=%1").arg(*bytes);
    shareLogLine(line);
}

void ShareUpload::failStep(const QString& name, std::exception_ptr error, const support::CancellationToken& cancel)
{
    try {
        std::rethrow_exception(error);
    } catch (const ShareCancelled&) {
        throw;
    } catch (...) {
    }
    if (cancel.isCancelled())
        throw ShareCancelled();
    const ShareFailure failure = shareFailure(error);
    shareLogLine(QStringLiteral("share failed step=%1 category=%2").arg(name, toString(failure)));
    throwFailure(failure);
}

template <class T>
QCoro::Task<T> ShareUpload::step(std::function<QCoro::Task<T>()> operation, Retry retry,
                                 std::chrono::seconds waitLimit, support::CancellationToken cancel)
{
    QPointer<ShareUpload> self(this);
    for (int attempt = 0;; ++attempt) {
        std::optional<std::chrono::milliseconds> delay;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                co_return;
            } else {
                co_return co_await operation();
            }
        } catch (const ShareServiceError& error) {
            const ShareFailure failure = error.failure();
            const bool retryable = inBaseRetrySet(failure) || (retry == Retry::withRejected && failure == ShareFailure::rejected);
            // A missing keyring does not come back within seconds: no retry.
            if (!retryable || attempt == 3 || error.note())
                throw;
            delay = error.retryAfter() ? std::chrono::milliseconds(*error.retryAfter())
                                       : std::chrono::milliseconds(1000ll << attempt);
            if (*delay > waitLimit)
                throw;
        }
        if (!self || !self->m_seams.scheduler)
            throw ShareCancelled();
        const bool slept = co_await self->m_seams.scheduler->sleep(*delay, cancel);
        if (!slept || !self)
            throw ShareCancelled();
    }
}

void ShareUpload::setStage(const QString& id, std::optional<Stage> stage)
{
    const auto it = m_stages.find(id);
    if (!stage) {
        if (it == m_stages.end())
            return;
        m_stages.erase(it);
    } else {
        if (it != m_stages.end() && it->second == *stage)
            return;
        m_stages[id] = *stage;
    }
    Q_EMIT stagesChanged();
}

void ShareUpload::setExportProgress(const QString& id, double fraction)
{
    const auto it = m_stages.find(id);
    if (it == m_stages.end() || it->second.kind != Stage::Kind::exporting)
        return;
    setStage(id, Stage{Stage::Kind::exporting, fraction});
}

void ShareUpload::setRunning(std::optional<QString> id)
{
    if (m_running == id)
        return;
    m_running = std::move(id);
    Q_EMIT runningChanged();
}

std::optional<QString> ShareUpload::recordingFolder(const QString& name) const
{
    // The stored name is one folder name, never a path.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(u'/'))
        return std::nullopt;
    for (const QString& folder : recordingsFolders()) {
        const QString candidate = QDir(folder).filePath(name);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

void ShareUpload::commit(const ShareRecord& record)
{
    const auto stored = m_store.record(record.id);
    if (!stored || stored->stopRequested)
        throw ShareCancelled();
    m_store.put(record);
}

QCoro::Task<ShareOutcome> ShareUpload::share(QString recordingFolder, std::optional<bool> documentComing)
{
    const QString name = QFileInfo(QDir::cleanPath(recordingFolder)).fileName();
    std::vector<ShareRecord> candidates;
    for (const ShareRecord& record : m_store.records()) {
        if (record.recording == name && !record.stopRequested)
            candidates.push_back(record);
    }
    const QDateTime current = now();
    for (const ShareRecord& record : candidates) {
        if (startsNewShare(record.failure))
            continue;
        if (record.deletesAt && *record.deletesAt <= current)
            continue;
        co_return ShareOutcome{record, std::nullopt};
    }
    if (!candidates.empty()) {
        std::vector<ShareRecord> kept;
        for (const ShareRecord& record : m_store.records()) {
            const bool stale = std::any_of(candidates.begin(), candidates.end(),
                                           [&record](const ShareRecord& c) { return c.id == record.id; });
            if (!stale)
                kept.push_back(record);
        }
        m_store.setRecords(std::move(kept));
        m_store.save();
        for (const ShareRecord& record : candidates)
            removeWorkingFiles(record.id);
    }
    QPointer<ShareUpload> self(this);
    if (const auto it = m_creating.find(name); it != m_creating.end()) {
        const std::shared_ptr<Creation> creation = it->second;
        while (!creation->done) {
            if (!self)
                co_return ShareOutcome{std::nullopt, ShareFailure::unexpected};
            co_await qCoro(self.data(), &ShareUpload::creationEnded);
        }
        // A copy: the task's return moves what it is given, and other callers may wait too.
        ShareOutcome shared = creation->outcome;
        co_return shared;
    }
    auto creation = std::make_shared<Creation>();
    m_creating[name] = creation;
    ShareOutcome outcome = co_await create(recordingFolder, documentComing);
    creation->outcome = outcome;
    creation->done = true;
    if (self) {
        self->m_creating.erase(name);
        Q_EMIT self->creationEnded();
    }
    co_return outcome;
}

QCoro::Task<ShareOutcome> ShareUpload::create(QString recordingFolder, std::optional<bool> documentComing)
{
    if (!m_service || !m_service->isAvailable())
        co_return ShareOutcome{std::nullopt, ShareFailure::unavailable};
    const auto take = ShareTake::read(recordingFolder);
    if (!take || !take->shareDisplay())
        co_return ShareOutcome{std::nullopt, ShareFailure::recordingMissing};
    const qint64 durationMs = take->durationMs;
    if (durationMs > longestDurationMs)
        co_return ShareOutcome{std::nullopt, ShareFailure::tooLong};
    QDateTime startedAt = now();
    if (take->startedAt.isValid())
        startedAt = take->startedAt;
    const QString title = shareTitle(startedAt, m_seams.timeZone);
    const auto started = elapsed();
    QPointer<ShareUpload> self(this);
    const std::shared_ptr<ShareService> service = m_service;
    ShareLinks links;
    try {
        const std::function<QCoro::Task<ShareLinks>()> operation0 = [service, title, durationMs, documentComing] {
            return service->createShare(title, durationMs, documentComing);
        };
        const support::CancellationToken uncancelled;
        links = co_await step<ShareLinks>(operation0, Retry::base, 10s, uncancelled);
    } catch (const ShareServiceError& error) {
        shareLogLine(QStringLiteral("share failed step=create category=%1").arg(toString(error.failure())));
        co_return ShareOutcome{std::nullopt, error.failure(), error.note()};
    } catch (...) {
        const ShareFailure failure = shareFailure(std::current_exception());
        shareLogLine(QStringLiteral("share failed step=create category=%1").arg(toString(failure)));
        co_return ShareOutcome{std::nullopt, failure};
    }
    if (!self)
        co_return ShareOutcome{std::nullopt, ShareFailure::unexpected};
    logStep(QStringLiteral("create"), started);
    if (!isUsableShareID(links.id))
        co_return ShareOutcome{std::nullopt, ShareFailure::unexpected};
    ShareRecord record;
    record.id = links.id;
    record.url = links.url;
    record.markdownURL = links.markdownURL;
    record.deletesAt = links.deletesAt;
    record.recording = QFileInfo(QDir::cleanPath(recordingFolder)).fileName();
    record.title = title;
    record.createdAt = now();
    record.durationMs = durationMs;
    record.documentComing = documentComing;
    m_store.put(record);
    enqueue(record.id, false);
    co_return ShareOutcome{record, std::nullopt};
}

void ShareUpload::enqueue(QString id, bool evenIfRunning)
{
    const auto record = m_store.record(id);
    if (!record || record->stopRequested || m_queue.contains(id) || (!evenIfRunning && m_running == id))
        return;
    m_queue.append(id);
    startRunner();
}

void ShareUpload::startRunner()
{
    if (m_runnerActive || m_queue.isEmpty())
        return;
    const QString id = m_queue.takeFirst();
    setRunning(id);
    m_runnerActive = true;
    m_runCancel = support::CancellationSource();
    // Runs on its own; it ends by starting the next one.
    runOne(id, m_runCancel.token());
}

QCoro::Task<void> ShareUpload::runOne(QString id, support::CancellationToken cancel)
{
    QPointer<ShareUpload> self(this);
    // Starts on the next turn, so that the caller's own work (storing, answering) comes first.
    co_await self->m_seams.scheduler->sleep(0ms);
    if (!self)
        co_return;
    const bool renew = self->m_renewing.erase(id) > 0;
    auto record = self->m_store.record(id);
    if (record && !record->stopRequested && !cancel.isCancelled()) {
        const bool videoWasDone = record->videoDone;
        if (record->failure) {
            record->failure.reset();
            self->m_store.put(*record);
        }
        std::exception_ptr error;
        try {
            co_await self->pipeline(*record, renew, cancel);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        const QString current = self->m_running.value_or(id);
        auto ended = self->m_store.record(current);
        if (!ended)
            ended = self->m_store.record(id);
        bool cancelled = false;
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const ShareCancelled&) {
                cancelled = true;
            } catch (...) {
            }
        }
        if (!error) {
            if (!videoWasDone && ended && ended->videoDone)
                self->onEnd(*ended);
        } else if (!cancelled && ended && !ended->stopRequested) {
            ended->failure = shareFailure(error);
            self->m_store.put(*ended);
            self->onEnd(*ended);
        }
    }
    if (!self)
        co_return;
    if (self->m_running)
        self->setStage(*self->m_running, std::nullopt);
    self->setRunning(std::nullopt);
    self->m_runnerActive = false;
    Q_EMIT self->runEnded();
    self->startRunner();
}

QCoro::Task<void> ShareUpload::pipeline(ShareRecord record, bool renew, support::CancellationToken cancel)
{
    QPointer<ShareUpload> self(this);
    for (;;) {
        std::optional<ShareFailure> failure;
        try {
            ShareRecord current = record;
            if (!current.videoDone) {
                current = co_await prepareVideo(current, cancel);
                current = co_await self->uploadVideo(current, cancel);
            }
            current = co_await self->uploadInputs(current, cancel);
            co_await self->uploadDocument(current, cancel);
            co_return;
        } catch (const ShareServiceError& error) {
            failure = error.failure();
        }
        if (!self)
            throw ShareCancelled();
        if (failure == ShareFailure::tooLarge && !record.videoDone) {
            try {
                co_await self->deleteStep(record.id, cancel);
            } catch (...) {
            }
            if (self)
                self->removeWorkingFiles(record.id);
            throwFailure(ShareFailure::tooLarge);
        }
        if (failure == ShareFailure::notFound && renew) {
            record = co_await self->renew(record, cancel);
            renew = false;
            continue;
        }
        throwFailure(*failure);
    }
}

QCoro::Task<ShareRecord> ShareUpload::prepareVideo(ShareRecord record, support::CancellationToken cancel)
{
    const QString output = videoFile(record.id);
    if (record.source && record.videoBytes && QFileInfo::exists(output))
        co_return record;
    const auto folder = recordingFolder(record.recording);
    if (!folder)
        throwFailure(ShareFailure::recordingMissing);
    setStage(record.id, Stage{Stage::Kind::exporting, 0});
    const auto started = elapsed();
    removeWorkingFiles(record.id);
    QPointer<ShareUpload> self(this);
    const QString id = record.id;
    ShareVideo video;
    try {
        if (!QDir().mkpath(m_store.uploads()))
            throwFailure(ShareFailure::diskFull);
        if (!m_seams.exportVideo)
            throwFailure(ShareFailure::exportFailed);
        const std::function<void(double)> progress = [self, id](double fraction) {
            QMetaObject::invokeMethod(
                self.data(), [self, id, fraction] { if (self) self->setExportProgress(id, fraction); },
                Qt::QueuedConnection);
        };
        video = co_await m_seams.exportVideo(*folder, output, progress, cancel);
    } catch (...) {
        if (!self)
            throw ShareCancelled();
        self->failStep(QStringLiteral("export"), std::current_exception(), cancel);
    }
    if (!self || cancel.isCancelled())
        throw ShareCancelled();
    self->logStep(QStringLiteral("export"), started);
    record.source = video.source;
    record.videoBytes = video.bytes;
    record.partBytes.reset();
    record.parts.clear();
    self->commit(record);
    co_return record;
}

QCoro::Task<ShareRecord> ShareUpload::uploadVideo(ShareRecord record, support::CancellationToken cancel)
{
    QPointer<ShareUpload> self(this);
    const std::shared_ptr<ShareService> service = m_service;
    const QString file = videoFile(record.id);
    if (!record.videoBytes || *record.videoBytes < 1)
        throwFailure(ShareFailure::exportFailed);
    const qint64 videoBytes = *record.videoBytes;
    const QString id = record.id;
    if (!record.partBytes) {
        const auto started = elapsed();
        ShareVideoPlan plan;
        try {
            const std::function<QCoro::Task<ShareVideoPlan>()> operation1 = [service, id, videoBytes, cancel] {
                return service->startVideo(id, videoBytes, cancel);
            };
            plan = co_await step<ShareVideoPlan>(operation1, Retry::base, 3600s, cancel);
        } catch (...) {
            if (!self)
                throw ShareCancelled();
            self->failStep(QStringLiteral("video"), std::current_exception(), cancel);
        }
        if (!self)
            throw ShareCancelled();
        self->logStep(QStringLiteral("video"), started, videoBytes);
        // A part size the server cannot mean is not kept: the next run asks again.
        if (plan.partBytes < smallestPart || plan.partBytes > largestPart)
            throwFailure(ShareFailure::unexpected);
        record.partBytes = plan.partBytes;
        record.parts.clear();
        self->commit(record);
    }
    const qint64 partBytes = *record.partBytes;
    if (partBytes < smallestPart || partBytes > largestPart)
        throwFailure(ShareFailure::unexpected);
    const qint64 partCount = (videoBytes + partBytes - 1) / partBytes;
    const auto fraction = [&record, partCount] { return double(record.parts.size()) / double(partCount); };
    setStage(id, Stage{Stage::Kind::uploading, fraction()});
    bool rejected = false;
    for (qint64 n = 1; n <= partCount && !rejected; ++n) {
        const bool sent = std::any_of(record.parts.begin(), record.parts.end(),
                                      [n](const ShareSentPart& part) { return part.number == n; });
        if (sent)
            continue;
        const auto started = self->elapsed();
        const qint64 offset = (n - 1) * partBytes;
        const qint64 length = std::min(partBytes, videoBytes - offset);
        QString etag;
        try {
            QByteArray bytes = co_await ShareDocumentFiles::read(file, offset, length);
            if (!self || cancel.isCancelled())
                throw ShareCancelled();
            const std::function<QCoro::Task<QString>()> operation2 = [service, id, n, bytes, cancel] {
                return service->putVideoPart(id, n, bytes, cancel);
            };
            etag = co_await self->step<QString>(operation2, Retry::withRejected, 3600s, cancel);
        } catch (...) {
            if (!self)
                throw ShareCancelled();
            try {
                self->failStep(QStringLiteral("part"), std::current_exception(), cancel);
            } catch (const ShareServiceError& error) {
                if (error.failure() != ShareFailure::rejected)
                    throw;
                rejected = true;
            }
        }
        if (rejected)
            break;
        if (!self)
            throw ShareCancelled();
        self->logStep(QStringLiteral("part"), started, length);
        record.parts.push_back(ShareSentPart{int(n), etag});
        self->setStage(id, Stage{Stage::Kind::uploading, fraction()});
        self->commit(record);
    }
    if (!rejected) {
        std::vector<ShareSentPart> sorted = record.parts;
        std::sort(sorted.begin(), sorted.end(), [](const ShareSentPart& a, const ShareSentPart& b) { return a.number < b.number; });
        const auto started = self->elapsed();
        try {
            const std::function<QCoro::Task<void>()> operation3 = [service, id, sorted, cancel] { return service->completeVideo(id, sorted, cancel); };
            co_await self->step<void>(operation3,
                                      Retry::withRejected, 3600s, cancel);
        } catch (...) {
            if (!self)
                throw ShareCancelled();
            try {
                self->failStep(QStringLiteral("complete"), std::current_exception(), cancel);
            } catch (const ShareServiceError& error) {
                if (error.failure() != ShareFailure::rejected)
                    throw;
                rejected = true;
            }
        }
        if (!self)
            throw ShareCancelled();
        if (!rejected) {
            self->logStep(QStringLiteral("complete"), started);
            record.videoDone = true;
            self->commit(record);
            QFile::remove(file);
            co_return record;
        }
    }
    const bool ready = co_await self->isReadyOnServer(id, cancel);
    if (!self)
        throw ShareCancelled();
    if (ready) {
        record.videoDone = true;
        self->commit(record);
        QFile::remove(file);
        co_return record;
    }
    record.partBytes.reset();
    record.parts.clear();
    self->commit(record);
    throwFailure(ShareFailure::rejected);
}

QCoro::Task<bool> ShareUpload::isReadyOnServer(QString id, support::CancellationToken cancel)
{
    const std::shared_ptr<ShareService> service = m_service;
    try {
        const std::function<QCoro::Task<std::vector<ListedShare>>()> operation4 = [service, cancel] { return service->listShares(cancel); };
        const auto listed = co_await step<std::vector<ListedShare>>(operation4,
                                                                    Retry::base, 3600s, cancel);
        for (const ListedShare& share : listed) {
            if (share.id == id)
                co_return share.isReady();
        }
    } catch (const ShareCancelled&) {
        throw;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<ShareRecord> ShareUpload::uploadInputs(ShareRecord record, support::CancellationToken cancel)
{
    if (record.inputsSent == true)
        co_return record;
    QPointer<ShareUpload> self(this);
    const std::shared_ptr<ShareService> service = m_service;
    const auto folder = recordingFolder(record.recording);
    std::vector<ShareDocumentFiles::File> files;
    if (folder)
        files = ShareDocumentFiles::inputFiles(*folder);
    const QString id = record.id;
    for (const auto& file : files) {
        const auto started = self->elapsed();
        bool skipped = false;
        try {
            QByteArray bytes = co_await ShareDocumentFiles::read(file.location, 0, file.bytes);
            if (!self || cancel.isCancelled())
                throw ShareCancelled();
            const QString name = file.path;
            const std::function<QCoro::Task<void>()> operation5 = [service, id, name, bytes, cancel] { return service->putInput(id, name, bytes, cancel); };
            co_await self->step<void>(operation5,
                                      Retry::withRejected, 3600s, cancel);
        } catch (...) {
            if (!self)
                throw ShareCancelled();
            try {
                self->failStep(QStringLiteral("input"), std::current_exception(), cancel);
            } catch (const ShareServiceError& error) {
                if (error.failure() != ShareFailure::tooLarge && error.failure() != ShareFailure::rejected)
                    throw;
                skipped = true;
            }
        }
        if (!self)
            throw ShareCancelled();
        if (!skipped)
            self->logStep(QStringLiteral("input"), started, file.bytes);
    }
    record.inputsSent = true;
    self->commit(record);
    co_return record;
}

QCoro::Task<void> ShareUpload::uploadDocument(ShareRecord record, support::CancellationToken cancel)
{
    const auto folder = recordingFolder(record.recording);
    if (!folder || !record.source)
        co_return;
    const auto match = m_seams.documentMatch(*folder, *record.source);
    if (!match || (record.documentPreparedAt && *record.documentPreparedAt == match->preparedAt))
        co_return;
    QPointer<ShareUpload> self(this);
    const std::shared_ptr<ShareService> service = m_service;
    const QString id = record.id;
    setStage(id, Stage{Stage::Kind::document, 0});
    const auto files = ShareDocumentFiles::agentFiles(match->agent);
    const auto video = ShareDocumentFiles::video(*folder);
    std::vector<ShareDocumentFile> listed;
    for (const auto& file : files)
        listed.push_back(ShareDocumentFile{file.path, file.bytes});
    const QString title = record.title;
    QString stepName = QStringLiteral("document");
    try {
        auto started = elapsed();
        const std::function<QCoro::Task<qint64>()> operation6 = [service, id, title, listed, video, cancel] {
            return service->startDocument(id, title, listed, video, cancel);
        };
        const qint64 version = co_await step<qint64>(operation6, Retry::base, 3600s, cancel);
        if (!self)
            throw ShareCancelled();
        self->logStep(stepName, started);
        stepName = QStringLiteral("document-file");
        for (const auto& file : files) {
            started = self->elapsed();
            QByteArray bytes = co_await ShareDocumentFiles::read(file.location, 0, file.bytes);
            if (!self || cancel.isCancelled())
                throw ShareCancelled();
            const QString path = file.path;
            const std::function<QCoro::Task<void>()> operation7 = [service, id, version, path, bytes, cancel] {
                return service->putDocumentFile(id, version, path, bytes, cancel);
            };
            co_await self->step<void>(operation7, Retry::base, 3600s, cancel);
            if (!self)
                throw ShareCancelled();
            self->logStep(stepName, started, file.bytes);
        }
        stepName = QStringLiteral("document-complete");
        started = self->elapsed();
        const std::function<QCoro::Task<void>()> operation8 = [service, id, version, cancel] { return service->completeDocument(id, version, cancel); };
        co_await self->step<void>(operation8,
                                  Retry::base, 3600s, cancel);
        if (!self)
            throw ShareCancelled();
        self->logStep(stepName, started);
    } catch (...) {
        if (!self)
            throw ShareCancelled();
        try {
            self->failStep(stepName, std::current_exception(), cancel);
        } catch (const ShareServiceError& error) {
            if (error.failure() != ShareFailure::tooLarge)
                throw;
        }
        record.document = ShareRecord::Document::tooLarge;
        record.documentPreparedAt = match->preparedAt;
        self->commit(record);
        co_return;
    }
    record.document = ShareRecord::Document::live;
    record.documentPreparedAt = match->preparedAt;
    self->commit(record);
}

QCoro::Task<ShareRecord> ShareUpload::renew(ShareRecord record, support::CancellationToken cancel)
{
    QPointer<ShareUpload> self(this);
    const std::shared_ptr<ShareService> service = m_service;
    const auto started = elapsed();
    ShareLinks links;
    const QString title = record.title;
    const qint64 durationMs = record.durationMs;
    const auto documentComing = record.documentComing;
    try {
        const std::function<QCoro::Task<ShareLinks>()> operation9 = [service, title, durationMs, documentComing, cancel] {
            return service->createShare(title, durationMs, documentComing, cancel);
        };
        links = co_await step<ShareLinks>(operation9, Retry::base, 10s, cancel);
    } catch (...) {
        if (!self)
            throw ShareCancelled();
        self->failStep(QStringLiteral("create"), std::current_exception(), cancel);
    }
    if (!self)
        throw ShareCancelled();
    self->logStep(QStringLiteral("create"), started);
    if (!isUsableShareID(links.id))
        throwFailure(ShareFailure::unexpected);
    const auto stored = self->m_store.record(record.id);
    if (!stored || stored->stopRequested || cancel.isCancelled()) {
        self->deleteStep(links.id, {});
        throw ShareCancelled();
    }
    const QString oldID = record.id;
    ShareRecord renewed = record;
    renewed.id = links.id;
    renewed.url = links.url;
    renewed.markdownURL = links.markdownURL;
    renewed.deletesAt = links.deletesAt;
    renewed.partBytes.reset();
    renewed.parts.clear();
    renewed.videoDone = false;
    renewed.inputsSent.reset();
    renewed.document = ShareRecord::Document::none;
    renewed.documentPreparedAt.reset();
    renewed.failure.reset();
    if (QFileInfo::exists(self->videoFile(oldID)))
        QFile::rename(self->videoFile(oldID), self->videoFile(renewed.id));
    self->m_store.put(renewed, oldID);
    self->setStage(oldID, std::nullopt);
    if (self->m_running == oldID)
        self->setRunning(renewed.id);
    self->onNewLink(renewed);
    co_return renewed;
}

void ShareUpload::retry(QString id)
{
    auto record = m_store.record(id);
    if (!record || record->stopRequested)
        return;
    record->failure.reset();
    m_store.put(*record);
    m_renewing.insert(id);
    enqueue(id, true);
}

void ShareUpload::resume(QString recordingFolder)
{
    const QString name = QFileInfo(QDir::cleanPath(recordingFolder)).fileName();
    for (const ShareRecord& record : m_store.records()) {
        if (record.recording != name || record.stopRequested)
            continue;
        const bool eligible = !record.failure || inBaseRetrySet(*record.failure)
            || (record.videoDone && !startsNewShare(record.failure));
        if (!eligible)
            continue;
        const auto again = m_store.record(record.id);
        if (again && !again->stopRequested && !m_queue.contains(record.id)) {
            m_queue.append(record.id);
            startRunner();
        }
    }
}

void ShareUpload::resumeAll()
{
    if (!m_service || !m_service->isAvailable())
        return;
    removeExpired();
    sweepWorkingFiles();
    const std::vector<ShareRecord> records = m_store.records();
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->stopRequested || (it->failure && !inBaseRetrySet(*it->failure)))
            continue;
        const auto again = m_store.record(it->id);
        if (again && !again->stopRequested && !m_queue.contains(it->id) && m_running != it->id) {
            m_queue.append(it->id);
            startRunner();
        }
    }
    for (const ShareRecord& record : m_store.records()) {
        if (record.stopRequested && !m_deleting.count(record.id)) {
            m_deleting.insert(record.id);
            deleteShare(record.id);
        }
    }
}

void ShareUpload::stopAll()
{
    m_queue.clear();
    if (m_runnerActive)
        m_runCancel.cancel();
}

QCoro::Task<std::optional<ShareFailure>> ShareUpload::stopSharing(QString id)
{
    auto record = m_store.record(id);
    if (!record) {
        if (isUsableShareID(id))
            co_return co_await deleteOnServer(id);
        co_return std::nullopt;
    }
    record->stopRequested = true;
    record->failure.reset();
    m_store.put(*record);
    m_deleting.insert(id);
    m_queue.removeAll(id);
    m_renewing.erase(id);
    QPointer<ShareUpload> self(this);
    if (m_running == id && m_runnerActive) {
        m_runCancel.cancel();
        co_await qCoro(this, &ShareUpload::runEnded);
        if (!self)
            co_return ShareFailure::unexpected;
    }
    self->removeWorkingFiles(id);
    co_return co_await self->deleteShare(id);
}

QCoro::Task<std::optional<ShareFailure>> ShareUpload::deleteShare(QString id)
{
    QPointer<ShareUpload> self(this);
    m_deleting.insert(id);
    const auto failure = co_await deleteOnServer(id);
    if (!self)
        co_return failure;
    if (!failure) {
        self->m_store.remove(id);
        self->setStage(id, std::nullopt);
    } else if (auto record = self->m_store.record(id)) {
        record->failure = failure;
        self->m_store.put(*record);
    }
    self->m_deleting.erase(id);
    co_return failure;
}

QCoro::Task<std::optional<ShareFailure>> ShareUpload::deleteOnServer(QString id)
{
    if (!m_service || !m_service->isAvailable())
        co_return ShareFailure::unavailable;
    try {
        const support::CancellationToken uncancelled;
        co_await deleteStep(id, uncancelled);
    } catch (...) {
        co_return shareFailure(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<void> ShareUpload::deleteStep(QString id, support::CancellationToken cancel)
{
    QPointer<ShareUpload> self(this);
    const std::shared_ptr<ShareService> service = m_service;
    const auto started = elapsed();
    try {
        const std::function<QCoro::Task<void>()> operation10 = [service, id, cancel] { return service->deleteShare(id, cancel); };
        co_await step<void>(operation10, Retry::base, 3600s, cancel);
    } catch (const ShareServiceError& error) {
        if (error.failure() != ShareFailure::notFound) {
            if (!self)
                throw;
            self->failStep(QStringLiteral("delete"), std::current_exception(), cancel);
        }
    }
    if (self)
        self->logStep(QStringLiteral("delete"), started);
}

ShareUpload::ExportVideo ShareUpload::copyingExport()
{
    return [](QString recordingFolder, QString output, std::function<void(double)> progress,
              support::CancellationToken cancel) -> QCoro::Task<ShareVideo> {
        const auto take = ShareTake::read(recordingFolder);
        std::optional<ShareTakeDisplay> display;
        if (take)
            display = take->shareDisplay();
        if (!display)
            throw ShareServiceError(ShareFailure::recordingMissing);
        const QDir folder(recordingFolder);
        const QString movie = folder.filePath(display->file);
        QString source = movie;
        if (display->mixdown)
            source = folder.filePath(*display->mixdown);
        const QFileInfo info(movie);
        if (!info.isFile() || !QFileInfo(source).isFile())
            throw ShareServiceError(ShareFailure::recordingMissing);
        if (cancel.isCancelled())
            throw ShareCancelled();
        QFile::remove(output);
        if (!QFile::copy(source, output))
            throw ShareServiceError(ShareFailure::exportFailed);
        progress(1.0);
        ShareVideo video;
        video.source = ShareSourceVideo{info.fileName(), info.size(), info.lastModified().toUTC()};
        video.bytes = QFileInfo(output).size();
        co_return video;
    };
}

void ShareUpload::removeWorkingFiles(const QString& id) const
{
    if (!isUsableShareID(id))
        return;
    const QDir uploads(m_store.uploads());
    QFile::remove(uploads.filePath(id + QStringLiteral(".mp4")));
    QDir(uploads.filePath(QStringLiteral(".") + id + QStringLiteral(".partial"))).removeRecursively();
}

void ShareUpload::sweepWorkingFiles()
{
    const QDir uploads(m_store.uploads());
    std::set<QString> needed;
    for (const ShareRecord& record : m_store.records()) {
        if (!record.videoDone && !record.stopRequested)
            needed.insert(record.id);
    }
    const QStringList names = uploads.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const bool hidden = name.startsWith(u'.');
        const QString rest = hidden ? name.mid(1) : name;
        const QStringList pieces = rest.split(u'.', Qt::SkipEmptyParts);
        const QString id = pieces.isEmpty() ? QString() : pieces.first();
        if (!id.isEmpty() && m_running == id)
            continue;
        if (!hidden && needed.count(id))
            continue;
        const QString path = uploads.filePath(name);
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

void ShareUpload::takeDeletionDates(const std::vector<ListedShare>& listed)
{
    std::vector<ShareRecord> records = m_store.records();
    bool changed = false;
    for (ShareRecord& record : records) {
        const auto it = std::find_if(listed.begin(), listed.end(), [&record](const ListedShare& s) { return s.id == record.id; });
        if (it == listed.end() || it->deletesAt == record.deletesAt)
            continue;
        record.deletesAt = it->deletesAt;
        changed = true;
    }
    if (!changed)
        return;
    m_store.setRecords(std::move(records));
    m_store.save();
}

std::optional<ShareRecord> ShareUpload::currentRecord(const QString& recordingFolder) const
{
    const QString name = QFileInfo(QDir::cleanPath(recordingFolder)).fileName();
    const QDateTime current = now();
    for (const ShareRecord& record : m_store.records()) {
        if (record.recording == name && (!record.deletesAt || *record.deletesAt > current))
            return record;
    }
    return std::nullopt;
}

double ShareUpload::sharingProgress(const std::optional<Stage>& stage)
{
    if (!stage)
        return 0;
    const double p = stage->fraction;
    switch (stage->kind) {
    case Stage::Kind::exporting: return p <= 0 ? 0 : std::min(p, 1.0) * 0.5;
    case Stage::Kind::uploading: return p <= 0 ? 0.5 : std::min(p, 1.0) * 0.5 + 0.5;
    case Stage::Kind::document: return 1;
    }
    return 0;
}

std::optional<ShareRow> ShareUpload::row(const QString& recordingFolder, double duration) const
{
    if (!m_service || !m_service->isAvailable())
        return std::nullopt;
    ShareRow row;
    const std::optional<ShareRecord> record = currentRecord(recordingFolder);
    if (!record) {
        row.kind = duration * 1000.0 > double(longestDurationMs) ? ShareRow::Kind::tooLong : ShareRow::Kind::share;
        return row;
    }
    row.shareRecord = record;
    if (record->stopRequested) {
        row.kind = ShareRow::Kind::stopping;
        return row;
    }
    const bool gone = record->failure == ShareFailure::notFound || record->failure == ShareFailure::tooLarge;
    if (record->videoDone && !gone) {
        // A later step's failure (inputs, the document) leaves the link working.
        row.kind = ShareRow::Kind::shared;
        return row;
    }
    if (!record->failure) {
        row.kind = ShareRow::Kind::sharing;
        const auto stage = m_stages.find(record->id);
        row.progress = sharingProgress(stage == m_stages.end() ? std::nullopt : std::optional<Stage>(stage->second));
        return row;
    }
    row.kind = ShareRow::Kind::failed;
    row.failure = record->failure;
    return row;
}

void ShareUpload::removeExpired()
{
    const QDateTime current = now();
    std::vector<ShareRecord> kept;
    std::vector<QString> gone;
    for (const ShareRecord& record : m_store.records()) {
        if (!record.stopRequested && record.deletesAt && *record.deletesAt <= current)
            gone.push_back(record.id);
        else
            kept.push_back(record);
    }
    if (gone.empty())
        return;
    m_store.setRecords(std::move(kept));
    m_store.save();
    for (const QString& id : gone)
        removeWorkingFiles(id);
}

} // namespace vl::share
