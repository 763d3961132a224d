// The notice presenter: numbering, replacing, timed fades in virtual time, the notch claim and
// the keyed waiting list, geometry and wing widths.
#include "framework/notices/notch_notices.h"

#include "platform/ui/accessibility_announcer.h"
#include "platform/ui/system_color.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using vl::app::NotchCoachPresentation;
using vl::app::NotchGeometry;
using vl::app::NotchNotices;
using vl::app::NotchNoticeView;
using vl::app::NotchScreen;
using vl::platform::AnnouncementPriority;
using vl::platform::SystemColor;
using vl::platform::systemColor;

namespace {

const QColor red = systemColor(SystemColor::red, true);
const QColor green = NotchNotices::noticeGreen();

class NotchNoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NotchNotices::Environment environment;
        environment.scheduler = &scheduler;
        environment.clock = &scheduler;
        environment.mainScreen = [this] { return screen; };
        environment.reduceMotion = [] { return true; };
        environment.applicationIcon = [this](const QString& name) { return name == runningApp ? appIcon : QIcon(); };
        environment.announcer = &announcer;
        notices = std::make_unique<NotchNotices>(environment);
    }

    void advance(std::chrono::milliseconds duration) { scheduler.advance(duration); }

    bool isOnScreen() const { return notices->panel() && notices->panel()->isVisible(); }
    double opacity() const { return notices->panel()->windowOpacity(); }
    QString shownMessage() const
    {
        auto* view = qobject_cast<NotchNoticeView*>(notices->shownView());
        return view ? view->content().message : QString();
    }

    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedAccessibilityAnnouncer announcer;
    std::optional<NotchScreen> screen = NotchScreen{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)};
    QString runningApp = QStringLiteral("Files");
    QIcon appIcon = QIcon(QPixmap(16, 16));
    std::unique_ptr<NotchNotices> notices;
};

TEST_F(NotchNoticesTest, NumbersEachNoticeAndANewOneReplacesTheOldAtOnce)
{
    const auto first = notices->notify(QStringLiteral("Copied"), QStringLiteral("doc.on.doc"), red);
    advance(1000ms);
    const auto second = notices->notify(QStringLiteral("Saved"), QStringLiteral("checkmark"), red);

    ASSERT_TRUE(first && second);
    EXPECT_EQ(*second, *first + 1);
    EXPECT_EQ(notices->shownNotice(), second);
    EXPECT_EQ(notices->noticesShown(), 2);
    EXPECT_EQ(shownMessage(), QStringLiteral("Saved"));
    EXPECT_EQ(notices->panel()->findChildren<NotchNoticeView*>().size(), 1) << "the first view is dropped";

    // The first notice's 3 seconds end at 3 s: its timer must not hide the second.
    advance(2500ms);
    EXPECT_TRUE(isOnScreen());
    EXPECT_EQ(opacity(), 1.0);
    EXPECT_FALSE(notices->isFading());
    // The second one's end at 4 s, faded out by 4.3 s.
    advance(1500ms);
    EXPECT_FALSE(isOnScreen());
    EXPECT_EQ(notices->shownNotice(), std::nullopt);
    EXPECT_EQ(notices->shownView(), nullptr);
}

struct DurationCase {
    const char* name;
    QColor tint;
    std::optional<double> given;
    std::chrono::milliseconds stays;
};

class NotchNoticeDurationTest : public NotchNoticesTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(NotchNoticeDurationTest, StaysItsDurationThenFadesOutInAThirdOfASecond)
{
    const DurationCase& c = GetParam();
    notices->notify(QStringLiteral("Notice"), QStringLiteral("info.circle"), c.tint, std::nullopt, c.given);

    advance(c.stays - 1ms);
    EXPECT_TRUE(isOnScreen());
    EXPECT_EQ(opacity(), 1.0);
    EXPECT_FALSE(notices->isFading());

