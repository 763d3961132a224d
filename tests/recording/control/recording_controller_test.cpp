#include "recording/control/recording_controller.h"
#include "recording/control/recording_controls.h"
#include "recording/control/recording_quit.h"

#include "common/await_task.h"
#include "common/test_support.h"

#include "foundation/global_shortcut_coordinator.h"
#include "framework/capability_context.h"
#include "platform/user_defaults.h"
#include "recording/engine/recorder/recorder.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using namespace std::chrono_literals;
using K = RecordingPhase::Kind;

// A recorder that does what the test scripted: a start that takes a while, fails or is cancelled by
// a discard; a stop that gives a take or fails; a restart that fails and leaves the take running.
class ScriptedRecorder final : public RecordingControlRecorder {
public:
    explicit ScriptedRecorder(support::ManualScheduler& scheduler) : m_scheduler(scheduler) {}

    RecorderState stateNow = RecorderState::idle();
    std::optional<RecordingFailure> endingEarlyNow;
    std::chrono::milliseconds startDelay{0};
    std::exception_ptr startError;
    std::exception_ptr stopError;
    std::exception_ptr restartError;
    bool pauseTakes = true;
    RecordingCapture capture;
    QStringList calls;
    std::optional<RecordingOptions> startedWith;
    // Called as the stop begins, before it takes the take's last pictures.
    std::function<void()> onStop;

    RecorderState state() const override { return stateNow; }
    std::optional<RecordingFailure> endingEarly() const override { return endingEarlyNow; }
    double elapsed() const override { return 0; }
    RecordingAudioSourceState microphone() const override { return RecordingAudioSourceState::off; }
    RecordingAudioSourceState systemAudio() const override { return RecordingAudioSourceState::on; }
    float microphoneLevel() const override { return 0; }

    QCoro::Task<void> start(RecordingTarget target, RecordingAudio, QString folder, RecordingOptions options) override
    {
        calls << QStringLiteral("start %1 %2").arg(caseWord(target), QFileInfo(folder).fileName());
        startedWith = options;
        stateNow = RecorderState::starting();
        const qint64 attempt = ++m_attempt;
        if (startDelay.count() > 0)
            co_await m_scheduler.sleep(startDelay);
        if (attempt != m_attempt)
            throw RecorderCancelled();
        if (startError) {
            stateNow = RecorderState::failed(RecordingFailure::captureFailed);
            std::rethrow_exception(startError);
        }
        stateNow = RecorderState::recording();
    }
    QCoro::Task<RecordingCapture> stop() override
    {
        calls << QStringLiteral("stop");
        if (onStop)
            onStop();
        if (stopError)
            std::rethrow_exception(stopError);
        stateNow = RecorderState::idle();
        co_return RecordingCapture(capture);
    }
    QCoro::Task<void> restart() override
    {
        calls << QStringLiteral("restart");
        if (restartError)
            std::rethrow_exception(restartError); // the take stays live
        co_return;
    }
    QCoro::Task<void> discard() override
    {
        calls << QStringLiteral("discard");
        ++m_attempt;
        stateNow = RecorderState::idle();
        co_return;
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        if (pauseTakes)
            stateNow = RecorderState::paused();
    }
    void resume() override
    {
        calls << QStringLiteral("resume");
        stateNow = RecorderState::recording();
    }
    // The take ended by itself and is over.
    void endEarly(std::optional<RecordingCapture> take, RecordingFailure reason)
    {
        stateNow = RecorderState::idle();
        onEndedEarly(std::move(take), reason);
    }
    void switchAudioSource(RecordingAudioSource source, bool on) override
    {
        calls << QStringLiteral("switch %1 %2").arg(platform::toString(source)).arg(on);
    }

private:
    support::ManualScheduler& m_scheduler;
    qint64 m_attempt = 0;
};

class RecordingPresenterLog final : public RecordingOverlayPresenting {
public:
    QStringList calls;
    std::function<void()> confirm, cancelPicker, cancelCountdown, escape;

