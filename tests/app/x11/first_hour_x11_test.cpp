// A new user's first hour with the real executable on an X server that openbox manages and that
// no compositing manager draws: the first start puts the onboarding in front with the keyboard;
// the panel's gear, Ctrl+, and the "Vellumet Settings" command each open the settings window in
// front with the keyboard; a timer's alarm card and a notice are cut to their drawing, not drawn
// in black rectangles, and every key of a coach hint shows whole. The screenshots go under the
// build folder for a person to look at.
#include "app/x11/desktop_test.h"
#include "shortcuts/coaching_event.h"
#include "capabilities/coach/shortcut_coach_module.h"
#include "capabilities/coach/hint/notch_coach_view.h"
#include "core/capability.h"
#include "framework/notices/notch_notices.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/linux/x11_overlay_window_system.h"
#include "support/manual_scheduler.h"
#include "foundation/preference_migrations.h"
#include "platform/user_defaults.h"
#include "support/enum_names.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace vl::test {
namespace {

// The desktop's background, painted on the root window so that a black rectangle around a
// floating window cannot pass for the background.
const QColor kBackground(0x33, 0x66, 0xaa);

bool nearColour(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

bool isDark(const QColor& colour)
{
    return colour.lightness() < 40;
}

// The alarm card's orange.
bool isOrange(const QColor& c)
{
    return c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 80;
}

QImage screenArea(const QRect& area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The ids of the managed windows, bottom to top, by the window manager's word.
QList<qulonglong> stackingOrder()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!xprop.waitForFinished(5000))
        return {};
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput());
    QList<qulonglong> ids;
    const qsizetype hash = line.indexOf(u'#');
    if (hash < 0)
        return ids;
    for (const QString& part : line.mid(hash + 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qulonglong id = part.trimmed().toULongLong(&ok, 16);
        if (ok)
            ids.append(id);
    }
    return ids;
}

QString windowName(qulonglong window)
{
    return xdotoolOutputOnce({QStringLiteral("getwindowname"), QString::number(window)}).value_or(QString());
}

class FirstHourX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), kBackground.name()});
    }
    void TearDown() override
    {
        DesktopTest::TearDown();
        // The display's own background again, for the tests that come after on it.
        QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-def")});
    }

    // The program's notice panel, shown by this process, which asks the X server as the program
    // does (no compositing manager here).
    std::unique_ptr<app::NotchNotices> noticesWithoutCompositor(support::ManualScheduler& scheduler)
    {
        platform::setDesktopCompositingProbe(platform::x11DisplayComposites);
        EXPECT_FALSE(platform::desktopComposites()) << "a compositing manager runs on the test's display";
        app::NotchNotices::Environment noticeEnvironment;
        noticeEnvironment.scheduler = &scheduler;
        noticeEnvironment.clock = &scheduler;
        return std::make_unique<app::NotchNotices>(noticeEnvironment);
    }

    // The onboarding done, and every capability known, so that none is turned on as new at launch.
    void writeOnboardedSettings(const QStringList& capabilities)
    {
        writeSettings(capabilities, [](platform::UserDefaults& defaults) {
            QStringList known;
            for (const core::Capability capability : support::allCases<core::Capability>())
                known << core::toString(capability);
            defaults.set(foundation::PreferencesMigrations::knownCapabilitiesKey, known);
        });
    }

    // Whether the window with the keyboard is the program's settings window: a window of the
    // program with the settings' menu bar, not the panel.
    bool settingsWindowHasKeyboard()
    {
        const auto window = activeWindow();
        if (!window || !panelHasKeyboard() || window == panelWindow)
            return false;
        const auto frame = windowGeometry(*window);
        return frame && frame->width() >= 600 && frame->height() >= 500;
    }

    // Waits until the settings window has the keyboard; else saves the screen as `name` and says
    // which window has the keyboard.
    ::testing::AssertionResult waitForSettingsWindow(const QString& name)
    {
        if (QTest::qWaitFor([&] { return settingsWindowHasKeyboard(); }, kTimeoutMs))
            return ::testing::AssertionSuccess();
        saveScreenArea(QGuiApplication::primaryScreen()->geometry(), name);
        const auto window = activeWindow();
        return ::testing::AssertionFailure() << "the window with the keyboard is \""
                                             << (window ? windowName(*window).toStdString() : std::string("none"))
                                             << "\"; the screen is in " << name.toStdString() << ".png";
    }

    // Escape closes the settings window (a first one clears a search typed there); the front
    // window has the keyboard again.
    void closeSettingsWindow()
    {
        for (int presses = 0; presses < 2 && panelHasKeyboard(); ++presses) {
            ASSERT_TRUE(key(QStringLiteral("Escape")));
            if (QTest::qWaitFor([&] { return !panelHasKeyboard(); }, 2000))
                break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panelHasKeyboard(); }, kTimeoutMs))
            << "Escape did not close the settings window";
        // The window manager has given the keyboard back before the test goes on: a focus change
        // arriving late would take it from the panel the test opens next.
        if (front.isVisible()) {
            const qulonglong id = front.winId();
            ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == id; }, kTimeoutMs))
                << "the front window never had the keyboard back";
            // Settled: it keeps the keyboard for half a second, as a user's next step finds it.
            QElapsedTimer held;
            held.start();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    if (activeWindow() != id)
                        held.restart();
                    return held.elapsed() >= 500;
                },
                kTimeoutMs));
        }
    }

    void showFrontWindow()
    {
        front.setWindowTitle(QStringLiteral("first hour front window"));
        front.resize(400, 300);
        showInFront(front);
    }

    QWidget front;
    std::optional<qulonglong> panelWindow;
};

