#include "recording/control/views/recording_overlay_windows.h"
#include "recording/control/views/recording_picker_bar.h"
#include "recording/control/views/recording_picker_view.h"

#include "common/test_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

// A desktop still: a backdrop with two application windows drawn on it (top-left frames).
// Drawn into `image` when it has the screen's size already, as the X11 grabber reuses a buffer.
void paintPickerStill(QImage& image, const RecordingScreen& screen, const QList<QRectF>& windowsTopLeft)
{
    if (image.size() != screen.frame.size().toSize() || image.format() != QImage::Format_RGB32)
        image = QImage(screen.frame.size().toSize(), QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor(70, 110, 160));
    gradient.setColorAt(1, QColor(150, 90, 130));
    painter.fillRect(image.rect(), gradient);
    for (const QRectF& w : windowsTopLeft) {
        painter.fillRect(w, QColor(245, 245, 245));
        painter.fillRect(QRectF(w.x(), w.y(), w.width(), 24), QColor(60, 60, 64));
    }
}

QImage pickerStill(const RecordingScreen& screen, const QList<QRectF>& windowsTopLeft)
{
    QImage image;
    paintPickerStill(image, screen, windowsTopLeft);
    return image;
}

class RecordingPickerViewTest : public ::testing::Test {
protected:
    // Two 960x540 screens side by side (small, so the screenshots stay readable).
    RecordingScreenLayout layout{{RecordingScreen{1, {0, 0, 960, 540}, 1, QStringLiteral("DP-1"), QStringLiteral("U1")},
                                  RecordingScreen{2, {960, 0, 960, 540}, 1, {}, QStringLiteral("U2")}}};
    QList<QRectF> windowFrames{{80, 60, 420, 300}, {700, 200, 500, 260}}; // the second spans both screens
    RecordingPickerModel model{layout, RecordingPreferences{}, true, RecordingPickerTarget::area, std::nullopt,
                               RecordingOwnWindows{}, std::nullopt, 1};
    int confirmed = 0, cancelled = 0;
    RecordingOverlayWindows windows{RecordingOverlayWindows::Options{
        [this](const RecordingScreen& screen, QImage& still) {
            QList<QRectF> local;
            for (const QRectF& w : windowFrames)
                local << w.translated(-screen.frame.x(), 0);
            paintPickerStill(still, screen, local);
        },
        {}, {}, false}};

    void SetUp() override
    {
        QList<platform::RecordingContent::Window> list;
        quint32 id = 10;
        for (const QRectF& frame : windowFrames)
            list.append({id++, frame, 0, 5, false, true});
        model.setWindows(list);
        windows.showPicker(&model, [this] { ++confirmed; }, [this] { ++cancelled; });
        ASSERT_EQ(windows.pickerPanels().size(), 2u);
    }

    RecordingPickerView& panel(int i) { return *windows.pickerPanels()[size_t(i)]; }

    QImage shot(const QString& name)
    {
        QImage both(1920, 540, QImage::Format_RGB32);
        QPainter painter(&both);
        painter.drawImage(0, 0, panel(0).grab().toImage());
        painter.drawImage(960, 0, panel(1).grab().toImage());
        painter.end();
        both.save(test::screenshotPath(name));
        return both;
    }
};

