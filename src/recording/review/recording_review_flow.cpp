#include "recording/review/recording_review_flow.h"

#include "recording/review/recording_review_model.h"
#include "recording/review/recording_review_playback.h"
#include "recording/review/recording_window_controller.h"
#include "support/log.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QDir>

#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace vl::recording {

namespace {

const support::Log& flowLog()
{
    static const support::Log log(QStringLiteral("screencast"));
    return log;
}

QCoro::Task<RecordingCapture> exportAfterStoppingBuild(std::weak_ptr<RecordingReviewFlowHooks> weakHooks,
                                                       std::weak_ptr<std::optional<QFuture<RecordingExportRecovery>>> sweep,
                                                       RecordingEditExport::Run run, RecordingCapture capture,
                                                       RecordingEdits edits,
                                                       std::shared_ptr<RecordingExportCancellation> cancellation,
                                                       std::function<void(double)> progress)
{
    const QString folder = capture.folder;
    // The launch sweep's recovery removes the working files of exports it takes for interrupted:
    // an export never runs beside it.
    std::optional<QFuture<RecordingExportRecovery>> sweeping;
    if (const auto held = sweep.lock(); held && *held && !(*held)->isFinished())
        sweeping = **held;
    if (sweeping)
        co_await *sweeping;
    if (const auto hooks = weakHooks.lock(); hooks && hooks->stopBuildAndWait) {
        auto stopping = hooks->stopBuildAndWait(folder);
        co_await std::move(stopping);
    }
    std::optional<RecordingCapture> exported;
    std::exception_ptr error;
    try {
        exported = co_await run(std::move(capture), std::move(edits), std::move(cancellation), std::move(progress));
    } catch (...) {
        error = std::current_exception();
    }
    if (const auto hooks = weakHooks.lock(); hooks && hooks->forget)
        hooks->forget(folder);
    if (error)
        std::rethrow_exception(error);
    co_return *exported;
}

QCoro::Task<> runShareLink(std::function<QCoro::Task<>(const QString&, bool)> share, QString folder, bool downloadsModel)
{
    co_await share(folder, downloadsModel);
}

} // namespace

RecordingReviewFlow::RecordingReviewFlow(RecordingEditExport exporter, foundation::AppTrash trash,
                                         std::function<RecordingExportRecovery(const QString&)> recoverExports,
                                         RecordingReviewFlowHooks hooks, QDateTime startedAt, QObject* parent)
    : QObject(parent)
    , m_export(std::move(exporter))
    , m_trash(std::move(trash))
    , m_recoverExports(std::move(recoverExports))
    , m_hooks(std::make_shared<RecordingReviewFlowHooks>(std::move(hooks)))
    , m_startedAt(std::move(startedAt))
{
    // Quitting writes the review on screen as it stands.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &RecordingReviewFlow::saveOnQuit);
    }
}

RecordingEditExport RecordingReviewFlow::reviewExport() const
{
    if (!m_export.run)
        return m_export;
    RecordingEditExport wrapped = m_export;
    // Without agent documents there is no build to stop and nothing to forget.
    std::weak_ptr<RecordingReviewFlowHooks> weakHooks;
    if (m_hooks->hasAgentDocuments)
        weakHooks = m_hooks;
    std::weak_ptr<std::optional<QFuture<RecordingExportRecovery>>> sweep = m_sweep;
    wrapped.run = [weakHooks, sweep, run = m_export.run](RecordingCapture capture, RecordingEdits edits,
                                                         std::shared_ptr<RecordingExportCancellation> cancellation,
                                                         std::function<void(double)> progress) {
        return exportAfterStoppingBuild(weakHooks, sweep, run, std::move(capture), std::move(edits),
                                        std::move(cancellation), std::move(progress));
    };
    return wrapped;
}

foundation::AppTrash RecordingReviewFlow::agentDocumentActions() const
{
    if (!m_hooks->hasAgentDocuments)
        return m_trash;
    std::weak_ptr<RecordingReviewFlowHooks> weakHooks = m_hooks;
    const foundation::AppTrash trash = m_trash;
    return foundation::AppTrash([weakHooks, trash](const QString& folder, foundation::OwnTrashPlacement placement) {
        foundation::AppTrash::performWithRollback(
            folder, placement,
            [weakHooks](const QString& item, foundation::OwnTrashPlacement) {
                if (const auto hooks = weakHooks.lock(); hooks && hooks->stopMatchingBuild)
                    hooks->stopMatchingBuild(item);
            },
            [trash](const QString& item, foundation::OwnTrashPlacement how) { trash.send(item, how); },
            [weakHooks](const QString& item) {
                if (const auto hooks = weakHooks.lock(); hooks && hooks->takeBackStop)
                    hooks->takeBackStop(item);
            });
    });
}

void RecordingReviewFlow::start(const QStringList& recordingsFolders)
{
    if (m_recovery)
        return;
    auto recover = m_recoverExports;
    auto repair = m_hooks->repairAgentDocuments;
    const QDateTime startedAt = m_startedAt;
    m_recovery = QtConcurrent::run([recordingsFolders, recover, repair, startedAt] {
        // A pool thread: its priority goes back as it was (a thread started inheriting reads as
        // inheriting, which cannot be set again).
        const QThread::Priority before = QThread::currentThread()->priority();
        QThread::currentThread()->setPriority(QThread::LowPriority);
        RecordingExportRecovery totals;
        // Every folder's movies are whole again before any agent folder is looked at.
        for (const QString& folder : recordingsFolders) {
            if (!recover)
                break;
            const RecordingExportRecovery one = recover(folder);
            totals.removed += one.removed;
            totals.restored += one.restored;
        }
        if (totals.removed != 0 || totals.restored != 0)
            flowLog().info(QStringLiteral("screencast export recovery removed=%1 restored=%2")
                               .arg(totals.removed)
                               .arg(totals.restored));
        qint64 fixed = 0;
        for (const QString& folder : recordingsFolders) {
            if (repair)
                fixed += repair(folder, startedAt);
        }
        if (fixed >= 1)
            flowLog().info(QStringLiteral("agent document sweep fixed=%1").arg(fixed));
        QThread::currentThread()->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before);
        return totals;
    });
    *m_sweep = m_recovery;
}

