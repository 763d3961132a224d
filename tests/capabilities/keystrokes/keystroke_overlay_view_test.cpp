// One overlay panel's view: where the lines stand (placement area, position, anchor), which
// screens draw lines and rings, and what the panel looks like in each style, position and size
// (rendered offscreen; the pictures go to the build's screenshots folder).
#include "capabilities/keystrokes/ui/key_display_overlay_view.h"
#include "capabilities/keystrokes/ui/keystroke_drawing.h"

#include "support/manual_scheduler.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegion>

using namespace vl::keystrokes;

namespace {

const OverlayScreen kLaptop{1, QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)};

OverlayContent overlayWithLines(OverlayPosition position = OverlayPosition::bottomCenter)
{
    OverlayContent content;
    content.position = position;
    content.pointerDisplay = kLaptop.display;
    content.lines = {OverlayLine{1, {"Ctrl", "C"}, "Ctrl+C", QStringLiteral("Copy"), 1, false},
                     OverlayLine{2, {"hello"}, "hello", std::nullopt, 1, true},
                     OverlayLine{3, {"Ctrl", "Shift", "K"}, "Ctrl+Shift+K", std::nullopt, 3, false}};
    return content;
}

// Saves the picture for a person to look at.
void keepPicture(const QImage& image, const QString& name)
{
    image.save(vl::test::screenshotPath(name));
}

QImage render(KeyDisplayOverlayView& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(70, 90, 120)); // a desktop behind the panel
    QPainter painter(&image);
    view.paintContent(painter);
    return image;
}

} // namespace

TEST(KeystrokeOverlayView, PlacementAreaByDefaultAndAgainstAnAnchor)
{
    OverlayContent content;
    const OverlayScreen screen{1, QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)};
    EXPECT_EQ(KeyDisplayOverlayView::placementArea(content, screen), QRectF(32, 32, 1376, 811));
    // A large anchor on screen: the anchor within the visible frame, inset by 16.
    content.anchor = QRectF(100, 100, 400, 300);
    EXPECT_EQ(KeyDisplayOverlayView::placementArea(content, screen), QRectF(116, 116, 368, 268));
    // A drawn-backwards anchor counts as its standard rectangle.
    content.anchor = QRectF(500, 400, -400, -300);
    EXPECT_EQ(KeyDisplayOverlayView::placementArea(content, screen), QRectF(116, 116, 368, 268));
    // A narrow anchor: the full-frame rule, inset by a quarter of its width (15) and 16 in height.
    content.anchor = QRectF(200, 100, 60, 300);
    EXPECT_EQ(KeyDisplayOverlayView::placementArea(content, screen), QRectF(215, 116, 30, 268));
    // An anchor off the screen: the default.
    content.anchor = QRectF(3000, 3000, 400, 300);
    EXPECT_EQ(KeyDisplayOverlayView::placementArea(content, screen), QRectF(32, 32, 1376, 811));
}

TEST(KeystrokeOverlayView, LinesOnTheConfiguredDisplaysElseUnderThePointerClicksWhereAllowed)
{
    OverlayContent content;
    content.pointerDisplay = 2;
    EXPECT_TRUE(KeyDisplayOverlayView::showsLines(content, 2));
    EXPECT_FALSE(KeyDisplayOverlayView::showsLines(content, 1));
    EXPECT_TRUE(KeyDisplayOverlayView::showsClicks(content, 1));
    content.displays = std::set<quint32>{1};
    EXPECT_TRUE(KeyDisplayOverlayView::showsLines(content, 1));
    EXPECT_FALSE(KeyDisplayOverlayView::showsLines(content, 2));
    EXPECT_FALSE(KeyDisplayOverlayView::showsClicks(content, 2));
    content.pointerDisplay.reset();
    content.displays.reset();
    EXPECT_FALSE(KeyDisplayOverlayView::showsLines(content, 1));
}