TEST_F(FirstHourX11Test, TheFirstStartPutsTheOnboardingInFrontWithTheKeyboard)
{
    startApplication();

    // The onboarding has the keyboard: a window of the program, the onboarding's size, and on top
    // of the settings window it covers.
    std::optional<qulonglong> onboarding;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto window = activeWindow();
            const auto frame = window ? windowGeometry(*window) : std::nullopt;
            if (!panelHasKeyboard() || !frame || frame->size() != QSize(620, 600))
                return false;
            onboarding = window;
            return true;
        },
        kTimeoutMs))
        << "the onboarding never had the keyboard; the window with it is " << windowName(activeWindow().value_or(0)).toStdString()
        << errors();
    // The window manager names the window it focused before it publishes the new stacking order:
    // read the order until it has caught up.
    QList<qulonglong> stack;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            stack = stackingOrder();
            return !stack.isEmpty() && stack.last() == *onboarding;
        },
        kTimeoutMs))
        << "the onboarding is not the top window; the top is " << windowName(stack.value(stack.size() - 1)).toStdString();

    // Nothing takes the front from it: the program has done all it does at a start (its last
    // line of the start), and the onboarding has the keyboard half a second later. That half
    // second has no event to end on: a window the program asked to put in front before that line
    // comes there when the window manager gets to it, and no line tells when it has. Another
    // program's window taking the front meanwhile fails at once; the settings window the
    // onboarding blocks can have it for a moment on a busy machine (it hands it back to the
    // onboarding), and no window at all while the front passes; both are told on the way.
    ASSERT_TRUE(logged(QStringLiteral("launch work done"))) << errors();
    QElapsedTimer held;
    held.start();
    std::optional<qulonglong> taker;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const std::optional<qulonglong> active = activeWindow();
            if (active == onboarding)
                return held.elapsed() >= 500;
            // No window is active for a moment while one hands the front to another.
            const auto owner = active && *active != 0
                                   ? xdotoolOutputOnce({QStringLiteral("getwindowpid"), QString::number(*active)})
                                   : std::nullopt;
            if (owner && owner->trimmed().toLongLong() != application.processId())
                taker = *active;
            else
                std::cout << "the front went to \"" << windowName(active.value_or(0)).toStdString()
                          << "\" (window " << active.value_or(0) << ") for a moment" << std::endl;
            return taker.has_value() || held.elapsed() >= 500;
        },
        kTimeoutMs));
    EXPECT_FALSE(taker) << "\"" << windowName(taker.value_or(0)).toStdString() << "\" took the front from the onboarding";
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == onboarding; }, kTimeoutMs))
        << "\"" << windowName(activeWindow().value_or(0)).toStdString() << "\" kept the front from the onboarding";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_FALSE(saveScreenArea(screen, QStringLiteral("first_hour_first_start")).isEmpty());
    // Behind it the settings window (on its first page, Account) keeps its own size: it does not
    // fill the screen.
    bool settingsFound = false;
    for (const qulonglong window : stack) {
        if (window == *onboarding || windowName(window) != QStringLiteral("Account"))
            continue;
        settingsFound = true;
        const auto settings = windowGeometry(window);
        ASSERT_TRUE(settings.has_value());
        EXPECT_LT(settings->width(), screen.width() - 100) << "the settings window fills the screen";
    }
    EXPECT_TRUE(settingsFound) << "no settings window behind the onboarding";

    // The keys reach it: Return presses its Continue, so it shows its next step.
    const QRect frame = *windowGeometry(*onboarding);
    const QImage before = screenArea(frame);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenArea(frame) != before; }, kTimeoutMs))
        << "the onboarding did not react to the keyboard";
    EXPECT_EQ(activeWindow(), onboarding);
}