void RecordingReviewFlow::reviewEnded(const RecordingReviewOutcome& outcome,
                                      const std::optional<RecordingAgentRequest>& request, bool makingWay)
{
    std::weak_ptr<RecordingReviewFlowHooks> weakHooks = m_hooks;
    if (m_hooks->announceReviewOutcome) {
        m_hooks->announceReviewOutcome(outcome, makingWay,
                                       [weakHooks, request](const RecordingReviewOutcome& ended)
                                           -> std::optional<RecordingReviewNotice> {
                                           const auto hooks = weakHooks.lock();
                                           if (!request || !hooks || !hooks->hasAgentDocuments || !hooks->shareLocal)
                                               return std::nullopt;
                                           return hooks->shareLocal(ended, *request);
                                       });
    }
    if (request && request->kind == RecordingAgentRequest::Kind::shareLink && outcome.keptInput() && m_hooks->share)
        runShareLink(m_hooks->share, outcome.capture.folder, request->downloadsModel);
    if (onFinish)
        onFinish(outcome);
}

} // namespace vl::recording

namespace vl::recording {

void RecordingReviewFlow::saveOnQuit()
{
    if (m_controller)
        m_controller->saveShownNow();
}

void RecordingReviewFlow::setWindowServices(RecordingReviewWindowServices services)
{
    m_window = std::move(services);
}

RecordingWindowController* RecordingReviewFlow::windowController()
{
    if (m_controller)
        return m_controller;
    if (!m_window)
        return nullptr;
    RecordingWindowControllerServices services;
    services.repositories = m_window->repositories ? m_window->repositories() : nullptr;
    services.pasteboard = m_window->pasteboard;
    services.keepOutOfClipboardHistory = m_window->keepOutOfClipboardHistory;
    services.ordersWindowIn = m_window->ordersWindowIn;
    if (m_window->ordersWindowIn)
        services.makePlayback = m_window->makePlayback;
    services.front = m_window->front;
    services.exporter = reviewExport();
    services.trash = agentDocumentActions();
    services.agentDocument = m_window->agentDocument ? m_window->agentDocument() : RecordingAgentDocument::inert();
    m_controller = new RecordingWindowController(std::move(services), this);
    m_controller->isAccepting = m_isOn;
    QPointer<RecordingReviewFlow> self(this);
    std::weak_ptr<RecordingReviewFlowHooks> weakHooks = m_hooks;
    m_controller->onFinish = [self](const RecordingReviewOutcome& outcome) {
        if (self && self->m_controller)
            self->reviewEnded(outcome, self->m_controller->finishingRequest(), self->m_controller->isMakingWay());
    };
    m_controller->onSavedUnshown = [weakHooks](const RecordingReviewInput& input) {
        if (const auto hooks = weakHooks.lock(); hooks && hooks->stopAwaitingCopy)
            hooks->stopAwaitingCopy(input);
    };
    return m_controller;
}

void RecordingReviewFlow::openReview(const RecordingCapture& take)
{
    ++m_takesOpened;
    if (m_hooks->recordingCaptured)
        m_hooks->recordingCaptured(take);
    std::optional<QFuture<RecordingCaptureContext>> read = std::exchange(m_contextRead, std::nullopt);
    RecordingWindowController* controller = windowController();
    if (!controller)
        return;
    controller->queueShow(RecordingReviewInput{take}, RecordingReviewMode::afterRecording, {}, std::move(read));
}

bool RecordingReviewFlow::openSaved(const QString& folder)
{
    const std::optional<RecordingCapture> capture = RecordingReviewInput::loadSaved(folder);
    if (!capture)
        return false;
    RecordingWindowController* controller = windowController();
    if (!controller)
        return false;
    m_isOn = true;
    controller->isAccepting = true;
    controller->queueShow(RecordingReviewInput{*capture}, RecordingReviewMode::saved);
    return true;
}

void RecordingReviewFlow::closeReview()
{
    m_isOn = true;
    if (m_controller) {
        m_controller->isAccepting = true;
        m_controller->makeWay();
    }
    if (m_window && m_window->readContext)
        m_contextRead = m_window->readContext();
}

void RecordingReviewFlow::clearCloseRequest()
{
    m_isOn = false;
    if (m_controller) {
        m_controller->isAccepting = false;
        m_controller->endReview();
    }
}

void RecordingReviewFlow::takeEnded()
{
    // The take is delivered for review right after the recording went idle: the check waits for that.
    QPointer<RecordingReviewFlow> self(this);
    const quint64 opened = m_takesOpened;
    QTimer::singleShot(0, this, [self, opened] {
        if (self && self->m_takesOpened == opened && self->m_controller)
            self->m_controller->handBackOwedFront();
    });
}

bool RecordingReviewFlow::isReviewing(const QString& folder) const
{
    if (!m_controller || !m_controller->model())
        return false;
    return QDir::cleanPath(m_controller->model()->input().folder()) == QDir::cleanPath(folder);
}

} // namespace vl::recording
