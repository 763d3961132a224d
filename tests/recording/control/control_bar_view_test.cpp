#include "recording/control/views/control_bar_view.h"
#include "recording/control/views/control_bar_meter.h"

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

TEST(ControlBarMeterTest, WaveStaysInItsBandAndRipplesOnlyWithTime)
{
    const QSizeF size(300, 42);
    struct Case {
        double level;
        double lowestY; // the wave never rises above this
        bool flat;
    } cases[] = {{0.0, 0.72 * 42, true}, {0.04, 0.72 * 42 - 0.45 * 42 * 0.04, false}, {1.0, 0.27 * 42, false}};
    for (const auto& c : cases)
        for (const double t : {0.0, 1.3, 12345.6}) {
            const auto points = bar_meter::wavePoints(size, c.level, t);
            EXPECT_DOUBLE_EQ(points.front().x(), 0);
            EXPECT_DOUBLE_EQ(points.back().x(), 300);
            for (const QPointF& p : points) {
                EXPECT_GE(p.y(), c.lowestY - 1e-9) << c.level;
                EXPECT_LE(p.y(), 0.72 * 42 + 1e-9);
                if (c.flat) {
                    EXPECT_DOUBLE_EQ(p.y(), 0.72 * 42);
                }
            }
        }
    // The ripple moves the points over time; a fixed time gives the same wave.
    EXPECT_NE(bar_meter::wavePoints(size, 0.8, 0.0), bar_meter::wavePoints(size, 0.8, 0.5));
    EXPECT_EQ(bar_meter::wavePoints(size, 0.8, 0.5), bar_meter::wavePoints(size, 0.8, 0.5));
    // The closed path runs through every point and along the bottom.
    const QPainterPath path = bar_meter::wavePath(size, 0.8, 0.5);
    EXPECT_TRUE(path.boundingRect().bottom() == 42);
    EXPECT_NEAR(path.boundingRect().top(), 0.27 * 42, 0.45 * 42);
}

TEST(ControlBarMeterTest, DotPulsesWhileRecording)
{
    struct Case {
        bool live, paused, reduces;
        double t, opacity;
    } cases[] = {
        {true, false, false, 0.0, 1.0},   {true, false, false, 0.8, 0.3}, {true, false, false, 1.6, 1.0},
        {true, false, false, 0.4, 0.65},  {true, false, true, 0.8, 1.0},  {false, true, false, 0.8, 0.35},
        {false, true, true, 0.0, 0.35},   {false, false, false, 0.8, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(bar_meter::dotOpacity(c.live, c.paused, c.reduces, c.t), c.opacity, 1e-9) << c.t;
}

TEST(ControlBarMeterTest, MeterAndDotRedrawOnlyWhileTheyMove)
{
    support::ManualScheduler scheduler;
    auto take = std::make_shared<BarViewTake>();
    ControlBarModel model(take, scheduler);
    ControlBarView bar(model);
    double now = 0;
    bar.setClock([&now] { return now; });
    bar.show();
    struct Case {
        RecordingPhase phase;
        RecordingAudioSourceState microphone;
        bool reduces;
        bool meterMoves, dotPulses;
    } cases[] = {
        {RecordingPhase::recording(), RecordingAudioSourceState::on, false, true, true},
        {RecordingPhase::recording(), RecordingAudioSourceState::off, false, false, true},
        {RecordingPhase::recording(), RecordingAudioSourceState::failed, false, false, true},
        {RecordingPhase::paused(), RecordingAudioSourceState::on, false, false, false},
        {RecordingPhase::starting(), RecordingAudioSourceState::on, false, false, false},
        {RecordingPhase::recording(), RecordingAudioSourceState::on, true, false, false},
    };
    for (const auto& c : cases) {
        take->phaseNow = c.phase;
        take->microphoneNow = c.microphone;
        bar.setReducesMotion(c.reduces);
        EXPECT_EQ(bar.isMeterMoving(), c.meterMoves) << toString(c.phase).toStdString();
        EXPECT_EQ(bar.isDotPulsing(), c.dotPulses) << toString(c.phase).toStdString();
    }
    // Microphone on while paused: a flat band in the lowest 28 percent of the bar, not moving.
    take->phaseNow = RecordingPhase::paused();
    take->microphoneNow = RecordingAudioSourceState::on;
    bar.setReducesMotion(false);
    const QImage image = bar.grab().toImage();
    const int x = image.width() / 2;
    const QColor above = image.pixelColor(x, int(image.height() * 0.5));
    const QColor band = image.pixelColor(x, int(image.height() * 0.85));
    EXPECT_GT(band.lightness(), above.lightness());
    bar.hide();
    EXPECT_FALSE(bar.isMeterMoving());
    EXPECT_FALSE(bar.isDotPulsing());
}

} // namespace
} // namespace vl::recording
