// The alarm: the card on a real offscreen panel, the announcement, and the ring loop every 2.5
// seconds in virtual time, with the application's notice presenter as the owner of the notch
// (another feature claiming it silences the alarm; what waits runs when it is released).
#include "capabilities/timers/system_timer_alerts.h"

#include "framework/notices/notch_notices.h"
#include "capabilities/timers/timer_alarm_card.h"
#include "platform/ui/accessibility_announcer.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using vl::timers::SystemTimerAlerts;
using vl::timers::TimerAlarm;
using vl::timers::TimerAlarmCard;

namespace {

const TimerAlarm teaRings{QStringLiteral("tea finished"), QStringLiteral("25 min · ended at 10:00"), true, true};
const TimerAlarm twoTimers{QStringLiteral("2 timers finished"), QStringLiteral("tea, eggs"), true, false};
const TimerAlarm silent{QStringLiteral("eggs finished"), QStringLiteral("7 min · ended at 09:58"), false, true};

class SystemTimerAlertsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::app::NotchNotices::Environment notchEnvironment;
        notchEnvironment.scheduler = &scheduler;
        notchEnvironment.clock = &scheduler;
        notchEnvironment.mainScreen = [] {
            return std::optional<vl::app::NotchScreen>(vl::app::NotchScreen{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)});
        };
        notchEnvironment.announcer = &announcer;
        notices = std::make_unique<vl::app::NotchNotices>(notchEnvironment);

        SystemTimerAlerts::Environment environment;
        environment.notch = notices.get();
        environment.notchQueue = notices.get();
        environment.scheduler = &scheduler;
        environment.playSound = [this] { ++plays; };
        environment.stopSound = [this] { ++stops; };
        environment.announcer = &announcer;
        environment.mainScreenArea = [] { return std::optional<QRect>(QRect(0, 32, 1920, 1048)); };
        alerts = std::make_unique<SystemTimerAlerts>(environment);
        // What the composition root wires: claiming the notch cuts the alarm's sound off.
        notices->onClaim = [weak = QPointer<SystemTimerAlerts>(alerts.get())] {
            if (weak)
                weak->stopSound();
        };
    }

    void raise(const TimerAlarm& alarm)
    {
        alerts->raise(alarm, [this] { ++stopClicks; }, [this] { ++repeatClicks; });
    }
    QStringList announced() const
    {
        QStringList texts;
        for (const auto& announcement : announcer.announcements()) {
            EXPECT_EQ(announcement.priority, vl::platform::AnnouncementPriority::high);
            texts.append(announcement.text);
        }
        return texts;
    }
    bool cardOnScreen() const { return alerts->panel() && alerts->panel()->isVisible() && alerts->card(); }

    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedAccessibilityAnnouncer announcer;
    std::unique_ptr<vl::app::NotchNotices> notices;
    std::unique_ptr<SystemTimerAlerts> alerts;
    QObject dictationIndicator;
    int plays = 0;
    int stops = 0;
    int stopClicks = 0;
    int repeatClicks = 0;
};

TEST_F(SystemTimerAlertsTest, ARingingAlarmIsShownAnnouncedAndRingsEveryTwoAndAHalfSecondsUntilStopped)
{
    raise(teaRings);
    EXPECT_TRUE(cardOnScreen());
    EXPECT_EQ(announced(), QStringList{QStringLiteral(
                               "tea finished. 25 min · ended at 10:00. Click Stop, or open Timers, to stop it.")});
    EXPECT_TRUE(alerts->isRinging());
    EXPECT_EQ(plays, 1);
    scheduler.advance(2499ms);
    EXPECT_EQ(plays, 1);
    scheduler.advance(1ms);
    EXPECT_EQ(plays, 2);
    scheduler.advance(25s);
    EXPECT_EQ(plays, 12);

    alerts->stop();
    EXPECT_FALSE(alerts->isRaised());
    EXPECT_FALSE(alerts->isRinging());
    EXPECT_GE(stops, 1);
    EXPECT_FALSE(alerts->panel()->isVisible());
    scheduler.advance(1min);
    EXPECT_EQ(plays, 12);
}

TEST_F(SystemTimerAlertsTest, WhileAnotherFeatureHoldsTheNotchTheCardShowsButAnnouncementAndSoundWait)
{
    notices->claimNotch(&dictationIndicator);
    raise(teaRings);
    EXPECT_TRUE(cardOnScreen());
    EXPECT_TRUE(announced().isEmpty());
    EXPECT_EQ(plays, 0);
    EXPECT_EQ(notices->waitingSources(), QStringList{QStringLiteral("timer")});
    scheduler.advance(10s);
    EXPECT_EQ(plays, 0);

    notices->releaseNotch(&dictationIndicator);
    EXPECT_EQ(announced().size(), 1);
    EXPECT_EQ(plays, 1);
    scheduler.advance(2500ms);
    EXPECT_EQ(plays, 2);
}

TEST_F(SystemTimerAlertsTest, ClaimingTheNotchCutsTheSoundAndSkipsFiringsUntilItIsFree)
{
    raise(teaRings);
    scheduler.advance(1s);
    const int stopsBefore = stops;
    notices->claimNotch(&dictationIndicator);
    EXPECT_EQ(stops, stopsBefore + 1);
    scheduler.advance(5s); // firings at 2.5 s and 5 s are skipped
    EXPECT_EQ(plays, 1);
    EXPECT_TRUE(alerts->isRinging());
    notices->releaseNotch(&dictationIndicator);
    EXPECT_EQ(plays, 1); // the loop goes on at its next firing, not at the release
    scheduler.advance(2500ms);
    EXPECT_EQ(plays, 2);
}