    void showPicker(RecordingPickerModel*, std::function<void()> c, std::function<void()> x) override
    {
        calls << QStringLiteral("showPicker");
        confirm = std::move(c);
        cancelPicker = std::move(x);
    }
    void hidePicker() override { calls << QStringLiteral("hidePicker"); }
    void showCountdown(int seconds, const QList<QRectF>&, std::function<void()> c) override
    {
        calls << QStringLiteral("showCountdown %1").arg(seconds);
        cancelCountdown = std::move(c);
    }
    void hideCountdown() override { calls << QStringLiteral("hideCountdown"); }
    void showAreaHighlight(const RecordingPickedArea&) override { calls << QStringLiteral("showAreaHighlight"); }
    void hideAreaHighlight() override { calls << QStringLiteral("hideAreaHighlight"); }
    void watchEscape(std::function<void()> h) override { escape = std::move(h); }
    void stopWatchingEscape() override { escape = nullptr; }
    void showGettingReady() override { calls << QStringLiteral("showGettingReady"); }
    void hideGettingReady() override { calls << QStringLiteral("hideGettingReady"); }
    void showWarning(const QString& message) override { calls << QStringLiteral("warning ") + message; }
};

// The picker's windows arrive when the test lets them.
class GatedPickerSystem final : public RecordingPickerSystem {
public:
    explicit GatedPickerSystem(support::ManualScheduler& scheduler) : m_scheduler(scheduler) {}
    std::chrono::milliseconds delay{0};
    bool fails = false;
    QCoro::Task<platform::RecordingContent> content() override
    {
        if (delay.count() > 0)
            co_await m_scheduler.sleep(delay);
        if (fails)
            throw platform::RecordingFailureError(RecordingFailure::screenRecordingDenied);
        platform::RecordingContent content;
        content.displays = {{1, {0, 0, 1920, 1080}, 1}};
        co_return content;
    }
    QSet<quint32> transparentWindows() override { return {}; }

private:
    support::ManualScheduler& m_scheduler;
};

class RecordingControllerTest : public ::testing::Test {
protected:
    RecordingControllerTest()
    {
        capturesFolder = dir.filePath(QStringLiteral("captures"));
        QDir().mkpath(capturesFolder);
        RecordingControllerDependencies deps;
        deps.recorder = recorder;
        deps.system = system;
        deps.presenter = presenter;
        deps.scheduler = &scheduler;
        deps.pickerMemory = std::make_shared<RecordingPickerMemory>(defaults);
        deps.preferences = [this] {
            RecordingPreferences p;
            p.countdownSeconds = countdown;
            p.capturesFolder = capturesFolder;
            return p;
        };
        deps.saveSwitches = [this](const RecordingSwitches& s) { savedSwitches = s; };
        deps.screens = [this] { return layout; };
        deps.pointerLocation = [] { return QPointF(10, 10); };
        deps.microphoneAvailable = [] { return true; };
        deps.openReview = [this](const RecordingCapture& c) { reviewed << c.folder; };
        deps.storeCapture = [this](const RecordingCapture& c) { stored << c.folder; };
        deps.isAskingTheUser = [this] { return askingTheUser; };
        controller = std::make_unique<RecordingController>(std::move(deps));
        controller->observePhase([this](const RecordingPhase& p) { phases << toString(p); });
    }

    // Runs due timers and the coroutines they resume.
    void advance(std::chrono::milliseconds by)
    {
        scheduler.advance(by);
        QCoreApplication::processEvents();
    }

    void pickAndConfirm()
    {
        controller->recordScreen();
        advance(0ms);
        ASSERT_TRUE(presenter->confirm) << presenter->calls.join(QStringLiteral(", ")).toStdString();
        presenter->confirm();
    }

    // Record Screen, confirm, no countdown: the take is live.
    void startRecording()
    {
        countdown = 0;
        pickAndConfirm();
        advance(0ms);
        ASSERT_EQ(controller->phase(), RecordingPhase::recording());
    }

    QTemporaryDir dir;
    QString capturesFolder;
    platform::UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    support::ManualScheduler scheduler;
    std::shared_ptr<ScriptedRecorder> recorder = std::make_shared<ScriptedRecorder>(scheduler);
    std::shared_ptr<GatedPickerSystem> system = std::make_shared<GatedPickerSystem>(scheduler);
    std::shared_ptr<RecordingPresenterLog> presenter = std::make_shared<RecordingPresenterLog>();
    RecordingScreenLayout layout{{RecordingScreen{1, {0, 0, 1920, 1080}, 1, QStringLiteral("Screen"), QStringLiteral("U1")}}};
    int countdown = 3;
    bool askingTheUser = false;
    std::optional<RecordingSwitches> savedSwitches;
    QStringList reviewed, stored, phases;
    support::ScopedLogCapture log;
    std::unique_ptr<RecordingController> controller;
};