TEST_F(FirstHourX11Test, TheGearCtrlCommaAndTheSettingsCommandOpenTheSettingsWindowInFront)
{
    writeOnboardedSettings({QStringLiteral("quickSearch")});
    showFrontWindow();
    startApplication();

    // The gear at the footer's leading end, 10 in and centred in the footer's 58-pixel height.
    ASSERT_TRUE(openPanel()) << errors();
    panelWindow = activeWindow();
    ASSERT_TRUE(panelWindow);
    const auto panel = windowGeometry(*panelWindow);
    ASSERT_TRUE(panel);
    const QPoint gear = panel->bottomLeft() + QPoint(10 + 19, -29);
    EXPECT_FALSE(saveScreenArea(*panel, QStringLiteral("first_hour_panel_gear")).isEmpty());
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(gear.x()), QString::number(gear.y()),
                               QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitForSettingsWindow(QStringLiteral("first_hour_gear_failed"))) << "the gear did not open the settings window in front" << errors();
    const auto settings = activeWindow();
    EXPECT_FALSE(saveScreenArea(*windowGeometry(*settings), QStringLiteral("first_hour_settings_from_gear")).isEmpty());
    // The keyboard is there: typing goes into its search field, and a word nothing matches says so.
    const QRect frame = *windowGeometry(*settings);
    const QImage before = screenArea(frame);
    ASSERT_TRUE(type(QStringLiteral("dark"), 30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenArea(frame) != before; }, kTimeoutMs)) << "typing changed nothing";
    // The picture once the sidebar says that the whole word matches nothing.
    const QRect column(frame.x(), frame.y(), 240, frame.height());
    std::vector<ScreenLine> lines;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Grey on light grey: what is darker than light grey is ink.
            lines = screenLines(column, {}, 2, false);
            // "No Results for “dark”" over two lines, below the field that reads the word.
            const QString shown = joined(lines);
            return shown.contains(QStringLiteral("No Results")) && shown.count(QStringLiteral("dark")) >= 2;
        },
        kTimeoutMs))
        << "the sidebar shows: " << joined(lines).toStdString();
    EXPECT_FALSE(saveScreenArea(frame, QStringLiteral("first_hour_settings_search_dark")).isEmpty());
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    closeSettingsWindow();

    // Ctrl+, in the panel.
    ASSERT_TRUE(openPanel()) << errors();
    ASSERT_TRUE(key(QStringLiteral("ctrl+comma")));
    EXPECT_TRUE(waitForSettingsWindow(QStringLiteral("first_hour_ctrl_comma_failed"))) << "Ctrl+, did not open the settings window in front" << errors();
    closeSettingsWindow();

    // The "Vellumet Settings" command.
    ASSERT_TRUE(openPanel()) << errors();
    ASSERT_TRUE(type(QStringLiteral("Vellumet Settings"), 30));
    // Return once the panel lists the command for the whole query: the field and the command's row
    // both read it, in the same places twice in a row. Only the field and the first rows are read:
    // reading is slow on a busy machine.
    const auto panelFrame = activeWindowFrame();
    ASSERT_TRUE(panelFrame);
    const QRect panelArea(panelFrame->topLeft(), QSize(panelFrame->width(), std::min(panelFrame->height(), 200)));
    std::vector<ScreenLine> rows;
    std::vector<QRect> listed;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            rows = screenLines(panelArea, QStringLiteral("first_hour_command_listed"), 2, false);
            std::vector<QRect> reading;
            for (const ScreenLine& line : rows)
                if (line.text.contains(QStringLiteral("Vellumet Settings")))
                    reading.push_back(line.frame);
            const bool still = reading.size() >= 2 && reading == listed;
            listed = reading;
            return still;
        },
        kTimeoutMs * 2))
        << "the panel shows: " << joined(rows).toStdString();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(waitForSettingsWindow(QStringLiteral("first_hour_command_failed"))) << "the Vellumet Settings command did not open the settings window" << errors();
}

