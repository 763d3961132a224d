// The coach's hint as the program shows it, on an X server with openbox and no compositing
// manager: three hints whose texts and keys differ in length, each shown through the program's
// notice panel (cut to its drawing), read back from the screen. Every key shows whole: inside the
// panel and its cut, clear of the texts, with its letters drawn at both of its ends.
#include "app/x11/desktop_test.h"
#include "capabilities/coach/hint/notch_coach_view.h"
#include "capabilities/coach/shortcut_coach_module.h"
#include "framework/notices/notch_notices.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/linux/x11_overlay_window_system.h"
#include "shortcuts/coaching_event.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QUuid>

#include <vector>

namespace vl::test {
namespace {

const QColor kHintBackdrop(0x33, 0x66, 0xaa);

class CoachHintX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), kHintBackdrop.name()});
    }
    void TearDown() override
    {
        platform::setDesktopCompositingProbe({});
        DesktopTest::TearDown();
        QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-def")});
    }
};

// How many light pixels (letters) lie in a column band of the picture.
int lightPixels(const QImage& picture, const QRect& band)
{
    int light = 0;
    for (int y = std::max(0, band.top()); y <= std::min(picture.height() - 1, band.bottom()); ++y)
        for (int x = std::max(0, band.left()); x <= std::min(picture.width() - 1, band.right()); ++x)
            light += qGray(picture.pixel(x, y)) > 170 ? 1 : 0;
    return light;
}

TEST_F(CoachHintX11Test, EveryKeyOfAHintShowsWhole)
{
    // This process asks the X server as the program does, and shows the program's notice panel
    // with the coach's own hint.
    platform::setDesktopCompositingProbe(platform::x11DisplayComposites);
    ASSERT_FALSE(platform::desktopComposites()) << "a compositing manager runs on the test's display";
    support::ManualScheduler scheduler;
    app::NotchNotices::Environment noticeEnvironment;
    noticeEnvironment.scheduler = &scheduler;
    noticeEnvironment.clock = &scheduler;
    app::NotchNotices notices(noticeEnvironment);
    notices.makeCoachView = [&notices, &scheduler](const app::NotchCoachPresentation& presentation, const QIcon& icon,
                                                   double notchWidth, double height) {
        return coach::NotchCoachView::make(presentation, icon, notchWidth, height, &scheduler, notices.reducesMotion());
    };

    const struct {
        const char* name;
        QString application, action, shortcut;
        QStringList keys;
    } hints[] = {
        {"select_tab", QStringLiteral("Chromium Web Browser"), QStringLiteral("Select Tab 2"), QStringLiteral("⌘2"),
         {QStringLiteral("Ctrl"), QStringLiteral("2")}},
        {"save_as", QStringLiteral("Text Editor"), QStringLiteral("Save As…"), QStringLiteral("⇧⌘S"),
         {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("S")}},
        {"new_window", QStringLiteral("GTK Menu Probe"), QStringLiteral("New Window"), QStringLiteral("⌘N"),
         {QStringLiteral("Ctrl"), QStringLiteral("N")}},
    };
    for (const auto& hint : hints) {
        SCOPED_TRACE(hint.name);
        const shortcuts::CoachingEvent event{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), hint.application,
                                             hint.action, hint.shortcut, std::nullopt, shortcuts::LiveAXProvenance{},
                                             false};
        notices.showCoachTip(coach::ShortcutCoachModule::presentation(event), 60);
        QWidget* panel = notices.panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        auto* view = qobject_cast<coach::NotchCoachView*>(notices.shownView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->keys(), hint.keys);
        const QRect frame = panel->frameGeometry();
        const QRegion cut = panel->mask().isEmpty() ? QRegion(panel->rect()) : panel->mask();
        const QRectF texts = view->textRect();
        std::vector<QRect> caps;
        for (const QRectF& cap : view->keyRects())
            caps.push_back(QRectF(view->mapTo(panel, cap.topLeft().toPoint()), cap.size()).toAlignedRect());
        ASSERT_EQ(caps.size(), size_t(hint.keys.size()));
        const auto grab = [&] {
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // Each key's letters show in its left and right halves alike once the X server has drawn
        // the hint.
        const auto keysShow = [&](const QImage& shown) {
            for (const QRect& cap : caps) {
                const QRect inner = cap.adjusted(3, 4, -3, -4);
                const QRect rightHalf(inner.center().x(), inner.top(), inner.width() / 2, inner.height());
                if (lightPixels(shown, inner) <= 10 || lightPixels(shown, rightHalf) == 0)
                    return false;
            }
            return true;
        };
        QImage shown;
        QTest::qWaitFor(
            [&] {
                shown = grab();
                return keysShow(shown);
            },
            kTimeoutMs);
        saveScreenArea(frame.adjusted(-12, 0, 12, 12), QStringLiteral("coach_hint_whole_") + QString::fromUtf8(hint.name));
        EXPECT_TRUE(keysShow(shown)) << "a key's letters are not all on the screen";
        for (size_t index = 0; index < caps.size(); ++index) {
            EXPECT_TRUE(panel->rect().contains(caps[index])) << "key " << index << " lies outside the panel";
            EXPECT_TRUE(QRegion(caps[index]).subtracted(cut).isEmpty()) << "key " << index << " is cut off";
            EXPECT_FALSE(view->keyRects()[index].intersects(texts)) << "key " << index << " lies over the texts";
        }
        notices.dismiss();
    }
}

} // namespace
} // namespace vl::test
