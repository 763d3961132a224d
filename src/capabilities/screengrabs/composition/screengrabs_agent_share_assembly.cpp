#include "capabilities/screengrabs/composition/screengrabs_agent_share_assembly.h"

#include "agentdocs/agent_document_folder.h"
#include "capabilities/screengrabs/composition/screengrabs_assembly.h"
#include "capabilities/screengrabs/composition/screengrabs_recordings_library.h"
#include "foundation/product_paths.h"
#include "platform/pasteboard/pasteboard.h"
#include "platform/pasteboard/pasteboard_item.h"
#include "platform/user_defaults.h"
#include "recording/edit/recording_library.h"
#include "agentdocs/agent_document_job.h"
#include "agentdocs/agent_document_preparation.h"
#include "agentdocs/agent_document_services.h"
#include "agentdocs/off_thread.h"
#include "framework/notices/notch_notice_presenting.h"
#include "platform/media/media_engine.h"
#include "platform/secrets/linux/libsecret_secret_store.h"
#include "platform/speech/speech_engine.h"
#include "platform/vision/vision_engine.h"
#include "recording/engine/transcript/recording_track_audio_reader.h"
#include "recording/engine/transcript/recording_transcriber.h"
#include "recording/engine/transcript/sample_recording_speech.h"
#include "foundation/file_error.h"
#include "share/settings/share_settings.h"
#include "share/settings/share_settings_page.h"
#include "share/share_link_flow.h"
#include "speech/agent_speech_model.h"
#include "share/share_service.h"
#include "share/share_services.h"
#include "share/share_store.h"
#include "share/share_upload.h"
#include "support/clock.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <variant>

