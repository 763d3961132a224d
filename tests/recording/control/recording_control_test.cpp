#include "recording/control/recording_control.h"

#include "platform/activity/process_activity.h"
#include "platform/capture/host_clock.h"
#include "platform/capture/simulated_capture_system.h"
#include "platform/input/keyboard_layout_translating.h"
#include "platform/input/mac_key_code.h"
#include "platform/media/media_engine.h"
#include "platform/user_defaults.h"
#include "recording/engine/input/recording_input_listening.h"
#include "recording/engine/writing/recording_movie_writer.h"
#include "support/qt_scheduler.h"
#include "recording/control/recording_controls.h"
#include "recording/control/views/recording_overlay_windows.h"
#include "recording/control/views/recording_overlays.h"
#include "support/clock.h"
#include "support/log.h"
#include "common/test_support.h"
#include "framework/notices/notch_notices.h"
#include "recording/control/views/recording_countdown_view.h"
#include "recording/control/views/recording_picker_bar.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using namespace std::chrono_literals;

// The assembled control over the simulated capture: the picker opens with the capture's windows on
// the screens Qt lists, and Escape closes it.
TEST(RecordingControlTest, PickerOpensOverTheCaptureAndEscapeCancels)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    support::ManualScheduler scheduler;
    auto capture = std::make_shared<platform::SimulatedCaptureSystem>();
    auto content = platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)});
    content.windows.append({77, QRectF(100, 100, 300, 200), 0, 4242, false, true});
    capture->setContent(content);
    support::ScopedLogCapture log;
    QStringList warnings;

    RecordingControlEnvironment env;
    env.capture = capture;
    env.scheduler = &scheduler;
    env.defaults = &defaults;
    env.preferences = [&dir] {
        RecordingPreferences p;
        p.capturesFolder = dir.filePath(QStringLiteral("captures"));
        return p;
    };
    env.microphoneAvailable = [] { return false; };
    env.warn = [&warnings](const QString& text) { warnings << text; };
    env.showsWindows = false;
    RecordingControl control(std::move(env));

    control.controller().recordScreen();
    scheduler.advance(0ms);
    QCoreApplication::processEvents();
    ASSERT_EQ(control.controller().phase(), RecordingPhase::picking());
    ASSERT_FALSE(control.overlays().pickerPanels().empty());
    ASSERT_NE(control.controller().picker(), nullptr);
    EXPECT_EQ(control.controller().picker()->windows().size(), 1);
    EXPECT_EQ(control.overlays().pickerPanels().front()->objectName(), QStringLiteral("screencastPicker"));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(control.overlays().pickerPanels().front(), &escape);
    EXPECT_EQ(control.controller().phase(), RecordingPhase::idle());
    EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(QStringLiteral("screencast cancelled")));
    EXPECT_TRUE(warnings.isEmpty());
}

// The drawing lives from the countdown to the end of the take: made on the chosen screens with
// the remembered style, joined to the bar's draw button, dropped when the control is idle again.
TEST(RecordingControlTest, DrawingFollowsTheTakeAndRemembersItsStyle)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    RecordingDrawingMemory::save({RecordingDrawingTool::arrow, RecordingDrawingColor::blue, RecordingMarkLifetime::stays},
                                 defaults);
    support::ManualScheduler scheduler;
    auto capture = std::make_shared<platform::SimulatedCaptureSystem>();
    capture->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)}));
    RecordingControlEnvironment env;
    env.capture = capture;
    env.scheduler = &scheduler;
    env.defaults = &defaults;
    env.preferences = [&dir] {
        RecordingPreferences p;
        p.capturesFolder = dir.filePath(QStringLiteral("captures"));
        p.countdownSeconds = 3;
        return p;
    };
    env.microphoneAvailable = [] { return false; };
    env.showsWindows = false;
    RecordingControl control(std::move(env));
    EXPECT_EQ(control.drawing(), nullptr);

    control.controller().recordScreen();
    scheduler.advance(0ms);
    QCoreApplication::processEvents();
    ASSERT_EQ(control.controller().phase(), RecordingPhase::picking());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(control.overlays().pickerPanels().front(), &enter);
    ASSERT_EQ(control.controller().phase().kind, RecordingPhase::Kind::countingDown);
    RecordingOverlays* drawing = control.drawing();
    ASSERT_NE(drawing, nullptr);
    EXPECT_TRUE(drawing->isShown());
    EXPECT_FALSE(drawing->recordedDisplays().isEmpty());
    EXPECT_EQ(drawing->style(), (RecordingDrawingStyle{RecordingDrawingTool::arrow, RecordingDrawingColor::blue,
                                                       RecordingMarkLifetime::stays}));
    // The bar's drawing toggle (its button acts once the take runs) turns drawing on; a new style
    // is remembered.
    ASSERT_TRUE(control.controls().model().onToggleDrawing());
    control.controls().model().onToggleDrawing()();
    EXPECT_TRUE(drawing->isDrawing());
    EXPECT_TRUE(control.controls().model().isDrawing());
    drawing->setStyle({RecordingDrawingTool::pen, RecordingDrawingColor::green, RecordingMarkLifetime::fades});
    EXPECT_EQ(RecordingDrawingMemory::load(defaults),
              (RecordingDrawingStyle{RecordingDrawingTool::pen, RecordingDrawingColor::green, RecordingMarkLifetime::fades}));

    control.controller().cancel();
    ASSERT_EQ(control.controller().phase(), RecordingPhase::idle());
    EXPECT_EQ(control.drawing(), nullptr);
    EXPECT_FALSE(control.controls().model().onToggleDrawing());
    EXPECT_FALSE(control.controls().model().isDrawing());
}

