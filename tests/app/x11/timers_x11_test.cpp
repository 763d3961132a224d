// Timers in the real executable, on an X server with a real window manager (openbox, started
// here): the hot key opens Quick Search and Ctrl+2 goes to the Timers tab, as a user does; "tea 1s"
// and Return start a timer named tea (written to the timers file), and when it ends its alarm card
// shows on screen; a long timer keeps running with the right remaining time across quitting and
// starting the program again. Each run gets its own home, configuration, data and runtime folders;
// screenshots of the card and of the tab go under the build folder for a person to look at.
#include "app/x11/desktop_test.h"
#include "core/capability.h"
#include "foundation/preference_migrations.h"
#include "platform/user_defaults.h"
#include "support/enum_names.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cmath>

namespace vl::test {
namespace {

// Seconds between 1970 and 2001, the epoch of the timers file's dates.
constexpr double kTimersFileEpoch = 978307200.0;

// The colours the Timers tab draws a running timer's ring in, and a finished timer's check and badge.
bool isTimerOrange(const QColor& colour)
{
    return colour.red() > 220 && colour.green() > 120 && colour.green() < 180 && colour.blue() < 60;
}

bool isTimerGreen(const QColor& colour)
{
    return colour.green() > 170 && colour.red() < 90 && colour.blue() > 60 && colour.blue() < 120;
}

// One timer as the program stored it.
struct StoredTimer {
    QString name;
    QString state; // "running", "paused" or "finished"
    QJsonObject payload;
};

class TimersX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        // Quick Search and Timers on, in their usual tab order (Search, Timers). Every capability
        // is known already: one the stored list has never seen would be turned on as new at launch
        // and take a tab before Timers.
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("timer")}, [](platform::UserDefaults& defaults) {
            QStringList known;
            for (const core::Capability capability : support::allCases<core::Capability>())
                known << core::toString(capability);
            defaults.set(foundation::PreferencesMigrations::knownCapabilitiesKey, known);
        });
    }

    // A window of the test's own in front, so that the panel has somewhere to come back from.
    void showFrontWindow()
    {
        front.setWindowTitle(QStringLiteral("timers front window"));
        front.resize(400, 300);
        showInFront(front);
    }

    // The hot key opens the panel; Ctrl+2 picks its second tab, Timers.
    void openTimersTab() { openTab(2); }

    // What the panel shows now; null when it has no window on screen.
    QImage panelPicture()
    {
        const auto window = activeWindow();
        const auto area = window ? windowGeometry(*window) : std::nullopt;
        if (!area || !panelHasKeyboard())
            return {};
        return QGuiApplication::primaryScreen()->grabWindow(0, area->x(), area->y(), area->width(), area->height()).toImage();
    }

    // Waits until the panel shows at least a few pixels of the colour and saves it as `name`.
    bool waitForPanelShowing(bool (*colour)(const QColor&), bool shows, const QString& name)
    {
        QImage picture;
        const bool seen = QTest::qWaitFor(
            [&] {
                picture = panelPicture();
                return !picture.isNull() && (countPixels(picture, colour) > 20) == shows;
            },
            kTimeoutMs);
        if (seen) {
            const auto window = activeWindow();
            const auto area = window ? windowGeometry(*window) : std::nullopt;
            if (area)
                saveScreenArea(*area, name);
        }
        return seen;
    }

    QByteArray timersFile() const
    {
        QFile file(home.filePath(QStringLiteral("data/Vellumet/timers/timers.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The timers the program wrote, in stored order.
    std::vector<StoredTimer> storedTimers() const
    {
        const QJsonDocument document = QJsonDocument::fromJson(timersFile());
        const QJsonArray list =
            document.isArray() ? document.array() : document.object().value(QStringLiteral("contents")).toArray();
        std::vector<StoredTimer> timers;
        for (const auto& value : list) {
            const QJsonObject timer = value.toObject();
            const QJsonObject state = timer.value(QStringLiteral("state")).toObject();
            const QString kind = state.keys().value(0);
            timers.push_back({timer.value(QStringLiteral("name")).toString(), kind, state.value(kind).toObject()});
        }
        return timers;
    }

    QStringList storedNames() const
    {
        QStringList names;
        for (const StoredTimer& timer : storedTimers())
            names << timer.name;
        return names;
    }

    // The one stored timer when it is named `name` and in `state`.
    std::optional<StoredTimer> onlyTimer(const QString& name, const QString& state) const
    {
        const auto timers = storedTimers();
        if (timers.size() == 1 && timers.front().name == name && timers.front().state == state)
            return timers.front();
        return std::nullopt;
    }

    static double now() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

    std::string diagnosis()
    {
        return "\ntimers: " + timersFile().toStdString() + "\nerrors: " + errors();
    }

    QWidget front;
};

TEST_F(TimersX11Test, ATimerTypedInTheTimersTabRunsAndItsAlarmCardShowsWhenItEnds)
{
    showFrontWindow();
    startApplication();
    openTimersTab();

    // "tea 1s" and Return start a one-second timer named tea.
    ASSERT_TRUE(type(QStringLiteral("tea 1s"), 30));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedNames() == QStringList{QStringLiteral("tea")}; }, kTimeoutMs))
        << "no timer named tea was stored" << diagnosis();
    // Starting it closes the panel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panelHasKeyboard(); }, kTimeoutMs)) << "the panel stayed open";

    // When it ends, its alarm card floats on screen.
    std::optional<qulonglong> card;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = visibleWindowNamed(QStringLiteral("tea finished"))).has_value(); },
                                kTimeoutMs))
        << "the alarm card never showed" << diagnosis();
    const auto area = windowGeometry(*card);
    ASSERT_TRUE(area);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LT(area->top(), screen.height() / 4) << "the card floats at the top of the screen";
    EXPECT_FALSE(saveScreenArea(area->adjusted(-8, -8, 8, 8), QStringLiteral("timers_alarm_card")).isEmpty());
    EXPECT_TRUE(onlyTimer(QStringLiteral("tea"), QStringLiteral("finished"))) << diagnosis();

    // Opening the Timers tab marks the finish seen: the card goes and the tab lists it as finished.
    openTimersTab();
    EXPECT_TRUE(waitForPanelShowing(isTimerGreen, true, QStringLiteral("timers_tab_finished"))) << diagnosis();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto timer = onlyTimer(QStringLiteral("tea"), QStringLiteral("finished"));
            return timer && timer->payload.value(QStringLiteral("seen")).toBool();
        },
        kTimeoutMs))
        << diagnosis();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !visibleWindowNamed(QStringLiteral("tea finished")); }, kTimeoutMs))
        << "the alarm card stayed";
}

