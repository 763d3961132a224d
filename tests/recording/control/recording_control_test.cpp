#include "recording/control/recording_control.h"

#include "platform/capture/simulated_capture_system.h"
#include "platform/user_defaults.h"
#include "recording/control/recording_controls.h"
#include "recording/control/views/recording_overlay_windows.h"
#include "recording/control/views/recording_overlays.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using namespace std::chrono_literals;

// The assembled control over the simulated capture: the picker opens with the capture's windows on
// the screens Qt lists, and Escape closes it.
TEST(RecordingControlTest, PickerOpensOverTheCaptureAndEscapeCancels)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    support::ManualScheduler scheduler;
    auto capture = std::make_shared<platform::SimulatedCaptureSystem>();
    auto content = platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)});
    content.windows.append({77, QRectF(100, 100, 300, 200), 0, 4242, false, true});
    capture->setContent(content);
    support::ScopedLogCapture log;
    QStringList warnings;

    RecordingControlEnvironment env;
    env.capture = capture;
    env.scheduler = &scheduler;
    env.defaults = &defaults;
    env.preferences = [&dir] {
        RecordingPreferences p;
        p.capturesFolder = dir.filePath(QStringLiteral("captures"));
        return p;
    };
    env.microphoneAvailable = [] { return false; };
    env.warn = [&warnings](const QString& text) { warnings << text; };
    env.showsWindows = false;
    RecordingControl control(std::move(env));

    control.controller().recordScreen();
    scheduler.advance(0ms);
    QCoreApplication::processEvents();
    ASSERT_EQ(control.controller().phase(), RecordingPhase::picking());
    ASSERT_FALSE(control.overlays().pickerPanels().empty());
    ASSERT_NE(control.controller().picker(), nullptr);
    EXPECT_EQ(control.controller().picker()->windows().size(), 1);
    EXPECT_EQ(control.overlays().pickerPanels().front()->objectName(), QStringLiteral("screencastPicker"));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(control.overlays().pickerPanels().front(), &escape);
    EXPECT_EQ(control.controller().phase(), RecordingPhase::idle());
    EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(QStringLiteral("screencast cancelled")));
    EXPECT_TRUE(warnings.isEmpty());
}

// The drawing lives from the countdown to the end of the take: made on the chosen screens with
// the remembered style, joined to the bar's draw button, dropped when the control is idle again.
TEST(RecordingControlTest, DrawingFollowsTheTakeAndRemembersItsStyle)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    RecordingDrawingMemory::save({RecordingDrawingTool::arrow, RecordingDrawingColor::blue, RecordingMarkLifetime::stays},
                                 defaults);
    support::ManualScheduler scheduler;
    auto capture = std::make_shared<platform::SimulatedCaptureSystem>();
    capture->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)}));
    RecordingControlEnvironment env;
    env.capture = capture;
    env.scheduler = &scheduler;
    env.defaults = &defaults;
    env.preferences = [&dir] {
        RecordingPreferences p;
        p.capturesFolder = dir.filePath(QStringLiteral("captures"));
        p.countdownSeconds = 3;
        return p;
    };
    env.microphoneAvailable = [] { return false; };
    env.showsWindows = false;
    RecordingControl control(std::move(env));
    EXPECT_EQ(control.drawing(), nullptr);

    control.controller().recordScreen();
    scheduler.advance(0ms);
    QCoreApplication::processEvents();
    ASSERT_EQ(control.controller().phase(), RecordingPhase::picking());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(control.overlays().pickerPanels().front(), &enter);
    ASSERT_EQ(control.controller().phase().kind, RecordingPhase::Kind::countingDown);
    RecordingOverlays* drawing = control.drawing();
    ASSERT_NE(drawing, nullptr);
    EXPECT_TRUE(drawing->isShown());
    EXPECT_FALSE(drawing->recordedDisplays().isEmpty());
    EXPECT_EQ(drawing->style(), (RecordingDrawingStyle{RecordingDrawingTool::arrow, RecordingDrawingColor::blue,
                                                       RecordingMarkLifetime::stays}));
    // The bar's drawing toggle (its button acts once the take runs) turns drawing on; a new style
    // is remembered.
    ASSERT_TRUE(control.controls().model().onToggleDrawing());
    control.controls().model().onToggleDrawing()();
    EXPECT_TRUE(drawing->isDrawing());
    EXPECT_TRUE(control.controls().model().isDrawing());
    drawing->setStyle({RecordingDrawingTool::pen, RecordingDrawingColor::green, RecordingMarkLifetime::fades});
    EXPECT_EQ(RecordingDrawingMemory::load(defaults),
              (RecordingDrawingStyle{RecordingDrawingTool::pen, RecordingDrawingColor::green, RecordingMarkLifetime::fades}));

    control.controller().cancel();
    ASSERT_EQ(control.controller().phase(), RecordingPhase::idle());
    EXPECT_EQ(control.drawing(), nullptr);
    EXPECT_FALSE(control.controls().model().onToggleDrawing());
    EXPECT_FALSE(control.controls().model().isDrawing());
}

} // namespace
} // namespace vl::recording