// A pointer source the test presses: it says whether it runs and hands on the presses it is given.
class ScriptedRingPointer final : public platform::PointerEventMonitoring {
public:
    explicit ScriptedRingPointer(bool starts, int* running)
        : m_starts(starts)
        , m_running(running)
    {
    }
    ~ScriptedRingPointer() override { stop(); }
    SampleHandler& onSample() override { return m_onSample; }
    bool start() override
    {
        if (m_starts && !m_on) {
            m_on = true;
            ++*m_running;
        }
        return m_starts;
    }
    void stop() override
    {
        if (m_on)
            --*m_running;
        m_on = false;
    }
    bool isRunning() const override { return m_on; }
    void press(platform::PointerEventKind kind, int button, QPoint at)
    {
        platform::PointerEvent event;
        event.kind = kind;
        event.buttonNumber = button;
        event.position = at;
        if (m_on && m_onSample)
            m_onSample(event);
    }

private:
    bool m_starts;
    int* m_running;
    bool m_on = false;
    SampleHandler m_onSample;
};

// The rings: every press of a button (left, right, middle, the side buttons) is a ring at its
// point; releases, drags and the wheel's buttons are none; nothing is listened to outside a take
// or when the take does not highlight clicks; a monitor that will not start is not asked again
// during the take.
TEST(RecordingControlTest, ClickRingsFollowPressesOfATakeThatHighlightsClicks)
{
    using K = platform::PointerEventKind;
    struct Press {
        K kind;
        int button;
        QPoint at;
        bool ring;
    };
    const Press presses[] = {
        {K::down, 1, {10, 20}, true},    {K::up, 1, {10, 20}, false},    {K::down, 3, {-5, 7}, true},
        {K::down, 2, {300, 40}, true},   {K::down, 8, {1919, 1079}, true}, {K::down, 4, {1, 1}, false},
        {K::down, 5, {1, 1}, false},     {K::down, 6, {1, 1}, false},    {K::down, 7, {1, 1}, false},
        {K::dragged, 1, {12, 22}, false}, {K::up, 3, {0, 0}, false},
    };
    int running = 0;
    int made = 0;
    ScriptedRingPointer* current = nullptr;
    bool starts = true;
    QList<QPoint> rings;
    RecordingClickRings clickRings(
        [&]() -> std::unique_ptr<platform::PointerEventMonitoring> {
            ++made;
            auto monitor = std::make_unique<ScriptedRingPointer>(starts, &running);
            current = monitor.get();
            return monitor;
        },
        [&rings](QPoint at) { rings << at; });

    clickRings.follow(false, true);
    clickRings.follow(true, false);
    EXPECT_EQ(made, 0) << "no take, or one without rings: nothing listens";

    clickRings.follow(true, true);
    ASSERT_TRUE(clickRings.isListening());
    EXPECT_EQ(running, 1);
    clickRings.follow(true, true);
    EXPECT_EQ(made, 1) << "the take's later phases keep the one listening";
    QList<QPoint> expected;
    for (const Press& press : presses) {
        current->press(press.kind, press.button, press.at);
        if (press.ring)
            expected << press.at;
    }
    EXPECT_EQ(rings, expected);

    clickRings.follow(false, true);
    EXPECT_FALSE(clickRings.isListening());
    EXPECT_EQ(running, 0) << "the take's end stops the listening";

    starts = false;
    clickRings.follow(true, true);
    clickRings.follow(true, true);
    EXPECT_FALSE(clickRings.isListening());
    EXPECT_EQ(made, 2) << "a refused monitor is asked once a take";
    clickRings.follow(false, true);
    starts = true;
    clickRings.follow(true, true);
    EXPECT_TRUE(clickRings.isListening()) << "the next take asks again";
}

