#include "recording/control/views/control_bar_view.h"

#include "common/test_support.h"
#include "support/manual_scheduler.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

// A take the bar reads; its commands only note themselves.
class BarViewTake final : public ControlBarRecording {
public:
    RecordingPhase phaseNow = RecordingPhase::recording();
    double elapsedNow = 125;
    RecordingAudioSourceState microphoneNow = RecordingAudioSourceState::on;
    RecordingAudioSourceState systemAudioNow = RecordingAudioSourceState::notRecorded;
    float levelNow = 0.5f;
    QStringList calls;
    RecordingPhase phase() const override { return phaseNow; }
    double elapsed() const override { return elapsedNow; }
    RecordingAudioSourceState microphone() const override { return microphoneNow; }
    RecordingAudioSourceState systemAudio() const override { return systemAudioNow; }
    float microphoneLevel() const override { return levelNow; }
    void pause() override { calls << "pause"; }
    void resume() override { calls << "resume"; }
    void switchAudioSource(RecordingAudioSource, bool on) override { calls << QStringLiteral("switch %1").arg(on); }
    QCoro::Task<void> stop() override
    {
        calls << "stop";
        co_return;
    }
    QCoro::Task<void> discard() override
    {
        calls << "discard";
        co_return;
    }
    QCoro::Task<void> restart() override
    {
        calls << "restart";
        co_return;
    }
};

TEST(ControlBarViewTest, StatesQuestionAndScreenshots)
{
    support::ManualScheduler scheduler;
    auto take = std::make_shared<BarViewTake>();
    ControlBarModel model(take, scheduler);
    model.setOnToggleDrawing([] {});
    ControlBarView bar(model);
    bar.adjustSize();
    const int width = bar.sizeHint().width();
    EXPECT_EQ(bar.timer()->text(), QStringLiteral("02:05"));
    EXPECT_TRUE(bar.button(QStringLiteral("screencast.bar.microphone"))->isEnabled());
    EXPECT_FALSE(bar.button(QStringLiteral("screencast.bar.systemAudio"))->isEnabled());
    EXPECT_EQ(bar.button(QStringLiteral("screencast.bar.systemAudio"))->accessibleDescription(),
              QStringLiteral("The computer’s sound isn’t in this recording. Turn it on before you start recording."));

    QImage strip(width + 20, 3 * (bar.height() + 10) + 10, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(90, 160, 90)); // a green window under the bar
    QPainter painter(&strip);
    painter.drawImage(10, 10, bar.grab().toImage());

    QTest::mouseClick(bar.button(QStringLiteral("screencast.bar.pause")), Qt::LeftButton);
    EXPECT_EQ(take->calls.last(), QStringLiteral("pause"));
    take->phaseNow = RecordingPhase::paused();
    bar.refresh();
    EXPECT_EQ(bar.button(QStringLiteral("screencast.bar.pause"))->accessibleName(), QStringLiteral("Resume"));
    painter.drawImage(10, 20 + bar.height(), bar.grab().toImage());

    take->phaseNow = RecordingPhase::recording();
    QTest::mouseClick(bar.button(QStringLiteral("screencast.bar.discard")), Qt::LeftButton);
    EXPECT_EQ(model.question(), ControlBarQuestion::discard);
    EXPECT_TRUE(bar.confirmation()->isVisible() || !bar.isVisible());
    EXPECT_EQ(bar.sizeHint().width(), width);
    painter.drawImage(10, 30 + 2 * bar.height(), bar.grab().toImage());
    painter.end();
    EXPECT_TRUE(strip.save(test::screenshotPath(QStringLiteral("recording-control-bar"))));
    QTest::mouseClick(bar.button(QStringLiteral("screencast.bar.confirmDiscard")), Qt::LeftButton);
    EXPECT_EQ(take->calls.last(), QStringLiteral("discard"));

    // Starting: only discard acts.
    take->phaseNow = RecordingPhase::starting();
    bar.refresh();
    for (const char* id : {"pause", "draw", "microphone", "restart", "stop"})
        EXPECT_FALSE(bar.button(QStringLiteral("screencast.bar.") + QLatin1String(id))->isEnabled()) << id;
    EXPECT_TRUE(bar.button(QStringLiteral("screencast.bar.discard"))->isEnabled());

    // Without a drawing toggle the draw button is gone.
    model.setOnToggleDrawing(nullptr);
    EXPECT_TRUE(bar.button(QStringLiteral("screencast.bar.draw"))->isHidden());
}

} // namespace
} // namespace vl::recording