namespace vl::screengrabs {

namespace {

AgentDocumentRow::Step tabStep(agentdocs::AgentDocumentStep step)
{
    using S = agentdocs::AgentDocumentStep;
    switch (step) {
    case S::reading: return AgentDocumentRow::Step::reading;
    case S::transcript: return AgentDocumentRow::Step::transcript;
    case S::screen: return AgentDocumentRow::Step::screen;
    case S::chapters: return AgentDocumentRow::Step::chapters;
    case S::frames: return AgentDocumentRow::Step::frames;
    case S::writing: return AgentDocumentRow::Step::writing;
    }
    return AgentDocumentRow::Step::reading;
}

AgentDocumentRow tabRow(const agentdocs::AgentDocumentRow& row)
{
    AgentDocumentRow made;
    using Row = agentdocs::AgentDocumentRow;
    if (const auto* downloading = std::get_if<Row::Downloading>(&row.value)) {
        made.kind = AgentDocumentRow::Kind::downloading;
        made.progress = downloading->progress;
        made.cancels = downloading->cancels;
    } else if (const auto* preparing = std::get_if<Row::Preparing>(&row.value)) {
        made.kind = AgentDocumentRow::Kind::preparing;
        made.step = tabStep(preparing->step);
        made.progress = preparing->progress;
    } else if (const auto* unavailable = std::get_if<Row::Unavailable>(&row.value)) {
        made.kind = AgentDocumentRow::Kind::unavailable;
        made.text = unavailable->reason;
    } else if (const auto* ready = std::get_if<Row::Ready>(&row.value)) {
        made.kind = AgentDocumentRow::Kind::ready;
        made.text = ready->document;
    } else if (const auto* failed = std::get_if<Row::Failed>(&row.value)) {
        made.kind = AgentDocumentRow::Kind::failed;
        made.text = failed->message;
    } else {
        made.kind = AgentDocumentRow::Kind::prepare;
    }
    return made;
}

AgentDocumentPage::Line tabLine(const agentdocs::AgentDocumentPage::Line& line)
{
    AgentDocumentPage::Line made;
    made.reserve(size_t(line.size()));
    for (const auto& run : line)
        made.push_back({run.text, run.isCode});
    return made;
}

AgentDocumentPage tabPage(const agentdocs::AgentDocumentPage& page)
{
    using From = agentdocs::AgentDocumentPage::Block::Kind;
    using To = AgentDocumentPage::Block::Kind;
    AgentDocumentPage made;
    for (const auto& block : page.blocks) {
        AgentDocumentPage::Block to;
        switch (block.kind) {
        case From::title: to.kind = To::title; break;
        case From::heading: to.kind = To::heading; break;
        case From::paragraph: to.kind = To::paragraph; break;
        case From::list: to.kind = To::list; break;
        case From::preformatted: to.kind = To::preformatted; break;
        }
        to.line = tabLine(block.runs);
        for (const auto& item : block.items) {
            AgentDocumentPage::Item madeItem{item.marker, {}};
            for (const auto& line : item.lines)
                madeItem.lines.push_back(tabLine(line));
            to.items.push_back(std::move(madeItem));
        }
        to.text = block.text;
        made.blocks.push_back(std::move(to));
    }
    return made;
}

std::optional<AgentDocumentPage> tabPage(const std::optional<agentdocs::AgentDocumentPage>& page)
{
    if (!page)
        return std::nullopt;
    return tabPage(*page);
}

std::optional<share::ShareRecord> recordWithID(const share::ShareStore& store, const QString& id)
{
    return store.record(id);
}

ShareRecord tabRecord(const share::ShareRecord& record)
{
    ShareRecord made;
    made.id = record.id;
    made.title = record.title;
    made.url = record.url.isEmpty() ? QString() : record.url.toString(QUrl::FullyEncoded);
    made.markdownURL = record.markdownURL.isEmpty() ? QString() : record.markdownURL.toString(QUrl::FullyEncoded);
    made.videoBytes = record.videoBytes;
    made.documentLive = record.document == share::ShareRecord::Document::live;
    if (record.failure)
        made.failure = share::reason(*record.failure);
    made.deletesAt = record.deletesAt;
    return made;
}

} // namespace

ScreengrabPreparedAgentDocuments::ScreengrabPreparedAgentDocuments(agentdocs::AgentDocumentPreparation& preparation,
                                                                   QObject* parent)
    : ScreengrabAgentDocuments(parent)
    , m_preparation(preparation)
{
    connect(&preparation, &agentdocs::AgentDocumentPreparation::changed, this, &ScreengrabAgentDocuments::changed);
    connect(&preparation.jobs(), &agentdocs::AgentDocumentJobs::runningChanged, this, &ScreengrabAgentDocuments::changed);
    connect(&preparation.jobs(), &agentdocs::AgentDocumentJobs::endsChanged, this, &ScreengrabAgentDocuments::changed);
}

AgentDocumentRow ScreengrabPreparedAgentDocuments::row(const QString& folder) const
{
    // Reading a row may read the folder's state from disk and keep it: a cache, not a change.
    return tabRow(m_preparation.row(folder));
}

ScreengrabAgentDocuments::StartOutcome ScreengrabPreparedAgentDocuments::prepare(const QString& folder,
                                                                                 bool downloadsModel, bool copiesPath)
{
    switch (m_preparation.prepare(folder, downloadsModel, copiesPath)) {
    case agentdocs::AgentDocumentStart::started:
        return copiesPath ? StartOutcome::startedAndCopied : StartOutcome::startedWithoutCopy;
    case agentdocs::AgentDocumentStart::pathNotCopied:
        return StartOutcome::startedWithoutCopy;
    case agentdocs::AgentDocumentStart::needsSpeechModel:
        return StartOutcome::needsSpeechModel;
    case agentdocs::AgentDocumentStart::notStarted:
        return StartOutcome::notStarted;
    }
    return StartOutcome::notStarted;
}

bool ScreengrabPreparedAgentDocuments::copyPath(const QString& folder)
{
    return m_preparation.copyPath(folder);
}

bool ScreengrabPreparedAgentDocuments::copyDocument(const QString& folder)
{
    return m_preparation.copyDocument(folder);
}

std::optional<QString> ScreengrabPreparedAgentDocuments::readyDocumentFile(const QString& folder) const
{
    const agentdocs::AgentDocumentState state = agentdocs::AgentDocumentState::read(folder);
    if (state.kind != agentdocs::AgentDocumentState::Kind::ready)
        return std::nullopt;
    return state.document;
}

std::optional<AgentDocumentPage> ScreengrabPreparedAgentDocuments::cachedPage(const QString& folder) const
{
    return tabPage(m_preparation.cachedPage(folder));
}

QCoro::Task<std::optional<AgentDocumentPage>> ScreengrabPreparedAgentDocuments::loadPage(const QString& folder)
{
    const std::optional<agentdocs::AgentDocumentPage> page = co_await m_preparation.loadPage(folder);
    co_return tabPage(page);
}

void ScreengrabPreparedAgentDocuments::cancel(const QString& folder)
{
    m_preparation.cancel(folder);
}

void ScreengrabPreparedAgentDocuments::forgetAll()
{
    m_preparation.forgetAll();
}

qint64 ScreengrabPreparedAgentDocuments::revision() const
{
    return m_preparation.revision();
}

ScreengrabServedShareLinks::ScreengrabServedShareLinks(share::ShareServices& services,
                                                       agentdocs::AgentDocumentPreparation& preparation,
                                                       const speech::AgentSpeechModel& speechModel, QObject* parent)
    : ScreengrabShareLinks(parent)
    , m_services(services)
    , m_preparation(preparation)
    , m_speechModel(speechModel)
{
    connect(&services, &share::ShareServices::serviceChanged, this, &ScreengrabShareLinks::changed);
    connect(&services.store(), &share::ShareStore::recordsChanged, this, &ScreengrabShareLinks::changed);
    connect(&services.upload(), &share::ShareUpload::stagesChanged, this, &ScreengrabShareLinks::changed);
    connect(&services.upload(), &share::ShareUpload::runningChanged, this, &ScreengrabShareLinks::changed);
}

bool ScreengrabServedShareLinks::isAvailable() const
{
    const auto& service = m_services.service();
    return service && service->isAvailable();
}

ShareRow ScreengrabServedShareLinks::row(const QString& folder, double seconds) const
{
    ShareRow made;
    const std::optional<share::ShareRow> row = m_services.upload().row(folder, seconds);
    // Without a usable server the tab offers no sharing at all (isAvailable); the row is idle.
    if (!row) {
        made.kind = seconds * 1000.0 > double(share::ShareUpload::longestDurationMs) ? ShareRow::Kind::tooLong
                                                                                     : ShareRow::Kind::share;
        return made;
    }
    if (row->record())
        made.record = tabRecord(*row->record());
    switch (row->kind) {
    case share::ShareRow::Kind::sharing:
        made.kind = ShareRow::Kind::sharing;
        made.progress = row->progress;
        break;
    case share::ShareRow::Kind::shared: made.kind = ShareRow::Kind::shared; break;
    case share::ShareRow::Kind::failed:
        made.kind = ShareRow::Kind::failed;
        made.failure = share::reason(row->failure.value_or(share::ShareFailure::unexpected));
        break;
    case share::ShareRow::Kind::stopping:
        made.kind = ShareRow::Kind::stopping;
        // A stop whose deletion failed says why.
        if (row->record()->failure)
            made.failure = share::reason(*row->record()->failure);
        break;
    case share::ShareRow::Kind::share: made.kind = ShareRow::Kind::share; break;
    case share::ShareRow::Kind::tooLong: made.kind = ShareRow::Kind::tooLong; break;
    }
    return made;
}

bool ScreengrabServedShareLinks::needsSpeechModelToShare(const QString& folder) const
{
    // A share brings the take's document along; building one with speech needs the model.
    const agentdocs::AgentDocumentState state = agentdocs::AgentDocumentState::read(folder);
    if (state.kind == agentdocs::AgentDocumentState::Kind::ready)
        return false;
    return !m_speechModel.isInstalled() && m_preparation.needsSpeech && m_preparation.needsSpeech(folder);
}

void ScreengrabServedShareLinks::share(const QString& folder, bool downloadsModel)
{
    static_cast<void>(m_services.flow().share(folder, downloadsModel));
}

void ScreengrabServedShareLinks::retry(const ShareRecord& record)
{
    if (const auto kept = recordWithID(m_services.store(), record.id))
        m_services.flow().retry(*kept);
}

void ScreengrabServedShareLinks::stopSharing(const ShareRecord& record)
{
    static_cast<void>(m_services.flow().stopSharing(record.id));
}

void ScreengrabServedShareLinks::resumeWaitingShare()
{
    // A Share Link that waits for the user to sign in goes on; so do uploads cut short.
    m_services.flow().resumeWaitingShare();
    m_services.upload().resumeAll();
}

void ScreengrabServedShareLinks::copyLink(const QString& link, const QString& success, const QString& failure)
{
    m_services.flow().showNotice(QUrl(link), success, failure);
}

void ScreengrabServedShareLinks::openLink(const ShareRecord& record)
{
    if (const auto kept = recordWithID(m_services.store(), record.id))
        m_services.flow().openLink(*kept);
}

void connectAgentDocumentsToShares(agentdocs::AgentDocumentPreparation& preparation, share::ShareServices& services)
{
    preparation.onReady = [upload = QPointer<share::ShareUpload>(&services.upload())](const QString& takeFolder) {
        if (upload)
            upload->resume(takeFolder);
    };
}

bool prepareAgentDocumentForShare(agentdocs::AgentDocumentPreparation& preparation, const QString& folder,
                                  bool downloadsModel)
{
    const agentdocs::AgentDocumentStart start = preparation.prepare(folder, downloadsModel, false);
    if (start == agentdocs::AgentDocumentStart::started || start == agentdocs::AgentDocumentStart::pathNotCopied)
        return true;
    // A document already ready comes along too.
    return agentdocs::AgentDocumentState::read(folder).kind == agentdocs::AgentDocumentState::Kind::ready;
}

bool isAgentDocumentComing(agentdocs::AgentDocumentPreparation& preparation, const speech::AgentSpeechModel& speechModel,
                           const QString& folder, bool downloadsModel)
{
    using Row = agentdocs::AgentDocumentRow;
    const QString standard = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const Row row = preparation.row(standard);
    if (std::holds_alternative<Row::Ready>(row.value) || std::holds_alternative<Row::Downloading>(row.value)
        || std::holds_alternative<Row::Preparing>(row.value))
        return true;
    if (std::holds_alternative<Row::Unavailable>(row.value))
        return false;
    // To prepare, or failed before: only a document waiting for a speech model that will not come stays away.
    const bool needsSpeech = preparation.needsSpeech && preparation.needsSpeech(standard);
    return downloadsModel || !needsSpeech || speechModel.isInstalled() || speechModel.isDownloading();
}

share::ShareFullAnswer askAboutFullShareStorage()
{
    // Asked over whatever is in front: the program comes forward for its question.
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Vellumet"));
    box.setText(QStringLiteral("Your Share Link storage is full."));
    box.setInformativeText(
        QStringLiteral("Stop sharing a recording under Shared links in Settings › ScreenGrabs › Sharing to free its space."));
    QPushButton* show = box.addButton(QStringLiteral("Show Shared Links"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(show);
    box.setObjectName(QStringLiteral("share.storageFull"));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return box.clickedButton() == show ? share::ShareFullAnswer::sharedLinks : share::ShareFullAnswer::cancel;
}

namespace {

// The document job over the live tools, made by the first build: the media engine, the text
// recogniser and pocketsphinx are opened then, never at start.
struct LiveAgentDocumentTools {
    std::optional<agentdocs::AgentDocumentTools> tools;
    const agentdocs::AgentDocumentTools& get()
    {
        if (!tools) {
            std::shared_ptr<platform::MediaSystem> media = platform::systemMediaSystem();
            auto speech = std::make_shared<recording::SampleRecordingSpeech>(
                [] { return platform::makeOnDeviceSampleRecognizer(); });
            auto audio = std::make_shared<recording::RecordingTrackAudioReader>(*media);
            auto transcriber = std::make_shared<recording::RecordingTranscriber>(speech, audio);
            tools = agentdocs::AgentDocumentTools::live(transcriber, media, platform::makeOnDeviceTextRecognizer());
        }
        return *tools;
    }
};

// The services of the process and the seams over them, kept together.
// Refreshes the Sharing model each time its groups are shown.
class RefreshWhenShown final : public QObject {
public:
    RefreshWhenShown(share::ShareSettings& settings, QObject* parent)
        : QObject(parent)
        , m_settings(settings)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            static_cast<void>(m_settings.refresh());
        return QObject::eventFilter(watched, event);
    }

private:
    share::ShareSettings& m_settings;
};

QCoro::Task<> reviewShareLink(QPointer<share::ShareLinkFlow> flow, QString folder, bool downloadsModel)
{
    if (!flow)
        co_return;
    // Named, not a temporary of the co_await (g++ 12 destroys those twice).
    QCoro::Task<void> sharing = flow->share(std::move(folder), downloadsModel);
    co_await std::move(sharing);
}

QCoro::Task<> reviewStopBuildAndWait(QPointer<agentdocs::AgentDocumentJobs> jobs, QString folder)
{
    if (!jobs)
        co_return;
    QCoro::Task<void> stopping = jobs->stopAndWait(std::move(folder), agentdocs::AgentDocumentStopReason::exported);
    co_await std::move(stopping);
}

std::optional<agentdocs::AgentDocumentPreparation::ReviewOutcome> preparationOutcome(
    const recording::RecordingReviewOutcome& outcome)
{
    using Ended = agentdocs::AgentDocumentPreparation::ReviewOutcome;
    switch (outcome.kind) {
    case recording::RecordingReviewOutcome::Kind::saved: return Ended::saved;
    case recording::RecordingReviewOutcome::Kind::closed: return Ended::closed;
    case recording::RecordingReviewOutcome::Kind::discarded: return Ended::discarded;
    case recording::RecordingReviewOutcome::Kind::movedToTrash: return Ended::movedToTrash;
    // A copy or a failed save carries no request out.
    case recording::RecordingReviewOutcome::Kind::copied:
    case recording::RecordingReviewOutcome::Kind::saveFailed: return std::nullopt;
    }
    return std::nullopt;
}

agentdocs::AgentDocumentPreparation::ReviewRequest preparationRequest(const recording::RecordingAgentRequest& request)
{
    using Asked = agentdocs::AgentDocumentPreparation::ReviewRequest;
    switch (request.kind) {
    case recording::RecordingAgentRequest::Kind::prepare: return Asked::prepare;
    case recording::RecordingAgentRequest::Kind::copyPath: return Asked::copyPath;
    case recording::RecordingAgentRequest::Kind::shareLink: return Asked::shareLink;
    }
    return Asked::shareLink;
}

std::optional<recording::RecordingShareRow> reviewShareRow(const std::optional<share::ShareRow>& row)
{
    if (!row)
        return std::nullopt;
    using Kind = recording::RecordingShareRow::Kind;
    recording::RecordingShareRow made;
    switch (row->kind) {
    case share::ShareRow::Kind::sharing:
        made.kind = Kind::sharing;
        made.progress = row->progress;
        break;
    case share::ShareRow::Kind::shared: made.kind = Kind::shared; break;
    case share::ShareRow::Kind::failed:
        made.kind = Kind::failed;
        made.failure = share::reason(row->failure.value_or(share::ShareFailure::unexpected));
        break;
    case share::ShareRow::Kind::stopping:
        made.kind = Kind::stopping;
        // A stop whose deletion failed says why.
        if (row->record() && row->record()->failure)
            made.failure = share::reason(*row->record()->failure);
        break;
    case share::ShareRow::Kind::share: made.kind = Kind::share; break;
    case share::ShareRow::Kind::tooLong: made.kind = Kind::tooLong; break;
    }
    return made;
}

struct AgentShareServices {
    speech::InstalledAgentSpeechModel speechModel;
    agentdocs::AgentDocumentServices documents;
    std::unique_ptr<share::ShareServices> shares;
    // The Sharing groups' model, one for the process: the stops of links only the server knows and
    // the last account answer outlive the page.
    std::unique_ptr<share::ShareSettings> shareSettings;
    LiveAgentDocumentTools live;
    support::SystemClock clock;
};

} // namespace

void fillReviewAgentHooks(recording::RecordingReviewFlowHooks& hooks, agentdocs::AgentDocumentJobs& jobs,
                          agentdocs::AgentDocumentPreparation& preparation, share::ShareServices* shares)
{
    const QPointer<agentdocs::AgentDocumentJobs> weakJobs(&jobs);
    const QPointer<agentdocs::AgentDocumentPreparation> weakPreparation(&preparation);
    hooks.hasAgentDocuments = true;
    hooks.stopBuildAndWait = [weakJobs](const QString& folder) { return reviewStopBuildAndWait(weakJobs, folder); };
    hooks.stopMatchingBuild = [weakJobs](const QString& folder) {
        if (weakJobs)
            weakJobs->stopMatching(folder, agentdocs::AgentDocumentStopReason::movedToTrash);
    };
    hooks.takeBackStop = [weakJobs](const QString& folder) {
        if (weakJobs)
            weakJobs->stopFolder(folder);
    };
    hooks.forget = [weakPreparation](const QString& folder) {
        if (weakPreparation)
            weakPreparation->forget(folder);
    };
    // Runs on the sweep's worker; takes the agent folders' lock per take folder itself.
    hooks.repairAgentDocuments = [](const QString& recordingsFolder, const QDateTime& startedAt) -> qint64 {
        try {
            return agentdocs::repairAgentDocuments(recordingsFolder, startedAt);
        } catch (const std::exception&) {
            // A folder that cannot be read is left as it is; the next launch tries again.
            return 0;
        }
    };
    hooks.shareLocal = [weakPreparation](const recording::RecordingReviewOutcome& outcome,
                                         const recording::RecordingAgentRequest& request)
        -> std::optional<recording::RecordingReviewNotice> {
        const std::optional<agentdocs::AgentDocumentPreparation::ReviewOutcome> ended = preparationOutcome(outcome);
        if (!weakPreparation || !ended)
            return std::nullopt;
        const std::optional<agentdocs::AgentDocumentPreparation::Notice> notice = weakPreparation->shareLocal(
            *ended, preparationRequest(request), outcome.capture.folder, request.downloadsModel);
        if (!notice)
            return std::nullopt;
        return recording::RecordingReviewNotice{notice->text, notice->isWarning};
    };
    if (shares) {
        const QPointer<share::ShareLinkFlow> flow(&shares->flow());
        hooks.share = [flow](const QString& folder, bool downloadsModel) {
            return reviewShareLink(flow, folder, downloadsModel);
        };
    }
}

recording::RecordingAgentDocument reviewAgentDocument(agentdocs::AgentDocumentPreparation& preparation,
                                                      share::ShareServices* shares)
{
    const QPointer<agentdocs::AgentDocumentPreparation> weak(&preparation);
    const QPointer<share::ShareServices> weakShares(shares);
    recording::RecordingAgentDocument hooks;
    hooks.isOffered = true;
    hooks.refusal = [weak](const QString& folder) { return weak ? weak->unavailableReason(folder) : std::nullopt; };
    hooks.isReady = [weak](const QString& folder) {
        return weak
               && weak->state(agentdocs::AgentDocumentJobs::standardized(folder)).kind
                      == agentdocs::AgentDocumentState::Kind::ready;
    };
    hooks.isUnderWay = [weak](const QString& folder) { return weak && weak->isUnderWay(folder); };
    hooks.asksForSpeechModel = [weak](const QString& folder) { return weak && weak->asksForSpeechModel(folder); };
    hooks.shareRow = [weakShares](const QString& folder, double keptSeconds) -> std::optional<recording::RecordingShareRow> {
        if (!weakShares)
            return std::nullopt;
        return reviewShareRow(weakShares->upload().row(folder, keptSeconds));
    };
    // A share brings the take's document along: a ready one needs nothing, one still to build
    // with speech needs the model.
    hooks.asksForSpeechModelToShare = [weak, weakShares](const QString& folder) {
        if (!weak || !weakShares)
            return false;
        const QString standard = agentdocs::AgentDocumentJobs::standardized(folder);
        if (agentdocs::AgentDocumentState::read(standard).kind == agentdocs::AgentDocumentState::Kind::ready)
            return false;
        return weak->asksForSpeechModel(standard);
    };
    return hooks;
}

namespace {

QCoro::Task<void> repairAgentFoldersOnce(std::shared_ptr<bool> repaired, std::function<QStringList()> folders,
                                         QDateTime madeAt)
{
    if (*repaired || !folders)
        co_return;
    *repaired = true;
    const QStringList all = folders();
    QCoro::Task<bool> repairing = agentdocs::offThread([all, madeAt] {
        for (const QString& folder : all) {
            try {
                agentdocs::repairAgentDocuments(folder, madeAt);
            } catch (const std::exception&) {
                // A folder that cannot be read is left as it is; the next launch tries again.
            }
        }
        return true;
    });
    co_await std::move(repairing);
}

} // namespace

std::function<QCoro::Task<void>()> repairOnceBeforeBuilding(std::function<QStringList()> folders, QDateTime madeAt)
{
    auto repaired = std::make_shared<bool>(false);
    return [repaired, folders = std::move(folders), madeAt] { return repairAgentFoldersOnce(repaired, folders, madeAt); };
}

ScreengrabsAgentShare assembleScreengrabsAgentShare(ScreengrabsAgentShareSetup setup)
{
    auto kept = std::make_shared<AgentShareServices>();
    kept->documents = agentdocs::makeAgentDocumentServices(agentdocs::AgentDocumentTools{}, kept->speechModel);
    agentdocs::AgentDocumentJobs& jobs = *kept->documents.jobs;
    agentdocs::AgentDocumentPreparation& preparation = *kept->documents.preparation;
    AgentShareServices* raw = kept.get();
    jobs.build = [raw](QString folder, agentdocs::AgentDocumentJob::Progress progress,
                       support::CancellationToken cancel) {
        return agentdocs::AgentDocumentJob(raw->live.get()).run(std::move(folder), std::move(progress), cancel);
    };
    const auto isRecording = setup.isRecording ? setup.isRecording : [] { return false; };
    jobs.isRecording = isRecording;
    // Nothing is built before the program says that ScreenGrabs is on.
    jobs.unavailable = [] { return std::optional(agentdocs::AgentDocumentRefusal::screenGrabsOff); };
    // The launch repair of agent folders cut mid-swap, once, before the first build works.
    jobs.beforeBuilding = repairOnceBeforeBuilding(setup.recordingsFolders, QDateTime::currentDateTimeUtc());
    preparation.copyText = setup.copyText ? setup.copyText : [](const QString&) { return false; };
    preparation.isCapturing = isRecording;
    preparation.screengrabsTabKey = setup.tabKey;
    preparation.notify = [notices = setup.notices,
                          waiting = setup.waiting](const agentdocs::AgentDocumentPreparation::Notice& notice) {
        if (!notices)
            return;
        const auto show = [notices, notice](double) {
            if (notice.isWarning)
                notices->notify(notice.text, QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0));
            else
                notices->notify(notice.text, QStringLiteral("checkmark.circle.fill"), QColor(52, 199, 89));
        };
        // A build ends whenever it ends: its notice waits while dictation or a take holds the notch,
        // and a later end replaces one still waiting.
        if (waiting)
            waiting->waitForNotch(agentDocumentNoticeKey, show);
        else
            show(0);
    };

    share::ShareServicesSetup shareSetup;
    shareSetup.vellumetFolder = setup.vellumetFolder;
    // The keyring is reached by the first share, not now.
    shareSetup.secrets = setup.secrets ? setup.secrets : std::make_shared<platform::LibsecretSecretStore>();
    shareSetup.scheduler = setup.scheduler;
    shareSetup.clock = &kept->clock;
    shareSetup.notices = setup.notices;
    shareSetup.waiting = setup.waiting;
    shareSetup.askAboutFullStorage = setup.askAboutFullStorage ? setup.askAboutFullStorage : askAboutFullShareStorage;
    shareSetup.openSharedLinks = setup.openSettings;
    shareSetup.screengrabsTabKey = setup.tabKey;
    shareSetup.isDocumentComing = [raw](const QString& folder, bool downloadsModel) {
        return isAgentDocumentComing(*raw->documents.preparation, raw->speechModel, folder, downloadsModel);
    };
    shareSetup.copyText = setup.copyText;
    shareSetup.openURL = setup.openURL;
    shareSetup.recordingsFolders = setup.recordingsFolders;
    shareSetup.serverText = setup.serverText;
    shareSetup.prepareDocument = [raw](const QString& folder, bool downloadsModel) {
        return prepareAgentDocumentForShare(*raw->documents.preparation, folder, downloadsModel);
    };
    kept->shares = std::make_unique<share::ShareServices>(shareSetup);
    connectAgentDocumentsToShares(preparation, *kept->shares);

    ScreengrabsAgentShare made;
    made.agentDocuments = std::make_shared<ScreengrabPreparedAgentDocuments>(preparation);
    made.shareLinks = std::make_shared<ScreengrabServedShareLinks>(*kept->shares, preparation, kept->speechModel);
    made.stopAgentDocuments = [raw] { raw->documents.jobs->stop(agentdocs::AgentDocumentStopReason::screengrabsStopped); };
    made.stopAgentDocumentsForTake = [raw] { raw->documents.jobs->stop(agentdocs::AgentDocumentStopReason::recordingStarting); };
    made.resumeShares = [raw] { raw->shares->upload().resumeAll(); };
    made.stopShares = [raw] { raw->shares->upload().stopAll(); };
    made.sharingContent = [raw, store = setup.storeServerText]() -> QWidget* {
        share::ShareServices& shares = *raw->shares;
        if (!raw->shareSettings)
            raw->shareSettings = std::make_unique<share::ShareSettings>(shares.flow());
        share::ShareSettings* model = raw->shareSettings.get();
        auto* content = new share::ShareSettingsContent(
            *model, shares.flow(), [raw] { return raw->shares->server(); },
            [raw, store](const QString& text) {
                raw->shares->setServer(text);
                if (store)
                    store(raw->shares->server());
            });
        content->installEventFilter(new RefreshWhenShown(*model, content));
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, content,
                         [model, content](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive && content->isVisible())
                                 static_cast<void>(model->refresh());
                         });
        QObject::connect(&shares, &share::ShareServices::serviceChanged, content,
                         [model] { static_cast<void>(model->refresh()); });
        return content;
    };
    made.discardAgentDocument = [](const QString& takeFolder) {
        const std::lock_guard lock(agentdocs::agentDocumentFolderLock());
        try {
            agentdocs::discardOutdatedAgentDocument(takeFolder);
        } catch (const foundation::FileError&) {
            // The document stays outdated on disk; its source no longer matches, so it reads as stale.
        }
    };
    made.followRecording = [raw](std::function<bool()> underWay) {
        raw->documents.jobs->isRecording = underWay;
        raw->documents.preparation->isCapturing = underWay;
    };
    made.reviewHooks = [raw](recording::RecordingReviewFlowHooks& hooks) {
        fillReviewAgentHooks(hooks, *raw->documents.jobs, *raw->documents.preparation, raw->shares.get());
    };
    made.reviewAgentDocument = [raw] { return reviewAgentDocument(*raw->documents.preparation, raw->shares.get()); };
    made.setBeforeBuilding = [raw](std::function<QCoro::Task<void>()> before) {
        raw->documents.jobs->beforeBuilding = std::move(before);
    };
    made.followScreenGrabs = [raw](std::function<bool()> isOn) {
        raw->documents.jobs->unavailable = [isOn = std::move(isOn)]() -> std::optional<agentdocs::AgentDocumentRefusal> {
            if (isOn && isOn())
                return std::nullopt;
            return agentdocs::AgentDocumentRefusal::screenGrabsOff;
        };
    };
    made.followReviews = [raw](std::function<bool(const QString&)> underReview) {
        raw->documents.jobs->isUnderReview = [underReview = std::move(underReview)](const QString& folder) {
            return underReview && underReview(folder);
        };
    };
    made.keepAlive = kept;
    return made;
}