TEST(KeystrokeOverlayView, StackStands32PixelsInsideTheVisibleFrameAtItsPosition)
{
    KeyDisplayOverlayState state;
    KeyDisplayOverlayView view(state, kLaptop, {});
    ASSERT_EQ(view.size(), QSize(1440, 900));
    EXPECT_EQ(view.stackRect(), std::nullopt);

    state.setContent(overlayWithLines(OverlayPosition::bottomRight), false);
    auto rect = view.stackRect();
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->right(), 1440 - 32, 1e-9);
    EXPECT_NEAR(rect->bottom(), 900 - 32, 1e-9);

    state.setContent(overlayWithLines(OverlayPosition::bottomLeft), false);
    rect = view.stackRect();
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->left(), 32, 1e-9);

    state.setContent(overlayWithLines(OverlayPosition::bottomCenter), false);
    rect = view.stackRect();
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->center().x(), 720, 1e-9);
}

TEST(KeystrokeOverlayView, RingsStandWhereTheClicksHappenedOnThisScreenOnly)
{
    const OverlayScreen second{2, QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)};
    KeyDisplayOverlayState state;
    KeyDisplayOverlayView view(state, second, {});
    OverlayContent content;
    content.clicks = {OverlayClick{4, QPointF(1500, 300)}, OverlayClick{5, QPointF(100, 100)}};
    state.setContent(content, false);
    const auto centres = view.ringCentres();
    ASSERT_EQ(centres.size(), 1u);
    EXPECT_EQ(centres.at(4), QPointF(60, 300));
    content.displays = std::set<quint32>{1};
    state.setContent(content, false);
    EXPECT_TRUE(view.ringCentres().empty());
}

TEST(KeystrokeOverlayView, NewLinesFadeInOnTheSchedulersClockAndNotWithReducedMotion)
{
    vl::support::ManualScheduler scheduler;
    bool reduce = false;
    KeyDisplayOverlayState state;
    KeyDisplayOverlayView::Environment environment;
    environment.scheduler = &scheduler;
    environment.clock = &scheduler;
    environment.reduceMotion = [&] { return reduce; };
    KeyDisplayOverlayView view(state, kLaptop, environment);
    state.setContent(overlayWithLines(), true);
    EXPECT_TRUE(view.isAnimating());
    scheduler.advance(std::chrono::milliseconds(600));
    EXPECT_FALSE(view.isAnimating());

    reduce = true;
    OverlayContent next = overlayWithLines();
    next.lines.push_back(OverlayLine{9, {"Ctrl", "V"}, "Ctrl+V", std::nullopt, 1, false});
    state.setContent(next, true);
    EXPECT_FALSE(view.isAnimating());
}

TEST(KeystrokeOverlayView, OpaqueShapeCoversTheDrawingAndNothingElse)
{
    KeyDisplayOverlayState state;
    KeyDisplayOverlayView view(state, kLaptop, {});
    EXPECT_TRUE(view.drawnRegion().isEmpty());
    OverlayContent content = overlayWithLines();
    content.clicks = {OverlayClick{7, QPointF(300, 200)}};
    state.setContent(content, false);
    const QRegion drawn = view.drawnRegion();
    const QRectF stack = *view.stackRect();
    EXPECT_TRUE(drawn.contains(stack.center().toPoint()));
    EXPECT_TRUE(drawn.contains(QPoint(300 + 17, 200))) << "the ring's outline";
    EXPECT_FALSE(drawn.contains(QPoint(300, 200))) << "the ring's middle stays clear";
    EXPECT_FALSE(drawn.contains(QPoint(10, 10)));
    EXPECT_LT(drawn.boundingRect().width(), 1440);
}