// Quit while counting down: the question holds the countdown, so that no take starts behind it;
// answered Cancel, the countdown goes on from where it was.
TEST_F(RecordingControllerTest, AQuestionToTheUserHoldsTheCountdown)
{
    countdown = 3;
    pickAndConfirm();
    advance(0ms);
    ASSERT_EQ(controller->phase(), RecordingPhase::countingDown(3));
    askingTheUser = true;
    advance(1000ms);
    for (int i = 0; i < 100; ++i)
        advance(100ms);
    EXPECT_EQ(controller->phase(), RecordingPhase::countingDown(3)) << "the countdown ran on behind the question";
    EXPECT_FALSE(recorder->startedWith.has_value());
    askingTheUser = false;
    advance(100ms);
    EXPECT_EQ(controller->phase(), RecordingPhase::countingDown(2));
    advance(1000ms);
    advance(1000ms);
    advance(0ms);
    EXPECT_TRUE(recorder->startedWith.has_value());
}

// The screen the control bar is on shrinks (1920x1080 to 1280x720) while it sits low: the bar
// comes back inside the screen's new area.
TEST_F(RecordingControllerTest, TheControlBarComesBackOnAScreenThatShrank)
{
    RecordingControls::Environment env{&defaults, &scheduler, [this] { return layout; }, {}, false};
    RecordingControls controls(*controller, env);
    startRecording();
    ASSERT_TRUE(controls.isShown());
    const QSize size = controls.panel()->size();
    controls.panel()->setGeometry(QRect(QPoint(1500, 1000), size));
    layout = RecordingScreenLayout{{RecordingScreen{1, {0, 0, 1280, 720}, 1, QStringLiteral("Screen"), QStringLiteral("U1")}}};
    controls.keepBarOnScreen();
    const QRect placed = controls.panel()->geometry();
    EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width()
                                                          << "x" << placed.height();
    EXPECT_EQ(placed.size(), size);
    ASSERT_TRUE(controls.barFrame().has_value());
    EXPECT_EQ(layout.toTopLeft(*controls.barFrame()).toAlignedRect(), placed);
    // A bar already inside stays where it is.
    controls.panel()->setGeometry(QRect(QPoint(100, 100), size));
    controls.keepBarOnScreen();
    EXPECT_EQ(controls.panel()->geometry().topLeft(), QPoint(100, 100));
}

// The drawing toggle comes once the take runs (no countdown before it) and the draw button with it:
// the shown bar widens about its horizontal centre with its bottom edge kept, stays inside the
// screen where the user left it at an edge, and its remembered frame is the frame it now has. The
// toggle's going narrows it back the same way.
TEST_F(RecordingControllerTest, TheDrawButtonWidensTheBarAboutItsCentreInsideTheScreen)
{
    const struct {
        const char* where;
        std::optional<int> draggedToX; // none: where the bar put itself
    } cases[] = {{"placed by itself", std::nullopt}, {"dragged to the right edge", 1920}, {"dragged to the left edge", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        defaults.remove(QStringLiteral("screencast.controlBarPositions"));
        RecordingControls controls(*controller, RecordingControls::Environment{&defaults, &scheduler, [this] { return layout; },
                                                                               {}, true});
        startRecording();
        ASSERT_TRUE(controls.isShown());
        QWidget* panel = controls.panel();
        ASSERT_TRUE(panel->isVisible());
        if (c.draggedToX) {
            const int x = *c.draggedToX == 0 ? 0 : *c.draggedToX - panel->width();
            panel->move(x, 700);
            controls.view()->onMoved();
        }
        QCoreApplication::processEvents();
        const QRect before = panel->geometry();
        EXPECT_EQ(layout.toTopLeft(*controls.barFrame()).toAlignedRect(), before) << "the shown bar moved by itself";

        controls.model().setOnToggleDrawing([] {});
        QCoreApplication::processEvents();
        const QRect wide = panel->geometry();
        EXPECT_GT(wide.width(), before.width()) << "no room for the draw button";
        EXPECT_EQ(wide.bottom(), before.bottom()) << "the bottom edge moved";
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(wide)) << wide.x() << "," << wide.y() << " " << wide.width();
        if (!c.draggedToX)
            EXPECT_LE(std::abs(wide.center().x() - before.center().x()), 1) << "it grew from one edge";
        else if (*c.draggedToX == 0)
            EXPECT_EQ(wide.left(), 0);
        else
            EXPECT_EQ(wide.right(), 1919);
        ASSERT_TRUE(controls.barFrame().has_value());
        EXPECT_EQ(layout.toTopLeft(*controls.barFrame()).toAlignedRect(), wide) << "the remembered frame went stale";

        controls.model().setOnToggleDrawing(nullptr);
        QCoreApplication::processEvents();
        const QRect narrow = panel->geometry();
        EXPECT_EQ(narrow.size(), before.size());
        EXPECT_EQ(narrow.bottom(), before.bottom());
        EXPECT_LE(std::abs(narrow.center().x() - wide.center().x()), 1);
        EXPECT_EQ(layout.toTopLeft(*controls.barFrame()).toAlignedRect(), narrow);
        panel->grab().save(vl::test::screenshotPath(QStringLiteral("control-bar-after-drawing")));
        QCoro::waitFor(controller->discard());
        QCoreApplication::processEvents();
    }
}

