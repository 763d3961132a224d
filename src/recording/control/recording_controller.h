#pragma once

// The owner of one screen recording at a time: Record Screen opens the picker, a confirmed pick
// counts down and starts the recorder; the take is then paused, resumed, restarted, switched, stopped
// or discarded, and a finished take is handed on. Every failure becomes one log line and, where the
// user must know, one warning. Its phase drives the bar, the tray entries, shortcuts and overlays.
//
// Main thread only. Tasks hold the controller through QPointer and re-check the attempt's
// generation after every suspension, so a stale task never touches a newer attempt.
#include "recording/control/recording_area_memory.h"
#include "recording/control/recording_control_seams.h"
#include "recording/control/recording_picker_choices.h"
#include "recording/control/recording_picker_model.h"
#include "recording/control/recording_preferences.h"
#include "recording/control/recording_screen_watch.h"
#include "support/cancellation_token.h"
#include "support/log.h"

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::support {
class Scheduler;
}

namespace vl::recording {

struct RecordingPhase {
    enum class Kind { countingDown, idle, picking, starting, recording, paused, finishing };
    Kind kind = Kind::idle;
    int remaining = 0; // countingDown only

    static RecordingPhase countingDown(int remaining) { return {Kind::countingDown, remaining}; }
    static RecordingPhase idle() { return {Kind::idle}; }
    static RecordingPhase picking() { return {Kind::picking}; }
    static RecordingPhase starting() { return {Kind::starting}; }
    static RecordingPhase recording() { return {Kind::recording}; }
    static RecordingPhase paused() { return {Kind::paused}; }
    static RecordingPhase finishing() { return {Kind::finishing}; }
    bool isLive() const { return kind == Kind::recording || kind == Kind::paused; }

    friend bool operator==(const RecordingPhase& a, const RecordingPhase& b)
    {
        return a.kind == b.kind && (a.kind != Kind::countingDown || a.remaining == b.remaining);
    }
};
QString toString(const RecordingPhase& phase);

// The warning text of a failure category.
QString recordingFailureMessage(RecordingFailure failure);

struct RecordingControllerDependencies {
    std::shared_ptr<RecordingControlRecorder> recorder;
    std::shared_ptr<RecordingPickerSystem> system;
    std::shared_ptr<RecordingOverlayPresenting> presenter;
    support::Scheduler* scheduler = nullptr;
    std::shared_ptr<RecordingPickerMemory> pickerMemory;
    // The last recorded area; none remembers no area.
    std::shared_ptr<RecordingAreaMemory> areaMemory;
    std::function<RecordingPreferences()> preferences;
    std::function<void(const RecordingSwitches&)> saveSwitches;
    std::function<RecordingScreenLayout()> screens;
    std::function<QPointF()> pointerLocation;
    std::function<bool()> microphoneAvailable;
    qint32 ownProcessID = 0;
    // Finished takes: the review, or (after the capability was switched off) the history only.
    std::function<void(const RecordingCapture&)> openReview;
    std::function<void(const RecordingCapture&)> storeCapture;
    // Whether the program asks the user something that holds every other window (a quit's
    // question): the countdown holds meanwhile, so that no take starts behind the question.
    std::function<bool()> isAskingTheUser;
};

class RecordingController final : public QObject {
    Q_OBJECT
public:
    explicit RecordingController(RecordingControllerDependencies dependencies, QObject* parent = nullptr);
    ~RecordingController() override;

    const RecordingPhase& phase() const { return m_phase; }
    RecordingPickerModel* picker() const { return m_picker.get(); }
    const std::optional<RecordingChoice>& choice() const { return m_choice; }
    RecordingControlRecorder& recorder() const { return *m_deps.recorder; }
    bool isEndingEarly() const { return m_isEndingEarly; }

    // Every phase in the order it was set: onPhaseChange first, then the observers in order.
    std::function<void(const RecordingPhase&)> onPhaseChange;
    void observePhase(std::function<void(const RecordingPhase&)> observer);
    // Asked before a restart; true: something changed on screen, let it settle first.
    std::vector<std::function<bool()>> willRestartObservers;

    double gettingReadyDelay = 0.3;
    double screenReadTimeout = 30;
    double restartSettle = 0.1;

    void recordScreen();
    void confirmPicker();
    void cancel();
    void pause();
    void resume();
    void switchAudioSource(RecordingAudioSource source, bool on);
    QCoro::Task<void> restart();
    QCoro::Task<void> stop();
    QCoro::Task<void> discard();
    QCoro::Task<void> turnOff();
    QCoro::Task<void> earlyEndSaved();
    bool noteEarlyEnd();
    void endedEarly(std::optional<RecordingCapture> capture, RecordingFailure reason);
    // The screens changed while picking.
    void screensChanged();

    // For the bar.
    double elapsed() const { return m_deps.recorder->elapsed(); }
    RecordingAudioSourceState microphone() const;
    RecordingAudioSourceState systemAudio() const;
    float microphoneLevel() const { return m_deps.recorder->microphoneLevel(); }

Q_SIGNALS:
    void phaseChanged();
    void choiceChanged();
    void pickerChanged();
    // An early end is over: its waiters resume.
    void earlyEndFinished();

private:
    void setPhase(RecordingPhase phase);
    void setChoice(std::optional<RecordingChoice> choice);
    QCoro::Task<void> loadWindows(qint64 generation, RecordingPickerModel* picker);
    QCoro::Task<void> gettingReadyCue(qint64 generation, support::CancellationToken token);
    void endGettingReady();
    void pickerUnavailable(RecordingFailure category);
    QCoro::Task<void> runFlow(RecordingChoice choice, RecordingPreferences settings, qint64 generation,
                              support::CancellationToken token);
    QCoro::Task<bool> sleep(double seconds, support::CancellationToken token);
    void fail(std::exception_ptr error);
    void deliver(const RecordingCapture& capture);
    void removeDiscardedTakeFolder(const RecordingCapture& capture) const;

    RecordingControllerDependencies m_deps;
    support::Log m_log{QStringLiteral("screencast")};
    RecordingPhase m_phase;
    std::unique_ptr<RecordingPickerModel> m_picker;
    std::optional<RecordingChoice> m_choice;
    std::optional<RecordingPreferences> m_settings;
    std::vector<std::function<void(const RecordingPhase&)>> m_phaseObservers;
    std::vector<RecordingPhase> m_pendingPhases;
    bool m_announcing = false;
    qint64 m_generation = 0;
    std::optional<support::CancellationSource> m_flow;
    std::optional<support::CancellationSource> m_windowsLoad;
    std::optional<support::CancellationSource> m_gettingReady;
    // The screens' changes, followed while picking.
    std::unique_ptr<RecordingScreenWatch> m_screenWatch;
    bool m_showsGettingReady = false;
    bool m_isEndingEarly = false;
    bool m_discardsEarlyEnd = false;
    bool m_restartInFlight = false;
    bool m_opensFinishedCaptures = true;
};

} // namespace vl::recording
