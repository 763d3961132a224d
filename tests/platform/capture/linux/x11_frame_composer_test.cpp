// The frame composer against Xvfb with openbox: windows left out are painted over with what lies
// beneath them (a window behind, the desktop's plain colour), a translucent overlay stays blended the same
// inside and outside them; a window plan shows its windows whole even when covered, scaled with
// their aspect kept; a still screen gives no frame; the cursor and click rings are drawn; an
// unmapped window gives no frames and a destroyed one ends the stream.
#include "platform/capture/linux/x11_frame_composer.h"

#include "platform/capture/linux/x11_image_reader.h"

#include "capture_desktop.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vl::platform {
namespace {

using vl::test::CaptureColourWindow;
using Placement = vl::test::CaptureColourWindow::Placement;
constexpr int kComposerTimeoutMs = 20000;

bool composerNear(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::string composerColour(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).toStdString();
}

// Whether the memory at `address` is a System V shared memory segment of this process.
bool composerInSharedSegment(const void* address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const auto at = reinterpret_cast<quintptr>(address);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        if (range.size() == 2 && at >= range[0].toULongLong(nullptr, 16) && at < range[1].toULongLong(nullptr, 16))
            return fields.size() >= 6 && fields[5].startsWith("/SYSV");
    }
    return false;
}

// The raw 32-bit pixels of a frame, alpha byte included.
std::vector<uint32_t> composerRawPixels(const QImage& frame)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(frame.constScanLine(y));
        pixels.insert(pixels.end(), row, row + frame.width());
    }
    return pixels;
}

class X11FrameComposerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        ASSERT_TRUE(desktop.startWindowManager()) << "openbox is missing; scripts/setup installs it";
        composer = X11FrameComposer::connect();
        ASSERT_TRUE(composer) << "Xvfb offers Composite, DAMAGE and XFIXES";
        // The pointer out of the way of what the tests read.
        QCursor::setPos(1900, 1060);
    }

    // Composes until `done` holds for a frame.
    bool composeUntil(QImage& frame, const std::function<bool(const QImage&)>& done)
    {
        return QTest::qWaitFor(
            [&] {
                const auto outcome = composer->compose(frame);
                return outcome == X11FrameComposer::Outcome::frame && done(frame);
            },
            kComposerTimeoutMs);
    }

    vl::test::CaptureDesktop desktop;
    std::unique_ptr<X11FrameComposer> composer;
};

TEST_F(X11FrameComposerTest, OurWindowsAreLeftOutAndATranslucentOverlayStaysBlended)
{
    // A desktop of a plain colour (xsetroot), which no root pixmap holds: the server alone knows it.
    const QRgb desktopColour = qRgb(58, 110, 165);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QColor(desktopColour).name()}), 0)
        << "xsetroot is missing";
    const auto blackAgain = qScopeGuard([] { QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("black")}); });
    auto green = desktop.show(QColor(0, 200, 0), QRect(100, 100, 500, 400), Placement::exact);
    auto ours = desktop.show(QColor(220, 0, 0), QRect(200, 150, 200, 150), Placement::exact);
    auto overlay = desktop.show(QColor(0, 0, 255, 128), QRect(350, 200, 200, 60), Placement::exact);
    ASSERT_TRUE(green && ours && overlay);
    // Over the background, half inside the window left out.
    auto outside = desktop.show(QColor(220, 0, 0), QRect(550, 450, 100, 100), Placement::exact);
    ASSERT_TRUE(outside);

    X11FramePlan plan;
    plan.source = QRect(0, 0, 800, 600);
    plan.output = plan.source.size();
    plan.leftOut = {static_cast<uint32_t>(ours->winId()), static_cast<uint32_t>(outside->winId())};
    plan.showsCursor = false;
    composer->setPlan(plan);
    QImage frame;
    // Without a compositing manager (openbox is none) the server shows a translucent window's
    // premultiplied pixels as they are.
    const QRgb overGreen = qRgb(0, 0, 128);
    ASSERT_TRUE(composeUntil(frame, [&](const QImage& f) {
        return composerNear(f.pixel(150, 120), qRgb(0, 200, 0)) && composerNear(f.pixel(500, 230), overGreen, 6);
    })) << "green " << composerColour(frame.pixel(150, 120)) << ", overlay " << composerColour(frame.pixel(500, 230));
    frame.save(vl::test::screenshotPath("capture-composer-left-out"));
    // Where our window lies: the green window beneath it.
    EXPECT_TRUE(composerNear(frame.pixel(300, 200), qRgb(0, 200, 0))) << composerColour(frame.pixel(300, 200));
    // The overlay composed by us inside the window left out matches the server's outside it.
    EXPECT_TRUE(composerNear(frame.pixel(380, 230), frame.pixel(500, 230), 3))
        << composerColour(frame.pixel(380, 230)) << " against " << composerColour(frame.pixel(500, 230));
    EXPECT_TRUE(composerNear(frame.pixel(380, 230), overGreen, 6)) << composerColour(frame.pixel(380, 230));
    // Where nothing lies under our window: the desktop's colour, as the screen shows it around.
    EXPECT_TRUE(composerNear(frame.pixel(620, 520), desktopColour)) << composerColour(frame.pixel(620, 520));
    EXPECT_TRUE(composerNear(frame.pixel(580, 480), qRgb(0, 200, 0))) << composerColour(frame.pixel(580, 480));
    // Without the plan's list, our window shows.
    plan.leftOut.clear();
    composer->setPlan(plan);
    ASSERT_TRUE(composeUntil(frame, [&](const QImage& f) { return composerNear(f.pixel(300, 200), qRgb(220, 0, 0)); }));
}

