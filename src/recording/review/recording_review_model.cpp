#include "recording/review/recording_review_model.h"

#include "platform/pasteboard/pasteboard.h"
#include "support/log.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>

#include <algorithm>

namespace vl::recording {

namespace {

const support::Log& reviewLog()
{
    static const support::Log log(QStringLiteral("screencast"));
    return log;
}

// The newline characters a note is split at.
bool isNoteNewline(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isNoteWhitespace(QChar c) { return c.isSpace() && !isNoteNewline(c); }

} // namespace

RecordingEdits untouchedEdits(const RecordingCapture& capture)
{
    const double duration = std::max(0.0, capture.duration);
    RecordingEdits edits(duration, std::max<int>(1, int(capture.videos.size())));
    edits.duration = duration;
    edits.trim = {0, duration};
    edits.cuts.clear();
    edits.displays = QList<RecordingDisplayEdits>(std::max<int>(1, int(capture.videos.size())));
    return edits;
}

bool removeCutAt(RecordingEdits& edits, double t)
{
    for (qsizetype i = 0; i < edits.cuts.size(); ++i) {
        if (edits.cuts[i].start <= t && t < edits.cuts[i].end) {
            edits.cuts.removeAt(i);
            return true;
        }
    }
    return false;
}

bool resetCropOf(RecordingEdits& edits, int display)
{
    if (display < 0 || display >= edits.displays.size())
        return false;
    edits.displays[display].crop.reset();
    edits.displays[display].cropAspect = RecordingCropAspect::free;
    return true;
}

RecordingReviewModel::RecordingReviewModel(RecordingReviewInput input, RecordingReviewModelServices services,
                                           QObject* parent)
    : RecordingReviewModeling(parent)
    , m_input(std::move(input))
    , m_context(services.context)
    , m_edits(untouchedEdits(m_input.capture))
    , m_mode(services.mode)
    , m_repositories(std::move(services.repositories))
    , m_fileManager(services.fileManager ? services.fileManager : &foundation::FileManager::standard())
    , m_pasteboard(services.pasteboard)
    , m_keepOutOfClipboardHistory(std::move(services.keepOutOfClipboardHistory))
    , m_now(services.now ? std::move(services.now) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_export(std::move(services.exporter))
    , m_trash(std::move(services.trash))
    , m_agentDocument(std::move(services.agentDocument))
{
    m_agentDocumentWasReady =
        m_agentDocument.isOffered && m_agentDocument.isReady && m_agentDocument.isReady(m_input.folder());
    if (m_repositories)
        m_guess = m_repositories->guess(m_context);
    if (m_guess)
        m_repositoryText = m_guess->repository.description();
    if (services.contextRead) {
        m_contextRead = services.contextRead;
        // The watcher belongs to the model: a model that is gone hears nothing.
        auto* watcher = new QFutureWatcher<RecordingCaptureContext>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            if (watcher->future().resultCount() > 0)
                applyContext(watcher->future().result());
            watcher->deleteLater();
        });
        watcher->setFuture(*services.contextRead);
    }
}

// ---- observable writes --------------------------------------------------------------------------

void RecordingReviewModel::setNote(const QString& note) { assign(m_note, note); }

void RecordingReviewModel::setType(RecordingReviewType type) { assign(m_type, type); }

void RecordingReviewModel::setRepositoryText(const QString& text)
{
    if (!m_isFillingGuess)
        m_repositoryWasTyped = true;
    assign(m_repositoryText, text);
}

void RecordingReviewModel::setSelectedDisplay(int display)
{
    assign(m_selectedDisplay, display);
    followSelectedBlur();
}

void RecordingReviewModel::setConfirmingDiscard(bool value) { assign(m_isConfirmingDiscard, value); }

void RecordingReviewModel::setEditsInPlace(const RecordingEdits& edits) { assign(m_edits, edits); }

void RecordingReviewModel::setTrimSelection(std::optional<RecordingTimeRange> selection)
{
    assign(m_trimSelection, selection);
}

void RecordingReviewModel::setAskingToSaveEdits(bool value) { assign(m_isAskingToSaveEdits, value); }

void RecordingReviewModel::setAnotherWaiting(bool value) { assign(m_isAnotherWaiting, value); }

void RecordingReviewModel::setAskingToDownloadSpeechModel(bool value)
{
    assign(m_isAskingToDownloadSpeechModel, value);
}

void RecordingReviewModel::setSelectedBlurID(std::optional<int> id) { assign(m_selectedBlurID, id); }

void RecordingReviewModel::setNextBlurStrength(RecordingBlurStrength strength) { assign(m_nextBlurStrength, strength); }

// ---- derived ------------------------------------------------------------------------------------

bool RecordingReviewModel::canEdit() const
{
    return !m_isWorking && !m_isFinished && !m_isConfirmingDiscard && !m_isAskingToSaveEdits;
}

bool RecordingReviewModel::hasEditsToSave() const { return !m_isWorking && !m_isFinished && !m_edits.isUnedited(); }

bool RecordingReviewModel::recordingExists() const
{
    const QFileInfo folder(m_input.folder());
    if (!folder.exists() || !folder.isDir())
        return false;
    const QStringList files = m_input.files();
    return std::all_of(files.begin(), files.end(), [](const QString& file) { return QFileInfo::exists(file); });
}

std::optional<RecordingVideo> RecordingReviewModel::selectedVideo() const
{
    const auto& videos = m_input.capture.videos;
    if (videos.isEmpty())
        return std::nullopt;
    if (m_selectedDisplay >= 0 && m_selectedDisplay < videos.size())
        return videos[m_selectedDisplay];
    return videos.first();
}

std::optional<QSize> RecordingReviewModel::selectedVideoPixelSize() const
{
    const auto video = selectedVideo();
    if (!video)
        return std::nullopt;
    return QSize(video->pixelWidth, video->pixelHeight);
}

bool RecordingReviewModel::showsTimeline() const
{
    return m_tool == RecordingEditTool::trim || m_tool == RecordingEditTool::blur;
}

QList<int> RecordingReviewModel::displaysWithNothingKept() const
{
    QList<int> listed;
    if (!m_edits.hasTimingEdits())
        return listed;
    const QList<RecordingTimeRange> kept = m_edits.keptRanges();
    const auto& videos = m_input.capture.videos;
    for (int i = 0; i < videos.size(); ++i) {
        const double limit = std::max(0.0, videos[i].duration);
        double sum = 0;
        for (const RecordingTimeRange& range : kept) {
            const double start = std::clamp(range.start, 0.0, limit);
            const double end = std::clamp(range.end, 0.0, limit);
            if (end > start)
                sum += end - start;
        }
        if (sum < 0.1)
            listed.append(i);
    }
    return listed;
}

std::optional<QString> RecordingReviewModel::nothingKeptNotice() const
{
    const QList<int> listed = displaysWithNothingKept();
    if (listed.isEmpty())
        return std::nullopt;
    if (listed.size() == 1)
        return QStringLiteral("Display %1 has nothing in the kept part. Save keeps it as it was recorded.")
            .arg(listed.first() + 1);
    QStringList numbers;
    for (qsizetype i = 0; i + 1 < listed.size(); ++i)
        numbers.append(QString::number(listed[i] + 1));
    return QStringLiteral("Displays %1 and %2 have nothing in the kept part. Save keeps them as they were recorded.")
        .arg(numbers.join(QStringLiteral(", ")))
        .arg(listed.last() + 1);
}

// ---- form and questions -------------------------------------------------------------------------

void RecordingReviewModel::applyContext(const RecordingCaptureContext& context)
{
    if (!m_contextRead)
        return;
    m_contextRead.reset();
    assign(m_context, context);
    assign(m_guess, m_repositories ? m_repositories->guess(context) : std::nullopt);
    if (m_repositoryWasTyped || m_isFinished || !m_guess)
        return;
    m_isFillingGuess = true;
    setRepositoryText(m_guess->repository.description());
    m_isFillingGuess = false;
}

void RecordingReviewModel::askToDiscard()
{
    if (m_isWorking || m_isFinished)
        return;
    assign(m_failure, std::optional<RecordingReviewFailure>());
    assign(m_exportFailure, std::optional<RecordingExportFailure>());
    setAskingToSaveEdits(false);
    setAskingToDownloadSpeechModel(false);
    setConfirmingDiscard(true);
}

void RecordingReviewModel::askToSaveEdits()
{
    if (m_isWorking || m_isFinished || !hasEditsToSave())
        return;
    setConfirmingDiscard(false);
    setAskingToDownloadSpeechModel(false);
    assign(m_exportFailure, std::optional<RecordingExportFailure>());
    setAskingToSaveEdits(true);
}

void RecordingReviewModel::askForSpeechModel()
{
    if (m_isWorking || m_isFinished)
        return;
    setConfirmingDiscard(false);
    setAskingToSaveEdits(false);
    assign(m_failure, std::optional<RecordingReviewFailure>());
    assign(m_exportFailure, std::optional<RecordingExportFailure>());
    setAskingToDownloadSpeechModel(true);
}

void RecordingReviewModel::confirmDiscard()
{
    if (!m_isConfirmingDiscard)
        return;
    setConfirmingDiscard(false);
    if (m_isWorking || m_isFinished)
        return;
    if (m_mode == RecordingReviewMode::afterRecording) {
        try {
            m_input.deleteRecording();
        } catch (const std::exception&) {
            showFailure(RecordingReviewFailure::deleteFailed);
            return;
        }
        finish({RecordingReviewOutcome::Kind::discarded, m_input.capture, std::nullopt}, std::nullopt);
        return;
    }
    try {
        if (!m_trash)
            throw foundation::TrashUnavailable();
        foundation::AppTrash::trashRecordingFolder(m_input.folder(), m_input.files(), *m_trash);
    } catch (const std::exception&) {
        showFailure(RecordingReviewFailure::trashFailed);
        return;
    }
    finish({RecordingReviewOutcome::Kind::movedToTrash, m_input.capture, std::nullopt}, std::nullopt);
}

// ---- ending a review ----------------------------------------------------------------------------

std::optional<RecordingRepository> RecordingReviewModel::typedRepository(bool* unreadable) const
{
    *unreadable = false;
    const QString text = m_repositoryText.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    auto repository = RecordingRepository::parse(text);
    *unreadable = !repository.has_value();
    return repository;
}

QCoro::Task<> RecordingReviewModel::save(bool copying, bool userAction, bool withEdits,
                                         std::optional<RecordingAgentRequest> request)
{
    if (m_isFinished || m_isWorking)
        co_return;
    QPointer<RecordingReviewModel> self(this);
    finishEditDrag();
    setConfirmingDiscard(false);
    setAskingToSaveEdits(false);
    setAskingToDownloadSpeechModel(false);
    assign(m_failure, std::optional<RecordingReviewFailure>());
    assign(m_exportFailure, std::optional<RecordingExportFailure>());
    assign(m_isWorking, true);

    if (m_contextRead) {
        const QFuture<RecordingCaptureContext> read = *m_contextRead;
        co_await read;
        if (!self)
            co_return;
        if (read.resultCount() > 0)
            applyContext(read.result());
        else
            m_contextRead.reset();
    }
    if (!m_isFinished) {
        bool unreadable = false;
        const std::optional<RecordingRepository> repository = typedRepository(&unreadable);
        if (unreadable && userAction) {
            showFailure(RecordingReviewFailure::invalidRepository);
            endWork();
            co_return;
        }
        bool exported = false;
        if (userAction && withEdits && !m_edits.isUnedited()) {
            m_exportWasPreparing = request;
            const bool succeeded = co_await exportEdits(copying);
            if (!self)
                co_return;
            if (!succeeded) {
                endWork();
                co_return;
            }
            exported = true;
        }
        if (m_mode == RecordingReviewMode::saved) {
            finishSaved(copying, exported, request);
        } else if (const auto failure = saveReview(repository)) {
            if (userAction) {
                showFailure(*failure);
            } else {
                logFailure(*failure);
                finish({RecordingReviewOutcome::Kind::saveFailed, m_input.capture, *failure}, std::nullopt);
            }
        } else if (copying) {
            const std::optional<bool> copied =
                m_pasteboard ? m_input.copyToPasteboard(*m_pasteboard) : std::optional<bool>();
            if (copied != true) {
                showFailure(RecordingReviewFailure::copyFailed);
            } else {
                if (m_keepOutOfClipboardHistory)
                    m_keepOutOfClipboardHistory();
                finish({RecordingReviewOutcome::Kind::copied, m_input.capture, std::nullopt}, request);
            }
        } else {
            finish({RecordingReviewOutcome::Kind::saved, m_input.capture, std::nullopt}, request);
        }
    }
    endWork();
}

void RecordingReviewModel::finishSaved(bool copying, bool exported, std::optional<RecordingAgentRequest> request)
{
    if (copying) {
        const std::optional<bool> copied =
            m_pasteboard ? m_input.copyToPasteboard(*m_pasteboard) : std::optional<bool>();
        if (copied != true) {
            showFailure(RecordingReviewFailure::copyFailed);
            return;
        }
        if (m_keepOutOfClipboardHistory)
            m_keepOutOfClipboardHistory();
        finish({RecordingReviewOutcome::Kind::copied, m_input.capture, std::nullopt}, std::nullopt);
        return;
    }
    finish({exported ? RecordingReviewOutcome::Kind::saved : RecordingReviewOutcome::Kind::closed, m_input.capture,
            std::nullopt},
           request);
}

QString RecordingReviewModel::flattenedNote() const
{
    QStringList pieces;
    QString piece;
    for (const QChar c : m_note) {
        if (isNoteNewline(c)) {
            pieces.append(piece);
            piece.clear();
        } else {
            piece.append(c == u'\t' ? QChar(u' ') : c);
        }
    }
    pieces.append(piece);
    QString joined = pieces.join(QLatin1Char(' '));
    qsizetype start = 0;
    qsizetype end = joined.size();
    while (start < end && isNoteWhitespace(joined[start]))
        ++start;
    while (end > start && isNoteWhitespace(joined[end - 1]))
        --end;
    return joined.mid(start, end - start);
}

std::optional<RecordingReviewFailure> RecordingReviewModel::saveReview(const std::optional<RecordingRepository>& repository)
{
    if (repository && m_repositories) {
        if (!m_guess || m_guess->repository.owner != repository->owner || m_guess->repository.name != repository->name)
            m_repositories->remember(*repository, m_context);
    }
    if (!recordingExists())
        return RecordingReviewFailure::recordingMissing;
    RecordingReview review;
    review.note = flattenedNote();
    review.type = m_type;
    if (repository)
        review.repository = repository->description();
    review.context = m_context;
    review.reviewedAt = m_now();
    try {
        RecordingReview::write(review, m_input.folder() + QStringLiteral("/meta.json"), *m_fileManager);
    } catch (const std::exception& error) {
        return reviewFailureForWriteError(error, recordingExists());
    }
    return std::nullopt;
}

void RecordingReviewModel::finish(const RecordingReviewOutcome& outcome, std::optional<RecordingAgentRequest> request)
{
    if (m_isFinished)
        return;
    m_finishedAgentRequest = request;
    assign(m_isFinished, true);
    if (onFinish)
        onFinish(outcome);
}

void RecordingReviewModel::endWork()
{
    assign(m_isWorking, false);
    Q_EMIT workEnded();
}

QCoro::Task<> RecordingReviewModel::close()
{
    QPointer<RecordingReviewModel> self(this);
    cancelExport();
    if (m_isWorking) {
        co_await qCoro(this, &RecordingReviewModel::workEnded);
        if (!self)
            co_return;
    }
    if (m_isFinished)
        co_return;
    co_await save(false, false, true, std::nullopt);
}

void RecordingReviewModel::saveUnshown()
{
    if (m_isFinished)
        return;
    if (m_exportCancellation) {
        cancelExport();
        if (m_export.discardWorkingFiles)
            m_export.discardWorkingFiles(m_input.capture);
    }
    setConfirmingDiscard(false);
    setAskingToSaveEdits(false);
    setAskingToDownloadSpeechModel(false);
    if (m_mode == RecordingReviewMode::afterRecording) {
        bool unreadable = false;
        const auto repository = typedRepository(&unreadable);
        if (const auto failure = saveReview(repository)) {
            logFailure(*failure);
            finish({RecordingReviewOutcome::Kind::saveFailed, m_input.capture, *failure}, std::nullopt);
        } else {
            finish({RecordingReviewOutcome::Kind::saved, m_input.capture, std::nullopt}, std::nullopt);
        }
        return;
    }
    finish({RecordingReviewOutcome::Kind::closed, m_input.capture, std::nullopt}, std::nullopt);
}

void RecordingReviewModel::showFailure(RecordingReviewFailure failure)
{
    assign(m_failure, std::optional(failure));
    logFailure(failure);
}

void RecordingReviewModel::logFailure(RecordingReviewFailure failure) const
{
    reviewLog().error(QStringLiteral("screencast review failed category=%1").arg(toString(failure)));
}

// ---- edits --------------------------------------------------------------------------------------

bool RecordingReviewModel::commit(const std::function<bool(RecordingEdits&)>& mutation)
{
    if (!canEdit())
        return false;
    finishEditDrag();
    RecordingEdits copy = m_edits;
    if (!mutation(copy))
        return false;
    if (copy == m_edits)
        return false;
    m_undoStack.append(m_edits);
    m_redoStack.clear();
    applyEdits(copy);
    return true;
}

void RecordingReviewModel::applyEdits(const RecordingEdits& edits)
{
    m_edits = edits;
    m_trimSelection.reset();
    ++m_editRevision;
    followSelectedBlur();
    Q_EMIT changed();
}

void RecordingReviewModel::followSelectedBlur()
{
    if (!m_selectedBlurID)
        return;
    for (const RecordingBlur& blur : selectedDisplayEdits().blurs) {
        if (blur.id == *m_selectedBlurID) {
            setNextBlurStrength(blur.strength);
            return;
        }
    }
}

void RecordingReviewModel::beginEditDrag()
{
    if (!canEdit() || m_editsBeforeDrag)
        return;
    m_editsBeforeDrag = m_edits;
}

void RecordingReviewModel::finishEditDrag()
{
    if (!m_editsBeforeDrag)
        return;
    const RecordingEdits before = *m_editsBeforeDrag;
    m_editsBeforeDrag.reset();
    if (before == m_edits)
        return;
    m_undoStack.append(before);
    m_redoStack.clear();
    ++m_editRevision;
    Q_EMIT changed();
}

void RecordingReviewModel::stepEdits(QList<RecordingEdits>& from, QList<RecordingEdits>& to)
{
    finishEditDrag();
    if (!canEdit() || from.isEmpty())
        return;
    const RecordingEdits entry = from.takeLast();
    to.append(m_edits);
    applyEdits(entry);
}

void RecordingReviewModel::undo() { stepEdits(m_undoStack, m_redoStack); }

void RecordingReviewModel::redo() { stepEdits(m_redoStack, m_undoStack); }

void RecordingReviewModel::toggleTool(RecordingEditTool tool)
{
    if (!canEdit())
        return;
    finishEditDrag();
    assign(m_tool, m_tool == tool ? std::optional<RecordingEditTool>() : std::optional(tool));
    setTrimSelection(std::nullopt);
}

void RecordingReviewModel::leaveTool()
{
    finishEditDrag();
    assign(m_tool, std::optional<RecordingEditTool>());
    setTrimSelection(std::nullopt);
}

void RecordingReviewModel::markIn(double t)
{
    const double end = m_trimSelection ? m_trimSelection->end : m_edits.trim.end;
    if (!canEdit())
        return;
    setTrimSelection(t < end ? std::optional(RecordingTimeRange{t, end}) : std::nullopt);
}

void RecordingReviewModel::markOut(double t)
{
    const double start = m_trimSelection ? m_trimSelection->start : m_edits.trim.start;
    if (!canEdit())
        return;
    setTrimSelection(t > start ? std::optional(RecordingTimeRange{start, t}) : std::nullopt);
}

void RecordingReviewModel::cutSection(const RecordingTimeRange& range)
{
    commit([&](RecordingEdits& edits) { return edits.addCut(range.start, range.end); });
}

void RecordingReviewModel::restoreCut(double t)
{
    commit([&](RecordingEdits& edits) { return removeCutAt(edits, t); });
}

void RecordingReviewModel::nudgeTrimEdge(RecordingTrimEdge edge, double seconds)
{
    commit([&](RecordingEdits& edits) {
        const RecordingTimeRange trim = edits.trim;
        return edge == RecordingTrimEdge::start ? edits.setTrim(trim.start + seconds, trim.end)
                                                : edits.setTrim(trim.start, trim.end + seconds);
    });
}

void RecordingReviewModel::resetTrim()
{
    commit([](RecordingEdits& edits) {
        edits.trim = {0, edits.duration};
        edits.cuts.clear();
        return true;
    });
}

void RecordingReviewModel::setCropAspect(RecordingCropAspect aspect, int display, std::optional<QRectF> crop)
{
    commit([&](RecordingEdits& edits) { return edits.setCrop(crop, aspect, display); });
}

void RecordingReviewModel::resetCrop(int display)
{
    commit([&](RecordingEdits& edits) { return resetCropOf(edits, display); });
}

std::optional<int> RecordingReviewModel::addBlur(RecordingBlurStrength strength, int display, const QRectF& rect)
{
    std::optional<int> id;
    const bool installed = commit([&](RecordingEdits& edits) {
        id = edits.addBlur(strength, display, rect);
        return id.has_value();
    });
    return installed ? id : std::nullopt;
}

void RecordingReviewModel::setBlurStrength(int id, int display, RecordingBlurStrength strength)
{
    commit([&](RecordingEdits& edits) { return edits.setBlurStrength(id, display, strength); });
}

void RecordingReviewModel::removeBlur(int id, int display)
{
    commit([&](RecordingEdits& edits) { return edits.removeBlur(id, display); });
}

void RecordingReviewModel::addBlurFromDrag(const QRectF& rect)
{
    RecordingBlurStrength strength = m_nextBlurStrength;
    if (m_selectedBlurID) {
        for (const RecordingBlur& blur : selectedDisplayEdits().blurs) {
            if (blur.id == *m_selectedBlurID) {
                setNextBlurStrength(blur.strength);
                strength = blur.strength;
            }
        }
    }
    if (const auto id = addBlur(strength, m_selectedDisplay, rect))
        setSelectedBlurID(id);
}

void RecordingReviewModel::deleteSelectedBlur()
{
    const auto hasSelected = [this] {
        const auto blurs = selectedDisplayEdits().blurs;
        return m_selectedBlurID
            && std::any_of(blurs.begin(), blurs.end(), [&](const RecordingBlur& b) { return b.id == *m_selectedBlurID; });
    };
    if (!hasSelected())
        return;
    removeBlur(*m_selectedBlurID, m_selectedDisplay);
    if (!hasSelected())
        setSelectedBlurID(std::nullopt);
}

void RecordingReviewModel::selectNextBlur()
{
    const auto blurs = selectedDisplayEdits().blurs;
    if (blurs.isEmpty())
        return;
    qsizetype next = 0;
    if (m_selectedBlurID) {
        for (qsizetype i = 0; i < blurs.size(); ++i) {
            if (blurs[i].id == *m_selectedBlurID)
                next = (i + 1) % blurs.size();
        }
    }
    if (!canEdit())
        return;
    finishEditDrag();
    const auto now = selectedDisplayEdits().blurs;
    if (next >= now.size()) {
        setSelectedBlurID(std::nullopt);
        return;
    }
    setSelectedBlurID(now[next].id);
    setNextBlurStrength(now[next].strength);
}

// ---- export, agent and share --------------------------------------------------------------------

void RecordingReviewModel::cancelExport()
{
    if (m_exportCancellation)
        m_exportCancellation->cancel();
}

void RecordingReviewModel::endExport()
{
    assign(m_exportProgress, std::optional<double>());
    m_exportCancellation.reset();
}

void RecordingReviewModel::reportExportProgress(double value)
{
    if (!m_exportProgress)
        return;
    assign(m_exportProgress, std::optional(std::max(*m_exportProgress, std::min(value, 1.0))));
}

QCoro::Task<bool> RecordingReviewModel::exportEdits(bool copying)
{
    QPointer<RecordingReviewModel> self(this);
    const RecordingCapture capture = m_input.capture;
    m_exportWasCopying = copying;
    auto cancellation = std::make_shared<RecordingExportCancellation>();
    m_exportCancellation = cancellation;
    assign(m_exportProgress, std::optional(0.0));
    // The handler may run on any thread: it only posts to the main thread, where the model is
    // looked up again through a token that dies with it.
    std::weak_ptr<RecordingReviewModel*> token = m_aliveToken;
    auto progress = [token](double value) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [token, value] {
                if (const auto model = token.lock())
                    (*model)->reportExportProgress(value);
            },
            Qt::QueuedConnection);
    };
    std::optional<RecordingCapture> exported;
    std::optional<RecordingExportFailure> failure;
    try {
        if (!m_export.run)
            throw RecordingExportError(RecordingExportFailure::failed);
        exported = co_await m_export.run(capture, m_edits, cancellation, progress);
    } catch (const std::exception& error) {
        failure = classifyExportError(error);
    }
    if (!self)
        co_return false;
    if (exported) {
        assign(m_input, RecordingReviewInput{*exported});
        assign(m_tool, std::optional<RecordingEditTool>());
        m_undoStack.clear();
        m_redoStack.clear();
        applyEdits(untouchedEdits(*exported));
        endExport();
        co_return true;
    }
    if (m_export.discardWorkingFiles)
        m_export.discardWorkingFiles(capture);
    if (failure != RecordingExportFailure::cancelled) {
        assign(m_exportFailure, failure);
        reviewLog().error(QStringLiteral("screencast export failed category=%1").arg(toString(*failure)));
    }
    endExport();
    co_return false;
}

