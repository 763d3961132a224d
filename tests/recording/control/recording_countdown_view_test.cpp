#include "recording/control/views/recording_countdown_view.h"

#include "common/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

TEST(RecordingCountdownViewTest, PanelsShareTheNumberAndCancel)
{
    RecordingCountdownState state;
    int cancelled = 0;
    RecordingCountdownView first(state, [&cancelled] { ++cancelled; });
    RecordingCountdownView second(state, [&cancelled] { ++cancelled; });
    QSignalSpy spy(&state, &RecordingCountdownState::remainingChanged);
    state.setRemaining(3);
    state.setRemaining(3);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(first.number()->text(), QStringLiteral("3"));
    state.setRemaining(2);
    EXPECT_EQ(second.number()->text(), QStringLiteral("2"));
    EXPECT_EQ(second.number()->accessibleName(), QStringLiteral("Recording starts in 2"));
    EXPECT_EQ(first.size(), QSize(140, 140));

    QTest::mouseClick(second.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);

    // Over a light and a dark backdrop.
    QWidget backdrop;
    backdrop.setFixedSize(340, 180);
    backdrop.setStyleSheet(QStringLiteral("background: #e8e8e8;"));
    RecordingCountdownView shown(state, [] {}, &backdrop);
    shown.move(20, 20);
    QWidget dark(&backdrop);
    dark.setGeometry(170, 0, 170, 180);
    dark.setStyleSheet(QStringLiteral("background: #203040;"));
    dark.lower();
    RecordingCountdownView onDark(state, [] {}, &backdrop);
    onDark.move(185, 20);
    const QImage image = backdrop.grab().toImage();
    EXPECT_TRUE(image.save(test::screenshotPath(QStringLiteral("recording-countdown"))));
    // The rounded corner shows the backdrop; the middle is the dark panel.
    EXPECT_EQ(image.pixelColor(21, 21), QColor(0xe8, 0xe8, 0xe8));
    EXPECT_LT(image.pixelColor(30, 90).lightness(), 120);
}

} // namespace
} // namespace vl::recording