TEST_F(SystemTimerAlertsTest, StoppingWhileTheAnnouncementWaitsLeavesNothingForTheRelease)
{
    notices->claimNotch(&dictationIndicator);
    raise(teaRings);
    alerts->stop();
    EXPECT_FALSE(cardOnScreen());
    notices->releaseNotch(&dictationIndicator);
    EXPECT_TRUE(announced().isEmpty());
    scheduler.advance(10s);
    EXPECT_EQ(plays, 0);
}

TEST_F(SystemTimerAlertsTest, ASecondRingingAlarmReplacesTheCardButKeepsOneSoundLoop)
{
    raise(teaRings);
    scheduler.advance(1s);
    raise(twoTimers);
    EXPECT_EQ(alerts->card()->alarm(), twoTimers);
    EXPECT_EQ(alerts->card()->titleLabel()->text(), QStringLiteral("2 timers finished"));
    EXPECT_EQ(announced().size(), 2);
    EXPECT_EQ(plays, 1);
    scheduler.advance(1500ms); // 2.5 s after the first ring
    EXPECT_EQ(plays, 2);
    scheduler.advance(2500ms);
    EXPECT_EQ(plays, 3);

    // A silent raise never stops a running loop.
    raise(silent);
    scheduler.advance(2500ms);
    EXPECT_EQ(plays, 4);
}

TEST_F(SystemTimerAlertsTest, ASilentAlarmIsShownAndAnnouncedWithoutSound)
{
    raise(silent);
    EXPECT_TRUE(cardOnScreen());
    EXPECT_FALSE(alerts->card()->isRingingEffectActive());
    EXPECT_EQ(announced().size(), 1);
    EXPECT_FALSE(alerts->isRinging());
    scheduler.advance(10s);
    EXPECT_EQ(plays, 0);
}

TEST_F(SystemTimerAlertsTest, TheCardsButtonsRunTheirActionsAndNeverTakeTheAlarmDownThemselves)
{
    raise(teaRings);
    TimerAlarmCard* card = alerts->card();
    ASSERT_NE(card->repeatButton(), nullptr);
    EXPECT_EQ(card->repeatButton()->objectName(), QStringLiteral("timerAlarm.repeat"));
    EXPECT_EQ(card->stopButton()->objectName(), QStringLiteral("timerAlarm.stop"));
    EXPECT_TRUE(card->isRingingEffectActive());
    QTest::mouseClick(card->repeatButton(), Qt::LeftButton);
    QTest::mouseClick(card->stopButton(), Qt::LeftButton);
    EXPECT_EQ(repeatClicks, 1);
    EXPECT_EQ(stopClicks, 1);
    EXPECT_TRUE(alerts->isRaised());

    raise(twoTimers);
    EXPECT_EQ(alerts->card()->repeatButton(), nullptr);
    EXPECT_EQ(alerts->card()->findChildren<QPushButton*>().size(), 1);
}

TEST_F(SystemTimerAlertsTest, StopFromTheCardsOwnButtonTakesTheCardDown)
{
    // What the module does: its Stop action stops the alerts, from inside the button's click.
    alerts->raise(teaRings, [this] { alerts->stop(); }, {});
    QTest::mouseClick(alerts->card()->stopButton(), Qt::LeftButton);
    EXPECT_FALSE(alerts->isRaised());
    EXPECT_EQ(alerts->card(), nullptr);
    EXPECT_FALSE(alerts->panel()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    scheduler.advance(5s);
    EXPECT_EQ(plays, 1);
    // The panel is kept for the next alarm.
    QWidget* panel = alerts->panel();
    raise(silent);
    EXPECT_EQ(alerts->panel(), panel);
    EXPECT_TRUE(cardOnScreen());
}

TEST_F(SystemTimerAlertsTest, TheCardIsCentredTwelveBelowTheTopOfTheFreeArea)
{
    raise(teaRings);
    QWidget* panel = alerts->panel();
    EXPECT_EQ(panel->objectName(), QStringLiteral("timerAlarm"));
    EXPECT_EQ(panel->geometry().top(), 32 + 12);
    EXPECT_NEAR(panel->geometry().center().x(), 960, 1);
    EXPECT_EQ(alerts->card()->accessibleName(), QStringLiteral("Timer alarm. Click Stop, or open Timers, to stop it."));
    const QString picture = qEnvironmentVariable("VL_TIMERS_SCREENSHOT");
    if (!picture.isEmpty())
        panel->grab().save(picture);
}

TEST_F(SystemTimerAlertsTest, StopWithoutAnAlarmIsHarmless)
{
    alerts->stop();
    EXPECT_FALSE(alerts->isRaised());
    EXPECT_EQ(alerts->panel(), nullptr);
    raise(silent);
    alerts->stop();
    alerts->stop();
    EXPECT_FALSE(alerts->panel()->isVisible());
}

TEST(SystemTimerAlertsWithoutCard, AnAlarmWithoutCardStillSpeaksAndRings)
{
    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedAccessibilityAnnouncer announcer;
    int plays = 0;
    SystemTimerAlerts::Environment environment;
    environment.scheduler = &scheduler;
    environment.playSound = [&] { ++plays; };
    environment.presentsCard = false;
    environment.announcer = &announcer;
    SystemTimerAlerts alerts(environment);
    alerts.raise(teaRings, {}, {});
    EXPECT_EQ(alerts.panel(), nullptr);
    EXPECT_EQ(announcer.announcements().size(), 1);
    scheduler.advance(5s);
    EXPECT_EQ(plays, 3);
}

} // namespace