TEST_F(RecordingControllerTest, CountdownsGoThroughTheirPhases)
{
    struct Case {
        int countdown;
        QStringList phases;
    } cases[] = {
        {0, {"picking", "starting", "recording"}},
        {3, {"picking", "countingDown(3)", "countingDown(2)", "countingDown(1)", "starting", "recording"}},
        {-2, {"picking", "starting", "recording"}},
    };
    for (const auto& c : cases) {
        phases.clear();
        countdown = c.countdown;
        pickAndConfirm();
        for (int i = 0; i < 5; ++i)
            advance(1000ms);
        EXPECT_EQ(phases, c.phases) << c.countdown;
        EXPECT_TRUE(savedSwitches);
        EXPECT_EQ(recorder->calls.last(), QStringLiteral("start display captures"));
        QCoro::waitFor(controller->discard());
        recorder->calls.clear();
    }
    EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(QStringLiteral("screencast picker confirmed target=display")));
    EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(QStringLiteral("screencast picker opened displays=1")));
}

TEST_F(RecordingControllerTest, CancelInEachPhase)
{
    // Picking, through Escape.
    controller->recordScreen();
    advance(0ms);
    presenter->escape();
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    EXPECT_EQ(controller->picker(), nullptr);
    EXPECT_TRUE(presenter->calls.contains(QStringLiteral("hidePicker")));

    // Counting down, through the countdown's cancel: no start follows.
    pickAndConfirm();
    advance(1000ms);
    presenter->cancelCountdown();
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    advance(5000ms);
    EXPECT_TRUE(recorder->calls.isEmpty());

    // Starting: the recorder's discard cancels the start; the late start changes nothing.
    countdown = 0;
    recorder->startDelay = 2000ms;
    pickAndConfirm();
    EXPECT_EQ(controller->phase(), RecordingPhase::starting());
    QCoro::waitFor(controller->discard());
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    advance(3000ms);
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    EXPECT_EQ(recorder->calls, (QStringList{"start display captures", "discard"}));
    EXPECT_EQ(log.messages(QStringLiteral("screencast")).count(QStringLiteral("screencast cancelled")), 3);

    // Idle or live: nothing.
    phases.clear();
    controller->cancel();
    EXPECT_TRUE(phases.isEmpty());
}

TEST_F(RecordingControllerTest, RecordScreenOnlyWhenIdle)
{
    startRecording();
    phases.clear();
    controller->recordScreen();
    EXPECT_TRUE(phases.isEmpty());
    QCoro::waitFor(controller->discard());
    recorder->stateNow = RecorderState::stopping();
    controller->recordScreen();
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    recorder->stateNow = RecorderState::failed(RecordingFailure::writerFailed);
    controller->recordScreen();
    EXPECT_EQ(controller->phase(), RecordingPhase::picking());
}

TEST_F(RecordingControllerTest, PauseResumeAndStopDeliver)
{
    startRecording();
    controller->resume(); // while recording: nothing
    controller->pause();
    EXPECT_EQ(controller->phase(), RecordingPhase::paused());
    controller->resume();
    EXPECT_EQ(controller->phase(), RecordingPhase::recording());
    recorder->pauseTakes = false;
    controller->pause();
    EXPECT_EQ(controller->phase(), RecordingPhase::recording());
    controller->switchAudioSource(RecordingAudioSource::microphone, false);

    recorder->capture.folder = QStringLiteral("/takes/1700000000");
    QCoro::waitFor(controller->stop());
    EXPECT_EQ(reviewed, QStringList{"/takes/1700000000"});
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    EXPECT_FALSE(controller->choice());
    EXPECT_EQ(recorder->calls.mid(1), (QStringList{"pause", "resume", "pause", "switch microphone 0", "stop"}));
    EXPECT_EQ(recorder->startedWith->framesPerSecond, 30);
    EXPECT_TRUE(recorder->startedWith->showsCursor);
}