TEST_F(RecordingPickerViewTest, AreaDraggedOnOneScreenWithItsSizeAndTheBar)
{
    auto& first = panel(0);
    QTest::mousePress(&first, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 300), first.mapToGlobal(QPointF(400, 300)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&first, &move);
    EXPECT_TRUE(model.areaEditor()->isDrawing());
    const QImage drawing = shot(QStringLiteral("recording-picker-area-drawing"));
    QTest::mouseRelease(&first, Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_TRUE(model.pickedArea());
    const QRectF pickedRect = model.pickedArea()->rect;
    EXPECT_EQ(pickedRect, QRectF(100, 240, 300, 200)) << pickedRect.x() << "," << pickedRect.y() << " " << pickedRect.width() << "x" << pickedRect.height();
    const QImage picked = shot(QStringLiteral("recording-picker-area"));

    // Inside the area the still is undimmed; outside and on the other screen it is dimmed.
    const QImage still = pickerStill(layout.screens[0], {{80, 60, 420, 300}});
    EXPECT_EQ(picked.pixelColor(250, 150), still.pixelColor(250, 150));
    EXPECT_LT(picked.pixelColor(600, 450).lightness(), still.pixelColor(600, 450).lightness());
    EXPECT_EQ(recordingAreaSizeText(QRectF(0, 0, 300, 200), layout.screens[0]), QStringLiteral("300 × 200"));
    EXPECT_EQ(recordingAreaSizeText(QRectF(0, 0, 301, 201), layout.screens[0]), QStringLiteral("300 × 200"));

    // The bar: hint and Record follow the model.
    auto* bar = windows.pickerBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &first);
    EXPECT_EQ(bar->hintLabel()->text(), model.hint());
    EXPECT_TRUE(bar->button(QStringLiteral("screencast.picker.confirm"))->isEnabled());
    // A press on the bar is not a pick.
    const QPoint onBar = bar->geometry().center();
    QTest::mousePress(&first, Qt::LeftButton, {}, onBar);
    EXPECT_EQ(model.pickedArea()->rect, QRectF(100, 240, 300, 200));
    QTest::mouseRelease(&first, Qt::LeftButton, {}, onBar);

    // Return confirms, Esc cancels.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QCoreApplication::sendEvent(&first, &enter);
    EXPECT_EQ(confirmed, 1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel(1), &escape);
    EXPECT_EQ(cancelled, 1);
    (void)drawing;
}

TEST_F(RecordingPickerViewTest, WindowAndScreenTargets)
{
    auto* bar = windows.pickerBar();
    QTest::mouseClick(bar->button(QStringLiteral("screencast.picker.target.window")), Qt::LeftButton);
    EXPECT_EQ(model.target(), RecordingPickerTarget::window);
    EXPECT_FALSE(bar->button(QStringLiteral("screencast.picker.vellumet"))->isEnabled());
    // Hover the first window, choose the one spanning both screens.
    QMouseEvent hover(QEvent::MouseMove, QPointF(200, 200), QPointF(200, 200), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel(0), &hover);
    EXPECT_EQ(model.hoveredWindow(), 10u);
    QTest::mouseClick(&panel(1), Qt::LeftButton, {}, QPoint(100, 300));
    EXPECT_EQ(model.selectedWindow(), 11u);
    QCoreApplication::sendEvent(&panel(0), &hover);
    const QImage window = shot(QStringLiteral("recording-picker-window"));
    EXPECT_EQ(model.choice()->regions.first().display, 1u); // the larger part of it

    QTest::mouseClick(bar->button(QStringLiteral("screencast.picker.target.screen")), Qt::LeftButton);
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("screencast.picker.screen.2")), Qt::LeftButton);
    EXPECT_EQ(model.selectedScreen(), 2u);
    EXPECT_EQ(bar->hintLabel()->text(), QStringLiteral("Records all of Screen 2."));
    const QImage screen = shot(QStringLiteral("recording-picker-screen"));
    // The chosen screen is lit, the other dimmed.
    const QImage still = pickerStill(layout.screens[1], {});
    EXPECT_GT(screen.pixelColor(960 + 480, 20).blue(), window.pixelColor(960 + 480, 20).blue());
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("screencast.picker.everyScreen")), Qt::LeftButton);
    EXPECT_FALSE(model.selectedScreen());
    bar->grab().save(test::screenshotPath(QStringLiteral("recording-picker-bar")));
    (void)still;

    // Switches change the model only.
    QTest::mouseClick(bar->button(QStringLiteral("screencast.picker.clicks")), Qt::LeftButton);
    EXPECT_TRUE(model.highlightsClicks());
}

