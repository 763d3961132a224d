#include "recording/engine/recorder/recorder.h"

#include "foundation/atomic_file.h"
#include "recording/engine/model/capture_geometry.h"
#include "recording/engine/model/recording_metadata.h"
#include "recording/engine/model/take_folder.h"
#include "support/coding.h"
#include "support/observable.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include <algorithm>
#include <cmath>

namespace vl::recording {

namespace {

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString categoryOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RecordingFailureError& failure) {
        return toString(failure.failure());
    } catch (const std::exception& other) {
        // The error's class by its own name ("FileError"), as the log's readers know it.
        int status = 0;
        char* readable = abi::__cxa_demangle(typeid(other).name(), nullptr, nullptr, &status);
        QString name = status == 0 && readable ? QString::fromLatin1(readable) : QString::fromLatin1(typeid(other).name());
        std::free(readable);
        return name.section(QStringLiteral("::"), -1);
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

// ---- signal

void Recorder::Signal::fire()
{
    if (m_fired)
        return;
    m_fired = true;
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto& resume : waiters)
        resume();
}

QCoro::Task<void> Recorder::Signal::wait()
{
    if (m_fired)
        co_return;
    struct Awaiter {
        Signal* signal;
        bool await_ready() const noexcept { return signal->m_fired; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            signal->m_waiters.append([handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{this};
}

// ---- recorder

Recorder::Recorder(RecorderDependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    if (!m_dependencies.hostClock)
        m_dependencies.hostClock = std::make_shared<platform::SystemHostClock>();
    if (!m_dependencies.now)
        m_dependencies.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_dependencies.microphoneGranted)
        m_dependencies.microphoneGranted = [] { return true; };
    m_input = m_dependencies.input ? m_dependencies.input : std::make_shared<InertRecordingInput>();
    if (!m_dependencies.activities)
        m_dependencies.activities = std::make_shared<platform::InertProcessActivities>();
}

Recorder::~Recorder() = default;

void Recorder::onMainThread(std::function<void(Recorder&)> action)
{
    std::weak_ptr<int> alive = m_alive;
    QPointer<Recorder> self(this);
    QMetaObject::invokeMethod(
        this,
        [alive, self, action = std::move(action)] {
            if (!alive.expired() && self)
                action(*self);
        },
        Qt::QueuedConnection);
}

void Recorder::setState(RecorderState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void Recorder::setEndingEarly(std::optional<RecordingFailure> failure)
{
    if (m_endingEarly == failure)
        return;
    m_endingEarly = failure;
    Q_EMIT endingEarlyChanged();
}

void Recorder::clearLiveFields()
{
    if (m_target) {
        m_target.reset();
        Q_EMIT targetChanged();
    }
    support::setIfChanged(m_microphone, RecordingAudioSourceState::notRecorded, this, &Recorder::microphoneChanged);
    support::setIfChanged(m_systemAudio, RecordingAudioSourceState::notRecorded, this, &Recorder::systemAudioChanged);
    support::setIfChanged(m_microphoneLevel, 0.0f, this, &Recorder::microphoneLevelChanged);
}

RecordingAudioSourceState Recorder::audioSourceState(RecordingAudioSource source, const Session& session) const
{
    const bool asked = source == RecordingAudioSource::microphone ? session.audio.microphone : session.audio.systemAudio;
    if (!asked)
        return RecordingAudioSourceState::notRecorded;
    if (session.failedAudio.contains(source))
        return RecordingAudioSourceState::failed;
    if (session.switchedOff.value(source, false))
        return RecordingAudioSourceState::off;
    return RecordingAudioSourceState::on;
}

void Recorder::publishAudioStates(const Session& session)
{
    support::setIfChanged(m_microphone, audioSourceState(RecordingAudioSource::microphone, session), this,
                          &Recorder::microphoneChanged);
    support::setIfChanged(m_systemAudio, audioSourceState(RecordingAudioSource::systemAudio, session), this,
                          &Recorder::systemAudioChanged);
    const bool metering =
        m_microphone == RecordingAudioSourceState::on && m_state.kind == RecorderState::Kind::recording;
    session.router->setMetering(metering);
    if (!metering)
        support::setIfChanged(m_microphoneLevel, 0.0f, this, &Recorder::microphoneLevelChanged);
}

void Recorder::updateElapsed()
{
    if (!m_session)
        return;
    support::setIfChanged(m_elapsed, m_session->timeline.elapsed(hostNow()), this, &Recorder::elapsedChanged);
}

void Recorder::markAudioFailed(Session& session, RecordingAudioSource source)
{
    session.failedAudio.insert(source);
    session.router->block(source);
}

// ---- timers

void Recorder::startTimers(const std::shared_ptr<Session>& session)
{
    if (!m_dependencies.tickInterval || !m_dependencies.scheduler)
        return;
    const auto interval = std::chrono::milliseconds(qint64(std::llround(*m_dependencies.tickInterval * 1000)));
    auto handle = std::make_shared<support::ScheduledCall>();
    std::weak_ptr<int> alive = m_alive;
    std::weak_ptr<support::ScheduledCall> weakHandle = handle;
    // A repeating timer: each run schedules the next while the handle is kept by the session.
    auto repeat = std::make_shared<std::function<void()>>();
    *repeat = [this, alive, weakHandle, interval, weakRepeat = std::weak_ptr<std::function<void()>>(repeat)] {
        auto handle = weakHandle.lock();
        auto again = weakRepeat.lock();
        if (alive.expired() || !handle || !again)
            return;
        *handle = m_dependencies.scheduler->schedule(interval, *again);
        tick();
    };
    *handle = m_dependencies.scheduler->schedule(interval, *repeat);
    session->timers.append(handle);
    session->timerFunctions.append(repeat);
    if (session->target.kind == RecordingTarget::Kind::window) {
        // The recorded window is followed twenty times a second.
        auto followHandle = std::make_shared<support::ScheduledCall>();
        std::weak_ptr<support::ScheduledCall> weakFollowHandle = followHandle;
        auto followRepeat = std::make_shared<std::function<void()>>();
        *followRepeat = [this, alive, weakFollowHandle, weakRepeat = std::weak_ptr<std::function<void()>>(followRepeat)] {
            auto handle = weakFollowHandle.lock();
            auto again = weakRepeat.lock();
            if (alive.expired() || !handle || !again)
                return;
            *handle = m_dependencies.scheduler->schedule(std::chrono::milliseconds(50), *again);
            followWindow();
        };
        *followHandle = m_dependencies.scheduler->schedule(std::chrono::milliseconds(50), *followRepeat);
        session->timers.append(followHandle);
        session->timerFunctions.append(followRepeat);
    }
    if (session->input) {
        // The pointer is sampled at the movie's frame rate.
        const int rate = std::clamp(session->options.framesPerSecond, 1, 120);
        const auto pointerInterval = std::chrono::microseconds(std::llround(1e6 / rate));
        auto pointerHandle = std::make_shared<support::ScheduledCall>();
        std::weak_ptr<support::ScheduledCall> weakPointerHandle = pointerHandle;
        auto pointerRepeat = std::make_shared<std::function<void()>>();
        *pointerRepeat = [this, alive, weakPointerHandle, pointerInterval,
                          weakRepeat = std::weak_ptr<std::function<void()>>(pointerRepeat)] {
            auto handle = weakPointerHandle.lock();
            auto again = weakRepeat.lock();
            if (alive.expired() || !handle || !again)
                return;
            *handle = m_dependencies.scheduler->schedule(
                std::chrono::duration_cast<std::chrono::milliseconds>(pointerInterval), *again);
            samplePointer();
        };
        *pointerHandle = m_dependencies.scheduler->schedule(
            std::chrono::duration_cast<std::chrono::milliseconds>(pointerInterval), *pointerRepeat);
        session->timers.append(pointerHandle);
        session->timerFunctions.append(pointerRepeat);
    }
}

void Recorder::stopTimers(Session& session)
{
    for (const auto& timer : session.timers) {
        if (timer)
            timer->cancel();
    }
    session.timers.clear();
    session.timerFunctions.clear();
}

void Recorder::tick()
{
    if (!m_session || m_session->phase != Session::Phase::live)
        return;
    if (m_state.kind != RecorderState::Kind::recording && m_state.kind != RecorderState::Kind::paused)
        return;
    updateElapsed();
    if (m_state.kind == RecorderState::Kind::recording) {
        const double t = hostNow();
        for (const auto& writer : m_session->router->writers())
            writer->catchUpAudio(t);
    }
    writeInputTracksSoFar(*m_session);
    rereadOwnWindows();
}

void Recorder::rereadOwnWindows()
{
    const std::shared_ptr<Session> session = m_session;
    const RecordingOwnWindows own = session->options.ownWindows;
    const bool wholeDisplayPlan = std::any_of(session->streams.cbegin(), session->streams.cend(), [](const StreamPlan& plan) {
        return plan.plan.kind == RecordingFilterPlan::Kind::display && !plan.plan.excludingProcess;
    });
    // Own windows matter only when some are kept, or a plan may have to start leaving them out.
    if (m_overlayWindows.isEmpty() && !own.showsVellumet && !own.showsControls && !wholeDisplayPlan)
        return;
    const QSet<quint32> windows = m_dependencies.system->ownWindowNumbers();
    if (session->queuedOwnWindows && *session->queuedOwnWindows == windows)
        return;
    session->queuedOwnWindows = windows;
    session->updates->needsFilterRebuild = true;
    startStreamUpdates(session);
}

// ---- start

struct Recorder::StartRequest {
    RecordingTarget target;
    RecordingAudio audio;
    QString capturesFolder;
    RecordingOptions options;
    qint64 generation = 0;
    std::shared_ptr<Signal> finished;
    std::shared_ptr<Session> session;
};

QCoro::Task<void> Recorder::start(RecordingTarget target, RecordingAudio audio, QString capturesFolder,
                                  RecordingOptions options)
{
    using K = RecorderState::Kind;
    if (m_state.kind == K::starting || m_state.kind == K::recording || m_state.kind == K::paused ||
        m_state.kind == K::stopping)
        throw RecorderErrorException(RecorderError::alreadyRecording);
    auto request = std::make_shared<StartRequest>();
    request->target = target;
    request->audio = audio;
    request->capturesFolder = capturesFolder;
    request->options = options;
    request->generation = ++m_generation;
    setState(RecorderState::starting());
    m_target = target;
    Q_EMIT targetChanged();
    support::setIfChanged(m_elapsed, 0.0, this, &Recorder::elapsedChanged);
    setEndingEarly(std::nullopt);
    request->finished = std::make_shared<Signal>();
    m_startFinished = request->finished;
    co_await runStart(request);
}

QCoro::Task<void> Recorder::runStart(std::shared_ptr<StartRequest> request)
{
    QPointer<Recorder> self(this);
    const qint64 g = request->generation;
    auto current = [this, self, g] { return self && m_generation == g && m_state.kind == RecorderState::Kind::starting; };
    auto fireSignal = [this, self, request] {
        request->finished->fire();
        if (self && m_startFinished == request->finished)
            m_startFinished.reset();
    };

    std::exception_ptr failure;
    bool cancelled = false;
    // The overlay windows the streams are planned with: one that comes or goes while the streams
    // start is taken in right after the start, not at the next look at the windows.
    QSet<quint32> plannedOverlays;
    try {
        const QSet<quint32> ownWindows = m_dependencies.system->ownWindowNumbers();
        const RecordingInterfaceWindows interface = m_dependencies.system->interfaceWindows();
        const RecordingContent content = co_await m_dependencies.system->content();
        if (!current()) {
            cancelled = true;
        } else {
            PlanningRequest planning;
            planning.target = request->target;
            planning.content = content;
            planning.ownProcessID = m_dependencies.ownProcessID;
            plannedOverlays = m_overlayWindows;
            planning.overlayWindows = plannedOverlays;
            planning.interfaceWindows = interface;
            planning.framesPerSecond = request->options.framesPerSecond;
            planning.showsCursor = request->options.showsCursor;
            planning.showsMouseClicks = request->options.showsMouseClicks;
            planning.ownWindows = request->options.ownWindows;
            QList<StreamPlan> plans = planStreams(planning);

            std::weak_ptr<int> alive = m_alive;
            auto session = std::make_shared<Session>();
            session->generation = g;
            session->target = request->target;
            session->audio = request->audio;
            session->options = request->options;
            session->capturesFolder = request->capturesFolder;
            session->router = std::make_shared<RecordingSampleRouter>(
                [this, alive, g](float level) {
                    if (!alive.expired())
                        onMainThread([level, g](Recorder& r) { r.microphoneLevelRelay(level, g); });
                },
                [this, alive, g](RecordingAudioSource source) {
                    if (!alive.expired())
                        onMainThread([source, g](Recorder& r) { r.audioUnusable(source, g); });
                });
            session->streams = plans;
            session->content = content;
            session->queuedOwnWindows = ownWindows;
            session->interface = interface;
            request->session = session;
            m_startingSession = session;

            RecordingAudio requested = request->audio;
            if (requested.microphone && !m_dependencies.microphoneGranted()) {
                markAudioFailed(*session, RecordingAudioSource::microphone);
                requested.microphone = false;
            }
            if (requested.microphone || requested.systemAudio) {
                co_await startAudioStream(session, requested);
                if (!current())
                    cancelled = true;
            }
            if (!cancelled) {
                makeTakeFolder(session, 0, true);
                for (int i = 0; i < session->streams.size() && !cancelled; ++i) {
                    platform::RecordingSampleHandler handler;
                    auto router = session->router;
                    handler.video = [router, i](const platform::CapturedVideoFrame& frame) { router->routeVideo(frame, i); };
                    handler.stopped = [this, alive, g, i](RecordingFailure failure) {
                        if (!alive.expired())
                            onMainThread([failure, g, i](Recorder& r) { r.displayStopped(failure, g, i); });
                    };
                    auto stream = m_dependencies.system->makeStream(session->streams[i].plan,
                                                                    session->streams[i].configuration,
                                                                    session->content, handler);
                    session->streams[i].stream = stream;
                    co_await stream->start();
                    if (!current())
                        cancelled = true;
                }
            }
            if (!cancelled) {
                // The window is recorded where the content found it: following starts from that
                // frame, so the first look applies nothing unless the window has moved since.
                if (session->target.kind == RecordingTarget::Kind::window) {
                    const RecordingContent::Window* listed = session->content.window(session->target.window);
                    session->followedFrame = listed ? std::optional<QRectF>(listed->frame) : std::nullopt;
                }
                if (!session->pendingVideoStops.isEmpty() &&
                    session->pendingVideoStops.size() == session->streams.size())
                    throw RecordingFailureError(session->pendingVideoStops.first());
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (!self)
        co_return;
    auto session = request->session;
    if (cancelled || failure) {
        if (session) {
            if (m_startingSession == session)
                m_startingSession.reset();
            co_await abandonSession(session, true);
        }
        bool isCancel = cancelled;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const RecorderCancelled&) {
                isCancel = true;
            } catch (...) {
            }
        }
        if (isCancel) {
            fireSignal();
            throw RecorderCancelled();
        }
        const RecordingFailure category = platform::captureFailure(failure);
        if (m_generation == g) {
            clearLiveFields();
            setState(RecorderState::failed(category));
        }
        m_log.error(QStringLiteral("screencast start failed category=%1").arg(toString(category)));
        fireSignal();
        throw RecordingFailureError(category);
    }

    // Success.
    m_startingSession.reset();
    m_session = session;
    session->timeline.origin = hostNow();
    session->activity = true;
    session->activityToken = m_dependencies.activities->begin(QStringLiteral("Recording the screen"));
    setState(RecorderState::recording());
    publishAudioStates(*session);
    updateHolds(session);
    rereadUnlistedInterfaceWindows(*session, session->content);
    startInputTrack(session);
    startTimers(session);
    if (m_overlayWindows != plannedOverlays) {
        session->updates->needsFilterRebuild = true;
        startStreamUpdates(session);
    }
    const auto pendingStops = session->pendingVideoStops;
    for (auto it = pendingStops.cbegin(); it != pendingStops.cend(); ++it)
        endDisplay(it.key(), it.value(), session);
    if (session->pendingAudioStopToken)
        audioStreamStopped(g, *session->pendingAudioStopToken);
    m_log.info(QStringLiteral("screencast started target=%1 displays=%2 microphone=%3 systemAudio=%4")
                   .arg(caseWord(request->target))
                   .arg(session->streams.size())
                   .arg(flagText(m_microphone == RecordingAudioSourceState::on),
                        flagText(m_systemAudio == RecordingAudioSourceState::on)));
    fireSignal();
}

QCoro::Task<void> Recorder::startAudioStream(std::shared_ptr<Session> session, RecordingAudio audio)
{
    QPointer<Recorder> self(this);
    std::weak_ptr<int> alive = m_alive;
    for (;;) {
        if (!audio.microphone && !audio.systemAudio) {
            session->audioStreamSources = {};
            co_return;
        }
        const int token = ++session->audioStreamToken;
        const qint64 g = session->generation;
        platform::RecordingSampleHandler handler;
        auto router = session->router;
        handler.audio = [router](const platform::CapturedAudio& buffer, RecordingAudioSource source) {
            router->routeAudio(buffer, source);
        };
        handler.stopped = [this, alive, g, token](RecordingFailure) {
            if (!alive.expired())
                onMainThread([g, token](Recorder& r) { r.audioStreamStopped(g, token); });
        };
        handler.audioSourceFailed = [this, alive, g, token](RecordingAudioSource source) {
            if (!alive.expired())
                onMainThread([source, g, token](Recorder& r) { r.audioSourceFailed(source, g, token); });
        };
        // Unblocked on the capture's own thread, before the sound that follows the return is
        // routed; the recorder's state follows on the main thread.
        handler.audioSourceReturned = [this, alive, g, token, router](RecordingAudioSource source) {
            router->unblockReturned(source);
            if (!alive.expired())
                onMainThread([source, g, token](Recorder& r) { r.audioSourceReturned(source, g, token); });
        };
        std::shared_ptr<platform::RecordingStream> stream;
        try {
            stream = m_dependencies.system->makeAudioStream(audio, session->content, handler);
        } catch (...) {
            m_log.error(QStringLiteral("screencast audio stream not made microphone=%1 category=%2")
                            .arg(flagText(audio.microphone), categoryOf(std::current_exception())));
            break;
        }
        session->audioStream = stream;
        session->audioStreamSources = audio;
        std::exception_ptr startError;
        try {
            co_await stream->start();
            co_return;
        } catch (...) {
            startError = std::current_exception();
        }
        if (!self)
            co_return;
        session->audioStream.reset();
        m_log.error(QStringLiteral("screencast audio stream failed microphone=%1 category=%2")
                        .arg(flagText(audio.microphone), categoryOf(startError)));
        if (audio.microphone && audio.systemAudio) {
            markAudioFailed(*session, RecordingAudioSource::microphone);
            audio.microphone = false;
            continue;
        }
        break;
    }
    session->audioStreamSources = {};
    for (RecordingAudioSource source : audio.sources())
        markAudioFailed(*session, source);
}

void Recorder::makeTakeFolder(const std::shared_ptr<Session>& session, double hostTime, bool freshStart)
{
    const QDateTime date = m_dependencies.now();
    const QString folder = vl::recording::makeTakeFolder(session->capturesFolder, date);
    session->folder = folder;
    session->claim = std::make_shared<TakeFolderClaim>(folder);
    session->startedAt = date;
    QList<RecordingAudioSource> sources;
    for (RecordingAudioSource source : session->audio.sources()) {
        if (!session->failedAudio.contains(source))
            sources.append(source);
    }
    QMap<int, std::shared_ptr<RecordingMovieWriting>> writers;
    std::weak_ptr<int> alive = m_alive;
    const qint64 g = session->generation;
    const int take = session->take;
    try {
        for (int i = 0; i < session->streams.size(); ++i) {
            if (session->endedDisplays.contains(i))
                continue;
            RecordingMovieWriterSettings settings;
            settings.file = QDir(folder).filePath(movieFileName(i + 1));
            settings.pixelWidth = session->streams[i].configuration.pixelWidth;
            settings.pixelHeight = session->streams[i].configuration.pixelHeight;
            settings.audioSources = sources;
            settings.framesPerSecond = session->options.framesPerSecond;
            settings.fragmentSeconds = 2;
            settings.waitsForTheEncoder = false;
            writers.insert(i, m_dependencies.writers->makeWriter(settings, [this, alive, g, take] {
                if (!alive.expired())
                    onMainThread([g, take](Recorder& r) {
                        r.endEarly(RecordingFailure::writerFailed, g, take, false);
                    });
            }));
        }
    } catch (...) {
        // Writers already made stop writing as they go; the caller's tear-down removes the folder.
        writers.clear();
        throw RecordingFailureError(RecordingFailure::writerFailed);
    }
    // A movie with two sounds is mixed down as it is written, so that its stop has only the last
    // seconds left to mix.
    for (auto it = writers.cbegin(); it != writers.cend(); ++it) {
        if (it.value()->audioSources().size() >= 2)
            m_dependencies.writers->followMixdown(it.value()->fileURL(),
                                                  QDir(folder).filePath(mixdownFileName(it.key() + 1)));
    }
    if (!freshStart) {
        for (auto it = session->switchedOff.cbegin(); it != session->switchedOff.cend(); ++it) {
            if (!it.value())
                continue;
            for (const auto& writer : writers)
                writer->switchAudioSource(it.key(), false, hostTime);
        }
    }
    session->router->setFiles(writers);
}

// ---- pause, resume, switches, overlays

void Recorder::pause()
{
    if (m_state.kind != RecorderState::Kind::recording || !m_session || m_session->phase != Session::Phase::live)
        return;
    const double t = hostNow();
    m_session->timeline.pauses.open(t);
    for (const auto& writer : m_session->router->writers())
        writer->pause(t);
    setState(RecorderState::paused());
    publishAudioStates(*m_session);
    updateElapsed();
}

void Recorder::resume()
{
    if (m_state.kind != RecorderState::Kind::paused || !m_session || m_session->phase != Session::Phase::live)
        return;
    const double t = hostNow();
    m_session->timeline.pauses.close(t);
    for (const auto& writer : m_session->router->writers())
        writer->resume(t);
    setState(RecorderState::recording());
    publishAudioStates(*m_session);
    updateElapsed();
}

void Recorder::switchAudioSource(RecordingAudioSource source, bool on)
{
    if ((m_state.kind != RecorderState::Kind::recording && m_state.kind != RecorderState::Kind::paused) || !m_session ||
        m_session->phase != Session::Phase::live)
        return;
    const bool asked = source == RecordingAudioSource::microphone ? m_session->audio.microphone
                                                                   : m_session->audio.systemAudio;
    if (!asked || m_session->failedAudio.contains(source))
        return;
    const double t = hostNow();
    for (const auto& writer : m_session->router->writers())
        writer->switchAudioSource(source, on, t);
    m_session->switchedOff[source] = !on;
    publishAudioStates(*m_session);
}

void Recorder::insertOverlayWindow(quint32 window)
{
    const bool added = !m_overlayWindows.contains(window);
    m_overlayWindows.insert(window);
    Q_EMIT overlayWindowsChanged();
    if (added && m_session) {
        updateHolds(m_session);
        rebuildFilters(m_session); // runs on; its caller learns nothing of the outcome
    } else if (added && m_startingSession) {
        updateHolds(m_startingSession);
    }
}

void Recorder::removeOverlayWindow(quint32 window)
{
    const bool removed = m_overlayWindows.remove(window);
    Q_EMIT overlayWindowsChanged();
    if (removed && m_session) {
        updateHolds(m_session);
        if (m_session->updates->needsNarrowing && m_session->phase == Session::Phase::live)
            startStreamUpdates(m_session);
        rebuildFilters(m_session);
    } else if (removed && m_startingSession) {
        updateHolds(m_startingSession);
    }
}

// ---- ending

bool Recorder::beginEnding(const std::shared_ptr<Session>& session, std::optional<RecordingFailure> category)
{
    if (!session || m_session != session || session->phase != Session::Phase::live)
        return false;
    session->phase = Session::Phase::ending;
    ++m_generation;
    setEndingEarly(category);
    setState(RecorderState::stopping());
    stopTimers(*session);
    if (session->input)
        stopInputListening();
    releaseRebuildWaiters(*session);
    return true;
}

QCoro::Task<void> Recorder::stopStreams(std::shared_ptr<Session> session)
{
    for (const StreamPlan& plan : session->streams) {
        if (!plan.stream)
            continue;
        try {
            co_await plan.stream->stop();
        } catch (...) {
        }
    }
    if (session->audioStream) {
        try {
            co_await session->audioStream->stop();
        } catch (...) {
        }
    }
}

struct Recorder::FinishedVideos {
    QList<RecordingVideo> videos;
    // The mixdown each video with two sounds gets, by its place in `videos`.
    QMap<int, QString> mixdowns;
    QList<RecordingDisplayEnd> ends;
    bool writerFailed = false;
};

QCoro::Task<void> Recorder::finishVideos(std::shared_ptr<FinishedVideos> out,
                                         QMap<int, std::shared_ptr<RecordingMovieWriting>> writers,
                                         std::shared_ptr<Session> session, double endTime)
{
    // Every writer finishes on its own queue at once; their results are collected in turn.
    std::vector<std::pair<int, QCoro::Task<RecordingWriterResult>>> finishing;
    for (auto it = writers.cbegin(); it != writers.cend(); ++it)
        finishing.emplace_back(it.key(), it.value()->finish(endTime));
    QMap<int, std::pair<std::shared_ptr<RecordingMovieWriting>, RecordingWriterResult>> results;
    for (auto& [index, task] : finishing)
        results.insert(index, {writers.value(index), co_await std::move(task)});
    const auto earlyWriters = std::exchange(session->earlyWriters, {});
    const auto earlyResults = std::exchange(session->earlyResults, {});
    for (auto it = earlyWriters.cbegin(); it != earlyWriters.cend(); ++it) {
        auto result = earlyResults.value(it.key());
        // The early finish was started when the display ended; a second finish answers its result.
        // (No co_await inside a conditional expression: g++ 12 mishandles its temporaries.)
        RecordingWriterResult finished;
        if (result && *result)
            finished = **result;
        else
            finished = co_await it.value()->finish(endTime);
        results.insert(it.key(), {it.value(), finished});
    }
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const RecordingWriterResult& result = it.value().second;
        if (result.droppedFrames > 0)
            m_log.info(QStringLiteral("screencast frames dropped display=%1 count=%2").arg(it.key() + 1).arg(result.droppedFrames));
        if (!(result.duration > 0.1))
            removeWithoutFollowingLinks(result.fileURL);
    }
    QMap<int, RecordingWriterResult> writerResults;
    QMap<int, QSize> writerSizes;
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        writerResults.insert(it.key(), it.value().second);
        writerSizes.insert(it.key(), QSize(it.value().first->pixelWidth(), it.value().first->pixelHeight()));
    }
    const QMap<int, QString> inputs = co_await writeInputTracks(writerResults, writerSizes, session);
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const auto& [writer, result] = it.value();
        out->writerFailed = out->writerFailed || result.failed;
        if (!(result.duration > 0.1))
            continue;
        RecordingVideo video;
        video.file = result.fileURL;
        if (session->folder && writer->audioSources().size() >= 2)
            out->mixdowns.insert(out->videos.size(), QDir(*session->folder).filePath(mixdownFileName(it.key() + 1)));
        video.pixelWidth = writer->pixelWidth();
        video.pixelHeight = writer->pixelHeight();
        video.audioTracks = writer->audioSources();
        video.duration = result.duration;
        if (inputs.contains(it.key()))
            video.input = inputs.value(it.key());
        out->videos.append(video);
    }
    for (auto it = session->endedDisplays.cbegin(); it != session->endedDisplays.cend(); ++it) {
        RecordingDisplayEnd end{it.key(), it.value(), std::nullopt};
        auto result = results.constFind(it.key());
        if (result != results.constEnd() && result->second.duration > 0.1)
            end.file = result->second.fileURL;
        out->ends.append(end);
    }
}

QCoro::Task<QMap<int, QString>> Recorder::makeMixdowns(QList<RecordingVideo> videos, QMap<int, QString> targets)
{
    QPointer<Recorder> self(this);
    std::shared_ptr<RecordingWriterFactory> writers = m_dependencies.writers;
    std::vector<std::pair<int, QCoro::Task<void>>> mixing;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        mixing.emplace_back(it.key(), writers->mixDown(videos.at(it.key()).file, it.value()));
    QMap<int, QString> made;
    for (auto& [index, task] : mixing) {
        bool ok = true;
        try {
            co_await std::move(task);
        } catch (...) {
            ok = false;
        }
        if (ok)
            made.insert(index, targets.value(index));
        else if (self)
            self->m_log.error(QStringLiteral("screencast mixdown failed"));
    }
    co_return made;
}

void Recorder::cancelMixdowns()
{
    if (m_dependencies.writers)
        m_dependencies.writers->cancelMixdowns();
}

QCoro::Task<RecordingCapture> Recorder::finishTake(std::shared_ptr<Session> session, std::optional<RecordingFailure> category)
{
    // Every local lives at the top scope and every co_await is a statement of its own: g++ 12
    // mishandles locals of blocks that hold one.
    QPointer<Recorder> self(this);
    const double t = hostNow();
    support::setIfChanged(m_microphoneLevel, 0.0f, this, &Recorder::microphoneLevelChanged);
    session->router->setMetering(false);
    // The pictures end at the stop; the writers stay while the streams stop, so that sound a
    // loaded machine held back (the audio stream takes it in up to the stop) is still written.
    // The sound ends at the stop too: the streams' stop can take a loaded machine most of a
    // second, and what the audio stream hands on meanwhile runs on past it.
    session->router->endSoundAt(t);
    for (int i = 0; i < session->streams.size(); ++i)
        session->router->hold(i);
    co_await stopStreams(session);
    const auto writers = session->router->takeFiles();
    auto finished = std::make_shared<FinishedVideos>();
    co_await finishVideos(finished, writers, session, t);
    if (!self)
        throw RecordingFailureError(RecordingFailure::captureFailed);
    session->activity = false;
    session->activityToken.reset();
    if (m_session == session)
        m_session.reset();
    clearLiveFields();
    const bool kept = session->folder && !finished->videos.isEmpty();
    RecordingCapture capture;
    if (kept) {
        capture.folder = *session->folder;
        capture.videos = finished->videos;
        for (const RecordingVideo& video : capture.videos)
            capture.duration = std::max(capture.duration, video.duration);
        capture.endedEarly = category ? category : (finished->writerFailed ? std::optional(RecordingFailure::writerFailed) : std::nullopt);
        capture.displaysEndedEarly = finished->ends;
        // The take's own record first: whatever ends the program from here on (a quit, a kill),
        // the take is listed with its movies; a mixdown missing then is made at the next start.
        writeMetadata(capture, *session);
    }
    QMap<int, QString> made;
    if (kept && !finished->mixdowns.isEmpty())
        made = co_await makeMixdowns(finished->videos, finished->mixdowns);
    if (!self)
        throw RecordingFailureError(RecordingFailure::captureFailed);
    if (kept) {
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            capture.videos[it.key()].mixdown = it.value();
        if (!made.isEmpty())
            writeMetadata(capture, *session);
        session->claim.reset();
        setEndingEarly(std::nullopt);
        setState(category ? RecorderState::failed(*category) : RecorderState::idle());
        const qint64 ms = clampedInteger(std::floor(capture.duration * 1000), 0, std::numeric_limits<qint64>::max(), 0);
        m_log.info(QStringLiteral("screencast stopped displays=%1 duration_ms=%2 ended_early=%3")
                       .arg(capture.videos.size())
                       .arg(ms)
                       .arg(capture.endedEarly ? toString(*capture.endedEarly) : QStringLiteral("none")));
        co_return capture;
    }
    if (session->folder)
        removeWithoutFollowingLinks(*session->folder);
    session->claim.reset();
    setEndingEarly(std::nullopt);
    const RecordingFailure c =
        category ? *category : (finished->writerFailed ? RecordingFailure::writerFailed : RecordingFailure::noFootage);
    setState(RecorderState::failed(c));
    m_log.error(QStringLiteral("screencast stop kept nothing category=%1").arg(toString(c)));
    throw RecordingFailureError(c);
}

// ---- stream updates

QCoro::Task<void> Recorder::rebuildFilters(std::shared_ptr<Session> session)
{
    if (!session || session->phase == Session::Phase::ending)
        co_return;
    StreamUpdates& updates = *session->updates;
    if (updates.rebuildFailures > m_dependencies.retryDelays.size()) {
        // The fast retries are used up: the slow retry picks the request up.
        updates.needsFilterRebuild = true;
        co_return;
    }
    auto signal = std::make_shared<Signal>();
    updates.rebuildWaiters.append(signal);
    updates.needsFilterRebuild = true;
    startStreamUpdates(session);
    co_await signal->wait();
}

void Recorder::startStreamUpdates(const std::shared_ptr<Session>& session)
{
    if (!session || session->updates->isUpdating)
        return;
    session->updates->isUpdating = true;
    runStreamUpdates(session); // fire and forget: the task keeps the session alive
}

void Recorder::releaseRebuildWaiters(Session& session)
{
    const auto waiters = std::exchange(session.updates->rebuildWaiters, {});
    for (const auto& waiter : waiters)
        waiter->fire();
}

QCoro::Task<void> Recorder::runStreamUpdates(std::shared_ptr<Session> session)
{
    QPointer<Recorder> self(this);
    const std::shared_ptr<StreamUpdates> updates = session->updates;
    while (self && isCurrent(session)) {
        if (updates->needsNarrowing) {
            updates->needsNarrowing = false;
            co_await narrowFilters(session);
            continue;
        }
        if (updates->needsFilterRebuild && !updates->awaitingRebuildRetry) {
            updates->needsFilterRebuild = false;
            QList<std::shared_ptr<Signal>> taken = std::exchange(updates->rebuildWaiters, {});
            const std::optional<RecordingFailure> outcome = co_await rebuildLiveFilters(session);
            if (!self)
                break;
            if (!applyRebuildOutcome(session, outcome, taken))
                break;
            continue;
        }
        if (updates->pendingWindowFrame) {
            const QRectF frame = *std::exchange(updates->pendingWindowFrame, std::nullopt);
            const std::optional<RecordingFailure> outcome = co_await applyWindowFrame(session, frame);
            if (!self)
                break;
            applyFollowOutcome(session, outcome, frame);
            continue;
        }
        break;
    }
    updates->isUpdating = false;
    if (self && !isCurrent(session))
        releaseRebuildWaiters(*session);
}

QCoro::Task<std::optional<RecordingFailure>> Recorder::rebuildLiveFilters(std::shared_ptr<Session> session)
{
    QPointer<Recorder> self(this);
    ++session->updates->rebuildAttempts;
    session->queuedOwnWindows = m_dependencies.system->ownWindowNumbers();
    const RecordingInterfaceWindows interface = m_dependencies.system->interfaceWindows();
    RecordingContent content;
    std::optional<RecordingFailure> contentFailure;
    try {
        content = co_await m_dependencies.system->content();
    } catch (...) {
        contentFailure = platform::captureFailure(std::current_exception());
    }
    if (contentFailure) {
        if (self && isCurrent(session))
            co_await narrowFilters(session);
        co_return contentFailure;
    }
    if (!self || !isCurrent(session))
        co_return std::nullopt;
    session->content = content;
    session->interface = interface;
    rereadUnlistedInterfaceWindows(*session, content);
    std::optional<RecordingFailure> outcome;
    for (int k = 0; k < session->streams.size(); ++k) {
        if (session->endedDisplays.contains(k))
            continue;
        const StreamPlan current = session->streams[k];
        if (current.source.kind == StreamSource::Kind::window) {
            const std::optional<RecordingFailure> failure = co_await rebuildWindowStream(session, k, content);
            if (!self)
                co_return std::nullopt;
            if (failure)
                outcome = failure;
            continue;
        }
        const RecordingFilterPlan plan =
            ownWindowsFilter(current.source.display, content, m_dependencies.ownProcessID, m_overlayWindows, interface,
                             session->options.ownWindows);
        if (plan == current.plan || !current.stream)
            continue;
        std::optional<RecordingFailure> failure;
        try {
            co_await current.stream->updateFilter(plan, content.source);
        } catch (...) {
            failure = platform::captureFailure(std::current_exception());
        }
        if (!self)
            co_return std::nullopt;
        if (failure) {
            outcome = failure;
        } else if (k < session->streams.size()) {
            session->streams[k].plan = plan;
            session->streams[k].planContent = content;
        }
    }
    co_return outcome;
}

QCoro::Task<std::optional<RecordingFailure>> Recorder::rebuildWindowStream(std::shared_ptr<Session> session, int index,
                                                                           RecordingContent content)
{
    const StreamPlan current = session->streams[index];
    if (!current.stream)
        co_return std::nullopt;
    const quint32 window = current.source.window;
    QSet<quint32> kept = m_overlayWindows;
    if (session->options.ownWindows.showsControls)
        kept.unite(session->interface.controls);
    const std::optional<RecordingFilterPlan> plan =
        filterPlanForWindow(window, m_dependencies.ownProcessID, kept, content);
    if (!plan) {
        const std::optional<RecordingFailure> narrowing = co_await narrowFilters(session);
        if (narrowing)
            co_return narrowing;
        // Listed on screen but not shareable: a failure to retry; not on screen: nothing to do.
        const std::optional<bool> onScreen = m_dependencies.system->isWindowOnScreen(window);
        if (onScreen.value_or(true))
            co_return RecordingFailure::targetUnavailable;
        co_return std::nullopt;
    }
    if (*plan == current.plan && !session->router->isHolding(index))
        co_return std::nullopt;
    QPointer<Recorder> self(this);
    std::optional<RecordingFailure> failure = co_await applyWindowPlan(session, index, *plan, content);
    if (!self || failure)
        co_return failure;
    if (plan->displayID == current.plan.displayID)
        co_return std::nullopt;
    // The window moved to another display: aim the stream at it there.
    const RecordingContent::Window* found = content.window(window);
    const RecordingContent::Display* display = content.display(plan->displayID);
    if (!found || !display)
        co_return std::nullopt;
    const std::optional<CaptureGeometry> area =
        pixelAlignedArea(found->frame.translated(-display->frame.topLeft()), display->frame.width(),
                         display->frame.height(), display->scale);
    if (!area)
        co_return std::nullopt;
    try {
        co_await current.stream->updateConfiguration(area->sourceRect);
    } catch (...) {
        failure = platform::captureFailure(std::current_exception());
    }
    co_return failure;
}

bool Recorder::applyRebuildOutcome(const std::shared_ptr<Session>& session, std::optional<RecordingFailure> outcome,
                                   QList<std::shared_ptr<Signal>> taken)
{
    StreamUpdates& updates = *session->updates;
    const int n = int(m_dependencies.retryDelays.size());
    const int f = updates.rebuildFailures;
    auto resumeTaken = [&taken] {
        for (const auto& waiter : std::exchange(taken, {}))
            waiter->fire();
    };
    if (!outcome) {
        if (f > 0)
            m_log.info(QStringLiteral("screencast filter rebuild recovered category=%1 attempts=%2")
                           .arg(updates.rebuildFailureCategory.value_or(QStringLiteral("unknown")))
                           .arg(f + 1));
        updates.rebuildFailures = 0;
        updates.rebuildFailureCategory.reset();
        resumeTaken();
        return true;
    }
    const QString category = toString(*outcome);
    if (f == 0)
        updates.rebuildFailureCategory = category;
    if (f >= n) {
        for (int k = 0; k < session->streams.size(); ++k) {
            if (session->streams[k].source.kind != StreamSource::Kind::window || session->endedDisplays.contains(k))
                continue;
            if (!session->router->isHolding(k))
                continue;
            // Frames are held back and the retries are used up: the take ends here.
            resumeTaken();
            m_log.error(QStringLiteral("screencast filter rebuild failed with frames held back category=%1 attempts=%2")
                            .arg(category)
                            .arg(f + 1));
            endEarly(*outcome, session->generation, std::nullopt, true);
            return false;
        }
    }
    if (f < n) {
        updates.rebuildWaiters = taken + updates.rebuildWaiters;
    } else {
        resumeTaken();
        if (f == n)
            m_log.error(QStringLiteral("screencast filter rebuild failing category=%1 attempts=%2").arg(category).arg(f + 1));
        session->queuedOwnWindows.reset();
    }
    const double delay = f < n ? m_dependencies.retryDelays[f] : m_dependencies.slowRetryDelay;
    updates.awaitingRebuildRetry = true;
    scheduleStreamUpdate(session, delay, [](Session& s) {
        s.updates->awaitingRebuildRetry = false;
        s.updates->needsFilterRebuild = true;
    });
    updates.rebuildFailures = f + 1;
    return true;
}

void Recorder::scheduleStreamUpdate(const std::shared_ptr<Session>& session, double delay,
                                    std::function<void(Session&)> change)
{
    std::weak_ptr<int> alive = m_alive;
    auto run = [this, alive, session, change] {
        if (alive.expired())
            return;
        if (isCurrent(session)) {
            change(*session);
            startStreamUpdates(session);
        } else {
            releaseRebuildWaiters(*session);
        }
    };
    const auto wait = std::chrono::milliseconds(qint64(sleepNanoseconds(delay) / 1000000));
    if (!m_dependencies.scheduler) {
        QTimer::singleShot(wait, this, run);
        return;
    }
    auto handle = std::make_shared<support::ScheduledCall>(m_dependencies.scheduler->schedule(wait, run));
    session->updates->retries.append(handle);
}

// ---- window follow, holds and narrowing

namespace {

// The display with the largest share of `frame`, the earlier one on a tie.
const RecordingContent::Display* recorderDisplayContaining(const RecordingContent& content, QRectF frame)
{
    const RecordingContent::Display* best = nullptr;
    double bestArea = 0;
    for (const RecordingContent::Display& display : content.displays) {
        const QRectF common = display.frame.intersected(frame);
        const double area = common.isEmpty() ? 0 : common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = &display;
        }
    }
    return best;
}

} // namespace

void Recorder::followWindow()
{
    const std::shared_ptr<Session> session = m_session;
    if (!session || session->phase != Session::Phase::live
        || (m_state.kind != RecorderState::Kind::recording && m_state.kind != RecorderState::Kind::paused)
        || session->target.kind != RecordingTarget::Kind::window)
        return;
    const std::optional<QRectF> frame = m_dependencies.system->windowFrame(session->target.window);
    if (!frame)
        return;
    if (session->followedFrame && *session->followedFrame == *frame)
        return;
    if (frame->width() < 2 || frame->height() < 2)
        return;
    session->followedFrame = frame;
    session->updates->pendingWindowFrame = frame;
    session->updates->followFailures = 0;
    startStreamUpdates(session);
}

QCoro::Task<std::optional<RecordingFailure>> Recorder::applyWindowFrame(std::shared_ptr<Session> session, QRectF frame)
{
    if (session->streams.isEmpty() || !session->streams[0].stream)
        co_return std::nullopt;
    const StreamPlan first = session->streams[0];
    const RecordingContent::Display* display = recorderDisplayContaining(session->content, frame);
    if (!display || display->id != first.plan.displayID)
        co_return co_await rebuildLiveFilters(session);
    const std::optional<CaptureGeometry> area = pixelAlignedArea(
        frame.translated(-display->frame.topLeft()), display->frame.width(), display->frame.height(), display->scale);
    if (!area)
        co_return std::nullopt;
    std::optional<RecordingFailure> failure;
    QString name;
    try {
        co_await first.stream->updateConfiguration(area->sourceRect);
    } catch (const RecordingFailureError& error) {
        failure = error.failure();
        name = toString(error.failure());
    } catch (const std::exception& error) {
        failure = RecordingFailure::captureFailed;
        name = QString::fromUtf8(typeid(error).name());
    } catch (...) {
        failure = RecordingFailure::captureFailed;
        name = QStringLiteral("unknown");
    }
    if (!failure) {
        if (!session->streams.isEmpty())
            session->streams[0].configuration.sourceRect = area->sourceRect;
        co_return std::nullopt;
    }
    if (session->updates->followFailures == 0)
        m_log.error(QStringLiteral("screencast window follow failed category=%1").arg(name));
    co_return failure;
}

void Recorder::applyFollowOutcome(const std::shared_ptr<Session>& session, std::optional<RecordingFailure> outcome,
                                  QRectF frame)
{
    StreamUpdates& updates = *session->updates;
    if (!outcome) {
        updates.followFailures = 0;
        return;
    }
    if (updates.followFailures >= m_dependencies.retryDelays.size()) {
        updates.followFailures = 0;
        return;
    }
    scheduleStreamUpdate(session, m_dependencies.retryDelays[updates.followFailures], [frame](Session& s) {
        // Requeued only while no newer frame is pending and the window has not moved since.
        if (!s.updates->pendingWindowFrame && s.followedFrame && *s.followedFrame == frame)
            s.updates->pendingWindowFrame = frame;
    });
    ++updates.followFailures;
}

QSet<quint32> Recorder::keptWindows(const Session& session) const
{
    QSet<quint32> kept = m_overlayWindows;
    if (session.options.ownWindows.showsControls)
        kept.unite(session.interface.controls);
    return kept;
}

void Recorder::updateHolds(const std::shared_ptr<Session>& session)
{
    const QSet<quint32> kept = keptWindows(*session);
    for (int k = 0; k < session->streams.size(); ++k) {
        const StreamPlan& stream = session->streams[k];
        if (stream.source.kind != StreamSource::Kind::window)
            continue;
        const quint32 window = stream.source.window;
        auto stale = [&](const RecordingFilterPlan& plan) {
            if (plan.kind != RecordingFilterPlan::Kind::windows)
                return false;
            return std::any_of(plan.windows.cbegin(), plan.windows.cend(),
                               [&](quint32 w) { return w != window && !kept.contains(w); });
        };
        if (stale(stream.plan) || (stream.pending && stale(*stream.pending))) {
            session->router->hold(k);
            if (keepingWindows(stream.plan, window, kept) != stream.plan)
                session->updates->needsNarrowing = true;
        } else {
            const int rate = std::clamp(stream.configuration.framesPerSecond, 1, 120);
            session->router->releaseHold(k, hostNow() + 2.0 / rate);
        }
    }
}

QCoro::Task<std::optional<RecordingFailure>> Recorder::narrowFilters(std::shared_ptr<Session> session)
{
    QPointer<Recorder> self(this);
    std::optional<RecordingFailure> outcome;
    for (int k = 0; k < session->streams.size(); ++k) {
        if (session->endedDisplays.contains(k))
            continue;
        const StreamPlan stream = session->streams[k];
        if (stream.source.kind != StreamSource::Kind::window || !stream.stream)
            continue;
        const RecordingFilterPlan narrowed = keepingWindows(stream.plan, stream.source.window, keptWindows(*session));
        if (narrowed == stream.plan && !session->router->isHolding(k))
            continue;
        const std::optional<RecordingFailure> failure = co_await applyWindowPlan(session, k, narrowed, stream.planContent);
        if (!self)
            co_return outcome;
        if (failure)
            outcome = failure;
    }
    co_return outcome;
}

QCoro::Task<std::optional<RecordingFailure>> Recorder::applyWindowPlan(std::shared_ptr<Session> session, int index,
                                                                       RecordingFilterPlan plan, RecordingContent content)
{
    if (index >= session->streams.size())
        co_return std::nullopt;
    const StreamPlan current = session->streams[index];
    if (!current.stream || current.source.kind != StreamSource::Kind::window)
        co_return std::nullopt;
    if (plan.kind != RecordingFilterPlan::Kind::windows || !plan.windows.contains(current.source.window))
        co_return RecordingFailure::targetUnavailable;
    for (quint32 window : plan.windows) {
        if (!content.window(window))
            co_return RecordingFailure::targetUnavailable;
    }
    session->streams[index].pending = plan;
    std::optional<RecordingFailure> failure;
    try {
        co_await current.stream->updateFilter(plan, content.source);
    } catch (...) {
        failure = platform::captureFailure(std::current_exception());
    }
    if (index >= session->streams.size())
        co_return failure;
    if (failure) {
        session->streams[index].pending.reset();
        co_return failure;
    }
    session->streams[index].plan = plan;
    session->streams[index].planContent = content;
    updateHolds(session);
    session->streams[index].pending.reset();
    co_return std::nullopt;
}

void Recorder::rereadUnlistedInterfaceWindows(Session& session, const RecordingContent& content)
{
    const RecordingOwnWindows own = session.options.ownWindows;
    if ((!own.showsVellumet && !own.showsControls) || !session.queuedOwnWindows)
        return;
    QSet<quint32> missing = QSet<quint32>(*session.queuedOwnWindows)
                                .intersect(QSet<quint32>(session.interface.controls).unite(session.interface.others));
    for (const RecordingContent::Window& window : content.windows)
        missing.remove(window.id);
    if (missing.isEmpty()) {
        session.interfaceRereads = 0;
        return;
    }
    if (session.interfaceRereads >= 20)
        return;
    ++session.interfaceRereads;
    session.queuedOwnWindows.reset();
    if (session.interfaceRereads == 20)
        m_log.error(QStringLiteral("screencast recording window unlisted after rereads count=%1").arg(missing.size()));
}

// ---- input track

namespace {

struct RecorderPendingInputTrack {
    int display = 0;
    QString file;
    RecordingInputTrack track;
};

} // namespace

RecordingInputRegions Recorder::captureRects() const
{
    RecordingInputRegions regions;
    if (!m_session)
        return regions;
    for (int i = 0; i < m_session->streams.size(); ++i) {
        if (m_session->endedDisplays.contains(i))
            continue;
        const StreamPlan& plan = m_session->streams[i];
        const RecordingContent::Display* display = m_session->content.display(plan.plan.displayID);
        if (!display)
            continue;
        const QPointF origin = display->frame.topLeft();
        RecordingInputRegion region;
        if (plan.source.kind == StreamSource::Kind::window) {
            // A window stream looks at the followed window, cut to its display's pixel grid.
            std::optional<QRectF> frame = m_session->followedFrame;
            if (!frame) {
                if (const RecordingContent::Window* window = m_session->content.window(plan.source.window))
                    frame = window->frame;
            }
            if (!frame)
                continue;
            const std::optional<CaptureGeometry> area = pixelAlignedArea(
                frame->translated(-origin), display->frame.width(), display->frame.height(), display->scale);
            if (!area)
                continue;
            region.frame = area->sourceRect.translated(origin);
        } else {
            region.frame = plan.configuration.sourceRect.translated(origin);
        }
        region.pixelWidth = plan.configuration.pixelWidth;
        region.pixelHeight = plan.configuration.pixelHeight;
        region.scalesToFit = plan.configuration.scalesToFit;
        regions.insert(i, region);
    }
    return regions;
}

void Recorder::startInputTrack(const std::shared_ptr<Session>& session)
{
    if (!session->options.savesInputTrack)
        return;
    std::weak_ptr<int> alive = m_alive;
    m_input->onClick() = [this, alive](const RecordingInputClick& click) {
        if (!alive.expired())
            recordClick(click);
    };
    m_input->onKey() = [this, alive](const foundation::KeyPress& press) {
        if (!alive.expired())
            recordShortcut(press);
    };
    const RecordingInputListening::Listening listening = m_input->start(true);
    RecordingInputCapture capture;
    capture.clicksSaved = listening.clicks;
    capture.shortcutsSaved = listening.keys;
    session->input = capture;
    samplePointer();
    m_log.info(QStringLiteral("screencast input track started clicks=%1 shortcuts=%2")
                   .arg(listening.clicks ? QStringLiteral("true") : QStringLiteral("false"),
                        listening.keys ? QStringLiteral("true") : QStringLiteral("false")));
}

void Recorder::stopInputListening()
{
    m_input->stop();
    m_input->onClick() = nullptr;
    m_input->onKey() = nullptr;
}

void Recorder::recordClick(const RecordingInputClick& click)
{
    if (m_state.kind != RecorderState::Kind::recording || !m_session || m_session->phase != Session::Phase::live
        || !m_session->input)
        return;
    RecordingInputCapture& capture = *m_session->input;
    const bool onKeptWindow = !click.ownWindow || m_overlayWindows.contains(*click.ownWindow);
    if (click.phase == RecordingInputTrack::Phase::up) {
        if (capture.droppedDowns.remove(click.button))
            return;
    } else if (!onKeptWindow) {
        capture.droppedDowns.insert(click.button);
        return;
    } else {
        capture.droppedDowns.remove(click.button);
    }
    // At the time it happened, not when it was handed over: on a busy machine that can be far later.
    const double happened = hostNow() - std::chrono::duration<double>(click.age).count();
    capture.addClick(click.button, click.phase, captureRects(), click.location, happened);
}

void Recorder::recordShortcut(const foundation::KeyPress& press)
{
    if (m_state.kind != RecorderState::Kind::recording || !m_session || m_session->phase != Session::Phase::live
        || !m_session->input || !m_dependencies.keyboardLayout)
        return;
    const bool secure = m_dependencies.secureInput && m_dependencies.secureInput();
    const auto keys = RecordingInputCapture::shortcutKeys(press, secure, *m_dependencies.keyboardLayout);
    if (!keys)
        return;
    const double t = hostNow() - std::chrono::duration<double>(press.age).count();
    if (m_session->input->shortcutsSaved)
        m_session->input->shortcuts.append({t, keys->keys, keys->name});
}

void Recorder::samplePointer()
{
    if (m_state.kind != RecorderState::Kind::recording || !m_session || m_session->phase != Session::Phase::live
        || !m_session->input)
        return;
    const std::optional<QPointF> location = m_input->pointerLocation();
    if (!location)
        return;
    m_session->input->addPointer(captureRects(), *location, hostNow());
}

void Recorder::writeInputTracksSoFar(Session& session)
{
    // As often as the movie's fragments are written.
    constexpr double interval = 2.0;
    if (!session.input || !session.folder || session.inputWriting.isRunning())
        return;
    const double now = hostNow();
    if (session.inputWrittenAt && now - *session.inputWrittenAt < interval)
        return;
    session.inputWrittenAt = now;
    auto pending = std::make_shared<std::vector<RecorderPendingInputTrack>>();
    const auto files = session.router->files();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const std::optional<double> origin = it.value()->startHost();
        if (!origin)
            continue;
        RecordingTimeline timeline;
        timeline.origin = origin;
        timeline.pauses = session.timeline.pauses;
        const QFileInfo movie(it.value()->fileURL());
        pending->push_back({it.key(), movie.dir().filePath(RecordingInputTrack::fileName(movie.fileName())),
                           session.input->track(it.key(), movie.fileName(), it.value()->pixelWidth(),
                                                it.value()->pixelHeight(), session.options.framesPerSecond, timeline,
                                                timeline.elapsed(now))});
    }
    if (pending->empty())
        return;
    session.inputWriting = QtConcurrent::run([pending] {
        for (const RecorderPendingInputTrack& item : *pending) {
            try {
                foundation::writeFileAtomically(item.track.encoded(), item.file);
            } catch (...) {
                // The last one written stays; the next try comes with the next interval.
            }
        }
    });
}

QCoro::Task<QMap<int, QString>> Recorder::writeInputTracks(QMap<int, RecordingWriterResult> results,
                                                           QMap<int, QSize> sizes, std::shared_ptr<Session> session)
{
    if (!session->input)
        co_return QMap<int, QString>{};
    auto pending = std::make_shared<std::vector<RecorderPendingInputTrack>>();
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const RecordingWriterResult& result = it.value();
        if (!(result.duration > 0.1) || !result.startHost)
            continue;
        RecordingTimeline timeline;
        timeline.origin = result.startHost;
        timeline.pauses = session->timeline.pauses;
        const QFileInfo movie(result.fileURL);
        pending->push_back({it.key(), movie.dir().filePath(RecordingInputTrack::fileName(movie.fileName())),
                           session->input->track(it.key(), movie.fileName(), sizes.value(it.key()).width(),
                                                 sizes.value(it.key()).height(), session->options.framesPerSecond,
                                                 timeline, result.duration)});
    }
    const std::size_t derived = pending->size();
    // A write of the tracks so far still under way ends first: it never replaces the whole ones.
    QFuture<void> earlier = session->inputWriting;
    co_await earlier;
    // Encoding and writing off the main thread.
    QFuture<QMap<int, QString>> writing = QtConcurrent::run([pending] {
        QMap<int, QString> files;
        for (const RecorderPendingInputTrack& item : *pending) {
            try {
                foundation::writeFileAtomically(item.track.encoded(), item.file);
                files.insert(item.display, item.file);
            } catch (...) {
            }
        }
        return files;
    });
    const QMap<int, QString> written = co_await writing;
    if (std::size_t(written.size()) < derived)
        m_log.error(QStringLiteral("screencast input track not written count=%1").arg(derived - written.size()));
    co_return written;
}