TEST_F(RecordingControllerTest, FailuresBecomeOneLineAndAWarning)
{
    struct Case {
        std::exception_ptr error;
        QString line;
        std::optional<QString> warning;
    } cases[] = {
        {std::make_exception_ptr(platform::RecordingFailureError(RecordingFailure::targetUnavailable)),
         "screencast failed category=targetUnavailable", QString("warning That window or screen isn’t there anymore.")},
        {std::make_exception_ptr(std::runtime_error("x")), "screencast failed category=captureFailed",
         QString("warning The recording couldn’t start. Try again.")},
        {std::make_exception_ptr(RecorderErrorException(RecorderError::alreadyRecording)),
         "screencast ended category=RecorderError", std::nullopt},
    };
    countdown = 0;
    for (const auto& c : cases) {
        presenter->calls.clear();
        recorder->startError = c.error;
        pickAndConfirm();
        advance(0ms);
        EXPECT_EQ(controller->phase(), RecordingPhase::idle());
        EXPECT_EQ(log.messages(QStringLiteral("screencast")).last(), c.line);
        const bool warned = std::any_of(presenter->calls.cbegin(), presenter->calls.cend(),
                                        [](const QString& s) { return s.startsWith(QStringLiteral("warning")); });
        EXPECT_EQ(warned, c.warning.has_value());
        if (c.warning) {
            EXPECT_TRUE(presenter->calls.contains(*c.warning));
        }
    }
}

TEST_F(RecordingControllerTest, FailedRestartDiscardsTheLiveTakeBeforeGoingIdle)
{
    startRecording();
    recorder->restartError = std::make_exception_ptr(platform::RecordingFailureError(RecordingFailure::captureFailed));
    QCoro::waitFor(controller->restart());
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    EXPECT_EQ(recorder->calls.mid(1), (QStringList{"restart", "discard"}));
    EXPECT_EQ(recorder->state(), RecorderState::idle());
    // Record Screen works again at once.
    controller->recordScreen();
    EXPECT_EQ(controller->phase(), RecordingPhase::picking());
}

TEST_F(RecordingControllerTest, RestartWaitsForTheScreenToSettle)
{
    startRecording();
    controller->willRestartObservers.push_back([] { return true; });
    auto task = controller->restart();
    EXPECT_EQ(recorder->calls.size(), 1);
    advance(100ms);
    EXPECT_EQ(recorder->calls.last(), QStringLiteral("restart"));
    EXPECT_EQ(controller->phase(), RecordingPhase::recording());
}

TEST_F(RecordingControllerTest, EarlyEndKeepsOrDiscardsTheTake)
{
    // Kept: the recorder's own notice, then the review.
    startRecording();
    recorder->endingEarlyNow = RecordingFailure::stoppedByMacOS;
    recorder->onEndingEarlyChanged();
    EXPECT_EQ(controller->phase(), RecordingPhase::finishing());
    bool stopped = false;
    auto stopping = vl::test::startTask([&]() -> QCoro::Task<void> {
        co_await controller->stop();
        stopped = true;
    });
    EXPECT_FALSE(stopped);
    recorder->endEarly(RecordingCapture{QStringLiteral("/takes/1")}, RecordingFailure::stoppedByMacOS);
    QCoreApplication::processEvents();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(reviewed, QStringList{"/takes/1"});
    EXPECT_TRUE(presenter->calls.contains(QStringLiteral("warning ") + earlyEndMessage(RecordingFailure::stoppedByMacOS, true)));

    // Discarded: the take folder goes, and only that.
    recorder->endingEarlyNow.reset();
    startRecording();
    const QString take = capturesFolder + QStringLiteral("/1700000000-2");
    QDir().mkpath(take);
    QFile(take + QStringLiteral("/video-1.mov")).open(QIODevice::WriteOnly);
    recorder->endingEarlyNow = RecordingFailure::writerFailed;
    auto discarding = controller->discard();
    recorder->endEarly(RecordingCapture{take}, RecordingFailure::writerFailed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(take));
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    EXPECT_EQ(log.messages(QStringLiteral("screencast")).last(),
              QStringLiteral("screencast discarded after it ended early category=writerFailed"));
}

TEST_F(RecordingControllerTest, DiscardAfterAnEarlyEndNeverGoesThroughALinkOrOutsideTheCaptures)
{
    // A folder elsewhere with a file, reached through a take-named link, and a folder of another name.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    QFile(elsewhere + QStringLiteral("/keep.txt")).open(QIODevice::WriteOnly);
    const QString link = capturesFolder + QStringLiteral("/1700000001");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    const QString oddName = capturesFolder + QStringLiteral("/notes");
    QDir().mkpath(oddName);
    const QString nested = capturesFolder + QStringLiteral("/1700000002/1700000003");
    QDir().mkpath(nested);

    for (const QString& folder : {link, oddName, nested, elsewhere}) {
        recorder->endingEarlyNow.reset();
        startRecording();
        recorder->endingEarlyNow = RecordingFailure::noFootage;
        auto discarding = controller->discard();
        recorder->endEarly(RecordingCapture{folder}, RecordingFailure::noFootage);
        QCoreApplication::processEvents();
        EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    }
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(oddName));
    EXPECT_TRUE(QFileInfo::exists(nested));
}