ScreengrabsAgentShare assembleScreengrabsAgentShare(const ScreengrabsAssembly& assembly)
{
    ScreengrabsAgentShareSetup setup;
    setup.vellumetFolder = foundation::ProductPaths::current().vellumetFolder;
    setup.scheduler = assembly.scheduler;
    setup.notices = assembly.notices;
    setup.waiting = assembly.waiting;
    setup.openSettings = assembly.openSettings;
    setup.tabKey = assembly.tabKey;
    setup.copyText = [pasteboard = assembly.pasteboard](const QString& text) {
        return pasteboard && pasteboard->write(platform::PasteboardItem::text(text));
    };
    if (assembly.reachesDesktop)
        setup.openURL = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    setup.recordingsFolders = [library = assembly.recordingsLibrary, defaults = assembly.defaults] {
        QStringList folders;
        if (library && library->library())
            folders << library->library()->capturesFolder();
        if (defaults)
            folders << recording::RecordingLibrary::recordingsFolders(*defaults);
        folders.removeDuplicates();
        return folders;
    };
    if (platform::UserDefaults* defaults = assembly.defaults) {
        setup.serverText = defaults->string(shareServerKey).value_or(QString());
        setup.storeServerText = [defaults](const QString& text) {
            if (text.isEmpty())
                defaults->remove(shareServerKey);
            else
                defaults->set(shareServerKey, text);
        };
    }
    return assembleScreengrabsAgentShare(std::move(setup));
}

} // namespace vl::screengrabs
