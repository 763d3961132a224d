#include "recording/control/control_bar_model.h"

#include "support/manual_scheduler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using namespace std::chrono_literals;
using Q = ControlBarQuestion;

// A take whose phase, sounds and level the test sets; stop, restart and discard wait for the test.
class BarTake final : public ControlBarRecording {
public:
    explicit BarTake(support::ManualScheduler& scheduler) : m_scheduler(scheduler) {}
    RecordingPhase phaseNow = RecordingPhase::recording();
    double elapsedNow = 0;
    RecordingAudioSourceState microphoneNow = RecordingAudioSourceState::on;
    RecordingAudioSourceState systemAudioNow = RecordingAudioSourceState::on;
    float levelNow = 0;
    QStringList calls;

    RecordingPhase phase() const override { return phaseNow; }
    double elapsed() const override { return elapsedNow; }
    RecordingAudioSourceState microphone() const override { return microphoneNow; }
    RecordingAudioSourceState systemAudio() const override { return systemAudioNow; }
    float microphoneLevel() const override { return levelNow; }
    void pause() override { calls << "pause"; }
    void resume() override { calls << "resume"; }
    void switchAudioSource(RecordingAudioSource source, bool on) override
    {
        calls << QStringLiteral("switch %1 %2").arg(platform::toString(source)).arg(on);
    }
    QCoro::Task<void> stop() override { return waitAndNote(QStringLiteral("stop")); }
    QCoro::Task<void> discard() override { return waitAndNote(QStringLiteral("discard")); }
    QCoro::Task<void> restart() override { return waitAndNote(QStringLiteral("restart")); }

private:
    QCoro::Task<void> waitAndNote(QString name)
    {
        calls << name;
        co_await m_scheduler.sleep(1000ms);
    }
    support::ManualScheduler& m_scheduler;
};

class ControlBarModelTest : public ::testing::Test {
protected:
    void advance(std::chrono::milliseconds by)
    {
        scheduler.advance(by);
        QCoreApplication::processEvents();
    }
    support::ManualScheduler scheduler;
    std::shared_ptr<BarTake> take = std::make_shared<BarTake>(scheduler);
    ControlBarModel model{take, scheduler};
};

TEST_F(ControlBarModelTest, QuestionsByPhaseAndTimeOut)
{
    take->phaseNow = RecordingPhase::starting();
    model.ask(Q::restart);
    EXPECT_FALSE(model.question());
    model.ask(Q::discard);
    EXPECT_EQ(model.question(), Q::discard);

    take->phaseNow = RecordingPhase::recording();
    advance(3000ms);
    model.ask(Q::discard); // the same question: its time-out keeps running
    advance(2000ms);
    EXPECT_FALSE(model.question());
    EXPECT_TRUE(take->calls.isEmpty());

    model.ask(Q::discard);
    advance(3000ms);
    model.ask(Q::restart); // replaces it with a new time-out
    advance(3000ms);
    EXPECT_EQ(model.question(), Q::restart);
    advance(2000ms);
    EXPECT_FALSE(model.question());
}

TEST_F(ControlBarModelTest, ConfirmStopAndTheBusyState)
{
    model.ask(Q::restart);
    take->phaseNow = RecordingPhase::finishing(); // the take ended meanwhile
    auto refused = model.confirm();
    EXPECT_FALSE(model.question());
    EXPECT_TRUE(take->calls.isEmpty());

    take->phaseNow = RecordingPhase::paused();
    model.ask(Q::discard);
    auto discarding = model.confirm();
    EXPECT_TRUE(model.isWorking());
    model.togglePause();
    model.ask(Q::restart);
    auto stopping = model.stop();
    EXPECT_EQ(take->calls, QStringList{"discard"});
    advance(1000ms);
    EXPECT_FALSE(model.isWorking());

    model.ask(Q::discard);
    auto stop = model.stop(); // drops the question first
    EXPECT_FALSE(model.question());
    EXPECT_EQ(take->calls.last(), QStringLiteral("stop"));
    advance(1000ms);
    model.togglePause();
    EXPECT_EQ(take->calls.last(), QStringLiteral("resume"));
}

TEST_F(ControlBarModelTest, AudioButtonsAndToggles)
{
    using S = RecordingAudioSourceState;
    struct Case {
        S state;
        ControlBarAudioButton microphone;
        QString systemHelp;
        QString call;
    } cases[] = {
        {S::notRecorded,
         {"mic.slash", "Microphone", "Not recorded",
          "The microphone isn’t in this recording. Turn it on before you start recording.", false, false},
         "The computer’s sound isn’t in this recording. Turn it on before you start recording.", {}},
        {S::on, {"mic.fill", "Microphone", "On", "Mute the microphone", true, false},
         "Mute the computer’s sound in the recording", "switch microphone 0"},
        {S::off, {"mic.slash.fill", "Microphone", "Off", "Unmute the microphone", true, false},
         "Unmute the computer’s sound in the recording", "switch microphone 1"},
        {S::failed,
         {"mic.slash", "Microphone", "Stopped working",
          "The microphone stopped working. The recording goes on without it.", false, true},
         "The computer’s sound stopped working. The recording goes on without it.", {}},
    };
    for (const auto& c : cases) {
        take->calls.clear();
        take->microphoneNow = c.state;
        take->systemAudioNow = c.state;
        EXPECT_EQ(model.audioButton(RecordingAudioSource::microphone), c.microphone);
        EXPECT_EQ(model.audioButton(RecordingAudioSource::systemAudio).help, c.systemHelp);
        model.toggleAudio(RecordingAudioSource::microphone);
        EXPECT_EQ(take->calls.value(0), c.call);
    }
    int toggled = 0;
    model.toggleDrawing();
    model.setOnToggleDrawing([&toggled] { ++toggled; });
    model.toggleDrawing();
    EXPECT_EQ(toggled, 1);
}

TEST_F(ControlBarModelTest, TimerAndMeter)
{
    struct TimerCase {
        double seconds;
        const char* text;
    } timers[] = {{0, "00:00"}, {59.9, "00:59"}, {125, "02:05"}, {3725, "62:05"}, {-4, "00:00"},
                  {std::numeric_limits<double>::infinity(), "00:00"}, {std::nan(""), "00:00"}};
    for (const auto& c : timers)
        EXPECT_EQ(ControlBarModel::timerText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;

    take->elapsedNow = 3725.7;
    EXPECT_EQ(model.timerAccessibilityValue(), QStringLiteral("1 hour, 2 minutes, 5 seconds"));
    take->elapsedNow = 61;
    take->phaseNow = RecordingPhase::paused();
    EXPECT_EQ(model.timerAccessibilityValue(), QStringLiteral("1 minute, 1 second, paused"));

    EXPECT_EQ(model.meterLevel(), 0.0); // paused
    take->phaseNow = RecordingPhase::recording();
    EXPECT_EQ(model.meterLevel(), 0.04);
    take->levelNow = 3.5;
    EXPECT_EQ(model.meterLevel(), 1.0);
    take->microphoneNow = RecordingAudioSourceState::off;
    EXPECT_FALSE(model.meterLevel());
}

} // namespace
} // namespace vl::recording