TEST_F(TimersX11Test, ARunningTimerKeepsItsRemainingTimeAcrossQuittingAndStartingAgain)
{
    showFrontWindow();
    startApplication();
    openTimersTab();
    ASSERT_TRUE(type(QStringLiteral("tea 10m"), 30));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    std::optional<StoredTimer> started;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (started = onlyTimer(QStringLiteral("tea"), QStringLiteral("running"))).has_value(); },
                                kTimeoutMs))
        << diagnosis();
    const double endsAt = started->payload.value(QStringLiteral("endsAt")).toDouble() + kTimersFileEpoch;
    EXPECT_NEAR(endsAt - now(), 600.0, 30.0) << "a ten-minute timer ends ten minutes from now";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panelHasKeyboard(); }, kTimeoutMs)) << "the panel stayed open";

    // Quit through a second start with --quit, and start again.
    {
        QProcess quitter;
        quitter.setProcessEnvironment(environment);
        quitter.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {QStringLiteral("--quit")});
        ASSERT_TRUE(quitter.waitForFinished(kTimeoutMs));
        EXPECT_EQ(quitter.exitCode(), 0);
    }
    ASSERT_TRUE(application.waitForFinished(kTimeoutMs)) << "--quit did not end the program";
    startApplication();

    // Ended by the session's SIGTERM, and started again.
    application.terminate();
    ASSERT_TRUE(application.waitForFinished(kTimeoutMs)) << "SIGTERM did not end the program";
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << "the program quits on SIGTERM rather than dying";
    startApplication();

    // Still running towards the same end, as the Timers tab shows it (its ring in orange).
    const auto kept = onlyTimer(QStringLiteral("tea"), QStringLiteral("running"));
    ASSERT_TRUE(kept) << diagnosis();
    EXPECT_NEAR(kept->payload.value(QStringLiteral("endsAt")).toDouble() + kTimersFileEpoch, endsAt, 0.001);
    openTimersTab();
    ASSERT_TRUE(waitForPanelShowing(isTimerOrange, true, QStringLiteral("timers_tab_running"))) << diagnosis();

    // Return pauses the selected timer with what the running program counts as left: the end it
    // kept less the moment of the pause.
    const double before = now();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    std::optional<StoredTimer> paused;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (paused = onlyTimer(QStringLiteral("tea"), QStringLiteral("paused"))).has_value(); },
                                kTimeoutMs))
        << diagnosis();
    const double after = now();
    const double remaining = paused->payload.value(QStringLiteral("remaining")).toDouble();
    EXPECT_GE(remaining, endsAt - after - 0.5) << diagnosis();
    EXPECT_LE(remaining, endsAt - before + 0.5) << diagnosis();
    EXPECT_TRUE(waitForPanelShowing(isTimerOrange, false, QStringLiteral("timers_tab_paused"))) << diagnosis();
}

} // namespace
} // namespace vl::test