void Recorder::writeMetadata(const RecordingCapture& capture, const Session& session)
{
    try {
        const auto metadata =
            RecordingMetadata::fromCapture(capture, session.target, session.startedAt.value_or(m_dependencies.now()));
        metadata.write(QDir(capture.folder).filePath(QStringLiteral("meta.json")));
    } catch (...) {
        m_log.error(QStringLiteral("screencast meta.json not written category=%1").arg(categoryOf(std::current_exception())));
    }
}

QCoro::Task<RecordingCapture> Recorder::stop()
{
    const bool live = m_state.kind == RecorderState::Kind::recording || m_state.kind == RecorderState::Kind::paused;
    auto session = m_session;
    if (!live || !session || !beginEnding(session, std::nullopt))
        throw RecorderErrorException(RecorderError::notRecording);
    co_return co_await finishTake(session, std::nullopt);
}

QCoro::Task<void> Recorder::abandonSession(std::shared_ptr<Session> session, bool deleteFolder)
{
    stopTimers(*session);
    const auto writers = session->router->takeFiles();
    co_await stopStreams(session);
    for (const auto& writer : writers)
        co_await writer->cancel();
    const auto early = std::exchange(session->earlyWriters, {});
    session->earlyResults.clear();
    for (const auto& writer : early)
        co_await writer->cancel();
    if (deleteFolder && session->folder)
        removeWithoutFollowingLinks(*session->folder);
    session->claim.reset();
    session->activity = false;
    session->activityToken.reset();
}