// The assembled control listens for rings from the countdown of a take that highlights clicks to
// its end, and not at all for a take that does not.
TEST(RecordingControlTest, ControlListensForRingsWhileATakeHighlightingClicksIsUnderWay)
{
    for (const bool highlights : {true, false}) {
        SCOPED_TRACE(highlights ? "highlights clicks" : "no rings");
        QTemporaryDir dir;
        platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        support::ManualScheduler scheduler;
        auto capture = std::make_shared<platform::SimulatedCaptureSystem>();
        capture->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)}));
        int running = 0;
        ScriptedRingPointer* current = nullptr;
        QList<QPoint> rings;
        RecordingControlEnvironment env;
        env.capture = capture;
        env.scheduler = &scheduler;
        env.defaults = &defaults;
        env.preferences = [&dir, highlights] {
            RecordingPreferences p;
            p.capturesFolder = dir.filePath(QStringLiteral("captures"));
            p.countdownSeconds = 3;
            p.highlightsClicks = highlights;
            return p;
        };
        env.microphoneAvailable = [] { return false; };
        env.showsWindows = false;
        env.makePointerMonitor = [&]() -> std::unique_ptr<platform::PointerEventMonitoring> {
            auto monitor = std::make_unique<ScriptedRingPointer>(true, &running);
            current = monitor.get();
            return monitor;
        };
        env.showClick = [&rings](QPoint at) { rings << at; };
        RecordingControl control(std::move(env));

        control.controller().recordScreen();
        scheduler.advance(0ms);
        QCoreApplication::processEvents();
        ASSERT_EQ(control.controller().phase(), RecordingPhase::picking());
        EXPECT_EQ(running, 0) << "the picker is no take yet";
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(control.overlays().pickerPanels().front(), &enter);
        ASSERT_EQ(control.controller().phase().kind, RecordingPhase::Kind::countingDown);
        EXPECT_EQ(control.clickRings().isListening(), highlights);
        EXPECT_EQ(running, highlights ? 1 : 0);
        if (current)
            current->press(platform::PointerEventKind::down, 1, {200, 150});
        const QList<QPoint> expected = highlights ? QList<QPoint>{QPoint(200, 150)} : QList<QPoint>{};
        EXPECT_EQ(rings, expected);

        control.controller().cancel();
        ASSERT_EQ(control.controller().phase(), RecordingPhase::idle());
        EXPECT_FALSE(control.clickRings().isListening());
        EXPECT_EQ(running, 0);
    }
}

// The key display as the control holds it: what it was asked, and the panels it shows.
struct ControlTestKeyDisplayLog {
    int made = 0;
    QList<QList<QRect>> holds;
    QList<std::optional<QRectF>> anchors;
    int releases = 0;
    bool keysShown = false;
    QSet<quint32> windows;
    std::function<void()>* windowsChange = nullptr;
};

class ControlTestKeyDisplay final : public app::RecordingKeyDisplay {
public:
    explicit ControlTestKeyDisplay(std::shared_ptr<ControlTestKeyDisplayLog> log)
        : m_log(std::move(log))
    {
        m_log->windowsChange = &onWindowsChange;
    }
    ~ControlTestKeyDisplay() override { m_log->windowsChange = nullptr; }
    void hold(const QList<QRect>& screens, const std::optional<QRectF>& anchor) override
    {
        m_log->holds << screens;
        m_log->anchors << anchor;
    }
    void release() override { ++m_log->releases; }
    bool clear() override { return std::exchange(m_log->keysShown, false); }
    QSet<quint32> windows() const override { return m_log->windows; }

private:
    std::shared_ptr<ControlTestKeyDisplayLog> m_log;
};

