#include "shortcuts/window_control_action_detector.h"
#include "shortcuts/window_control_click_monitor.h"
#include "shortcuts/window_control_trace.h"

#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/simulated_accessibility.h"
#include "support/coding.h"
#include "support/manual_scheduler.h"
#include "support/serial_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>

namespace vl::shortcuts {
namespace {

using namespace std::chrono_literals;
using platform::AccessibilityElement;
using platform::AccessibilityValue;
using platform::InputModifier;
using Phase = PointerSample::Phase;
namespace axAttribute = platform::axAttribute;
namespace axRole = platform::axRole;

constexpr qint32 editorPid = 501;
const QString ownBundle = QStringLiteral("org.vellumet.Vellumet");

// An application with one standard window, its three title-bar buttons and a menu bar with
// File > Close Window (⌘W), Window > Minimize (⌘M) and View > Enter Full Screen (⌃⌘F).
struct Desktop {
    Desktop()
    {
        application = ax->addApplication(editorPid, QStringLiteral("Editor"));
        window = ax->addElement(application, axRole::window,
                                {{axAttribute::subrole, "AXStandardWindow"},
                                 {"AXModal", false},
                                 {"AXMinimized", false},
                                 {"AXFullScreen", false}});
        ax->setFrame(window, QRectF(100, 100, 800, 600));
        closeButton = addButton(window, "AXCloseButton", QRectF(108, 104, 14, 14));
        minimizeButton = addButton(window, "AXMinimizeButton", QRectF(128, 104, 14, 14));
        zoomButton = addButton(window, "AXZoomButton", QRectF(148, 104, 14, 14));

        menuBar = ax->addElement(application, axRole::menuBar);
        ax->setAttribute(application, axAttribute::menuBar, menuBar);
        closeItem = addMenuItem(addMenu("File"), "Close Window", "W", 0);
        addMenuItem(closeItem, "Close All", "W", 0x2); // a submenu-like neighbour: ⌥⌘W, another title
        minimizeItem = addMenuItem(addMenu("Window"), "Minimize", "M", 0);
        fullScreenItem = addMenuItem(addMenu("View"), "Enter Full Screen", "F", 0x4);

        running = RunningApplicationState{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), true};
        monitor = makeMonitor();
    }

    std::shared_ptr<StandardWindowControlMonitor> makeMonitor()
    {
        auto made = StandardWindowControlMonitor::create(
            client, [this](qint32 pid) { return pid == editorPid ? running : std::nullopt; },
            StandardWindowControlMonitor::Execution::onScheduler(scheduler), ownBundle);
        made->setOnEvent([this](const CoachingEvent& event) { events.push_back(event); });
        return made;
    }

    AccessibilityElement addButton(const AccessibilityElement& parent, const char* subrole, QRectF frame)
    {
        AccessibilityElement button = ax->addElement(parent, axRole::button, {{axAttribute::subrole, subrole}});
        ax->setFrame(button, frame);
        ax->setActions(button, {QStringLiteral("AXPress")});
        return button;
    }
    AccessibilityElement addMenu(const char* title)
    {
        AccessibilityElement barItem = ax->addElement(menuBar, axRole::menuBarItem, {{axAttribute::title, title}});
        return ax->addElement(barItem, axRole::menu, {{axAttribute::title, title}});
    }
    AccessibilityElement addMenuItem(const AccessibilityElement& menu, const char* title, const char* key, int mods)
    {
        return ax->addElement(menu, axRole::menuItem,
                              {{axAttribute::title, title},
                               {axAttribute::enabled, true},
                               {axAttribute::menuItemCmdChar, key},
                               {axAttribute::menuItemCmdModifiers, mods}});
    }

    static QPointF centre(const QRectF& frame) { return frame.center(); }