bool RecordingReviewModel::agentDocumentIsReady() const
{
    if (!m_edits.isUnedited())
        return false;
    const QString folder = m_input.folder();
    return m_agentDocumentWasReady || (m_agentDocument.isUnderWay && m_agentDocument.isUnderWay(folder))
        || (m_agentDocument.isReady && m_agentDocument.isReady(folder));
}

std::optional<RecordingShareRow> RecordingReviewModel::shareRow() const
{
    if (!m_agentDocument.isOffered || !m_agentDocument.shareRow)
        return std::nullopt;
    return m_agentDocument.shareRow(m_input.folder(), keptLength(m_edits.keptRanges()));
}

namespace {

bool rowAllowsSharing(const std::optional<RecordingShareRow>& row)
{
    return row && row->kind != RecordingShareRow::Kind::stopping && row->kind != RecordingShareRow::Kind::tooLong;
}

} // namespace

QCoro::Task<> RecordingReviewModel::prepareForAgent()
{
    if (!m_agentDocument.isOffered || agentDocumentIsReady() || m_isWorking || m_isFinished)
        co_return;
    const QString folder = m_input.folder();
    if (m_agentDocument.refusal && m_agentDocument.refusal(folder))
        co_return;
    if (!(m_agentDocument.asksForSpeechModel && m_agentDocument.asksForSpeechModel(folder))) {
        co_await save(false, true, true, RecordingAgentRequest::prepare(false));
        co_return;
    }
    m_speechQuestionShares = false;
    askForSpeechModel();
}