// A control's surroundings for the key display tests: a simulated capture (its content set by each
// test), no microphone, our windows left out, and the logging key display.
struct ControlTestKeyDisplayRig {
    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    support::ManualScheduler scheduler;
    std::shared_ptr<platform::SimulatedCaptureSystem> capture = std::make_shared<platform::SimulatedCaptureSystem>();
    std::shared_ptr<ControlTestKeyDisplayLog> log = std::make_shared<ControlTestKeyDisplayLog>();

    RecordingControlEnvironment environment(bool showsShortcuts)
    {
        RecordingControlEnvironment env;
        env.capture = capture;
        env.scheduler = &scheduler;
        env.defaults = &defaults;
        env.preferences = [this, showsShortcuts] {
            RecordingPreferences p;
            p.capturesFolder = dir.filePath(QStringLiteral("captures"));
            p.countdownSeconds = 3;
            p.showsShortcuts = showsShortcuts;
            return p;
        };
        env.microphoneAvailable = [] { return false; };
        env.showsWindows = false;
        env.keyDisplay = [log = log] {
            ++log->made;
            return std::make_unique<ControlTestKeyDisplay>(log);
        };
        return env;
    }
};

// A take that shows shortcuts holds the key display on its screen from the countdown to idle,
// placed against its area when it records one; its panels join the movie while they show. A take
// that does not show shortcuts never asks for the display.
TEST(RecordingControlTest, ATakeShowingShortcutsHoldsTheKeyDisplayUntilIdle)
{
    struct Case {
        const char* name;
        bool showsShortcuts;
        bool area;
    };
    const Case cases[] = {
        {"screen", true, false},
        {"area", true, true},
        {"no shortcuts", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlTestKeyDisplayRig rig;
        auto& scheduler = rig.scheduler;
        const auto& log = rig.log;
        rig.capture->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)}));
        RecordingControl control(rig.environment(c.showsShortcuts));

        for (int take = 1; take <= 2; ++take) {
            control.controller().recordScreen();
            scheduler.advance(0ms);
            QCoreApplication::processEvents();
            ASSERT_EQ(control.controller().phase(), RecordingPhase::picking());
            RecordingPickerModel* picker = control.controller().picker();
            std::optional<QRectF> area;
            if (c.area) {
                // From (100, 500) to (300, 400) in the picker's y-up points.
                picker->setTarget(RecordingPickerTarget::area);
                const RecordingScreen screen = picker->layout().screens.front();
                picker->press(screen, 1, QPointF(100, 500));
                picker->drag(QPointF(300, 400));
                picker->release();
                ASSERT_TRUE(picker->pickedArea());
                area = picker->pickedArea()->rect;
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(control.overlays().pickerPanels().front(), &enter);
            ASSERT_EQ(control.controller().phase().kind, RecordingPhase::Kind::countingDown);
            EXPECT_EQ(control.holdsKeyDisplay(), c.showsShortcuts);
            if (!c.showsShortcuts) {
                EXPECT_EQ(log->made, 0);
                EXPECT_TRUE(log->holds.isEmpty());
                control.controller().cancel();
                continue;
            }
            EXPECT_EQ(log->made, 1) << "one hold serves every take";
            ASSERT_EQ(log->holds.size(), take);
            // Qt's screen, and the area turned over to Qt's top-left space (none for a screen).
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            EXPECT_EQ(log->holds.last(), QList<QRect>{screen});
            const std::optional<QRectF> anchor =
                area ? std::optional<QRectF>(QRectF(area->x(), screen.height() - area->y() - area->height(),
                                                    area->width(), area->height()))
                     : std::nullopt;
            EXPECT_EQ(log->anchors.last(), anchor);

            // The display's panels join the movie as they show, and leave it as they go.
            ASSERT_NE(log->windowsChange, nullptr);
            log->windows = {501, 502};
            (*log->windowsChange)();
            EXPECT_EQ(control.includedWindows(), (QSet<quint32>{501, 502}));
            log->windows = {502};
            (*log->windowsChange)();
            EXPECT_EQ(control.includedWindows(), QSet<quint32>{502});

            control.controller().cancel();
            ASSERT_EQ(control.controller().phase(), RecordingPhase::idle());
            EXPECT_FALSE(control.holdsKeyDisplay());
            EXPECT_EQ(log->releases, take);
            EXPECT_TRUE(control.includedWindows().isEmpty());
            // The released display's panels no longer reach the control.
            EXPECT_FALSE(*log->windowsChange);
        }
    }
}