    void sample(Phase phase, QPointF at, double time, const std::optional<AccessibilityElement>& element = {},
                platform::InputModifiers modifiers = {})
    {
        monitor->handleSample(PointerSample{phase, at, modifiers, time}, element);
    }
    // A plain click: press and release in the middle of the button, 0.1 s apart.
    void click(const AccessibilityElement& button, QRectF frame)
    {
        sample(Phase::down, centre(frame), 10.0, button);
        sample(Phase::up, centre(frame), 10.1, button);
    }

    std::shared_ptr<platform::SimulatedAccessibility> ax = std::make_shared<platform::SimulatedAccessibility>();
    foundation::AccessibilityClient client{ax, 0.25f, false, nullptr, 1};
    support::ManualScheduler scheduler;
    std::optional<RunningApplicationState> running;
    std::vector<CoachingEvent> events;
    std::shared_ptr<StandardWindowControlMonitor> monitor;

    AccessibilityElement application, window, closeButton, minimizeButton, zoomButton;
    AccessibilityElement menuBar, closeItem, minimizeItem, fullScreenItem;
    const QRectF closeFrame{108, 104, 14, 14};
    const QRectF minimizeFrame{128, 104, 14, 14};
    const QRectF zoomFrame{148, 104, 14, 14};
};

class WindowControlMonitorTest : public ::testing::Test, public Desktop {};

TEST_F(WindowControlMonitorTest, ClosedWindowGivesItsEventAtTheFirstConfirmation)
{
    click(closeButton, closeFrame);
    EXPECT_TRUE(monitor->isFollowingClick());
    ax->remove(window);

    scheduler.advance(349ms);
    EXPECT_TRUE(events.empty());
    scheduler.advance(1ms);

    ASSERT_EQ(events.size(), 1u);
    const CoachingEvent& event = events.front();
    EXPECT_EQ(event.applicationName, QStringLiteral("Editor"));
    EXPECT_EQ(event.actionTitle, QStringLiteral("Close Window"));
    EXPECT_EQ(event.shortcut, QStringLiteral("⌘W"));
    ASSERT_TRUE(event.rawShortcutEvidence.has_value());
    EXPECT_EQ(event.rawShortcutEvidence->commandCharacter, QStringLiteral("W"));
    EXPECT_EQ(event.rawShortcutEvidence->modifiers, 0);
    EXPECT_TRUE(std::holds_alternative<LiveAXProvenance>(event.shortcutProvenance));
    EXPECT_FALSE(event.isRead);
    EXPECT_FALSE(event.id.isNull());
    EXPECT_FALSE(monitor->isFollowingClick());
    scheduler.advance(2s);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(WindowControlMonitorTest, AnyModifierSpoilsTheClick)
{
    struct Case {
        const char* name;
        platform::InputModifiers atDown, duringDrag, atUp;
    };
    const Case cases[] = {
        {"option at down", InputModifier::option, {}, {}},
        {"shift while dragging", {}, InputModifier::shift, {}},
        {"command at up", {}, {}, InputModifier::command},
        {"caps lock at down", InputModifier::capsLock, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        sample(Phase::down, centre(closeFrame), 10.0, closeButton, c.atDown);
        sample(Phase::dragged, centre(closeFrame) + QPointF(1, 0), 10.05, std::nullopt, c.duringDrag);
        sample(Phase::up, centre(closeFrame), 10.1, closeButton, c.atUp);
        EXPECT_FALSE(monitor->isFollowingClick());
        scheduler.advance(2s);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(WindowControlMonitorTest, TravelTimeAndReleasePointDecide)
{
    struct Case {
        const char* name;
        QPointF dragTo;   // relative to the press
        QPointF release;  // relative to the button's bottom-right corner
        double heldFor;
        bool counts;
    };
    const QPointF inside(-7, -7);
    const Case cases[] = {
        {"drag of 4 points", {4, 0}, inside, 0.1, true},
        {"drag of 5 points and back", {3, 4}, inside, 0.1, false},
        {"held 1.5 s", {}, inside, 1.5, true},
        {"held 1.6 s", {}, inside, 1.6, false},
        {"released 1 point outside", {}, {1, 1}, 0.1, true},
        {"released 3 points outside", {}, {3, 0}, 0.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const QPointF down = centre(closeFrame);
        sample(Phase::down, down, 10.0, closeButton);
        sample(Phase::dragged, down + c.dragTo, 10.05);
        sample(Phase::up, closeFrame.bottomRight() + c.release, 10.0 + c.heldFor, closeButton);
        ax->remove(window);
        scheduler.advance(2s);
        EXPECT_EQ(events.size(), c.counts ? 1u : 0u);
        // A fresh window for the next case.
        window = ax->addElement(application, axRole::window,
                                {{axAttribute::subrole, "AXStandardWindow"}, {"AXModal", false}});
        ax->setFrame(window, QRectF(100, 100, 800, 600));
        closeButton = addButton(window, "AXCloseButton", closeFrame);
    }
}

TEST_F(WindowControlMonitorTest, ClicksThatAreNotCoached)
{
    struct Case {
        const char* name;
        std::function<void(Desktop&)> arrange;
    };
    const Case cases[] = {
        {"a sheet", [](auto& t) { t.ax->setAttribute(t.window, axAttribute::subrole, "AXSheet"); }},
        {"a floating panel", [](auto& t) { t.ax->setAttribute(t.window, axAttribute::subrole, "AXFloatingWindow"); }},
        {"a modal window", [](auto& t) { t.ax->setAttribute(t.window, "AXModal", true); }},
        {"modality unreadable", [](auto& t) { t.ax->hideAttribute(t.window, "AXModal"); }},
        {"the program's own window", [](auto& t) { t.running->bundleIdentifier = ownBundle; }},
        {"an application in the background", [](auto& t) { t.running->isActive = false; }},
        {"no running application", [](auto& t) { t.running.reset(); }},
        {"a button without press", [](auto& t) { t.ax->setActions(t.closeButton, {}); }},
        {"a button of another kind", [](auto& t) { t.ax->setAttribute(t.closeButton, axAttribute::subrole, "AXToolbarButton"); }},
        {"no menu shortcut", [](auto& t) { t.ax->hideAttribute(t.closeItem, axAttribute::menuItemCmdChar); }},
        {"menu item disabled", [](auto& t) { t.ax->setAttribute(t.closeItem, axAttribute::enabled, false); }},
        {"no menu bar", [](auto& t) { t.ax->hideAttribute(t.application, axAttribute::menuBar); }},
        {"two enabled Close items with shortcuts",
         [](auto& t) { t.addMenuItem(t.addMenu("Extra"), "Close", "W", 0x1); }},
        {"the window not among the application's windows",
         [](auto& t) { t.ax->setAttribute(t.application, axAttribute::windows, platform::AccessibilityElementList{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop fresh;
        c.arrange(fresh);
        fresh.click(fresh.closeButton, fresh.closeFrame);
        fresh.ax->remove(fresh.window);
        fresh.scheduler.advance(2s);
        EXPECT_TRUE(fresh.events.empty());
    }
}

TEST_F(WindowControlMonitorTest, CloseAnsweredWithASaveSheetGivesNoEvent)
{
    click(closeButton, closeFrame);
    ax->addElement(window, axRole::sheet, {{axAttribute::subrole, "AXSheet"}});
    scheduler.advance(350ms);
    EXPECT_TRUE(monitor->isFollowingClick()) << "waits for the second confirmation";
    scheduler.advance(650ms);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(monitor->isFollowingClick());
}

TEST_F(WindowControlMonitorTest, SlowMinimiseIsConfirmedTheSecondTime)
{
    click(minimizeButton, minimizeFrame);
    scheduler.advance(350ms);
    EXPECT_TRUE(events.empty());
    ax->setAttribute(window, "AXMinimized", true); // the animation ends after the first look
    scheduler.advance(649ms);
    EXPECT_TRUE(events.empty());
    scheduler.advance(1ms);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].actionTitle, QStringLiteral("Minimize Window"));
    EXPECT_EQ(events[0].shortcut, QStringLiteral("⌘M"));
}

TEST_F(WindowControlMonitorTest, AlreadyMinimisedWindowNeverGivesAMinimiseEvent)
{
    for (const AccessibilityValue& before : {AccessibilityValue(true), AccessibilityValue("unknown")}) {
        events.clear();
        ax->setAttribute(window, "AXMinimized", before);
        click(minimizeButton, minimizeFrame);
        ax->setAttribute(window, "AXMinimized", true);
        scheduler.advance(2s);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(WindowControlMonitorTest, FullScreenIsCoachedInChromeOnly)
{
    struct Case {
        const char* name;
        QString bundle;
        double newWidth;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {"Chrome, enlarged", QStringLiteral("com.google.Chrome"), 1920, QStringLiteral("Enter Full Screen")},
        {"Chrome, size within 20 points", QStringLiteral("com.google.Chrome"), 820, std::nullopt},
        {"Safari", QStringLiteral("com.apple.Safari"), 1920, std::nullopt},
        {"Finder", QStringLiteral("com.apple.finder"), 1920, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop fresh;
        fresh.running->bundleIdentifier = c.bundle;
        fresh.click(fresh.zoomButton, fresh.zoomFrame);
        fresh.ax->setAttribute(fresh.window, "AXFullScreen", true);
        fresh.ax->setFrame(fresh.window, QRectF(0, 0, c.newWidth, 600));
        // Real menus rename the item once the window is in full screen.
        fresh.ax->setAttribute(fresh.fullScreenItem, axAttribute::title, "Exit Full Screen");
        fresh.scheduler.advance(2s);
        if (c.title) {
            ASSERT_EQ(fresh.events.size(), 1u);
            EXPECT_EQ(fresh.events[0].actionTitle, *c.title);
            EXPECT_EQ(fresh.events[0].shortcut, QStringLiteral("⌃⌘F"));
        } else {
            EXPECT_TRUE(fresh.events.empty());
        }
    }
}

TEST_F(WindowControlMonitorTest, LeavingFullScreenInChromeMatchesTheRenamedItem)
{
    running->bundleIdentifier = QStringLiteral("com.google.Chrome");
    ax->setAttribute(window, "AXFullScreen", true);
    ax->setAttribute(fullScreenItem, axAttribute::title, "Exit Full Screen");
    click(zoomButton, zoomFrame);
    ASSERT_TRUE(monitor->isFollowingClick()) << "a full-screen window is matched against Exit Full Screen";
    ax->setAttribute(window, "AXFullScreen", false);
    ax->setFrame(window, QRectF(100, 100, 800, 500));
    ax->setAttribute(fullScreenItem, axAttribute::title, "Enter Full Screen");
    scheduler.advance(350ms);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].actionTitle, QStringLiteral("Exit Full Screen"));
}

TEST_F(WindowControlMonitorTest, NewPressOrCancellationSilencesAPendingConfirmation)
{
    for (const Phase interruption : {Phase::down, Phase::cancelled}) {
        Desktop fresh;
        fresh.click(fresh.closeButton, fresh.closeFrame);
        fresh.sample(interruption, QPointF(500, 500), 10.2);
        fresh.ax->remove(fresh.window);
        fresh.scheduler.advance(2s);
        EXPECT_TRUE(fresh.events.empty());
        EXPECT_FALSE(fresh.monitor->isFollowingClick());
    }
}

TEST_F(WindowControlMonitorTest, ReleasedMonitorDeliversNothing)
{
    click(closeButton, closeFrame);
    ax->remove(window);
    std::weak_ptr<StandardWindowControlMonitor> weak = monitor;
    monitor.reset();
    EXPECT_TRUE(weak.expired());
    scheduler.advance(2s);
    EXPECT_TRUE(events.empty());
}

TEST_F(WindowControlMonitorTest, ApplicationThatTimedOutIsAskedAgainWhenConfirming)
{
    click(closeButton, closeFrame);
    ax->setUnresponsive(editorPid, true);
    EXPECT_FALSE(client.attributeValue(axAttribute::role, application).has_value());
    ASSERT_TRUE(client.isUnresponsive(editorPid));
    ax->setUnresponsive(editorPid, false);
    ax->remove(window);

    scheduler.advance(350ms);

    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(client.isUnresponsive(editorPid));
}

TEST_F(WindowControlMonitorTest, WindowIsFoundThroughAtMostElevenAncestors)
{
    for (const int depth : {11, 12}) {
        SCOPED_TRACE(depth);
        Desktop fresh;
        AccessibilityElement parent = fresh.window;
        for (int level = 1; level < depth; ++level)
            parent = fresh.ax->addElement(parent, axRole::group);
        const QRectF frame(300, 104, 14, 14);
        const AccessibilityElement button = fresh.addButton(parent, "AXCloseButton", frame);
        fresh.sample(Phase::down, frame.center(), 1.0, button);
        EXPECT_EQ(fresh.monitor->isFollowingClick(), depth == 11);
    }
}

TEST_F(WindowControlMonitorTest, WindowAttributeWinsOverTheParentChain)
{
    const AccessibilityElement loose = ax->addElement(application, axRole::group);
    const QRectF frame(300, 104, 14, 14);
    const AccessibilityElement button = addButton(loose, "AXCloseButton", frame);
    sample(Phase::down, frame.center(), 1.0, button);
    EXPECT_FALSE(monitor->isFollowingClick());
    ax->setAttribute(button, axAttribute::window, window);
    sample(Phase::down, frame.center(), 2.0, button);
    EXPECT_TRUE(monitor->isFollowingClick());
}

TEST_F(WindowControlMonitorTest, MenuWalkStopsAfterSixHundredElements)
{
    for (const int fillers : {590, 600}) {
        SCOPED_TRACE(fillers);
        Desktop fresh;
        // A new bar: the fillers come first, the File menu last.
        const AccessibilityElement bar = fresh.ax->addElement(fresh.application, axRole::menuBar);
        fresh.ax->setAttribute(fresh.application, axAttribute::menuBar, bar);
        for (int index = 0; index < fillers; ++index)
            fresh.ax->addElement(bar, axRole::menuBarItem, {{axAttribute::title, "Filler"}});
        const AccessibilityElement file = fresh.ax->addElement(bar, axRole::menuBarItem);
        fresh.addMenuItem(fresh.ax->addElement(file, axRole::menu), "Close Window", "W", 0);
        fresh.sample(Phase::down, fresh.closeFrame.center(), 1.0, fresh.closeButton);
        EXPECT_EQ(fresh.monitor->isFollowingClick(), fillers == 590);
    }
}

TEST_F(WindowControlMonitorTest, OnTheQueueWorkStaysThereAndEventsReachTheMainThread)
{
    auto queue = std::make_shared<support::SerialQueue>(QStringLiteral("window-control-test"));
    monitor = StandardWindowControlMonitor::create(
        client, [this](qint32 pid) { return pid == editorPid ? running : std::nullopt; },
        StandardWindowControlMonitor::Execution::onQueue(queue, scheduler), ownBundle);
    QThread* eventThread = nullptr;
    monitor->setOnEvent([&](const CoachingEvent& event) {
        eventThread = QThread::currentThread();
        events.push_back(event);
    });
    auto pump = [](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };

    queue->sync([this] { click(closeButton, closeFrame); });
    ax->remove(window);
    // The confirmation is timed on the main thread's scheduler once the queue asked for it.
    QCoreApplication::processEvents();
    scheduler.advance(349ms);
    queue->sync([] {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty()) << "not before the first confirmation";
    scheduler.advance(1ms);

    ASSERT_TRUE(pump([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].actionTitle, QStringLiteral("Close Window"));
    EXPECT_EQ(eventThread, QThread::currentThread());
    EXPECT_FALSE(queue->sync([this] { return monitor->isFollowingClick(); }));
}

TEST(StandardWindowControlMonitor, TitleMatching)
{
    using Kind = StandardWindowControlKind;
    const WindowControlState windowed{true, false, false, std::nullopt};
    const WindowControlState fullScreen{true, false, true, std::nullopt};
    const WindowControlState unknown{true, std::nullopt, std::nullopt, std::nullopt};
    struct Case {
        Kind kind;
        QString title;
        WindowControlState state;
        bool matches;
    };
    const Case cases[] = {
        {Kind::close, "Close Window", windowed, true},
        {Kind::close, "  CLOSE\n", windowed, true},
        {Kind::close, "Clôse", windowed, true},
        {Kind::close, "Close All", windowed, false},
        {Kind::minimize, "Minimize", windowed, true},
        {Kind::minimize, "Miniaturize", windowed, true},
        {Kind::minimize, "Minimise", windowed, false},
        {Kind::fullScreen, "Enter Full Screen", windowed, true},
        {Kind::fullScreen, "Enter Full Screen", unknown, true},
        {Kind::fullScreen, "Exit Full Screen", windowed, false},
        {Kind::fullScreen, "Exit Full Screen", fullScreen, true},
        {Kind::fullScreen, "Enter Full Screen", fullScreen, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StandardWindowControlMonitor::titleMatches(c.kind, c.title, c.state), c.matches)
            << toString(c.kind).toStdString() << " " << c.title.toStdString();
}

// ---- the detector and its trace ------------------------------------------------------------

WindowControlTrace closeTrace()
{
    WindowControlTrace trace;
    trace.kind = StandardWindowControlKind::close;
    trace.shortcut = QStringLiteral("⌘W");
    trace.shortcutEvidence = core::AXShortcutEvidence{QStringLiteral("W"), 0, std::nullopt, std::nullopt};
    trace.prePresent = true;
    trace.postPresent = false;
    trace.preMinimized = false;
    return trace;
}

TEST(WindowControlActionDetector, EveryConditionMustHold)
{
    struct Case {
        const char* name;
        std::function<void(WindowControlTrace&)> change;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {"close", [](auto&) {}, QStringLiteral("Close Window")},
        {"close, window still there", [](auto& t) { t.postPresent = true; }, std::nullopt},
        {"schema 2", [](auto& t) { t.schemaVersion = 2; }, std::nullopt},
        {"window absent before", [](auto& t) { t.prePresent = false; }, std::nullopt},
        {"no shortcut text", [](auto& t) { t.shortcut.clear(); }, std::nullopt},
        {"no evidence", [](auto& t) { t.shortcutEvidence.reset(); }, std::nullopt},
        {"evidence of no known shortcut",
         [](auto& t) { t.shortcutEvidence = core::AXShortcutEvidence{}; }, std::nullopt},
        {"minimise",
         [](auto& t) {
             t.kind = StandardWindowControlKind::minimize;
             t.postPresent = true;
             t.postMinimized = true;
         },
         QStringLiteral("Minimize Window")},
        {"minimise, state before unknown",
         [](auto& t) {
             t.kind = StandardWindowControlKind::minimize;
             t.preMinimized.reset();
             t.postPresent = true;
             t.postMinimized = true;
         },
         std::nullopt},
        {"full screen in Chrome",
         [](auto& t) {
             t.kind = StandardWindowControlKind::fullScreen;
             t.applicationProfile = WindowControlApplicationProfile::googleChrome;
             t.postPresent = true;
             t.frameChanged = true;
             t.preFullScreen = true;
             t.postFullScreen = false;
         },
         QStringLiteral("Exit Full Screen")},
        {"full screen in Chrome, state after unknown",
         [](auto& t) {
             t.kind = StandardWindowControlKind::fullScreen;
             t.applicationProfile = WindowControlApplicationProfile::googleChrome;
             t.postPresent = true;
             t.frameChanged = true;
             t.preFullScreen = false;
         },
         std::nullopt},
    };
    const QDateTime at(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowControlTrace trace = closeTrace();
        c.change(trace);
        const auto event = WindowControlActionDetector().detect(trace, QStringLiteral("Editor"), at);
        ASSERT_EQ(event.has_value(), c.title.has_value());
        if (event) {
            EXPECT_EQ(event->actionTitle, *c.title);
            EXPECT_EQ(event->occurredAt, at);
            EXPECT_EQ(event->rawShortcutEvidence, trace.shortcutEvidence);
        }
    }
}

TEST(WindowControlActionDetector, EachEventHasItsOwnIdentifier)
{
    const WindowControlActionDetector detector;
    const auto first = detector.detect(closeTrace(), QStringLiteral("Editor"));
    const auto second = detector.detect(closeTrace(), QStringLiteral("Editor"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
}

TEST(WindowControlTrace, JsonLeavesUnknownStatesOutAndRoundTrips)
{
    const WindowControlTrace trace = closeTrace();
    const QJsonObject json = trace.toJson().toObject();
    EXPECT_EQ(json.value("schemaVersion").toInt(), 1);
    EXPECT_EQ(json.value("kind").toString(), QStringLiteral("close"));
    EXPECT_EQ(json.value("applicationProfile").toString(), QStringLiteral("other"));
    EXPECT_EQ(json.value("shortcut").toString(), QStringLiteral("⌘W"));
    EXPECT_EQ(json.value("preMinimized").toBool(true), false);
    for (const char* absent : {"postMinimized", "preFullScreen", "postFullScreen"})
        EXPECT_FALSE(json.contains(absent)) << absent;
    EXPECT_EQ(support::decodeValue<WindowControlTrace>(json), trace);
}

TEST(WindowControlTrace, RequiredKeysMustBeThere)
{
    for (const char* key : {"schemaVersion", "kind", "applicationProfile", "shortcut", "prePresent", "postPresent",
                            "frameChanged"}) {
        QJsonObject json = closeTrace().toJson().toObject();
        json.remove(key);
        try {
            support::decodeValue<WindowControlTrace>(json);
            ADD_FAILURE() << key << " was not required";
        } catch (const support::DecodingError& error) {
            EXPECT_EQ(error.category(), support::DecodingError::Category::keyNotFound) << key;
        }
    }
    QJsonObject json = closeTrace().toJson().toObject();
    json.remove("shortcutEvidence");
    EXPECT_FALSE(support::decodeValue<WindowControlTrace>(json).shortcutEvidence.has_value());
    json.insert("kind", "zoom");
    EXPECT_THROW(support::decodeValue<WindowControlTrace>(json), support::DecodingError);
}

TEST(WindowControlApplicationProfile, FollowsTheBundleIdentifier)
{
    EXPECT_EQ(windowControlApplicationProfile(QStringLiteral("com.google.Chrome")),
              WindowControlApplicationProfile::googleChrome);
    EXPECT_EQ(windowControlApplicationProfile(QStringLiteral("com.apple.finder")), WindowControlApplicationProfile::finder);
    EXPECT_EQ(windowControlApplicationProfile(QStringLiteral("com.apple.Safari")), WindowControlApplicationProfile::safari);
    EXPECT_EQ(windowControlApplicationProfile(QStringLiteral("com.google.chrome")), WindowControlApplicationProfile::other);
    EXPECT_EQ(windowControlApplicationProfile(std::nullopt), WindowControlApplicationProfile::other);
}

} // namespace
} // namespace vl::shortcuts