QCoro::Task<void> Recorder::dropTake(QMap<int, std::shared_ptr<RecordingMovieWriting>> writers,
                                     QMap<int, std::shared_ptr<RecordingMovieWriting>> early,
                                     std::optional<QString> folder)
{
    for (const auto& writer : writers)
        co_await writer->cancel();
    for (const auto& writer : early)
        co_await writer->cancel();
    if (folder)
        removeWithoutFollowingLinks(*folder);
}

QCoro::Task<void> Recorder::discard()
{
    QPointer<Recorder> self(this);
    if ((m_state.kind == RecorderState::Kind::recording || m_state.kind == RecorderState::Kind::paused) && m_session) {
        auto session = m_session;
        if (!beginEnding(session, std::nullopt))
            co_return;
        co_await abandonSession(session, true);
        if (!self)
            co_return;
        if (m_session == session)
            m_session.reset();
        clearLiveFields();
        setState(RecorderState::idle());
        m_log.info(QStringLiteral("screencast discarded"));
        co_return;
    }
    if (m_state.kind == RecorderState::Kind::starting) {
        ++m_generation;
        setState(RecorderState::stopping());
        if (auto signal = m_startFinished)
            co_await signal->wait();
        if (!self)
            co_return;
        clearLiveFields();
        setState(RecorderState::idle());
    }
}