TEST_F(FirstHourX11Test, WithoutACompositorTheAlarmCardIsCutToItsDrawing)
{
    // Quick Search and Timers on, in their usual tab order (Search, Timers).
    writeOnboardedSettings({QStringLiteral("quickSearch"), QStringLiteral("timer")});
    showFrontWindow();
    // The test's window away from the top centre, where the card and the notices float.
    front.move(0, 400);
    startApplication();
    openTab(2);
    ASSERT_TRUE(type(QStringLiteral("tea 1s"), 30));
    ASSERT_TRUE(key(QStringLiteral("Return")));

    std::optional<qulonglong> card;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = visibleWindowNamed(QStringLiteral("tea finished"))).has_value(); },
                                kTimeoutMs))
        << "the alarm card never showed" << errors();
    const auto area = windowGeometry(*card);
    ASSERT_TRUE(area);
    // Read once the card is drawn: its orange Stop button shows (a window not yet drawn can show
    // black, which the card's own dark face does not tell from it).
    QImage shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = screenArea(*area);
            return countPixels(shown, isOrange) > 50;
        },
        kTimeoutMs))
        << "the card was never drawn";
    const QRect around = area->adjusted(-12, -12, 12, 12);
    EXPECT_FALSE(saveScreenArea(around, QStringLiteral("first_hour_alarm_card_no_compositor")).isEmpty());
    // The window's corners lie outside the card's rounded shape and its margin: the desktop's
    // background shows there, not black; and no dark band of shadow runs along its lower edge.
    for (const QPoint corner : {QPoint(0, 0), QPoint(shown.width() - 1, 0), QPoint(0, shown.height() - 1),
                                QPoint(shown.width() - 1, shown.height() - 1)})
        EXPECT_TRUE(nearColour(shown.pixelColor(corner), kBackground))
            << "corner " << corner.x() << "," << corner.y() << " is " << shown.pixelColor(corner).name().toStdString();
    int darkAtTheBottom = 0;
    for (int x = 0; x < shown.width(); ++x) {
        if (isDark(shown.pixelColor(x, shown.height() - 1)))
            ++darkAtTheBottom;
    }
    EXPECT_EQ(darkAtTheBottom, 0) << "a shadow or a black band under the card";
    // The card itself is there: light pixels in its middle.
    EXPECT_FALSE(nearColour(shown.pixelColor(shown.width() / 2, shown.height() / 2), kBackground));
}

