// The names the picker gives the X server's screens: a screen is named as a person knows the
// monitor, and one the server knows only by its output ("screen" under Xvfb, "HDMI-1") is numbered.
#include "recording/control/recording_picker_model.h"
#include "recording/control/recording_screen_layout.h"
#include "recording/control/views/recording_picker_bar.h"

#include "common/test_support.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

TEST(RecordingScreenNamesX11Test, ThePickerNamesTheScreenAsAPersonWould)
{
    VL_REQUIRE_X11();
    ASSERT_FALSE(QGuiApplication::primaryScreen()->name().isEmpty()) << "the server names its output";
    ASSERT_TRUE(QGuiApplication::primaryScreen()->model().isEmpty()) << "Xvfb has no monitor to name";
    const RecordingScreenLayout layout = RecordingScreenLayout::current();
    ASSERT_FALSE(layout.screens.isEmpty());
    RecordingPickerModel model(layout, RecordingPreferences{}, true, RecordingPickerTarget::screen, std::nullopt,
                               RecordingOwnWindows{}, std::nullopt, layout.screens.first().id);
    model.selectScreen(layout.screens.first().id);
    RecordingPickerBar bar(model, [] {}, [] {});
    bar.refresh();
    EXPECT_EQ(bar.hintLabel()->text(), QStringLiteral("Records all of Screen 1."));
    auto* chip = bar.button(QStringLiteral("screencast.picker.screen.1"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QStringLiteral("Screen 1"));
}

} // namespace
} // namespace vl::recording