    advance(1ms + 30ms);
    EXPECT_TRUE(notices->isFading());
    EXPECT_LT(opacity(), 1.0);
    EXPECT_GT(opacity(), 0.0);
    EXPECT_TRUE(notices->shownNotice().has_value()) << "still shown while it fades";

    // The fade ends exactly 300 ms after the notice's time ran out, not a step sooner or later.
    advance(269ms);
    EXPECT_TRUE(isOnScreen());
    EXPECT_GT(opacity(), 0.0);
    EXPECT_TRUE(notices->shownNotice().has_value());
    advance(1ms);
    EXPECT_FALSE(isOnScreen());
    EXPECT_EQ(notices->shownNotice(), std::nullopt);
    EXPECT_EQ(notices->shownView(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Durations, NotchNoticeDurationTest,
                         ::testing::Values(DurationCase{"GreenDefault", green, std::nullopt, 1600ms},
                                           DurationCase{"LightGreenDefault", systemColor(SystemColor::green, false),
                                                        std::nullopt, 1600ms},
                                           DurationCase{"OtherDefault", red, std::nullopt, 3000ms},
                                           DurationCase{"Given", green, 5.0, 5000ms}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotchNoticesTest, ANoticeShownDuringTheFadeStaysForItsOwnDuration)
{
    notices->notify(QStringLiteral("First"), QStringLiteral("info.circle"), red);
    advance(3150ms);
    ASSERT_TRUE(notices->isFading());
    ASSERT_LT(opacity(), 1.0);

    const auto second = notices->notify(QStringLiteral("Second"), QStringLiteral("info.circle"), red);
    EXPECT_EQ(opacity(), 1.0);
    EXPECT_FALSE(notices->isFading());

    // Past the point where the first fade would have completed.
    advance(300ms);
    EXPECT_TRUE(isOnScreen());
    EXPECT_EQ(opacity(), 1.0);
    EXPECT_EQ(notices->shownNotice(), second);
    EXPECT_EQ(shownMessage(), QStringLiteral("Second"));

    advance(2700ms - 1ms); // 3 s after the second notice, less one millisecond
    EXPECT_EQ(opacity(), 1.0);
    advance(1ms + 300ms);
    EXPECT_FALSE(isOnScreen());
}

TEST_F(NotchNoticesTest, AnInfiniteNoticeStaysUntilDismissed)
{
    const auto number =
        notices->notify(QStringLiteral("Recording"), QStringLiteral("record.circle"), red, std::nullopt, INFINITY);
    advance(3600s);
    EXPECT_TRUE(isOnScreen());
    EXPECT_EQ(notices->shownNotice(), number);
    EXPECT_FALSE(notices->hasPendingHide());

    notices->dismiss();
    EXPECT_FALSE(isOnScreen());
    EXPECT_EQ(notices->shownNotice(), std::nullopt);
    EXPECT_EQ(notices->noticesShown(), 1) << "dismissing never lowers the count";
}

TEST_F(NotchNoticesTest, AnnouncesEachNoticeAtHighPriority)
{
    notices->notify(QStringLiteral("Copied to Clipboard"), QStringLiteral("doc.on.clipboard"), green);
    ASSERT_EQ(announcer.announcements().size(), 1);
    EXPECT_EQ(announcer.announcements().first(),
              (vl::platform::Announcement{QStringLiteral("Copied to Clipboard"), AnnouncementPriority::high}));
}

TEST_F(NotchNoticesTest, ShowsNothingWithoutAScreen)
{
    screen.reset();
    EXPECT_EQ(notices->notify(QStringLiteral("Lost"), QStringLiteral("info.circle"), red), std::nullopt);
    EXPECT_EQ(notices->noticesShown(), 0);
    EXPECT_TRUE(announcer.announcements().isEmpty());
}

TEST_F(NotchNoticesTest, ThePanelHangsFromTheTopCentreAndLetsEveryClickThrough)
{
    notices->notify(QStringLiteral("Centred"), QStringLiteral("info.circle"), red);
    QWidget* panel = notices->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), QStringLiteral("paletteHUD"));
    const Qt::WindowFlags flags = panel->windowFlags();
    for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                      Qt::WindowTransparentForInput, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));

    const QWidget* view = notices->shownView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(panel->size(), view->sizeHint());
    EXPECT_EQ(panel->geometry().top(), 0);
    EXPECT_NEAR(panel->geometry().left() + panel->width() / 2.0, 960.0, 0.5);
    EXPECT_EQ(panel->height(), 32) << "as high as the top panel";
}