TEST_F(RecordingControllerTest, PickerTimeOutScreensChangedAndTurningOff)
{
    system->delay = 60000ms;
    controller->recordScreen();
    advance(300ms);
    EXPECT_EQ(presenter->calls, QStringList{"showGettingReady"});
    advance(29700ms);
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    EXPECT_TRUE(presenter->calls.contains(QStringLiteral("warning The recording couldn’t start. Try again.")));
    EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(QStringLiteral("screencast picker unavailable category=captureFailed")));
    advance(60000ms); // the late list changes nothing
    EXPECT_FALSE(presenter->confirm);

    system->delay = 0ms;
    controller->recordScreen();
    advance(0ms);
    controller->screensChanged(); // equal layout: stays open
    EXPECT_EQ(controller->phase(), RecordingPhase::picking());
    layout.screens.append(RecordingScreen{2, {1920, 0, 1920, 1080}, 1, {}, {}});
    controller->screensChanged();
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("warning The screens changed. Choose Record Screen again."));

    // Switched off while recording: stored, no review; the next Record Screen reviews again.
    layout.screens.removeLast();
    startRecording();
    recorder->capture.folder = QStringLiteral("/takes/9");
    QCoro::waitFor(controller->turnOff());
    EXPECT_EQ(stored, QStringList{"/takes/9"});
    EXPECT_TRUE(reviewed.isEmpty());
    EXPECT_EQ(log.messages(QStringLiteral("screencast")).last(), QStringLiteral("screencast recording kept while turned off"));
    startRecording();
    QCoro::waitFor(controller->stop());
    EXPECT_EQ(reviewed, QStringList{"/takes/9"});
}

TEST_F(RecordingControllerTest, TheBarShowsWhileTheTakeStartsRunsOrPauses)
{
    RecordingControls controls(*controller, RecordingControls::Environment{&defaults, &scheduler, [this] { return layout; },
                                                                           {}, false});
    // An area over the bar's default spot: the bar sits 12 points above it.
    countdown = 0;
    defaults.set(RecordingPickerMemory::key, platform::DefaultsValue(platform::DefaultsValue::Dictionary{
                                                 {"target", platform::DefaultsValue(QStringLiteral("area"))}}));
    controller->recordScreen();
    advance(0ms);
    controller->picker()->press(layout.screens[0], 1, {500, 100});
    controller->picker()->drag({1400, 400});
    controller->picker()->release();
    presenter->confirm();
    EXPECT_TRUE(controls.isShown()); // already while the take starts
    advance(0ms);
    ASSERT_EQ(controller->phase(), RecordingPhase::recording());
    ASSERT_TRUE(controls.isShown());
    EXPECT_EQ(controls.barFrame()->y(), 412);
    EXPECT_EQ(controls.panel()->objectName(), QStringLiteral("screencastControlBar"));
    controls.togglePause();
    EXPECT_EQ(controller->phase(), RecordingPhase::paused());
    EXPECT_TRUE(controls.isShown());
    // The take records until its stop ends its pictures: the bar goes after that, never while
    // the capture still takes pictures that would show it gone.
    std::optional<bool> shownAtStop;
    recorder->onStop = [&] { shownAtStop = controls.isShown(); };
    controls.stopFromBar();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownAtStop, true) << "the bar was taken away before the take's pictures ended";
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    EXPECT_FALSE(controls.isShown());
    EXPECT_EQ(reviewed.size(), 1);
}

// Hot keys in force by identifier; a press calls the coordinator's handler.
class ControlsHotKeyDesktop final : public foundation::GlobalHotKeyRegistering {
public:
    std::map<quint32, core::ShortcutBinding> active;
    Handler handler;
    foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler h) override { handler = std::move(h); }
    bool registerHotKey(quint32 identifier, const core::ShortcutBinding& binding) override
    {
        active[identifier] = binding;
        return true;
    }
    void unregisterHotKey(quint32 identifier) override { active.erase(identifier); }
};