// The area of a confirmed pick is offered by the next picker of the next run of the program: the
// control stores it in the defaults it is given, and a new control over the same file reads it.
TEST(RecordingControlTest, TheLastAreaIsOfferedAgainAfterARestart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    const auto environment = [&dir](platform::UserDefaults& defaults, support::ManualScheduler& scheduler) {
        auto capture = std::make_shared<platform::SimulatedCaptureSystem>();
        capture->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)}));
        RecordingControlEnvironment env;
        env.capture = capture;
        env.scheduler = &scheduler;
        env.defaults = &defaults;
        env.preferences = [&dir] {
            RecordingPreferences p;
            p.capturesFolder = dir.filePath(QStringLiteral("captures"));
            p.countdownSeconds = 3;
            return p;
        };
        env.microphoneAvailable = [] { return false; };
        env.showsWindows = false;
        return env;
    };
    std::optional<QRectF> picked;
    {
        platform::UserDefaults defaults(file);
        support::ManualScheduler scheduler;
        RecordingControl control(environment(defaults, scheduler));
        control.controller().recordScreen();
        scheduler.advance(0ms);
        QCoreApplication::processEvents();
        RecordingPickerModel* picker = control.controller().picker();
        ASSERT_NE(picker, nullptr);
        picker->setTarget(RecordingPickerTarget::area);
        EXPECT_FALSE(picker->pickedArea()) << "nothing remembered yet";
        const RecordingScreen screen = picker->layout().screens.front();
        picker->press(screen, 1, QPointF(100, 500));
        picker->drag(QPointF(300, 400));
        picker->release();
        ASSERT_TRUE(picker->pickedArea());
        picked = picker->pickedArea()->rect;
        control.controller().confirmPicker();
        ASSERT_EQ(control.controller().phase().kind, RecordingPhase::Kind::countingDown);
        control.controller().cancel();
        ASSERT_EQ(control.controller().phase(), RecordingPhase::idle());
        ASSERT_TRUE(defaults.synchronize());
    }
    platform::UserDefaults defaults(file);
    support::ManualScheduler scheduler;
    RecordingControl control(environment(defaults, scheduler));
    control.controller().recordScreen();
    scheduler.advance(0ms);
    QCoreApplication::processEvents();
    RecordingPickerModel* picker = control.controller().picker();
    ASSERT_NE(picker, nullptr);
    picker->setTarget(RecordingPickerTarget::area);
    ASSERT_TRUE(picker->pickedArea());
    EXPECT_EQ(picker->pickedArea()->rect, *picked);
    EXPECT_EQ(picker->pickedArea()->display, picker->layout().screens.front().id);
    control.controller().cancel();
}

// A slow read of the screens shows "Getting ready…" at the notch through the notices the control
// is given, and the picker takes it down when it opens.
TEST(RecordingControlTest, ASlowScreenReadSaysGettingReadyUntilThePickerOpens)
{
    ControlTestKeyDisplayRig rig;
    rig.capture->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)}));
    rig.capture->holdContent();
    support::SystemClock clock;
    app::NotchNotices::Environment noticeEnvironment;
    noticeEnvironment.scheduler = &rig.scheduler;
    noticeEnvironment.clock = &clock;
    app::NotchNotices notices(noticeEnvironment);
    RecordingControlEnvironment env = rig.environment(false);
    env.notices = &notices;
    RecordingControl control(std::move(env));

    control.controller().recordScreen();
    rig.scheduler.advance(0ms);
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.capture->isContentWaiting());
    EXPECT_FALSE(notices.shownNotice()) << "not before the read is slow";
    rig.scheduler.advance(300ms);
    QCoreApplication::processEvents();
    ASSERT_TRUE(notices.shownNotice());
    ASSERT_NE(notices.panel(), nullptr);
    EXPECT_TRUE(test::userTexts(*notices.panel()).contains(QStringLiteral("Getting ready…")))
        << test::userTexts(*notices.panel()).join(u'|').toStdString();
    // The notice's drawing once its entrance is over.
    rig.scheduler.advance(1000ms);
    QCoreApplication::processEvents();
    notices.panel()->grab().save(test::screenshotPath(QStringLiteral("recording-getting-ready")));

    rig.capture->releaseContent();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control.overlays().pickerPanels().empty(); }, 5000));
    EXPECT_FALSE(notices.shownNotice());
    control.controller().cancel();
}