TEST_F(NotchNoticesTest, AShortcutGivesKeycapsAndTextThatDoesNotParseGivesTheSymbol)
{
    notices->notify(QStringLiteral("Pasted"), QStringLiteral("doc.on.clipboard"), red,
                    QStringLiteral("\u21E7\u2318V"));
    auto* keyed = qobject_cast<NotchNoticeView*>(notices->shownView());
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->content().keys, (QStringList{QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("V")}));
    EXPECT_FALSE(keyed->showsSymbol());
    EXPECT_EQ(keyed->content().wingWidth,
              NotchNotices::wingWidth(NotchNoticeView::messageWidth(QStringLiteral("Pasted")), 3));

    notices->notify(QStringLiteral("Pasted"), QStringLiteral("doc.on.clipboard"), red, QStringLiteral("not a key"));
    auto* symbol = qobject_cast<NotchNoticeView*>(notices->shownView());
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(symbol->content().keys.isEmpty());
    EXPECT_TRUE(symbol->showsSymbol());
}

// ---- the notch claim and the waiting list ------------------------------------------------

TEST_F(NotchNoticesTest, WhileClaimedANoticeIsDroppedNotQueued)
{
    QObject owner;
    notices->claimNotch(&owner);
    EXPECT_EQ(notices->notify(QStringLiteral("Dropped"), QStringLiteral("info.circle"), red), std::nullopt);
    EXPECT_EQ(notices->noticesShown(), 0);
    EXPECT_TRUE(notices->waitingSources().isEmpty());

    notices->releaseNotch(&owner);
    EXPECT_FALSE(isOnScreen()) << "nothing was filed, so nothing shows on release";
}

TEST_F(NotchNoticesTest, ClaimingTakesTheShownNoticeDownAtOnceAndRunsTheClaimAction)
{
    int claims = 0;
    notices->onClaim = [&] { ++claims; };
    notices->notify(QStringLiteral("Shown"), QStringLiteral("info.circle"), red);
    QObject owner;
    notices->claimNotch(&owner);
    EXPECT_FALSE(isOnScreen());
    EXPECT_EQ(notices->shownNotice(), std::nullopt);
    EXPECT_FALSE(notices->hasPendingHide());
    EXPECT_EQ(claims, 1);
}

TEST_F(NotchNoticesTest, OnlyTheLatestWaitingEntryOfASourceRunsOnRelease)
{
    QObject owner;
    notices->claimNotch(&owner);
    QStringList ran;
    double waitedByTimer = -1;
    notices->waitForNotch(QStringLiteral("timer"), [&](double) { ran << QStringLiteral("timer-old"); });
    advance(2000ms);
    notices->waitForNotch(QStringLiteral("dictation"), [&](double) { ran << QStringLiteral("dictation"); });
    notices->waitForNotch(QStringLiteral("timer"), [&](double waited) {
        ran << QStringLiteral("timer-new");
        waitedByTimer = waited;
    });
    EXPECT_EQ(notices->waitingSources(), (QStringList{QStringLiteral("dictation"), QStringLiteral("timer")}));
    advance(1500ms);

    notices->releaseNotch(&owner);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("dictation"), QStringLiteral("timer-new")}));
    EXPECT_DOUBLE_EQ(waitedByTimer, 1.5);
    EXPECT_FALSE(notices->isNotchClaimed());
    EXPECT_TRUE(notices->waitingSources().isEmpty());
}

