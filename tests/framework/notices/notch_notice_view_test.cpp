// The notice view: the tab's geometry with and without a notch, keys over symbol, and the
// appearance spring in virtual time (none with reduced motion).
#include "framework/notices/notch_notice_view.h"

#include "platform/ui/system_color.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace std::chrono_literals;
using vl::app::NotchNoticeView;

namespace {

NotchNoticeView::Content symbolNotice(QString message = QStringLiteral("Copied to Clipboard"))
{
    NotchNoticeView::Content content;
    content.message = std::move(message);
    content.systemImage = QStringLiteral("doc.on.clipboard");
    content.tint = vl::platform::systemColor(vl::platform::SystemColor::green, true);
    content.wingWidth = 160;
    content.height = 32;
    content.reduceMotion = true;
    return content;
}

TEST(NotchNoticeViewTest, WithoutANotchLeaves16PixelsAtBothEnds)
{
    NotchNoticeView view(symbolNotice(), nullptr);
    const QSize size = view.sizeHint();
    EXPECT_EQ(view.messageRect().left(), 16.0);
    EXPECT_DOUBLE_EQ(view.messageRect().width(), NotchNoticeView::messageWidth(QStringLiteral("Copied to Clipboard")));
    EXPECT_DOUBLE_EQ(view.rightContentRect().left(), view.messageRect().right() + 8);
    EXPECT_DOUBLE_EQ(view.rightContentRect().width(), NotchNoticeView::symbolBox);
    EXPECT_EQ(size.width(), int(std::ceil(view.rightContentRect().right() + 16)));
    EXPECT_EQ(size.height(), 32);
    EXPECT_EQ(view.gapRect().width(), 0.0);
}

TEST(NotchNoticeViewTest, WithANotchTheWingsFlankTheGap)
{
    auto content = symbolNotice();
    content.notchWidth = 200;
    content.height = 38;
    NotchNoticeView view(content, nullptr);
    EXPECT_EQ(view.sizeHint(), QSize(160 + 200 + 160, 38));
    EXPECT_DOUBLE_EQ(view.messageRect().right(), 160 - 14.0) << "the message hugs the notch";
    EXPECT_EQ(view.gapRect(), QRectF(160, 0, 200, 38));
    EXPECT_DOUBLE_EQ(view.rightContentRect().left(), 160 + 200 + 14.0);
}

TEST(NotchNoticeViewTest, ALongMessageIsNeverCutShort)
{
    const QString message(200, QLatin1Char('W'));
    NotchNoticeView view(symbolNotice(message), nullptr);
    EXPECT_DOUBLE_EQ(view.messageRect().width(), NotchNoticeView::messageWidth(message));
    EXPECT_GE(view.sizeHint().width(), int(16 + NotchNoticeView::messageWidth(message) + 8 + 20 + 16));
}

TEST(NotchNoticeViewTest, KeysReplaceTheSymbolWhateverItsName)
{
    auto content = symbolNotice();
    content.keys = {QStringLiteral("\u2318"), QStringLiteral("\u21E7"), QStringLiteral("V")};
    NotchNoticeView view(content, nullptr);
    EXPECT_FALSE(view.showsSymbol());
    const auto caps = view.keycapRects();
    ASSERT_EQ(caps.size(), 3);
    EXPECT_DOUBLE_EQ(caps[1].left() - caps[0].right(), 3.0);
    EXPECT_DOUBLE_EQ(view.rightContentRect().width(), 3 * 22 + 2 * 3.0);
    EXPECT_EQ(view.accessibleDescription(), QStringLiteral("\u2318 \u21E7 V"));
}

TEST(NotchNoticeViewTest, WithReducedMotionItIsFullyThereInItsFirstFrame)
{
    vl::support::ManualScheduler scheduler;
    NotchNoticeView view(symbolNotice(), &scheduler);
    EXPECT_FALSE(view.isShown());
    view.show();
    EXPECT_TRUE(view.isShown());
    EXPECT_EQ(view.horizontalScale(), 1.0);
    EXPECT_EQ(view.contentOpacity(), 1.0);
    EXPECT_FALSE(view.isAnimating());

    // Square at the top, rounded at the bottom.
    const QImage image = view.grab().toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, 0)), 255);
    EXPECT_EQ(qAlpha(image.pixel(0, image.height() - 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
}

TEST(NotchNoticeViewTest, OtherwiseItGrowsFrom60PercentOnASpringAndTheSymbolBouncesOnce)
{
    vl::support::ManualScheduler scheduler;
    auto content = symbolNotice();
    content.reduceMotion = false;
    NotchNoticeView view(content, &scheduler);
    view.show();
    EXPECT_TRUE(view.isShown());
    EXPECT_DOUBLE_EQ(view.horizontalScale(), 0.6);
    EXPECT_EQ(view.contentOpacity(), 0.0);
    EXPECT_TRUE(view.isAnimating());

    double previousScale = view.horizontalScale();
    bool grew = false;
    double largestSymbol = 1;
    for (int frame = 0; frame < 10; ++frame) {
        scheduler.advance(16ms);
        grew = grew || view.horizontalScale() > previousScale;
        previousScale = view.horizontalScale();
        largestSymbol = std::max(largestSymbol, view.symbolScale());
    }
    EXPECT_TRUE(grew);
    EXPECT_GT(view.contentOpacity(), 0.9);
    EXPECT_GT(largestSymbol, 1.1);

    scheduler.advance(600ms);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.horizontalScale(), 1.0);
    EXPECT_EQ(view.contentOpacity(), 1.0);
    EXPECT_EQ(view.symbolScale(), 1.0);

    // Shown once, never again: hiding and showing starts no new spring.
    view.hide();
    view.show();
    EXPECT_FALSE(view.isAnimating());
}

} // namespace
