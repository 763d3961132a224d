#include "recording/control/recording_controller.h"

#include "recording/engine/recorder/recorder.h"
#include "support/scheduler.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>

namespace vl::recording {

QString toString(const RecordingPhase& phase)
{
    using K = RecordingPhase::Kind;
    switch (phase.kind) {
    case K::countingDown: return QStringLiteral("countingDown(%1)").arg(phase.remaining);
    case K::idle: return QStringLiteral("idle");
    case K::picking: return QStringLiteral("picking");
    case K::starting: return QStringLiteral("starting");
    case K::recording: return QStringLiteral("recording");
    case K::paused: return QStringLiteral("paused");
    case K::finishing: return QStringLiteral("finishing");
    }
    return {};
}

QString recordingFailureMessage(RecordingFailure failure)
{
    using F = RecordingFailure;
    switch (failure) {
    case F::screenRecordingDenied:
        return QStringLiteral("Turn on Screen Recording for Vellumet in Settings to record your screen.");
    case F::targetUnavailable: return QStringLiteral("That window or screen isn’t there anymore.");
    case F::captureFailed: return QStringLiteral("The recording couldn’t start. Try again.");
    case F::stoppedByMacOS: return QStringLiteral("The desktop stopped the recording.");
    case F::writerFailed: return QStringLiteral("The recording couldn’t be saved. Check that the disk has room.");
    case F::folderUnavailable: return QStringLiteral("The recordings folder couldn’t be created.");
    case F::noFootage: return QStringLiteral("Nothing was recorded.");
    }
    return {};
}

RecordingController::RecordingController(RecordingControllerDependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.system)
        m_deps.system = std::make_shared<InertRecordingPickerSystem>();
    if (!m_deps.presenter)
        m_deps.presenter = std::make_shared<InertRecordingOverlays>();
    QPointer<RecordingController> self(this);
    m_deps.recorder->onEndingEarlyChanged = [self] {
        if (self)
            self->noteEarlyEnd();
    };
    m_deps.recorder->onEndedEarly = [self](std::optional<RecordingCapture> capture, RecordingFailure reason) {
        if (self)
            self->endedEarly(std::move(capture), reason);
    };
}

RecordingController::~RecordingController()
{
    for (auto* source : {&m_flow, &m_windowsLoad, &m_gettingReady})
        if (*source)
            (*source)->cancel();
    m_deps.recorder->onEndingEarlyChanged = nullptr;
    m_deps.recorder->onEndedEarly = nullptr;
}

void RecordingController::observePhase(std::function<void(const RecordingPhase&)> observer)
{
    m_phaseObservers.push_back(std::move(observer));
}

void RecordingController::setPhase(RecordingPhase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
    // A phase set while one is being announced is delivered after it, so observers see every phase
    // in the order it was set.
    m_pendingPhases.push_back(phase);
    if (m_announcing)
        return;
    m_announcing = true;
    while (!m_pendingPhases.empty()) {
        const RecordingPhase next = m_pendingPhases.front();
        m_pendingPhases.erase(m_pendingPhases.begin());
        if (onPhaseChange)
            onPhaseChange(next);
        for (const auto& observer : m_phaseObservers)
            observer(next);
    }
    m_announcing = false;
}

void RecordingController::setChoice(std::optional<RecordingChoice> choice)
{
    if (m_choice == choice)
        return;
    m_choice = std::move(choice);
    Q_EMIT choiceChanged();
}

RecordingAudioSourceState RecordingController::microphone() const
{
    if (m_phase.kind == RecordingPhase::Kind::starting)
        return m_choice && m_choice->audio.microphone ? RecordingAudioSourceState::on
                                                      : RecordingAudioSourceState::notRecorded;
    return m_deps.recorder->microphone();
}

RecordingAudioSourceState RecordingController::systemAudio() const
{
    if (m_phase.kind == RecordingPhase::Kind::starting)
        return m_choice && m_choice->audio.systemAudio ? RecordingAudioSourceState::on
                                                       : RecordingAudioSourceState::notRecorded;
    return m_deps.recorder->systemAudio();
}

QCoro::Task<bool> RecordingController::sleep(double seconds, support::CancellationToken token)
{
    const auto delay = std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000.0 + 0.5));
    co_return co_await m_deps.scheduler->sleep(delay, token);
}