TEST_F(NotchNoticesTest, AReleaseByAnotherObjectChangesNothing)
{
    QObject owner;
    QObject stranger;
    notices->claimNotch(&owner);
    bool ran = false;
    notices->waitForNotch(QStringLiteral("timer"), [&](double) { ran = true; });
    notices->releaseNotch(&stranger);
    EXPECT_TRUE(notices->isNotchClaimed());
    EXPECT_FALSE(ran);
    EXPECT_EQ(notices->waitingSources(), QStringList{QStringLiteral("timer")});
}

TEST_F(NotchNoticesTest, AWaitWhileTheNotchIsFreeRunsAtOnce)
{
    bool ran = false;
    notices->waitForNotch(QStringLiteral("timer"), [&](double) { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(notices->waitingSources().isEmpty());
}

TEST_F(NotchNoticesTest, AnOwnerThatGoesAwayReleasesWhatWaitedForIt)
{
    auto owner = std::make_unique<QObject>();
    notices->claimNotch(owner.get());
    QStringList shown;
    notices->waitForNotch(QStringLiteral("timer"), [&](double) {
        shown << QStringLiteral("timer");
        notices->notify(QStringLiteral("Timer done"), QStringLiteral("timer"), red);
    });

    owner.reset();
    EXPECT_FALSE(notices->isNotchClaimed());
    EXPECT_EQ(shown, QStringList{QStringLiteral("timer")});
    EXPECT_TRUE(isOnScreen());
    EXPECT_EQ(shownMessage(), QStringLiteral("Timer done"));
}

TEST_F(NotchNoticesTest, AReplacedOwnerGoingAwayDoesNotFreeTheNewOwnersClaim)
{
    auto first = std::make_unique<QObject>();
    QObject second;
    notices->claimNotch(first.get());
    notices->claimNotch(&second);
    bool ran = false;
    notices->waitForNotch(QStringLiteral("timer"), [&](double) { ran = true; });
    first.reset();
    EXPECT_TRUE(notices->isNotchClaimed());
    EXPECT_FALSE(ran);
    notices->releaseNotch(&second);
    EXPECT_TRUE(ran);
}

// ---- coach hints -----------------------------------------------------------------------------

TEST_F(NotchNoticesTest, ACoachHintUsesTheCoachViewWithTheRunningApplicationsIcon)
{
    QIcon iconSeen;
    notices->makeCoachView = [&](const NotchCoachPresentation& presentation, const QIcon& icon, double, double height) {
        iconSeen = icon;
        auto* view = new QWidget();
        view->setObjectName(QStringLiteral("coach.") + presentation.action);
        view->setFixedSize(200, int(height));
        return view;
    };
    notices->showCoachTip({QStringLiteral("New Tab"), runningApp, {QStringLiteral("\u2318"), QStringLiteral("T")},
                           QStringLiteral("New Tab, Command T")},
                          4.0);
    EXPECT_TRUE(notices->isShowingCoach());
    EXPECT_FALSE(iconSeen.isNull());
    ASSERT_NE(notices->shownView(), nullptr);
    EXPECT_EQ(notices->shownView()->objectName(), QStringLiteral("coach.New Tab"));
    EXPECT_EQ(announcer.announcements().last().text, QStringLiteral("New Tab, Command T"));

    notices->showCoachTip({QStringLiteral("Close"), QStringLiteral("Not Running"), {}, QStringLiteral("Close")}, 4.0);
    EXPECT_TRUE(iconSeen.isNull()) << "an application that is not running gives no icon";

    notices->notify(QStringLiteral("Notice"), QStringLiteral("info.circle"), red);
    EXPECT_FALSE(notices->isShowingCoach()) << "a notice replaces the hint";
}

TEST_F(NotchNoticesTest, WithoutACoachViewAHintShowsAsANoticeOfTheActionAndKeys)
{
    notices->showCoachTip({QStringLiteral("Reopen Tab"), runningApp,
                           {QStringLiteral("\u21E7"), QStringLiteral("\u2318"), QStringLiteral("T")},
                           QStringLiteral("Reopen Tab")},
                          4.0);
    auto* view = qobject_cast<NotchNoticeView*>(notices->shownView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->content().message, QStringLiteral("Reopen Tab"));
    EXPECT_EQ(view->content().keys, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("T")}))
        << "another application's Command is its Ctrl";
    EXPECT_TRUE(notices->isShowingCoach());
    advance(4300ms);
    EXPECT_FALSE(notices->isShowingCoach());
}