TEST_F(FirstHourX11Test, WithoutACompositorANoticeIsCutToItsDrawing)
{
    support::ManualScheduler scheduler;
    const auto made = noticesWithoutCompositor(scheduler);
    app::NotchNotices& notices = *made;
    const auto shown = notices.notify(QStringLiteral("Copied to Clipboard"), QStringLiteral("doc.on.clipboard"),
                                      app::NotchNotices::noticeGreen());
    ASSERT_TRUE(shown.has_value());
    QWidget* panel = notices.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const QRect frame = panel->frameGeometry();
    // Read once the tab is drawn: its white text shows (a window not yet drawn can show black,
    // which the tab's own black does not tell from it).
    QImage picture;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            picture = screenArea(frame);
            return countPixels(picture, [](const QColor& c) { return c.lightness() > 200; }) > 20;
        },
        kTimeoutMs))
        << "the notice was never drawn";
    EXPECT_FALSE(saveScreenArea(frame.adjusted(-12, 0, 12, 12), QStringLiteral("first_hour_notice_no_compositor")).isEmpty());
    platform::setDesktopCompositingProbe({});

    // A black tab, square at the top and round at the bottom: the desktop shows in its lower
    // corners, where an uncut window would be black.
    EXPECT_TRUE(isDark(picture.pixelColor(0, 0)));
    EXPECT_TRUE(isDark(picture.pixelColor(picture.width() - 1, 0)));
    for (const QPoint corner : {QPoint(0, picture.height() - 1), QPoint(picture.width() - 1, picture.height() - 1)})
        EXPECT_TRUE(nearColour(picture.pixelColor(corner), kBackground))
            << "corner " << corner.x() << "," << corner.y() << " is " << picture.pixelColor(corner).name().toStdString();
    EXPECT_TRUE(isDark(picture.pixelColor(picture.width() / 2, picture.height() - 1)));
    notices.dismiss();
}

// How many light pixels (letters) lie in a column band of the picture.
int lightPixels(const QImage& picture, const QRect& band)
{
    return countPixels(picture, [](const QColor& c) { return qGray(c.rgb()) > 170; }, band);
}

// Three coach hints whose texts and keys differ in length, each shown through the notice panel
// (cut to its drawing) and read back from the screen: every key shows whole, inside the panel and
// its cut, clear of the texts, with its letters drawn at both of its ends.
TEST_F(FirstHourX11Test, WithoutACompositorEveryKeyOfACoachHintShowsWhole)
{
    support::ManualScheduler scheduler;
    const auto made = noticesWithoutCompositor(scheduler);
    app::NotchNotices& notices = *made;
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
        const bool keysShown = QTest::qWaitFor(
            [&] {
                shown = grab();
                return keysShow(shown);
            },
            kTimeoutMs);
        saveScreenArea(frame.adjusted(-12, 0, 12, 12), QStringLiteral("coach_hint_whole_") + QString::fromUtf8(hint.name));
        EXPECT_TRUE(keysShown) << "a key's letters are not all on the screen";
        for (size_t index = 0; index < caps.size(); ++index) {
            EXPECT_TRUE(panel->rect().contains(caps[index])) << "key " << index << " lies outside the panel";
            EXPECT_TRUE(QRegion(caps[index]).subtracted(cut).isEmpty()) << "key " << index << " is cut off";
            EXPECT_FALSE(view->keyRects()[index].intersects(texts)) << "key " << index << " lies over the texts";
        }
        notices.dismiss();
    }
    platform::setDesktopCompositingProbe({});
}

} // namespace
} // namespace vl::test