void RecordingController::recordScreen()
{
    using K = RecorderState::Kind;
    const K recorderState = m_deps.recorder->state().kind;
    if (m_phase.kind != RecordingPhase::Kind::idle || (recorderState != K::idle && recorderState != K::failed))
        return;
    ++m_generation;
    m_settings = m_deps.preferences();
    const RecordingScreenLayout layout = m_deps.screens();
    const RecordingPickerChoices remembered = m_deps.pickerMemory->load();
    const auto pointerScreen = layout.screenAt(m_deps.pointerLocation());
    m_picker = std::make_unique<RecordingPickerModel>(
        layout, *m_settings, m_deps.microphoneAvailable(), remembered.target, remembered.screen, remembered.ownWindows,
        m_deps.areaMemory ? m_deps.areaMemory->load(layout) : std::nullopt, pointerScreen ? std::optional<quint32>(pointerScreen->id) : std::nullopt);
    Q_EMIT pickerChanged();
    setChoice(std::nullopt);
    m_opensFinishedCaptures = true;
    setPhase(RecordingPhase::picking());

    QPointer<RecordingController> self(this);
    m_deps.presenter->watchEscape([self] {
        if (self && self->m_phase.kind == RecordingPhase::Kind::picking)
            self->cancel();
    });
    // A screen that comes, goes or changes while picking closes the picker: its panels cover
    // screens that no longer are.
    m_screenWatch = std::make_unique<RecordingScreenWatch>();
    connect(m_screenWatch.get(), &RecordingScreenWatch::changed, this, &RecordingController::screensChanged,
            Qt::QueuedConnection);
    m_gettingReady.emplace();
    gettingReadyCue(m_generation, m_gettingReady->token());
    m_windowsLoad.emplace();
    loadWindows(m_generation, m_picker.get());
}

QCoro::Task<void> RecordingController::loadWindows(qint64 generation, RecordingPickerModel* picker)
{
    QPointer<RecordingController> self(this);
    std::shared_ptr<RecordingPickerSystem> system = m_deps.system;
    std::optional<platform::RecordingContent> content;
    std::optional<RecordingFailure> failure;
    try {
        content = co_await system->content();
    } catch (...) {
        failure = platform::captureFailure(std::current_exception());
    }
    if (!self || self->m_generation != generation || self->m_picker.get() != picker
        || self->m_phase.kind != RecordingPhase::Kind::picking)
        co_return;
    if (failure) {
        self->pickerUnavailable(*failure);
        co_return;
    }
    picker->setWindows(RecordingPickerModel::selectableWindows(content->displays, content->windows,
                                                               self->m_deps.ownProcessID,
                                                               system->transparentWindows()));
    self->endGettingReady();
    self->m_deps.presenter->showPicker(
        picker,
        [self] {
            if (self)
                self->confirmPicker();
        },
        [self] {
            if (self)
                self->cancel();
        });
    self->m_log.info(QStringLiteral("screencast picker opened displays=%1").arg(picker->layout().screens.size()));
}

QCoro::Task<void> RecordingController::gettingReadyCue(qint64 generation, support::CancellationToken token)
{
    QPointer<RecordingController> self(this);
    const double delay = gettingReadyDelay;
    const double rest = std::max(0.0, screenReadTimeout - gettingReadyDelay);
    const auto stale = [&] {
        return token.isCancelled() || !self || self->m_generation != generation
            || self->m_phase.kind != RecordingPhase::Kind::picking;
    };
    co_await sleep(delay, token);
    if (stale())
        co_return;
    self->m_showsGettingReady = true;
    self->m_deps.presenter->showGettingReady();
    co_await self->sleep(rest, token);
    if (stale())
        co_return;
    self->pickerUnavailable(RecordingFailure::captureFailed);
}

void RecordingController::endGettingReady()
{
    if (m_gettingReady) {
        m_gettingReady->cancel();
        m_gettingReady.reset();
    }
    if (m_showsGettingReady) {
        m_showsGettingReady = false;
        m_deps.presenter->hideGettingReady();
    }
}

void RecordingController::screensChanged()
{
    if (m_phase.kind != RecordingPhase::Kind::picking || !m_picker)
        return;
    if (m_deps.screens() == m_picker->layout())
        return;
    m_log.info(QStringLiteral("screencast picker closed: displays changed"));
    cancel();
    m_deps.presenter->showWarning(QStringLiteral("The screens changed. Choose Record Screen again."));
}

void RecordingController::pickerUnavailable(RecordingFailure category)
{
    if (m_phase.kind != RecordingPhase::Kind::picking)
        return;
    m_log.error(QStringLiteral("screencast picker unavailable category=%1").arg(platform::toString(category)));
    cancel();
    m_deps.presenter->showWarning(recordingFailureMessage(category));
}