TEST_F(RecordingPickerViewTest, CountdownPanelsSitMidFrame)
{
    windows.showCountdown(3, {QRectF(0, 0, 960, 540), QRectF(960, 0, 960, 540)}, [] {});
    ASSERT_EQ(windows.countdownPanels().size(), 2u);
    EXPECT_EQ(windows.countdownPanels()[1]->geometry(), QRect(960 + 410, 200, 140, 140));
    windows.showCountdown(2, {}, [] {});
    EXPECT_EQ(windows.countdownState().remaining(), 2);
    EXPECT_EQ(windows.countdownPanels()[0]->objectName(), QStringLiteral("screencastCountdown"));
    windows.hideCountdown();
    EXPECT_TRUE(windows.countdownPanels().empty());
}

TEST_F(RecordingPickerViewTest, ThePickerAfterReusesThePanelsAndTheirStills)
{
    std::vector<RecordingPickerView*> first;
    std::vector<const uchar*> buffers;
    for (const auto& panel : windows.pickerPanels()) {
        first.push_back(panel.data());
        buffers.push_back(panel->still().constBits());
    }
    windows.hidePicker();
    EXPECT_TRUE(windows.pickerPanels().empty());
    ASSERT_EQ(windows.sparePickerPanels().size(), 2u);

    // The next picker, with the desktop changed: the same panels hold the new still in the same
    // buffers, and draw for the new model.
    windowFrames = {{300, 100, 200, 150}};
    RecordingPickerModel next{layout, RecordingPreferences{}, true, RecordingPickerTarget::screen,
                              RecordingPickerChoices::Screen::display(QStringLiteral("U2")),
                              RecordingOwnWindows{}, std::nullopt, 2};
    windows.showPicker(&next, [] {}, [] {});
    ASSERT_EQ(windows.pickerPanels().size(), 2u);
    EXPECT_TRUE(windows.sparePickerPanels().empty());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(windows.pickerPanels()[i].data(), first[i]);
        EXPECT_EQ(windows.pickerPanels()[i]->still().constBits(), buffers[i]);
    }
    const QImage expected = pickerStill(layout.screens[0], {{300, 100, 200, 150}});
    EXPECT_EQ(panel(0).still(), expected);
    // The bar sits on the new pointer screen; the chosen screen 2 is lit, screen 1 dimmed.
    ASSERT_NE(windows.pickerBar(), nullptr);
    EXPECT_EQ(windows.pickerBar()->parentWidget(), &panel(1));
    const QImage shown = panel(0).grab().toImage();
    EXPECT_LT(shown.pixelColor(400, 170).lightness(), expected.pixelColor(400, 170).lightness());

    // Screens that changed take new panels; the kept ones go.
    windows.hidePicker();
    const RecordingScreenLayout wider{{RecordingScreen{1, {0, 0, 1280, 540}, 1, QStringLiteral("DP-1"), QStringLiteral("U1")}}};
    RecordingPickerModel alone{wider, RecordingPreferences{}, true, RecordingPickerTarget::screen, std::nullopt,
                               RecordingOwnWindows{}, std::nullopt, 1};
    QPointer<RecordingPickerView> gone(first[1]);
    windows.showPicker(&alone, [] {}, [] {});
    ASSERT_EQ(windows.pickerPanels().size(), 1u);
    EXPECT_NE(windows.pickerPanels()[0].data(), first[0]);
    EXPECT_TRUE(gone.isNull());
    windows.hidePicker();
    windows.dropSparePanels();
    EXPECT_TRUE(windows.sparePickerPanels().empty());
}