QCoro::Task<> RecordingReviewModel::copyAgentDocumentPath()
{
    if (!m_agentDocument.isOffered || !agentDocumentIsReady() || m_isWorking || m_isFinished)
        co_return;
    co_await save(false, true, true, RecordingAgentRequest::copyPath());
}

QCoro::Task<> RecordingReviewModel::shareLink()
{
    if (!rowAllowsSharing(shareRow()) || m_isWorking || m_isFinished)
        co_return;
    const QString folder = m_input.folder();
    if (!(m_agentDocument.asksForSpeechModelToShare && m_agentDocument.asksForSpeechModelToShare(folder))) {
        co_await save(false, true, true, RecordingAgentRequest::shareLink(false));
        co_return;
    }
    m_speechQuestionShares = true;
    askForSpeechModel();
}

QCoro::Task<> RecordingReviewModel::downloadSpeechModel()
{
    if (!m_isAskingToDownloadSpeechModel)
        co_return;
    RecordingAgentRequest request = RecordingAgentRequest::prepare(true);
    if (m_speechQuestionShares) {
        if (!rowAllowsSharing(shareRow())) {
            setAskingToDownloadSpeechModel(false);
            co_return;
        }
        request = RecordingAgentRequest::shareLink(true);
    }
    co_await save(false, true, true, request);
}

QCoro::Task<> RecordingReviewModel::shareWithoutSpeechModel()
{
    if (!m_isAskingToDownloadSpeechModel || !m_speechQuestionShares)
        co_return;
    if (!rowAllowsSharing(shareRow())) {
        setAskingToDownloadSpeechModel(false);
        co_return;
    }
    co_await save(false, true, true, RecordingAgentRequest::shareLink(false));
}

} // namespace vl::recording