void RecordingController::confirmPicker()
{
    if (m_phase.kind != RecordingPhase::Kind::picking || !m_picker || !m_settings)
        return;
    const std::optional<RecordingChoice> choice = m_picker->choice();
    if (!choice)
        return;
    if (choice->area && m_deps.areaMemory)
        m_deps.areaMemory->save(choice->area->rect);
    m_deps.pickerMemory->save(m_picker->choices());
    if (m_deps.saveSwitches)
        m_deps.saveSwitches(m_picker->switches());
    if (m_windowsLoad) {
        m_windowsLoad->cancel();
        m_windowsLoad.reset();
    }
    m_screenWatch.reset();
    endGettingReady();
    m_deps.presenter->hidePicker();
    m_deps.presenter->stopWatchingEscape();
    m_picker.reset();
    Q_EMIT pickerChanged();
    setChoice(choice);
    m_log.info(QStringLiteral("screencast picker confirmed target=%1").arg(caseWord(choice->target)));
    if (choice->area)
        m_deps.presenter->showAreaHighlight(*choice->area);
    const int seconds = m_settings->countdownSeconds;
    setPhase(seconds >= 1 ? RecordingPhase::countingDown(seconds) : RecordingPhase::starting());
    // A previous flow is released, not cancelled: its generation check ends it.
    m_flow.emplace();
    runFlow(*choice, *m_settings, m_generation, m_flow->token());
}