TEST_F(X11FrameComposerTest, TheRootReadIntoASharedFrameMatchesAPlainReadAndHeldFramesKeepTheirPixels)
{
    ASSERT_TRUE(composer->usesSharedMemory()) << "Xvfb attaches our segments";
    auto green = desktop.show(QColor(0, 200, 0), QRect(100, 100, 300, 200), Placement::exact);
    ASSERT_TRUE(green);
    X11FramePlan plan;
    plan.source = QRect(0, 0, 640, 480);
    plan.output = plan.source.size();
    plan.showsCursor = false;
    composer->setPlan(plan);
    auto plain = X11FrameComposer::connect(QString(), false);
    ASSERT_TRUE(plain);
    ASSERT_FALSE(plain->usesSharedMemory());
    plain->setPlan(plan);
    const auto isGreen = [](const QImage& f) { return composerNear(f.pixel(200, 200), qRgb(0, 200, 0)); };
    QImage shared;
    QImage copied;
    ASSERT_TRUE(composeUntil(shared, isGreen));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return plain->compose(copied) == X11FrameComposer::Outcome::frame && isGreen(copied); }, kComposerTimeoutMs));
    // The server wrote the frame's own memory: no copy of its pixels was made.
    EXPECT_TRUE(composerInSharedSegment(shared.constBits()));
    EXPECT_FALSE(composerInSharedSegment(copied.constBits()));
    // The same pixels either way, every one opaque (the server leaves the fourth byte undefined).
    const std::vector<uint32_t> sharedPixels = composerRawPixels(shared);
    EXPECT_TRUE(sharedPixels == composerRawPixels(copied));
    EXPECT_TRUE(std::all_of(sharedPixels.begin(), sharedPixels.end(), [](uint32_t p) { return p >> 24 == 0xff; }));

    // A frame still held downstream is never written again: the next picture goes elsewhere.
    const QImage held = shared;
    green->setColour(QColor(0, 0, 200));
    ASSERT_TRUE(composeUntil(shared, [](const QImage& f) { return composerNear(f.pixel(200, 200), qRgb(0, 0, 200)); }));
    EXPECT_TRUE(composerNear(held.pixel(200, 200), qRgb(0, 200, 0))) << composerColour(held.pixel(200, 200));
    EXPECT_TRUE(composerRawPixels(held) == sharedPixels);

    // A shared frame outlives its composer and the connection.
    QImage kept;
    plan.source = QRect(0, 0, 320, 240);
    plan.output = plan.source.size();
    composer->setPlan(plan);
    ASSERT_EQ(composer->compose(kept), X11FrameComposer::Outcome::frame);
    EXPECT_TRUE(composerInSharedSegment(kept.constBits()));
    composer.reset();
    EXPECT_TRUE(composerNear(kept.pixel(200, 200), qRgb(0, 0, 200))) << composerColour(kept.pixel(200, 200));
}