TEST(KeystrokeOverlayView, AnOpaqueWindowShowsTheKeysWithoutDarkShadowBands)
{
    // Without a compositor the window is opaque (black where nothing is drawn) and cut to the
    // drawing: what the screen shows is the window's picture inside the cut, the desktop outside.
    // Shadows would turn the soft edges around the keys into black bands there.
    const QColor desktop(70, 90, 120);
    for (const OverlayStyle style : {OverlayStyle::keycaps, OverlayStyle::bezel}) {
        KeyDisplayOverlayState state;
        KeyDisplayOverlayView::Environment opaque;
        opaque.translucent = [] { return false; };
        KeyDisplayOverlayView view(state, kLaptop, opaque);
        OverlayContent content = overlayWithLines();
        content.style = style;
        state.setContent(content, false);
        QImage window(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&window);
        QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(desktop);
        {
            QPainter painter(&shown);
            painter.setClipRegion(view.drawnRegion());
            painter.drawImage(0, 0, window);
        }
        keepPicture(shown.copy(view.drawnRegion().boundingRect().adjusted(-16, -16, 16, 16)),
                    QStringLiteral("key-display-without-compositor-") + (style == OverlayStyle::keycaps ? "keycaps" : "bezel"));
        // Around the drawing (2 pixels out of its bounding box) the desktop shows.
        const QRect bounds = view.drawnRegion().boundingRect();
        ASSERT_FALSE(bounds.isEmpty());
        for (const QPoint probe : {QPoint(bounds.center().x(), bounds.bottom() + 2), QPoint(bounds.left() - 2, bounds.center().y()),
                                   QPoint(bounds.right() + 2, bounds.center().y())})
            EXPECT_EQ(shown.pixelColor(probe), desktop);
    }
}

TEST(KeystrokeOverlayView, AnOpaqueViewDrawsNoShadows)
{
    // Faint pixels are what a soft shadow leaves around the keys (anti-aliased edges leave a few).
    const auto faintPixels = [](bool translucent) {
        KeyDisplayOverlayState state;
        KeyDisplayOverlayView::Environment environment;
        environment.translucent = [translucent] { return translucent; };
        KeyDisplayOverlayView view(state, kLaptop, environment);
        state.setContent(overlayWithLines(), false);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            view.paintContent(painter);
        }
        int faint = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                faint += qAlpha(row[x]) > 0 && qAlpha(row[x]) < 40 ? 1 : 0;
        }
        return faint;
    };
    const int withShadows = faintPixels(true);
    const int withoutShadows = faintPixels(false);
    EXPECT_GT(withShadows, 1000);
    EXPECT_LT(withoutShadows * 4, withShadows) << withoutShadows << " faint pixels without shadows, " << withShadows
                                               << " with them";
}

TEST(KeystrokeOverlayView, PicturesOfEachStylePositionAndSize)
{
    struct Case {
        OverlayStyle style;
        OverlayPosition position;
        OverlaySize size;
        QString name;
    };
    const std::vector<Case> cases{
        {OverlayStyle::keycaps, OverlayPosition::bottomCenter, OverlaySize::medium, "keycaps-bottom-center-medium"},
        {OverlayStyle::keycaps, OverlayPosition::bottomLeft, OverlaySize::small, "keycaps-bottom-left-small"},
        {OverlayStyle::keycaps, OverlayPosition::bottomRight, OverlaySize::large, "keycaps-bottom-right-large"},
        {OverlayStyle::bezel, OverlayPosition::bottomCenter, OverlaySize::medium, "bezel-bottom-center-medium"},
        {OverlayStyle::bezel, OverlayPosition::bottomLeft, OverlaySize::large, "bezel-bottom-left-large"},
        {OverlayStyle::bezel, OverlayPosition::bottomRight, OverlaySize::small, "bezel-bottom-right-small"},
    };
    for (const Case& c : cases) {
        KeyDisplayOverlayState state;
        KeyDisplayOverlayView view(state, kLaptop, {});
        OverlayContent content = overlayWithLines(c.position);
        content.style = c.style;
        content.size = c.size;
        content.clicks = {OverlayClick{8, QPointF(700, 300)}};
        state.setContent(content, false);
        const QImage picture = render(view);
        keepPicture(picture, QStringLiteral("key-display-") + c.name);
        const QRectF stack = *view.stackRect();
        // The newest line is drawn at the bottom of the stack: its pixels differ from the desktop.
        const QPoint inNewest(int(stack.center().x()), int(stack.bottom()) - 10);
        EXPECT_NE(picture.pixelColor(inNewest), QColor(70, 90, 120)) << c.name.toStdString();
        EXPECT_EQ(picture.pixelColor(QPoint(5, 5)), QColor(70, 90, 120)) << c.name.toStdString();
    }
}