class ControlsBindings final : public app::ShortcutBindingsReading {
public:
    std::map<QString, core::ShortcutBinding> bound;
    std::map<QString, core::ShortcutBinding> capabilityShortcuts() const override { return bound; }
    std::map<QString, core::ShortcutBinding> windowShortcuts() const override { return {}; }
};

TEST_F(RecordingControllerTest, ShortcutsAndTrayFollowThePhase)
{
    auto desktopOwned = std::make_unique<ControlsHotKeyDesktop>();
    ControlsHotKeyDesktop* desktop = desktopOwned.get();
    foundation::GlobalShortcutCoordinator coordinator(std::move(desktopOwned));
    app::MenuBarStatus status;
    int trayChanges = 0;
    status.onChange = [&] { ++trayChanges; };
    RecordingControls::Environment env{&defaults, &scheduler, [this] { return layout; }, {}, false};
    env.menuBar = {&status, core::Capability::screenshotTools};
    RecordingControls controls(*controller, env);
    ControlsBindings bindings;
    // Draw is left unbound.
    bindings.bound = {{"screencastPause", {35, core::ShortcutBinding::controlMask, "⌃P"}},
                      {"screencastStop", {1, core::ShortcutBinding::controlMask, "⌃S"}},
                      {"screencastDiscard", {2, core::ShortcutBinding::controlMask, "⌃D"}}};
    app::CapabilityContext context;
    context.bindings = &bindings;
    context.shortcuts = &coordinator;
    context.enabledCapabilities = {core::Capability::screenshotTools};
    controls.refreshBindings(context.scopedTo(core::Capability::screenshotTools));

    const auto registered = [&] {
        QStringList names;
        for (const auto& [name, registration] : coordinator.desiredRegistrations())
            names << name;
        return names.join(',');
    };
    const auto press = [&](const QString& name) {
        desktop->handler(coordinator.activeIdentifiers().at(name));
        QCoreApplication::processEvents();
    };
    const auto trayTitles = [&] {
        QStringList titles;
        if (!status.parts().contains(core::Capability::screenshotTools))
            return QStringLiteral("absent");
        const auto& part = status.parts().at(core::Capability::screenshotTools);
        titles << part.title.value_or(QString()) << part.spokenTitle.value_or(QString());
        for (const auto& item : part.items)
            titles << item.id + '=' + item.title + '/' + item.systemImage.value_or(QString());
        return titles.join('|');
    };

    EXPECT_EQ(registered(), QString());
    EXPECT_EQ(trayTitles(), QStringLiteral("absent"));
    // Starting: the bar shows, but neither shortcuts nor the tray part yet.
    recorder->startDelay = 200ms;
    countdown = 0;
    pickAndConfirm();
    advance(0ms);
    ASSERT_EQ(controller->phase(), RecordingPhase::starting());
    EXPECT_TRUE(controls.isShown());
    EXPECT_EQ(registered(), QString());
    EXPECT_EQ(trayTitles(), QStringLiteral("absent"));
    advance(200ms);
    ASSERT_EQ(controller->phase(), RecordingPhase::recording());
    EXPECT_EQ(registered(), QStringLiteral("screencastDiscard,screencastPause,screencastStop"));
    EXPECT_EQ(coordinator.transientOwners().at(core::Capability::screenshotTools).size(), 3u);
    EXPECT_EQ(desktop->active.size(), 3u);
    EXPECT_EQ(trayTitles(), QStringLiteral("00:00|Recording, 0 seconds|screencast.stop=Stop Recording/stop.circle|"
                                           "screencast.pause=Pause Recording/pause.circle"));

    press(QStringLiteral("screencastPause"));
    EXPECT_EQ(controller->phase(), RecordingPhase::paused());
    EXPECT_TRUE(trayTitles().endsWith(QStringLiteral("screencast.pause=Resume Recording/play.circle")))
        << trayTitles().toStdString();
    EXPECT_TRUE(trayTitles().contains(QStringLiteral(", paused"))) << trayTitles().toStdString();
    // The tray's Resume Recording resumes.
    status.parts().at(core::Capability::screenshotTools).items[1].action();
    EXPECT_EQ(controller->phase(), RecordingPhase::recording());

    // Discard once asks, a second press within the time-out discards.
    press(QStringLiteral("screencastDiscard"));
    EXPECT_EQ(controls.model().question(), ControlBarQuestion::discard);
    EXPECT_EQ(controller->phase(), RecordingPhase::recording());
    const int changesBefore = trayChanges;
    press(QStringLiteral("screencastDiscard"));
    advance(0ms);
    EXPECT_EQ(controller->phase(), RecordingPhase::idle());
    EXPECT_EQ(registered(), QString());
    EXPECT_TRUE(desktop->active.empty());
    EXPECT_FALSE(coordinator.transientOwners().contains(core::Capability::screenshotTools)
                 && !coordinator.transientOwners().at(core::Capability::screenshotTools).empty());
    EXPECT_EQ(trayTitles(), QStringLiteral("absent"));
    EXPECT_EQ(trayChanges, changesBefore + 1); // the part went once
    EXPECT_FALSE(controls.isShown());

    // The stop shortcut and the tray's Stop Recording keep the take.
    recorder->startDelay = 0ms;
    for (const bool byTray : {false, true}) {
        startRecording();
        if (byTray)
            status.parts().at(core::Capability::screenshotTools).items[0].action();
        else
            press(QStringLiteral("screencastStop"));
        advance(0ms);
        EXPECT_EQ(controller->phase(), RecordingPhase::idle()) << byTray;
    }
    EXPECT_EQ(reviewed.size(), 2);

    // ScreenGrabs off: the bar still shows, but no shortcut and no tray part.
    context.enabledCapabilities.clear();
    controls.refreshBindings(context.scopedTo(core::Capability::screenshotTools));
    startRecording();
    EXPECT_TRUE(controls.isShown());
    EXPECT_EQ(registered(), QString());
    EXPECT_EQ(trayTitles(), QStringLiteral("absent"));
    // Switched on mid-take, then recording switched off.
    context.enabledCapabilities = {core::Capability::screenshotTools};
    controls.refreshBindings(context.scopedTo(core::Capability::screenshotTools));
    EXPECT_EQ(registered(), QStringLiteral("screencastDiscard,screencastPause,screencastStop"));
    EXPECT_NE(trayTitles(), QStringLiteral("absent"));
    controls.disable();
    EXPECT_EQ(registered(), QString());
    EXPECT_EQ(trayTitles(), QStringLiteral("absent"));
}