TEST_F(X11FrameComposerTest, AStillScreenGivesNoFrameUntilSomethingChanges)
{
    auto green = desktop.show(QColor(0, 200, 0), QRect(100, 100, 300, 200), Placement::exact);
    ASSERT_TRUE(green);
    X11FramePlan plan;
    plan.source = QRect(0, 0, 640, 480);
    plan.output = plan.source.size();
    plan.showsCursor = true;
    composer->setPlan(plan);
    QImage frame;
    ASSERT_TRUE(composeUntil(frame, [&](const QImage& f) { return composerNear(f.pixel(200, 200), qRgb(0, 200, 0)); }));
    // Settled: a few composes in a row give nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < 5; ++i) {
                if (composer->compose(frame) != X11FrameComposer::Outcome::unchanged)
                    return false;
            }
            return true;
        },
        kComposerTimeoutMs));
    green->setColour(QColor(0, 0, 200));
    EXPECT_TRUE(composeUntil(frame, [&](const QImage& f) { return composerNear(f.pixel(200, 200), qRgb(0, 0, 200)); }));
    // The pointer moving is a change too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->compose(frame) == X11FrameComposer::Outcome::unchanged; },
                                kComposerTimeoutMs));
    QCursor::setPos(300, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return composer->compose(frame) == X11FrameComposer::Outcome::frame; },
                                kComposerTimeoutMs));
}

TEST_F(X11FrameComposerTest, AWindowHiddenBeneathOneLeftOutIsFollowedAsItChanges)
{
    auto green = desktop.show(QColor(0, 200, 0), QRect(100, 100, 200, 150), Placement::exact);
    auto ours = desktop.show(QColor(220, 0, 0), QRect(50, 50, 400, 300), Placement::exact);
    ASSERT_TRUE(green && ours);
    X11FramePlan plan;
    plan.source = QRect(0, 0, 640, 480);
    plan.output = plan.source.size();
    plan.leftOut = {static_cast<uint32_t>(ours->winId())};
    plan.showsCursor = false;
    composer->setPlan(plan);
    QImage frame;
    ASSERT_TRUE(composeUntil(frame, [&](const QImage& f) { return composerNear(f.pixel(200, 170), qRgb(0, 200, 0)); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->compose(frame) == X11FrameComposer::Outcome::unchanged; },
                                kComposerTimeoutMs));
    // Wholly covered, its repaint damages nothing on the screen: it is watched on its own.
    green->setColour(QColor(0, 0, 200));
    EXPECT_TRUE(composeUntil(frame, [&](const QImage& f) { return composerNear(f.pixel(200, 170), qRgb(0, 0, 200)); }))
        << composerColour(frame.pixel(200, 170));
}

TEST_F(X11FrameComposerTest, TheCursorAndAClickRingAreDrawnAtThePointer)
{
    auto green = desktop.show(QColor(0, 200, 0), QRect(0, 0, 600, 400), Placement::exact);
    ASSERT_TRUE(green);
    green->setCursor(Qt::ArrowCursor);
    X11FramePlan plan;
    plan.source = QRect(0, 0, 600, 400);
    plan.output = plan.source.size();
    plan.showsCursor = true;
    plan.showsClicks = true;
    composer->setPlan(plan);
    QCursor::setPos(150, 150);
    QImage frame;
    // The arrow's tip lies at the pointer: dark or light pixels just below and right of it.
    ASSERT_TRUE(composeUntil(frame, [&](const QImage& f) {
        return composerNear(f.pixel(100, 300), qRgb(0, 200, 0)) && !composerNear(f.pixel(151, 153), qRgb(0, 200, 0), 40);
    })) << composerColour(frame.pixel(151, 153));
    composer->addClick(QPoint(400, 200));
    ASSERT_EQ(composer->compose(frame), X11FrameComposer::Outcome::frame);
    frame.save(vl::test::screenshotPath("capture-composer-cursor-ring"));
    // A ring around the click, its middle untouched but for a light shade.
    EXPECT_FALSE(composerNear(frame.pixel(400 + 13, 200), qRgb(0, 200, 0), 40)) << composerColour(frame.pixel(413, 200));
    EXPECT_FALSE(composerNear(frame.pixel(400, 200 - 13), qRgb(0, 200, 0), 40));
    EXPECT_EQ(qGreen(frame.pixel(400, 200)) > 100, true);
    // The ring is gone after its half second, with one more frame to take it away.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            composer->compose(frame);
            return composerNear(frame.pixel(413, 200), qRgb(0, 200, 0));
        },
        kComposerTimeoutMs));
    // Without the cursor, the pointer's place shows the window.
    plan.showsCursor = false;
    composer->setPlan(plan);
    ASSERT_EQ(composer->compose(frame), X11FrameComposer::Outcome::frame);
    EXPECT_TRUE(composerNear(frame.pixel(151, 153), qRgb(0, 200, 0)));
}