TEST_F(NotchNoticesTest, AClaimedNotchShowsNoCoachHint)
{
    QObject owner;
    notices->claimNotch(&owner);
    notices->showCoachTip({QStringLiteral("New Tab"), runningApp, {}, QStringLiteral("New Tab")}, 4.0);
    EXPECT_FALSE(notices->isShowingCoach());
    EXPECT_EQ(notices->noticesShown(), 0);
}

using NotchNoticesDeathTest = NotchNoticesTest;

TEST_F(NotchNoticesDeathTest, IsUsedOnTheMainThreadOnly)
{
    EXPECT_DEATH(
        {
            std::thread other([&] { notices->waitForNotch(QStringLiteral("timer"), [](double) {}); });
            other.join();
        },
        "must be called on the main thread");
}

// ---- geometry ---------------------------------------------------------------------------------

struct GeometryCase {
    const char* name;
    NotchScreen screen;
    NotchGeometry expected;
};

class NotchGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(NotchGeometryTest, ComputesNotchWidthAndHeight)
{
    EXPECT_EQ(NotchGeometry::of(GetParam().screen), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, NotchGeometryTest,
    ::testing::Values(
        GeometryCase{"NoPanel", {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)}, {0, 28}},
        GeometryCase{"LowPanel", {QRect(0, 0, 1920, 1080), QRect(0, 24, 1920, 1056)}, {0, 28}},
        GeometryCase{"HighPanel", {QRect(1920, 0, 2560, 1440), QRect(1920, 40, 2560, 1400)}, {0, 40}},
        GeometryCase{"Notched",
                     {QRect(0, 0, 1728, 1117), QRect(0, 24, 1728, 1093), 38, QRectF(0, 0, 764, 38),
                      QRectF(964, 0, 764, 38)},
                     {200, 38}},
        GeometryCase{"NotchedTallMenuBar",
                     {QRect(0, 0, 1728, 1117), QRect(0, 44, 1728, 1073), 38, QRectF(0, 0, 764, 38),
                      QRectF(964, 0, 764, 38)},
                     {200, 44}},
        GeometryCase{"OverlappingAreas",
                     {QRect(0, 0, 1728, 1117), QRect(0, 24, 1728, 1093), 38, QRectF(0, 0, 900, 38),
                      QRectF(800, 0, 928, 38)},
                     {0, 38}},
        GeometryCase{"AreasWithoutInset",
                     {QRect(0, 0, 1728, 1117), QRect(0, 24, 1728, 1093), 0, QRectF(0, 0, 764, 38),
                      QRectF(964, 0, 764, 38)},
                     {0, 28}},
        GeometryCase{"InsetWithoutAreas", {QRect(0, 0, 1728, 1117), QRect(0, 24, 1728, 1093), 38}, {0, 38}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotchNoticeWingWidthTest, TakesTheWiderOfMessageAndRightContentPlus32)
{
    EXPECT_EQ(NotchNotices::wingWidth(74.0, 3), 107.0);
    EXPECT_EQ(NotchNotices::wingWidth(50.2, 0), 83.0);
    EXPECT_EQ(NotchNotices::wingWidth(10.0, 0), 52.0);
    EXPECT_EQ(NotchNotices::wingWidth(120.0, 3), 152.0);
}

} // namespace