TEST_F(RecordingControllerTest, TheBarGoesOnTheScreenOfARegion)
{
    layout.screens.append(RecordingScreen{2, {1920, 0, 1280, 1024}, 1, QStringLiteral("Right"), std::nullopt});
    RecordingControls::Environment env{&defaults, &scheduler, [this] { return layout; },
                                       [](const RecordingScreen& s) { return s.frame.adjusted(0, 40, 0, 0); }, false};
    RecordingControls controls(*controller, env);
    struct Case {
        RecordingChoice::Region region;
        ControlBarDisplay display;
    } cases[] = {
        {{2, {1920, 0, 400, 300}}, {QStringLiteral("display-2"), {1920, 40, 1280, 984}}},
        {{1, {100, 100, 200, 200}}, {QStringLiteral("U1"), {0, 40, 1920, 1040}}},
        // Display 7 is gone; its middle lies on display 2.
        {{7, {2000, 100, 200, 200}}, {QStringLiteral("display-2"), {1920, 40, 1280, 984}}},
        // Gone, and its middle lies on no screen: the region itself.
        {{9, {5000, 100, 200, 200}}, {QStringLiteral("display-9"), {5000, 100, 200, 200}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controls.screenForRegion(c.region), c.display) << c.region.display;
}

TEST_F(RecordingControllerTest, AQuitFinishesTheTakeAsStopDoes)
{
    struct Case {
        const char* phase;
        QStringList recorderCalls;
        int stored;
    } cases[] = {{"idle", {}, 0}, {"picking", {}, 0}, {"recording", {"stop"}, 1}, {"paused", {"stop"}, 1}};
    for (const auto& c : cases) {
        stored.clear();
        const QString phase = QString::fromLatin1(c.phase);
        if (phase == QStringLiteral("picking")) {
            controller->recordScreen();
            advance(0ms);
        } else if (phase != QStringLiteral("idle")) {
            startRecording();
            if (phase == QStringLiteral("paused"))
                controller->pause();
        }
        recorder->calls.clear();
        EXPECT_TRUE(finishTakeForQuit(*controller)) << c.phase;
        EXPECT_EQ(controller->phase(), RecordingPhase::idle()) << c.phase;
        EXPECT_EQ(recorder->calls, c.recorderCalls) << c.phase;
        // Kept in its folder, never discarded, and no review opens while quitting.
        EXPECT_EQ(stored.size(), c.stored) << c.phase;
        EXPECT_FALSE(recorder->calls.contains(QStringLiteral("discard")));
    }
    EXPECT_TRUE(reviewed.isEmpty());
}

} // namespace
} // namespace vl::recording