// The countdown panel of a region at a screen's edge lies wholly on that screen; the picker bar
// sits 28 points above the part of the screen the desktop's panels leave free.
TEST(RecordingControlTest, CountdownPanelsStayOnTheirScreenAndTheBarClearsTheDesktopsPanels)
{
    ControlTestKeyDisplayRig rig;
    const QRect qtScreen = QGuiApplication::primaryScreen()->geometry();
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    rig.capture->setContent(platform::SimulatedCaptureSystem::generatedContent({qtScreen}));
    RecordingControl control(rig.environment(false));
    control.controller().recordScreen();
    rig.scheduler.advance(0ms);
    QCoreApplication::processEvents();
    RecordingPickerModel* picker = control.controller().picker();
    ASSERT_NE(picker, nullptr);
    ASSERT_FALSE(control.overlays().pickerPanels().empty());
    RecordingPickerBar* bar = control.overlays().pickerBar();
    ASSERT_NE(bar, nullptr);
    const int below = (qtScreen.y() + qtScreen.height()) - (workArea.y() + workArea.height());
    EXPECT_EQ(control.overlays().pickerPanels().front()->height() - (bar->y() + bar->height()), below + 28);
    control.overlays().pickerPanels().front()->grab().save(test::screenshotPath(QStringLiteral("recording-picker-bar-placement")));

    // A 60 x 40 area in the screen's top-left corner (y-up: its top is the screen's top).
    const RecordingScreen screen = picker->layout().screens.front();
    picker->setTarget(RecordingPickerTarget::area);
    picker->press(screen, 1, QPointF(minX(screen.frame) + 2, maxY(screen.frame) - 2));
    picker->drag(QPointF(minX(screen.frame) + 62, maxY(screen.frame) - 42));
    picker->release();
    ASSERT_TRUE(picker->pickedArea());
    control.controller().confirmPicker();
    ASSERT_EQ(control.controller().phase().kind, RecordingPhase::Kind::countingDown);
    ASSERT_EQ(control.overlays().countdownPanels().size(), 1u);
    const QRect panel(control.overlays().countdownPanels().front()->pos(),
                      QSize(RecordingCountdownView::side, RecordingCountdownView::side));
    EXPECT_TRUE(qtScreen.contains(panel)) << panel.x() << "," << panel.y();
    EXPECT_EQ(panel.topLeft(), qtScreen.topLeft());
    control.overlays().countdownPanels().front()->grab().save(test::screenshotPath(QStringLiteral("recording-countdown-at-the-edge")));
    control.controller().cancel();
}