TEST_F(X11FrameComposerTest, AWindowPlanShowsItsWindowWholeScaledAndEndsWithIt)
{
    auto behind = desktop.show(QColor(0, 200, 0), QRect(200, 200, 400, 300), Placement::managed);
    ASSERT_TRUE(behind);
    auto cover = desktop.show(QColor(220, 0, 0), QRect(300, 250, 150, 150), Placement::exact);
    ASSERT_TRUE(cover);
    // The window manager's frame holds the window.
    QRect frameRect = behind->frameGeometry();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frameRect = behind->frameGeometry();
            return frameRect != behind->geometry();
        },
        kComposerTimeoutMs))
        << "openbox framed the window";
    X11FramePlan plan;
    plan.kind = X11FramePlan::Kind::windows;
    plan.windows = {static_cast<uint32_t>(behind->winId())};
    plan.followed = plan.windows.front();
    plan.source = frameRect;
    // Twice as wide as high: the window is scaled to the height, with black at the sides.
    plan.output = QSize(400, 200);
    plan.showsCursor = false;
    composer->setPlan(plan);
    QImage frame;
    const QSize fitted = frameRect.size().scaled(plan.output, Qt::KeepAspectRatio);
    const int left = (400 - fitted.width()) / 2;
    ASSERT_TRUE(composeUntil(frame, [&](const QImage& f) {
        return composerNear(f.pixel(200, 150), qRgb(0, 200, 0)) && composerNear(f.pixel(200, 100), qRgb(0, 200, 0));
    })) << composerColour(frame.pixel(200, 100));
    frame.save(vl::test::screenshotPath("capture-composer-window"));
    EXPECT_EQ(frame.size(), QSize(400, 200));
    EXPECT_TRUE(composerNear(frame.pixel(left / 2, 100), qRgb(0, 0, 0))) << "a black bar at the side";
    // The covering window is not drawn anywhere.
    for (int x = left + 5; x < left + fitted.width() - 5; x += 7)
        EXPECT_NE(frame.pixel(x, 120), qRgb(220, 0, 0)) << x;

    // Dragged away before the source caught up: the picture stays on the window, whole.
    const QPoint moved = frameRect.topLeft() + QPoint(300, 200);
    behind->move(behind->pos() + QPoint(300, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return behind->frameGeometry().topLeft() == moved; }, kComposerTimeoutMs));
    behind->setColour(QColor(0, 0, 210));
    ASSERT_TRUE(composeUntil(frame, [&](const QImage& f) {
        return composerNear(f.pixel(200, 150), qRgb(0, 0, 210)) && composerNear(f.pixel(200, 30), qRgb(0, 0, 210));
    })) << composerColour(frame.pixel(200, 100));
    EXPECT_TRUE(composerNear(frame.pixel(left / 2, 100), qRgb(0, 0, 0))) << "the same black bar at the side";

    behind->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return composer->compose(frame) == X11FrameComposer::Outcome::unchanged; },
                                kComposerTimeoutMs))
        << "an unmapped window gives no frames";
    behind.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return composer->compose(frame) == X11FrameComposer::Outcome::windowGone; },
                                kComposerTimeoutMs));
}

} // namespace
} // namespace vl::platform

namespace vl::platform {
namespace {

TEST(X11PixelBlendTest, PremultipliedPixelsAreBlendedOverAndOpaqueOnesCopied)
{
    // Half-transparent blue, opaque white, transparent, and light without coverage over green.
    const uint32_t source[4] = {0x80000080u, 0xffffffffu, 0x00000000u, 0x00200000u};
    QImage target(4, 1, QImage::Format_RGB32);
    target.fill(qRgb(0, 200, 0));
    blendPremultipliedPixels(reinterpret_cast<const uint8_t*>(source), 16, QRect(0, 0, 4, 1), target.bits(),
                             static_cast<int>(target.bytesPerLine()), QPoint(0, 0));
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 100, 128));
    EXPECT_EQ(target.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(2, 0), qRgb(0, 200, 0));
    EXPECT_EQ(target.pixel(3, 0), qRgb(32, 200, 0));
    // Copied pixels become opaque whatever their fourth byte held.
    const uint32_t undefined[2] = {0x00102030u, 0x7f405060u};
    copyOpaquePixels(reinterpret_cast<const uint8_t*>(undefined), 8, QRect(0, 0, 2, 1), target.bits(),
                     static_cast<int>(target.bytesPerLine()), QPoint(2, 0));
    EXPECT_EQ(target.pixel(2, 0), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(target.pixel(3, 0), qRgb(0x40, 0x50, 0x60));
}

} // namespace
} // namespace vl::platform