TEST(RecordingPickerDim, OnePassMatchesThePaintersShade)
{
    // Every channel value, in the three channels, and a white and black pixel.
    QImage still(256, 2, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x) {
        still.setPixel(x, 0, qRgb(x, 255 - x, (x * 7) % 256));
        still.setPixel(x, 1, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    QImage painted = still.copy();
    {
        QPainter shade(&painted);
        shade.fillRect(painted.rect(), QColor(0, 0, 0, int(0.32 * 255)));
    }
    QImage dimmed(3, 3, QImage::Format_ARGB32);
    dimPickerStill(still, dimmed);
    ASSERT_EQ(dimmed.size(), still.size());
    ASSERT_EQ(dimmed.format(), QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(dimmed.pixel(x, y), painted.pixel(x, y)) << x << "," << y;
    // A buffer of the right size is filled in place.
    const uchar* buffer = dimmed.constBits();
    still.fill(qRgb(200, 100, 50));
    dimPickerStill(still, dimmed);
    EXPECT_EQ(dimmed.constBits(), buffer);
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(qRgb(200, 100, 50));
    {
        QPainter shade(&one);
        shade.fillRect(one.rect(), QColor(0, 0, 0, int(0.32 * 255)));
    }
    EXPECT_EQ(dimmed.pixel(10, 1), one.pixel(0, 0));
}

// The bar sits 28 points above the part of its screen that the desktop's panels leave free: a
// 40-point panel along the bottom lifts it by 40.
TEST(RecordingPickerBarPlacementTest, TheBarClearsTheDesktopsPanels)
{
    const RecordingScreenLayout screens{{RecordingScreen{1, {0, 0, 960, 540}, 1, QStringLiteral("DP-1"), QStringLiteral("U1")}}};
    RecordingPickerModel picker{screens, RecordingPreferences{}, true, RecordingPickerTarget::screen, std::nullopt,
                                RecordingOwnWindows{}, std::nullopt, 1};
    for (const int panelHeight : {0, 40}) {
        SCOPED_TRACE(panelHeight);
        RecordingOverlayWindows::Options options;
        options.showsWindows = false;
        // y-up: a panel along the bottom raises the free part's lower edge.
        options.visibleFrame = [panelHeight](const RecordingScreen& screen) {
            return screen.frame.adjusted(0, panelHeight, 0, 0);
        };
        RecordingOverlayWindows windows(std::move(options));
        windows.showPicker(&picker, [] {}, [] {});
        RecordingPickerBar* bar = windows.pickerBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(540 - (bar->y() + bar->height()), 28 + panelHeight);
        EXPECT_EQ(bar->x() + bar->width() / 2, 480);
        windows.hidePicker();
    }
}

// With no microphone the voice switch shows off, cannot be turned on, and says why; the stored
// preference stays on for when one is connected.
TEST(RecordingPickerBarTest, WithoutAMicrophoneTheVoiceSwitchIsOffAndSaysWhy)
{
    const RecordingScreenLayout screens{{RecordingScreen{1, {0, 0, 960, 540}, 1, QStringLiteral("DP-1"), QStringLiteral("U1")}}};
    RecordingPreferences preferences;
    preferences.recordsMicrophone = true;
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        RecordingPickerModel picker{screens, preferences, present, RecordingPickerTarget::screen, std::nullopt,
                                    RecordingOwnWindows{}, std::nullopt, 1};
        RecordingPickerBar bar(picker, [] {}, [] {});
        QPushButton* microphone = bar.button(QStringLiteral("screencast.picker.microphone"));
        ASSERT_NE(microphone, nullptr);
        EXPECT_EQ(microphone->isEnabled(), present);
        EXPECT_EQ(microphone->isChecked(), present);
        EXPECT_EQ(microphone->toolTip(), present ? QStringLiteral("Record your voice")
                                                 : QStringLiteral("To record your voice, connect a microphone"));
        EXPECT_TRUE(picker.switches().recordsMicrophone);
        if (!present) {
            bar.adjustSize();
            bar.grab().save(test::screenshotPath(QStringLiteral("recording-picker-bar-without-a-microphone")));
        }
    }
}

} // namespace
} // namespace vl::recording