// A take of one window holds the key display against the window and follows it as it moves; a
// window that does not move, or cannot be found, leaves the hold as it is.
TEST(RecordingControlTest, TheKeyDisplayFollowsARecordedWindow)
{
    ControlTestKeyDisplayRig rig;
    auto& scheduler = rig.scheduler;
    const auto& log = rig.log;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto content = platform::SimulatedCaptureSystem::generatedContent({screen});
    content.windows.append({77, QRectF(100, 100, 300, 200), 0, 4242, false, true});
    rig.capture->setContent(content);
    const auto& capture = rig.capture;
    RecordingControl control(rig.environment(RecordingPreferences().showsShortcuts));

    control.controller().recordScreen();
    scheduler.advance(0ms);
    QCoreApplication::processEvents();
    RecordingPickerModel* picker = control.controller().picker();
    ASSERT_NE(picker, nullptr);
    picker->setTarget(RecordingPickerTarget::window);
    // A click in the window's middle, in the picker's y-up points.
    picker->press(picker->layout().screens.front(), 1, QPointF(250, screen.height() - 200));
    picker->release();
    ASSERT_EQ(picker->selectedWindow(), 77u);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(control.overlays().pickerPanels().front(), &enter);
    ASSERT_EQ(control.controller().phase().kind, RecordingPhase::Kind::countingDown);
    ASSERT_EQ(log->holds.size(), 1);
    EXPECT_EQ(log->holds.last(), QList<QRect>{screen});
    EXPECT_EQ(log->anchors.last(), std::optional<QRectF>(QRectF(100, 100, 300, 200)));

    struct Step {
        const char* name;
        std::optional<QRectF> frame;
        int holds;
        std::optional<QRectF> anchor;
    };
    const Step steps[] = {
        {"the window stays", QRectF(100, 100, 300, 200), 1, QRectF(100, 100, 300, 200)},
        {"the window moves", QRectF(160, 120, 300, 200), 2, QRectF(160, 120, 300, 200)},
        {"it stays again", QRectF(160, 120, 300, 200), 2, QRectF(160, 120, 300, 200)},
        {"the window is gone", std::nullopt, 2, QRectF(160, 120, 300, 200)},
        {"it is back, larger", QRectF(0, 0, 640, 480), 3, QRectF(0, 0, 640, 480)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        capture->setWindowFrame(77, step.frame);
        control.followWindow();
        EXPECT_EQ(log->holds.size(), step.holds);
        EXPECT_EQ(log->anchors.last(), step.anchor);
        EXPECT_EQ(log->holds.last(), QList<QRect>{screen});
    }
    control.controller().cancel();
    ASSERT_EQ(control.controller().phase(), RecordingPhase::idle());
    capture->setWindowFrame(77, QRectF(10, 10, 100, 100));
    control.followWindow();
    EXPECT_EQ(log->holds.size(), 3) << "no take, nothing followed";
}

// Before a take starts over, the drawing and the shortcuts shown are cleared; the controller lets
// the screen settle only when something was on it.
TEST(RecordingControlTest, RestartClearsTheDrawingAndTheShortcutsShown)
{
    struct Case {
        const char* name;
        bool mark;
        bool keys;
        bool showsShortcuts;
        bool cleared;
    };
    const Case cases[] = {
        {"nothing shown", false, false, true, false},
        {"keys shown", false, true, true, true},
        {"a mark", true, false, true, true},
        {"both", true, true, true, true},
        {"keys of a display not held", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlTestKeyDisplayRig rig;
        auto& scheduler = rig.scheduler;
        const auto& log = rig.log;
        rig.capture->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)}));
        RecordingControl control(rig.environment(c.showsShortcuts));
        EXPECT_FALSE(control.clearForRestart()) << "no take";

        control.controller().recordScreen();
        scheduler.advance(0ms);
        QCoreApplication::processEvents();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(control.overlays().pickerPanels().front(), &enter);
        ASSERT_NE(control.drawing(), nullptr);
        if (c.mark) {
            const quint32 display = *control.drawing()->recordedDisplays().begin();
            control.drawing()->startDrawing();
            control.drawing()->beginMark(display, QPointF(10, 10));
            control.drawing()->finishMark(display, QPointF(50, 40));
        }
        log->keysShown = c.keys;
        ASSERT_EQ(control.controller().willRestartObservers.size(), 1u);
        EXPECT_EQ(control.controller().willRestartObservers.front()(), c.cleared);
        EXPECT_TRUE(control.drawing()->drawing().isEmpty());
        EXPECT_FALSE(control.clearForRestart()) << "cleared already";
        control.controller().cancel();
    }
}

// What the take listens to, and what keeps the computer awake, come from the environment: the
// input listening starts with the take (asking for key presses) and stops with it; clicks and
// shortcuts land in the take's input track, shortcuts only while no password field has the
// keyboard; the activity "Recording the screen" is held while the take records and let go after.
class ControlTestInput final : public RecordingInputListening {
public:
    int starts = 0;
    bool listening = false;
    bool askedForKeys = false;
    std::optional<QPointF> pointerLocation() const override { return QPointF(40, 30); }
    Listening start(bool wantsKeys) override
    {
        ++starts;
        listening = true;
        askedForKeys = wantsKeys;
        return {true, wantsKeys};
    }
    void stop() override { listening = false; }
    void click(const RecordingInputClick& click) { deliverClick(click); }
    void press(const foundation::KeyPress& press) { deliverKey(press); }
};

class ControlTestActivities final : public platform::ProcessActivities {
public:
    QStringList reasons;
    std::shared_ptr<int> held = std::make_shared<int>(0);
    std::shared_ptr<platform::ProcessActivity> begin(const QString& reason) override
    {
        struct Token final : platform::ProcessActivity {
            std::shared_ptr<int> held;
            ~Token() override { --*held; }
        };
        reasons << reason;
        ++*held;
        auto token = std::make_shared<Token>();
        token->held = held;
        return token;
    }
};