QCoro::Task<void> Recorder::restart()
{
    QPointer<Recorder> self(this);
    auto session = m_session;
    if ((m_state.kind != RecorderState::Kind::recording && m_state.kind != RecorderState::Kind::paused) || !session ||
        session->phase != Session::Phase::live)
        throw RecorderErrorException(RecorderError::notRecording);
    const auto oldWriters = session->router->takeFiles();
    const auto oldEarly = std::exchange(session->earlyWriters, {});
    session->earlyResults.clear();
    const std::optional<QString> oldFolder = session->folder;
    const double t = hostNow();
    ++session->take;
    std::exception_ptr failure;
    try {
        makeTakeFolder(session, t, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        session->router->repeatLastFrames(t);
        if (session->input) {
            // The new take's track starts empty; a button held across the restart keeps its rule.
            RecordingInputCapture fresh;
            fresh.clicksSaved = session->input->clicksSaved;
            fresh.shortcutsSaved = session->input->shortcutsSaved;
            fresh.droppedDowns = session->input->droppedDowns;
            session->input = fresh;
        }
        session->timeline = RecordingTimeline{};
        session->timeline.origin = t;
        support::setIfChanged(m_elapsed, 0.0, this, &Recorder::elapsedChanged);
        setState(RecorderState::recording());
        publishAudioStates(*session);
        m_log.info(QStringLiteral("screencast restarted"));
        co_await dropTake(oldWriters, oldEarly, oldFolder);
        co_return;
    }
    beginEnding(session, std::nullopt);
    co_await dropTake(oldWriters, oldEarly, oldFolder);
    if (!self)
        co_return;
    const bool newFolder = session->folder != oldFolder;
    co_await abandonSession(session, newFolder);
    if (!self)
        co_return;
    if (m_session == session)
        m_session.reset();
    const RecordingFailure c = platform::captureFailure(failure) == RecordingFailure::captureFailed
                                   ? RecordingFailure::writerFailed
                                   : platform::captureFailure(failure);
    clearLiveFields();
    setState(RecorderState::failed(c));
    throw RecordingFailureError(c);
}

// ---- relays

void Recorder::microphoneLevelRelay(float level, qint64 generation)
{
    if (generation != m_generation || m_state.kind != RecorderState::Kind::recording ||
        m_microphone != RecordingAudioSourceState::on)
        return;
    support::setIfChanged(m_microphoneLevel, level, this, &Recorder::microphoneLevelChanged);
}

void Recorder::audioUnusable(RecordingAudioSource source, qint64 generation)
{
    auto session = m_session ? m_session : m_startingSession;
    if (generation != m_generation || !session || session->generation != generation)
        return;
    const bool asked = source == RecordingAudioSource::microphone ? session->audio.microphone : session->audio.systemAudio;
    if (!asked)
        return;
    markAudioFailed(*session, source);
    if (session == m_session)
        publishAudioStates(*session);
    m_log.error(QStringLiteral("screencast sound in an unusable format source=%1").arg(toString(source)));
}

void Recorder::audioSourceFailed(RecordingAudioSource source, qint64 generation, int token)
{
    // One source of the running stream went away: it alone fails, the stream goes on. A take still
    // starting makes its writers without it.
    auto session = m_session ? m_session : m_startingSession;
    if (generation != m_generation || !session || session->generation != generation ||
        session->phase != Session::Phase::live || token != session->audioStreamToken)
        return;
    const bool carried = source == RecordingAudioSource::microphone ? session->audioStreamSources.microphone
                                                                     : session->audioStreamSources.systemAudio;
    if (!carried || session->failedAudio.contains(source))
        return;
    markAudioFailed(*session, source);
    if (session == m_session)
        publishAudioStates(*session);
    m_log.error(QStringLiteral("screencast audio source failed source=%1").arg(toString(source)));
}

void Recorder::audioSourceReturned(RecordingAudioSource source, qint64 generation, int token)
{
    // A source that failed records again: its track goes on after a silence for the gap.
    auto session = m_session ? m_session : m_startingSession;
    if (generation != m_generation || !session || session->generation != generation ||
        session->phase != Session::Phase::live || token != session->audioStreamToken)
        return;
    if (!session->failedAudio.remove(source))
        return;
    // (A loss and return close together: the loss blocked the source after its return was seen.)
    session->router->unblockReturned(source);
    if (session == m_session)
        publishAudioStates(*session);
    m_log.info(QStringLiteral("screencast audio source returned source=%1").arg(toString(source)));
}

void Recorder::audioStreamStopped(qint64 generation, int token)
{
    if (generation != m_generation)
        return;
    if (m_startingSession && m_startingSession->generation == generation) {
        if (token == m_startingSession->audioStreamToken)
            m_startingSession->pendingAudioStopToken = token;
        return;
    }
    auto session = m_session;
    if (!session || session->phase != Session::Phase::live ||
        (m_state.kind != RecorderState::Kind::recording && m_state.kind != RecorderState::Kind::paused) ||
        token != session->audioStreamToken)
        return;
    const RecordingAudio stopped = session->audioStreamSources;
    session->audioStream.reset();
    session->audioStreamSources = {};
    m_log.error(QStringLiteral("screencast audio stream stopped microphone=%1 systemAudio=%2")
                    .arg(flagText(stopped.microphone), flagText(stopped.systemAudio)));
    if (stopped.microphone && stopped.systemAudio) {
        markAudioFailed(*session, RecordingAudioSource::microphone);
        publishAudioStates(*session);
        QPointer<Recorder> self(this);
        // Restart system audio alone; a take that ended meanwhile stops the new stream.
        [](QPointer<Recorder> recorder, std::shared_ptr<Session> live) -> QCoro::Task<void> {
            co_await recorder->startAudioStream(live, RecordingAudio{false, true});
            if (!recorder)
                co_return;
            if (recorder->m_session == live && live->phase == Session::Phase::live)
                recorder->publishAudioStates(*live);
            else if (live->audioStream)
                co_await live->audioStream->stop();
        }(self, session);
        return;
    }
    for (RecordingAudioSource source : stopped.sources())
        markAudioFailed(*session, source);
    publishAudioStates(*session);
}

void Recorder::displayStopped(RecordingFailure failure, qint64 generation, int display)
{
    if (generation != m_generation)
        return;
    if (m_startingSession && m_startingSession->generation == generation) {
        if (!m_startingSession->pendingVideoStops.contains(display))
            m_startingSession->pendingVideoStops.insert(display, failure);
        return;
    }
    if (m_session && m_session->phase == Session::Phase::live &&
        (m_state.kind == RecorderState::Kind::recording || m_state.kind == RecorderState::Kind::paused))
        endDisplay(display, failure, m_session);
}

void Recorder::endDisplay(int display, RecordingFailure failure, const std::shared_ptr<Session>& session)
{
    if (session->endedDisplays.contains(display))
        return;
    int still = 0;
    for (int i = 0; i < session->streams.size(); ++i) {
        if (!session->endedDisplays.contains(i))
            ++still;
    }
    if (still <= 1) {
        endEarly(failure, m_generation, std::nullopt, true);
        return;
    }
    session->endedDisplays.insert(display, failure);
    const double end = hostNow();
    if (auto writer = session->router->removeFile(display)) {
        session->earlyWriters.insert(display, writer);
        auto result = std::make_shared<std::optional<RecordingWriterResult>>();
        session->earlyResults.insert(display, result);
        [](std::shared_ptr<RecordingMovieWriting> w, double t,
           std::shared_ptr<std::optional<RecordingWriterResult>> into) -> QCoro::Task<void> {
            *into = co_await w->finish(t);
        }(writer, end, result);
    }
    if (display >= 0 && display < session->streams.size() && session->streams[display].stream) {
        [](std::shared_ptr<platform::RecordingStream> stream) -> QCoro::Task<void> {
            try {
                co_await stream->stop();
            } catch (...) {
            }
        }(session->streams[display].stream);
    }
    m_log.error(QStringLiteral("screencast display stopped category=%1 still_recording=%2")
                    .arg(toString(failure))
                    .arg(still - 1));
}

void Recorder::endEarly(RecordingFailure failure, qint64 generation, std::optional<int> take, bool anyTake)
{
    auto session = m_session;
    if (generation != m_generation || !session)
        return;
    if (!anyTake && take != session->take)
        return;
    if (m_state.kind != RecorderState::Kind::recording && m_state.kind != RecorderState::Kind::paused)
        return;
    if (!beginEnding(session, failure))
        return;
    m_log.error(QStringLiteral("screencast ended early category=%1").arg(toString(failure)));
    reportEndedEarly(session, failure);
}

QCoro::Task<void> Recorder::reportEndedEarly(std::shared_ptr<Session> session, RecordingFailure failure)
{
    QPointer<Recorder> self(this);
    std::optional<RecordingCapture> capture;
    try {
        capture = co_await finishTake(session, failure);
    } catch (...) {
    }
    if (self && onEndedEarly)
        onEndedEarly(capture, failure);
}

} // namespace vl::recording
