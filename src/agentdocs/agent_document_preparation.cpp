#include "agentdocs/agent_document_preparation.h"

#include "agentdocs/agent_document_folder.h"
#include "agentdocs/agent_document_status.h"
#include "agentdocs/off_thread.h"

#include <QFileInfo>

namespace vl::agentdocs {

namespace {

const QString preparingAnother = QStringLiteral("Preparing another recording");
const QString finishRecording = QStringLiteral("Finish recording first");

QString documentPath(const QString& folder)
{
    return folder + QStringLiteral("/agent/recording.md");
}

} // namespace

QString AgentDocumentRow::failureText(AgentDocumentFailure failure)
{
    return QStringLiteral("Couldn’t prepare it: ") + AgentDocumentStatus::failurePhrase(failure) + QStringLiteral(".");
}

QString AgentDocumentRow::statusText(AgentDocumentStep step)
{
    QString words = AgentDocumentStatus::stepWords(step);
    words[0] = words.at(0).toUpper();
    return words + QChar(0x2026);
}

AgentDocumentPreparation::AgentDocumentPreparation(AgentDocumentJobs& jobs, speech::AgentSpeechModel& speechModel, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_speechModel(speechModel)
{
    connect(&m_jobs, &AgentDocumentJobs::runningChanged, this, &AgentDocumentPreparation::changed);
    connect(&m_jobs, &AgentDocumentJobs::endsChanged, this, &AgentDocumentPreparation::changed);
    connect(&m_speechModel, &speech::AgentSpeechModel::stateChanged, this, &AgentDocumentPreparation::changed);
}

QString AgentDocumentPreparation::downloadQuestion()
{
    static const QString question = QStringLiteral("Preparing it for your agent needs a 574 MB speech model. Download it?");
    return question;
}

QString AgentDocumentPreparation::shellQuoted(const QString& text)
{
    // Inside double quotes bash still expands "!" and more; single quotes keep every character.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool AgentDocumentPreparation::needsSpeechByDefault(const QString& folder)
{
    try {
        const std::optional<AgentDocumentRecording::Display> main = AgentDocumentRecording::read(folder).mainDisplay();
        if (!main)
            return false;
        return !main->tracksAreLabelled || !main->video.audioTracks.isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<AgentDocumentPage> AgentDocumentPreparation::readPageByDefault(const QString& document)
{
    const std::optional<QString> text = AgentDocumentPage::fullText(document);
    if (!text)
        return std::nullopt;
    return AgentDocumentPage::parse(*text);
}

AgentDocumentState AgentDocumentPreparation::state(const QString& folder)
{
    const auto cached = m_states.constFind(folder);
    if (cached != m_states.constEnd())
        return *cached;
    const AgentDocumentState read = AgentDocumentState::read(folder);
    m_states.insert(folder, read);
    return read;
}

bool AgentDocumentPreparation::isPreparing(const QString& folder) const
{
    return (m_download && m_download->folder == folder) || (m_jobs.running() && m_jobs.running()->folder == folder);
}

AgentDocumentRow AgentDocumentPreparation::row(const QString& given)
{
    const QString folder = AgentDocumentJobs::standardized(given);
    if (m_download && m_download->folder == folder) {
        const speech::AgentSpeechModelState model = m_speechModel.state();
        const double progress = model.kind == speech::AgentSpeechModelState::Kind::downloading ? model.progress : 0;
        return {AgentDocumentRow::Downloading{progress, !m_download->isJoined}};
    }
    if (m_jobs.running() && m_jobs.running()->folder == folder)
        return {AgentDocumentRow::Preparing{m_jobs.running()->step, m_jobs.running()->progress}};
    if (m_jobs.isUnderReview(folder))
        return {AgentDocumentRow::Unavailable{QStringLiteral("Finish in the recording window first")}};
    const AgentDocumentState current = state(folder);
    if (current.kind == AgentDocumentState::Kind::ready)
        return {AgentDocumentRow::Ready{current.document}};
    if (isCapturing())
        return {AgentDocumentRow::Unavailable{finishRecording}};
    if (m_download || m_jobs.running())
        return {AgentDocumentRow::Unavailable{preparingAnother}};
    if (m_downloadFailures.contains(folder))
        return {AgentDocumentRow::Failed{QStringLiteral("The speech model didn’t download.")}};
    const auto end = m_jobs.ends().constFind(folder);
    if (end != m_jobs.ends().constEnd() && end->failure())
        return {AgentDocumentRow::Failed{AgentDocumentRow::failureText(*end->failure())}};
    return {AgentDocumentRow::Prepare{}};
}

std::optional<QString> AgentDocumentPreparation::unavailableReason(const QString& given) const
{
    const QString folder = AgentDocumentJobs::standardized(given);
    if (isPreparing(folder))
        return QStringLiteral("This recording is being prepared");
    if (m_download || m_jobs.running())
        return preparingAnother;
    if (isCapturing())
        return finishRecording;
    return std::nullopt;
}

bool AgentDocumentPreparation::isUnderWay(const QString& folder) const
{
    return isPreparing(AgentDocumentJobs::standardized(folder));
}

bool AgentDocumentPreparation::asksForSpeechModel(const QString& folder) const
{
    return !m_speechModel.isInstalled() && !m_speechModel.isDownloading()
           && needsSpeech(AgentDocumentJobs::standardized(folder));
}

void AgentDocumentPreparation::replacePage(const QString& folder, const AgentDocumentStatus& status)
{
    const std::lock_guard lock(agentDocumentFolderLock());
    replacePreparingStatusPage(status, folder);
}

AgentDocumentStart AgentDocumentPreparation::prepare(const QString& given, bool downloadsModel, bool copiesPath)
{
    const QString folder = AgentDocumentJobs::standardized(given);
    const AgentDocumentRow current = row(folder);
    if (!std::holds_alternative<AgentDocumentRow::Failed>(current.value)
        && !std::holds_alternative<AgentDocumentRow::Prepare>(current.value))
        return AgentDocumentStart::notStarted;
    if (m_jobs.refusal(folder))
        return AgentDocumentStart::notStarted;
    const bool waitsForModel =
        needsSpeech(folder) && !m_speechModel.isInstalled() && (m_speechModel.isDownloading() || downloadsModel);
    if (needsSpeech(folder) && !m_speechModel.isInstalled() && !waitsForModel)
        return AgentDocumentStart::needsSpeechModel;
    try {
        const std::lock_guard lock(agentDocumentFolderLock());
        const AgentDocumentStatus status = waitsForModel ? AgentDocumentStatus::downloadingSpeechModel()
                                                         : AgentDocumentStatus::preparing(AgentDocumentStep::reading);
        swapInAgentDocument(writeAgentDocumentNote(status, folder), folder);
    } catch (const std::exception&) {
        return AgentDocumentStart::notStarted;
    }
    forget(folder);
    bool copyFailed = false;
    if (copiesPath)
        copyFailed = !copyText(shellQuoted(documentPath(folder)));
    m_downloadFailures.remove(folder);
    if (waitsForModel) {
        startDownload(folder, m_speechModel.isDownloading());
    } else {
        try {
            m_jobs.start(folder);
        } catch (const AgentDocumentRefusalError&) {
            replacePage(folder, AgentDocumentStatus::stopped(AgentDocumentStatus::StopCause::couldNotStart));
            return AgentDocumentStart::notStarted;
        }
    }
    Q_EMIT changed();
    return copyFailed ? AgentDocumentStart::pathNotCopied : AgentDocumentStart::started;
}

void AgentDocumentPreparation::startDownload(const QString& folder, bool isJoined)
{
    m_downloadFailures.remove(folder);
    m_download = Download{folder, isJoined};
    m_downloadCancelled = false;
    m_downloading.emplace();
    awaitDownload(folder, isJoined, m_downloading->token());
    Q_EMIT changed();
}

QCoro::Task<void> AgentDocumentPreparation::awaitDownload(QString folder, bool isJoined, support::CancellationToken cancel)
{
    QPointer<AgentDocumentPreparation> self(this);
    speech::AgentSpeechModel* model = &m_speechModel;
    try {
        QCoro::Task<void> waiting = isJoined ? model->untilDownloadEnds() : model->download(cancel);
        co_await std::move(waiting);
    } catch (...) {
    }
    if (self)
        self->downloadEnded(folder);
}

void AgentDocumentPreparation::downloadEnded(const QString& folder)
{
    if (!m_download || m_download->folder != folder)
        return;
    const bool cancelled = m_downloadCancelled;
    m_download.reset();
    m_downloading.reset();
    m_downloadCancelled = false;
    if (const std::optional<AgentDocumentStatus> status = statusAfterDownload(folder, cancelled))
        replacePage(folder, *status);
    Q_EMIT changed();
}

std::optional<AgentDocumentStatus> AgentDocumentPreparation::statusAfterDownload(const QString& folder, bool cancelled)
{
    using Cause = AgentDocumentStatus::StopCause;
    if (cancelled)
        return AgentDocumentStatus::stopped(Cause::cancelled);
    if (m_speechModel.isInstalled()) {
        if (!QFileInfo::exists(folder))
            return std::nullopt;
        try {
            m_jobs.start(folder);
            return std::nullopt;
        } catch (const AgentDocumentRefusalError&) {
            return AgentDocumentStatus::stopped(Cause::couldNotStart);
        }
    }
    if (m_speechModel.state().kind == speech::AgentSpeechModelState::Kind::failed) {
        m_downloadFailures.insert(folder);
        return AgentDocumentStatus::speechModelNotDownloaded();
    }
    return AgentDocumentStatus::stopped(Cause::interrupted);
}

void AgentDocumentPreparation::cancel(const QString& given)
{
    const QString folder = AgentDocumentJobs::standardized(given);
    if (m_download && m_download->folder == folder) {
        if (!m_download->isJoined) {
            m_downloadCancelled = true;
            if (m_downloading)
                m_downloading->cancel();
        }
        return;
    }
    if (m_jobs.running() && m_jobs.running()->folder == folder)
        m_jobs.stop(AgentDocumentStopReason::cancelled);
}

bool AgentDocumentPreparation::copyPath(const QString& given)
{
    const QString folder = AgentDocumentJobs::standardized(given);
    if (isPreparing(folder) && QFileInfo::exists(documentPath(folder)))
        return copyText(shellQuoted(documentPath(folder)));
    const AgentDocumentState onDisk = AgentDocumentState::read(folder);
    if (onDisk.kind != AgentDocumentState::Kind::ready)
        return false;
    return copyText(shellQuoted(onDisk.document));
}

bool AgentDocumentPreparation::copyDocument(const QString& given)
{
    const QString folder = AgentDocumentJobs::standardized(given);
    const AgentDocumentState onDisk = AgentDocumentState::read(folder);
    if (onDisk.kind != AgentDocumentState::Kind::ready)
        return false;
    const std::optional<QString> text = AgentDocumentPage::fullText(onDisk.document);
    if (!text)
        return false;
    return copyText(shellQuoted(onDisk.document) + QLatin1Char('\n') + *text);
}

QCoro::Task<std::optional<AgentDocumentPage>> AgentDocumentPreparation::loadPage(QString given)
{
    const QString folder = AgentDocumentJobs::standardized(given);
    const AgentDocumentRow current = row(folder);
    const auto* ready = std::get_if<AgentDocumentRow::Ready>(&current.value);
    if (!ready)
        co_return std::nullopt;
    const auto cached = m_pages.constFind(folder);
    if (cached != m_pages.constEnd())
        co_return *cached;
    const int revision = m_revision;
    QPointer<AgentDocumentPreparation> self(this);
    const auto reader = readsPage;
    const QString document = ready->document;
    const auto read = [reader, document] { return reader(document); };
    QCoro::Task<std::optional<AgentDocumentPage>> reading = offThread(read);
    const std::optional<AgentDocumentPage> page = co_await std::move(reading);
    if (self && self->m_revision == revision && page)
        self->m_pages.insert(folder, *page);
    co_return page;
}

std::optional<AgentDocumentPage> AgentDocumentPreparation::cachedPage(const QString& folder) const
{
    const auto cached = m_pages.constFind(AgentDocumentJobs::standardized(folder));
    if (cached == m_pages.constEnd())
        return std::nullopt;
    return *cached;
}

void AgentDocumentPreparation::forget(const QString& given)
{
    const QString folder = AgentDocumentJobs::standardized(given);
    m_states.remove(folder);
    m_pages.remove(folder);
    ++m_revision;
    Q_EMIT changed();
}

QString AgentDocumentPreparation::screengrabsNamed() const
{
    const QString key = screengrabsTabKey ? screengrabsTabKey() : QString();
    return key.isEmpty() ? QStringLiteral("ScreenGrabs") : QStringLiteral("ScreenGrabs (") + key + u')';
}

void AgentDocumentPreparation::forgetAll()
{
    m_states.clear();
    m_pages.clear();
    ++m_revision;
    Q_EMIT changed();
}

std::optional<AgentDocumentPreparation::Notice> AgentDocumentPreparation::shareLocal(ReviewOutcome outcome, ReviewRequest request,
                                                                                     const QString& folder, bool downloadsModel)
{
    if (request == ReviewRequest::prepare && (outcome == ReviewOutcome::saved || outcome == ReviewOutcome::closed)) {
        forget(folder);
        switch (prepare(folder, downloadsModel, true)) {
        case AgentDocumentStart::started:
            return Notice{QStringLiteral("Path copied. Preparing it for your agent…"), false};
        case AgentDocumentStart::pathNotCopied:
            return Notice{QStringLiteral("Preparing it for your agent. Couldn’t copy the path."), true};
        case AgentDocumentStart::needsSpeechModel:
        case AgentDocumentStart::notStarted:
            return Notice{QStringLiteral("Couldn’t start. Use Share Local in ") + screengrabsNamed(), true};
        }
    }
    if (request == ReviewRequest::copyPath && outcome == ReviewOutcome::closed) {
        if (copyPath(folder))
            return Notice{QStringLiteral("Path copied"), false};
        return Notice{QStringLiteral("Couldn’t copy the path."), true};
    }
    return std::nullopt;
}

void AgentDocumentPreparation::jobEnded(const QString& folder, const AgentDocumentEnd& end)
{
    forget(folder);
    if (end.isReady())
        onReady(folder);
    std::optional<Notice> notice;
    if (end.isReady())
        notice = Notice{QStringLiteral("Ready for your agent"), false};
    else if (end.failure())
        notice = Notice{QStringLiteral("Couldn’t prepare it for your agent. See ") + screengrabsNamed(), true};
    if (notice && notify)
        notify(*notice);
}

} // namespace vl::agentdocs