class ControlTestLayout final : public platform::KeyboardLayoutTranslating {
public:
    std::optional<QString> characters(quint16 keyCode, platform::InputModifiers) const override
    {
        if (keyCode == platform::MacKeyCode::x)
            return QStringLiteral("x");
        return std::nullopt;
    }
};

TEST(RecordingControlTest, TakeListensAndStaysAwakeThroughTheEnvironment)
{
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "a password field has the keyboard" : "ordinary typing");
        QTemporaryDir dir;
        platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        support::QtScheduler scheduler;
        auto capture = std::make_shared<platform::SimulatedCaptureSystem>();
        capture->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 800, 600)}));
        auto input = std::make_shared<ControlTestInput>();
        auto activities = std::make_shared<ControlTestActivities>();
        int secureAsked = 0;
        std::optional<RecordingCapture> finished;
        RecordingControlEnvironment env;
        env.capture = capture;
        env.writers = std::make_shared<MediaRecordingWriterFactory>(platform::systemMediaSystem());
        env.scheduler = &scheduler;
        env.defaults = &defaults;
        env.preferences = [&dir] {
            RecordingPreferences p;
            p.capturesFolder = dir.filePath(QStringLiteral("captures"));
            p.countdownSeconds = 0;
            p.recordsMicrophone = false;
            p.recordsSystemAudio = false;
            p.savesInputTrack = true;
            return p;
        };
        env.microphoneAvailable = [] { return false; };
        env.showsWindows = false;
        env.openReview = [&finished](const RecordingCapture& take) { finished = take; };
        env.input = input;
        env.secureInput = [&secureAsked, secure] {
            ++secureAsked;
            return secure;
        };
        env.keyboardLayout = std::make_shared<ControlTestLayout>();
        env.activities = activities;
        RecordingControl control(std::move(env));
        control.controller().gettingReadyDelay = 0;

        control.controller().recordScreen();
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.controller().phase() == RecordingPhase::picking(); }, 10000));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(control.overlays().pickerPanels().front(), &enter);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return control.controller().phase().kind == RecordingPhase::Kind::recording; }, 10000));
        EXPECT_EQ(input->starts, 1);
        EXPECT_TRUE(input->listening);
        EXPECT_TRUE(input->askedForKeys);
        EXPECT_EQ(activities->reasons, QStringList{QStringLiteral("Recording the screen")});
        EXPECT_EQ(*activities->held, 1);

        const platform::SystemHostClock clock;
        const double origin = clock.now();
        ASSERT_FALSE(capture->videoStreams().isEmpty());
        capture->videoStreams().front()->deliverVideo(origin);
        input->click({RecordingInputTrack::Button::left, RecordingInputTrack::Phase::down, QPointF(100, 50), std::nullopt});
        input->click({RecordingInputTrack::Button::left, RecordingInputTrack::Phase::up, QPointF(100, 50), std::nullopt});
        input->press({platform::MacKeyCode::x, foundation::KeyModifiers::of({foundation::KeyModifiers::control}), false, false});
        EXPECT_EQ(secureAsked, 1);
        for (int frame = 1; frame <= 30; ++frame)
            capture->videoStreams().front()->deliverVideo(origin + 0.05 + frame / 30.0);

        auto stopping = control.controller().stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.controller().phase() == RecordingPhase::idle(); }, 20000));
        EXPECT_FALSE(input->listening) << "the take's end stops the listening";
        EXPECT_EQ(*activities->held, 0) << "the activity ends with the take";
        ASSERT_TRUE(finished.has_value());
        ASSERT_EQ(finished->videos.size(), 1);
        ASSERT_TRUE(finished->videos.front().input.has_value());
        QFile file(*finished->videos.front().input);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QJsonObject track = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_EQ(track.value(QStringLiteral("clicks")).toArray().size(), 2) << QJsonDocument(track).toJson().toStdString();
        EXPECT_EQ(track.value(QStringLiteral("shortcuts")).toArray().size(), secure ? 0 : 1)
            << QJsonDocument(track).toJson().toStdString();
    }
}

} // namespace
} // namespace vl::recording