QCoro::Task<void> RecordingController::runFlow(RecordingChoice choice, RecordingPreferences settings,
                                               qint64 generation, support::CancellationToken token)
{
    QPointer<RecordingController> self(this);
    int remaining = settings.countdownSeconds;
    while (remaining >= 1) {
        if (!self || self->m_generation != generation)
            co_return;
        self->setPhase(RecordingPhase::countingDown(remaining));
        QList<QRectF> frames;
        for (const auto& region : choice.regions)
            frames.append(region.frame);
        self->m_deps.presenter->showCountdown(remaining, frames, [self] {
            if (self)
                self->cancel();
        });
        const bool slept = co_await self->sleep(1, token);
        if (!slept || token.isCancelled())
            co_return;
        // A question the program asks (Quit while counting down) holds the countdown; it goes
        // on once answered, unless the answer ended it.
        bool held = self->m_deps.isAskingTheUser && self->m_deps.isAskingTheUser();
        // Meanwhile the countdown's panel, which stays above other windows, leaves the question
        // clear; it shows again as the countdown goes on.
        if (held)
            self->m_deps.presenter->hideCountdown();
        while (held) {
            const bool waited = co_await self->sleep(0.1, token);
            if (!waited || token.isCancelled() || !self || self->m_generation != generation)
                co_return;
            held = self->m_deps.isAskingTheUser && self->m_deps.isAskingTheUser();
        }
        --remaining;
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_deps.presenter->hideCountdown();
    self->setPhase(RecordingPhase::starting());
    RecordingOptions options;
    options.framesPerSecond = 30;
    options.showsCursor = true;
    options.showsMouseClicks = choice.highlightsClicks;
    options.savesInputTrack = choice.savesInputTrack;
    options.ownWindows = choice.ownWindows;
    std::shared_ptr<RecordingControlRecorder> recorder = self->m_deps.recorder;
    std::exception_ptr error;
    bool cancelled = false;
    try {
        co_await recorder->start(choice.target, choice.audio, settings.capturesFolder, options);
    } catch (const RecorderCancelled&) {
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (cancelled || !self || self->m_generation != generation)
        co_return;
    if (error) {
        self->fail(error);
        co_return;
    }
    self->setPhase(RecordingPhase::recording());
}

void RecordingController::cancel()
{
    using K = RecordingPhase::Kind;
    switch (m_phase.kind) {
    case K::idle:
    case K::recording:
    case K::paused:
    case K::finishing: return;
    case K::picking:
        if (m_windowsLoad) {
            m_windowsLoad->cancel();
            m_windowsLoad.reset();
        }
        m_screenWatch.reset();
        endGettingReady();
        m_deps.presenter->hidePicker();
        m_picker.reset();
        Q_EMIT pickerChanged();
        break;
    case K::countingDown:
        if (m_flow)
            m_flow->cancel();
        m_deps.presenter->hideCountdown();
        m_deps.presenter->hideAreaHighlight();
        break;
    case K::starting: {
        if (m_flow)
            m_flow->cancel();
        m_deps.presenter->hideAreaHighlight();
        // The recorder's discard cancels a start in progress.
        [](std::shared_ptr<RecordingControlRecorder> recorder) -> QCoro::Task<void> {
            try {
                co_await recorder->discard();
            } catch (...) {
            }
        }(m_deps.recorder);
        break;
    }
    }
    ++m_generation;
    m_deps.presenter->stopWatchingEscape();
    setChoice(std::nullopt);
    setPhase(RecordingPhase::idle());
    m_log.info(QStringLiteral("screencast cancelled"));
}

void RecordingController::pause()
{
    if (noteEarlyEnd() || m_phase.kind != RecordingPhase::Kind::recording)
        return;
    m_deps.recorder->pause();
    if (m_deps.recorder->state().kind == RecorderState::Kind::paused) {
        m_log.info(QStringLiteral("screencast paused"));
        setPhase(RecordingPhase::paused());
    }
}

void RecordingController::resume()
{
    if (noteEarlyEnd() || m_phase.kind != RecordingPhase::Kind::paused)
        return;
    m_deps.recorder->resume();
    if (m_deps.recorder->state().kind == RecorderState::Kind::recording) {
        m_log.info(QStringLiteral("screencast resumed"));
        setPhase(RecordingPhase::recording());
    }
}

void RecordingController::switchAudioSource(RecordingAudioSource source, bool on)
{
    if (!noteEarlyEnd() && m_phase.isLive())
        m_deps.recorder->switchAudioSource(source, on);
}

QCoro::Task<void> RecordingController::restart()
{
    QPointer<RecordingController> self(this);
    if (noteEarlyEnd() || !m_phase.isLive() || m_restartInFlight)
        co_return;
    m_restartInFlight = true;
    bool changedScreen = false;
    for (const auto& observer : willRestartObservers)
        changedScreen = observer() || changedScreen;
    if (changedScreen) {
        const qint64 generation = m_generation;
        co_await sleep(restartSettle, {});
        if (!self)
            co_return;
        if (self->m_generation != generation || self->noteEarlyEnd() || !self->m_phase.isLive()) {
            self->m_restartInFlight = false;
            co_return;
        }
    }
    std::shared_ptr<RecordingControlRecorder> recorder = m_deps.recorder;
    std::exception_ptr error;
    try {
        co_await recorder->restart();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (!error) {
        self->noteEarlyEnd();
        if (!self->m_isEndingEarly && self->m_phase.isLive()) {
            const auto state = recorder->state().kind;
            if (state == RecorderState::Kind::paused)
                self->setPhase(RecordingPhase::paused());
            else if (state == RecorderState::Kind::recording)
                self->setPhase(RecordingPhase::recording());
        }
    } else if (self->m_phase.isLive()) {
        // A failed restart can leave the recorder capturing, unseen, with the bar gone and Record
        // Screen refused: throw that take away before going idle.
        const auto state = recorder->state().kind;
        if (state == RecorderState::Kind::recording || state == RecorderState::Kind::paused
            || state == RecorderState::Kind::starting) {
            self->setPhase(RecordingPhase::finishing());
            try {
                co_await recorder->discard();
            } catch (...) {
            }
            if (!self)
                co_return;
        }
        self->fail(error);
    }
    self->m_restartInFlight = false;
}

QCoro::Task<void> RecordingController::stop()
{
    QPointer<RecordingController> self(this);
    if (noteEarlyEnd()) {
        co_await earlyEndSaved();
        co_return;
    }
    if (!m_phase.isLive())
        co_return;
    std::shared_ptr<RecordingControlRecorder> recorder = m_deps.recorder;
    // The take's pictures end before the finishing phase takes the control bar off the screen:
    // the recorder's stop runs at once up to its first wait, and by then no picture reaches the
    // movie. Hidden first, the bar was missing from the take's last frames (those the capture took
    // in between) although the take records it.
    QCoro::Task<RecordingCapture> stopping = recorder->stop();
    setPhase(RecordingPhase::finishing());
    m_deps.presenter->hideAreaHighlight();
    std::optional<RecordingCapture> capture;
    std::exception_ptr error;
    try {
        capture = co_await std::move(stopping);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (capture)
        self->deliver(*capture);
    else
        self->fail(error);
}

void RecordingController::deliver(const RecordingCapture& capture)
{
    setChoice(std::nullopt);
    setPhase(RecordingPhase::idle());
    if (m_opensFinishedCaptures) {
        if (m_deps.openReview)
            m_deps.openReview(capture);
        return;
    }
    m_log.info(QStringLiteral("screencast recording kept while turned off"));
    if (m_deps.storeCapture)
        m_deps.storeCapture(capture);
}

QCoro::Task<void> RecordingController::discard()
{
    QPointer<RecordingController> self(this);
    if (noteEarlyEnd()) {
        m_discardsEarlyEnd = true;
        co_await earlyEndSaved();
        co_return;
    }
    if (m_phase.kind == RecordingPhase::Kind::starting) {
        cancel();
        co_return;
    }
    if (!m_phase.isLive())
        co_return;
    setPhase(RecordingPhase::finishing());
    m_deps.presenter->hideAreaHighlight();
    std::shared_ptr<RecordingControlRecorder> recorder = m_deps.recorder;
    try {
        co_await recorder->discard();
    } catch (...) {
    }
    if (!self)
        co_return;
    self->setChoice(std::nullopt);
    self->setPhase(RecordingPhase::idle());
}

bool RecordingController::noteEarlyEnd()
{
    if (!m_isEndingEarly && m_phase.isLive() && m_deps.recorder->endingEarly()) {
        m_isEndingEarly = true;
        m_deps.presenter->hideAreaHighlight();
        setPhase(RecordingPhase::finishing());
    }
    return m_isEndingEarly;
}

QCoro::Task<void> RecordingController::earlyEndSaved()
{
    if (!m_isEndingEarly)
        co_return;
    co_await qCoro(this, &RecordingController::earlyEndFinished);
}

void RecordingController::removeDiscardedTakeFolder(const RecordingCapture& capture) const
{
    // Only a take-named folder directly inside the captures folder, and never through a symbolic
    // link: removing a link's target recursively would empty the folder it points to.
    static const QRegularExpression takeName(QStringLiteral("^[0-9]+(-[0-9]+)?$"));
    if (!m_settings || capture.folder.isEmpty())
        return;
    const QFileInfo folder(capture.folder);
    const QString parent = QFileInfo(folder.absolutePath()).canonicalFilePath();
    const QString captures = QFileInfo(m_settings->capturesFolder).canonicalFilePath();
    if (folder.isSymLink() || !folder.isDir() || parent.isEmpty() || parent != captures
        || !takeName.match(folder.fileName()).hasMatch()) {
        m_log.error(QStringLiteral("screencast discard skipped folder=%1").arg(support::privateValue(capture.folder)));
        return;
    }
    QDir(folder.absoluteFilePath()).removeRecursively();
}

void RecordingController::endedEarly(std::optional<RecordingCapture> capture, RecordingFailure reason)
{
    if (!m_phase.isLive() && m_phase.kind != RecordingPhase::Kind::finishing)
        return;
    const bool discards = m_discardsEarlyEnd;
    m_isEndingEarly = false;
    m_discardsEarlyEnd = false;
    m_deps.presenter->hideAreaHighlight();
    if (discards) {
        if (capture)
            removeDiscardedTakeFolder(*capture);
        m_log.info(QStringLiteral("screencast discarded after it ended early category=%1").arg(platform::toString(reason)));
        setChoice(std::nullopt);
        setPhase(RecordingPhase::idle());
    } else {
        m_deps.presenter->showWarning(earlyEndMessage(reason, capture.has_value()));
        if (capture) {
            deliver(*capture);
        } else {
            setChoice(std::nullopt);
            setPhase(RecordingPhase::idle());
        }
    }
    Q_EMIT earlyEndFinished();
}

void RecordingController::fail(std::exception_ptr error)
{
    m_deps.presenter->hideCountdown();
    m_deps.presenter->hideAreaHighlight();
    m_deps.presenter->stopWatchingEscape();
    bool recorderError = false;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const RecorderErrorException&) {
        recorderError = true;
    } catch (...) {
    }
    if (recorderError) {
        m_log.error(QStringLiteral("screencast ended category=RecorderError"));
    } else {
        const RecordingFailure category = error ? platform::captureFailure(error) : RecordingFailure::captureFailed;
        m_log.error(QStringLiteral("screencast failed category=%1").arg(platform::toString(category)));
        m_deps.presenter->showWarning(recordingFailureMessage(category));
    }
    setChoice(std::nullopt);
    setPhase(RecordingPhase::idle());
}

QCoro::Task<void> RecordingController::turnOff()
{
    m_opensFinishedCaptures = false;
    using K = RecordingPhase::Kind;
    if (m_phase.isLive()) {
        co_await stop();
    } else if (m_phase.kind == K::finishing) {
        if (m_isEndingEarly)
            co_await earlyEndSaved();
    } else if (m_phase.kind == K::picking || m_phase.kind == K::starting || m_phase.kind == K::countingDown) {
        cancel();
    }
}

} // namespace vl::recording
