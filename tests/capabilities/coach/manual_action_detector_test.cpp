#include "capabilities/coach/detection/manual_action_detector.h"

#include "capabilities/coach/detection/chrome/system_chrome_runtime_state_reader.h"
#include "foundation/accessibility_snapshotter.h"
#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/simulated_accessibility.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/input/simulated_input.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <functional>

namespace vl::coach {
namespace {

using namespace std::chrono_literals;
using foundation::AccessibilitySnapshot;
using foundation::AXNodeSnapshot;
using platform::AccessibilityElement;
using platform::SimulatedAccessibility;
using shortcuts::CoachingEvent;
using shortcuts::PointerSample;
namespace axAttribute = platform::axAttribute;
namespace axRole = platform::axRole;

constexpr qint32 kEditor = 4242;

class FakePointerMonitor final : public platform::PointerEventMonitoring {
public:
    SampleHandler& onSample() override { return handler; }
    bool start() override
    {
        ++starts;
        running = startsSucceed;
        return running;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }

    SampleHandler handler;
    bool startsSucceed = true;
    bool running = false;
    int starts = 0;
};

class FakePermissions final : public DetectorPermissionProviding {
public:
    std::vector<RequiredPermission> missingPermissions() const override { return missing; }
    std::vector<RequiredPermission> missing;
};

class FakeProbe final : public ClickTargetProbing {
public:
    std::optional<qint32> processIdentifier(QPointF, const QSet<quint64>& ignoring) override
    {
        ignored.push_back(ignoring);
        return pid;
    }
    std::optional<qint32> pid = kEditor;
    std::vector<QSet<quint64>> ignored;
};

class ManualActionDetectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        const AccessibilityElement app = sim->addApplication(kEditor, "Editor");
        const AccessibilityElement window = sim->addElement(app, axRole::window);
        sim->setFrame(window, QRectF(0, 0, 400, 300));
        menu = sim->addElement(window, axRole::menu);
        sim->setFrame(menu, QRectF(0, 0, 200, 200));
        auto item = [&](const QString& title, QRectF frame, bool enabled, bool shortcut) {
            QHash<QString, platform::AccessibilityValue> attributes{{axAttribute::title, title},
                                                                     {axAttribute::enabled, enabled}};
            if (shortcut) {
                attributes.insert(axAttribute::menuItemCmdChar, title.left(1));
                attributes.insert(axAttribute::menuItemCmdModifiers, 0);
            }
            const AccessibilityElement element = sim->addElement(menu, axRole::menuItem, attributes);
            sim->setFrame(element, frame);
            return element;
        };
        item("New Window", QRectF(10, 10, 100, 20), true, true);
        item("Recent", QRectF(10, 40, 100, 20), true, false);
        item("Open", QRectF(10, 70, 100, 20), false, true);
        item("Save", QRectF(10, 100, 100, 20), true, true);

        foundation::AccessibilityClient client(sim, 0.25f, false);
        auto snapshotter = std::make_shared<foundation::AccessibilitySnapshotter>(client, [](qint32 pid) {
            return pid == kEditor ? std::optional(foundation::SnapshotApplication{"org.example.editor", "1.0", "Editor"})
                                  : std::nullopt;
        });
        auto monitorOwned = std::make_unique<FakePointerMonitor>();
        monitor = monitorOwned.get();
        detector = ManualActionDetector::create(
            {std::move(monitorOwned), permissions,
             std::make_shared<DetectionPipeline>(client, nullptr, probe, snapshotter),
             ManualActionDetector::Execution::onScheduler(scheduler), &scheduler, [] { return QSet<quint64>{77}; }});
        detector->setOnEvent([this](const CoachingEvent& event) { events.push_back(event); });
    }

    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        platform::PointerEvent event;
        event.kind = platform::PointerEventKind::down;
        event.button = button == Qt::LeftButton ? platform::PointerButton::left : platform::PointerButton::right;
        event.position = at.toPoint();
        ASSERT_TRUE(monitor->handler);
        monitor->handler(event);
    }

    std::shared_ptr<SimulatedAccessibility> sim = std::make_shared<SimulatedAccessibility>();
    // The open menu whose items most tests press.
    AccessibilityElement menu;
    support::ManualScheduler scheduler;
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    FakePointerMonitor* monitor = nullptr;
    std::shared_ptr<ManualActionDetector> detector;
    std::vector<CoachingEvent> events;
};

TEST_F(ManualActionDetectorTest, MenuItemWithShortcutMakesOneLiveEvent)
{
    detector->start();
    EXPECT_EQ(detector->operationalStatus(), DetectorStatus::monitoring());
    press({20, 15});
    EXPECT_TRUE(events.empty()); // nothing happens in place
    scheduler.advance(0ms);
    ASSERT_EQ(events.size(), 1u);
    const CoachingEvent& event = events.front();
    EXPECT_EQ(event.applicationName, "Editor");
    EXPECT_EQ(event.actionTitle, "New Window");
    EXPECT_EQ(event.shortcut, "⌘N");
    EXPECT_TRUE(std::holds_alternative<shortcuts::LiveAXProvenance>(event.shortcutProvenance));
    ASSERT_TRUE(event.rawShortcutEvidence);
    EXPECT_EQ(event.rawShortcutEvidence->commandCharacter, "N");
    EXPECT_EQ(event.rawShortcutEvidence->modifiers, 0);
    EXPECT_FALSE(event.isRead);
    EXPECT_EQ(event.occurredAt, scheduler.now());
    // The program's click-through windows were looked through.
    EXPECT_EQ(probe->ignored.front(), QSet<quint64>{77});
}

TEST_F(ManualActionDetectorTest, ItemsWithoutShortcutDisabledOrElsewhereMakeNothing)
{
    detector->start();
    press({20, 45});  // Recent: no shortcut
    press({20, 75});  // Open: disabled
    press({300, 250}); // the window itself
    press({20, 15}, Qt::RightButton);
    probe->pid = std::nullopt;
    press({20, 15}); // no window under the pointer
    scheduler.advance(0ms);
    EXPECT_TRUE(events.empty());
}

TEST_F(ManualActionDetectorTest, RepeatWithinOneSecondIsDroppedOnlyForTheSameItem)
{
    detector->start();
    auto pressAt = [&](std::chrono::milliseconds at, QPointF point) {
        scheduler.advance(at - scheduler.elapsed());
        press(point);
        scheduler.advance(0ms);
    };
    pressAt(0ms, {20, 15});
    pressAt(1000ms, {20, 15}); // exactly one second after: still the same event
    EXPECT_EQ(events.size(), 1u);
    pressAt(1010ms, {20, 15});
    EXPECT_EQ(events.size(), 2u);
    pressAt(1200ms, {20, 105}); // another item changes the signature
    pressAt(1300ms, {20, 15});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].actionTitle, "Save");
    EXPECT_EQ(events[3].actionTitle, "New Window");
}

TEST_F(ManualActionDetectorTest, WorkOfAnEarlierGenerationIsDropped)
{
    detector->start();
    press({20, 15});
    const qint64 before = detector->generation();
    detector->stop();
    EXPECT_EQ(detector->generation(), before + 1);
    EXPECT_EQ(detector->operationalStatus(), DetectorStatus::stopped());
    EXPECT_FALSE(monitor->running);
    scheduler.advance(0ms);
    EXPECT_TRUE(events.empty());

    // A start is a stop first: work queued before it is dropped too.
    press({20, 15});
    detector->start();
    scheduler.advance(0ms);
    EXPECT_TRUE(events.empty());
    press({20, 15});
    scheduler.advance(0ms);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ManualActionDetectorTest, MissingPermissionsStartNothing)
{
    permissions->missing = {RequiredPermission::accessibility, RequiredPermission::inputMonitoring};
    detector->start();
    EXPECT_EQ(detector->operationalStatus(), DetectorStatus::permissionRequired(permissions->missing));
    EXPECT_EQ(monitor->starts, 0);

    permissions->missing.clear();
    monitor->startsSucceed = false;
    detector->start();
    EXPECT_EQ(detector->operationalStatus(), DetectorStatus::failed("Linux did not create the pointer event monitor"));
    monitor->startsSucceed = true;
    detector->start();
    EXPECT_EQ(detector->operationalStatus(), DetectorStatus::monitoring());
}

TEST_F(ManualActionDetectorTest, DetectorGoneWhileWorkIsQueuedDoesNothing)
{
    detector->start();
    press({20, 15});
    detector.reset();
    scheduler.advance(0ms);
    EXPECT_TRUE(events.empty());
}

// A click on Chromium's second tab, from the simulated desktop through the pointer monitor the
// program uses. The desktop times each press and release; the main thread may take them much
// later, and not together: on a loaded machine the release of a 12 ms click came 1.5 to 3 s after
// its press, which the coach took for the button held down too long.
class ManualActionDetectorBrowserTest : public testing::Test {
protected:
    static constexpr qint32 kChromium = 5004242;
    static inline const QString kVersion = QStringLiteral("156.0.8078.149");

    void SetUp() override
    {
        const AccessibilityElement app = sim->addApplication(kChromium, "Chromium");
        const AccessibilityElement window = sim->addElement(app, axRole::window);
        sim->setFrame(window, QRectF(0, 0, 1000, 700));
        sim->setAttribute(app, axAttribute::focusedWindow, window);
        const AccessibilityElement strip = sim->addElement(window, axRole::tabGroup);
        sim->setFrame(strip, QRectF(0, 0, 600, 40));
        for (int i = 0; i < 2; ++i) {
            tabs.push_back(sim->addElement(strip, axRole::radioButton,
                                           {{axAttribute::title, i == 0 ? QStringLiteral("First") : QStringLiteral("Second")},
                                            {axAttribute::selected, i == 0},
                                            {axAttribute::enabled, true}}));
            sim->setFrame(tabs.back(), QRectF(10 + 200 * i, 5, 190, 30));
        }
        const AccessibilityElement page = sim->addElement(window, axRole::webArea, {{axAttribute::enabled, true}});
        sim->setFrame(page, QRectF(0, 80, 1000, 620));

        foundation::AccessibilityClient client(sim, 0.25f, false);
        auto snapshotter = std::make_shared<foundation::AccessibilitySnapshotter>(client, [](qint32 pid) {
            return pid == kChromium ? std::optional(foundation::SnapshotApplication{"chromium", kVersion, "Chromium"})
                                    : std::nullopt;
        });
        auto reader = std::make_shared<SystemChromeRuntimeStateReader>(
            client, [](qint32) { return std::optional<QString>(kVersion); });
        probe->pid = kChromium;
        detector = ManualActionDetector::create(
            {std::make_unique<platform::PointerEventMonitor>(desktop, true), std::make_shared<FakePermissions>(),
             std::make_shared<DetectionPipeline>(client, nullptr, probe, snapshotter, reader),
             ManualActionDetector::Execution::onScheduler(scheduler), &scheduler, {}});
        detector->setOnEvent([this](const CoachingEvent& event) { events.push_back(event); });
        detector->start();
    }

    // Both clocks go on: the desktop's and the program's.
    void pass(std::chrono::milliseconds time)
    {
        desktopClock.advance(time);
        scheduler.advance(time);
    }

    // The button goes down and comes up `held` later, as the desktop times it; the program takes
    // the release `takenLate` after the press.
    void click(QPoint at, std::chrono::milliseconds held, std::chrono::milliseconds takenLate)
    {
        const std::chrono::milliseconds down = desktopClock.elapsed();
        desktop.pointerDown(platform::PointerButton::left, at, down);
        pass(takenLate);
        desktop.pointerUp(platform::PointerButton::left, at, down + held);
        // The looks after the click.
        for (int i = 0; i < 20; ++i)
            pass(100ms);
    }

    std::shared_ptr<SimulatedAccessibility> sim = std::make_shared<SimulatedAccessibility>();
    std::vector<AccessibilityElement> tabs;
    support::ManualScheduler desktopClock;
    platform::SimulatedInput desktop{desktopClock};
    support::ManualScheduler scheduler;
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    std::shared_ptr<ManualActionDetector> detector;
    std::vector<CoachingEvent> events;
};

TEST_F(ManualActionDetectorBrowserTest, AQuickClickIsTimedByTheDesktopNotByWhenTheProgramTookIt)
{
    // Into the page first, as a user starts: the coach reads the tab strip from there on.
    click(QPoint(300, 300), 12ms, 0ms);
    ASSERT_TRUE(events.empty());
    const struct {
        std::chrono::milliseconds held;
        std::chrono::milliseconds takenLate;
        bool coached;
        const char* what;
    } cases[] = {{12ms, 2000ms, true, "a quick click whose release the program took 2 s after the press"},
                 {12ms, 0ms, true, "a quick click taken at once"},
                 {2000ms, 2000ms, false, "the button held for 2 s"}};
    int selected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Chromium selects a tab as the button goes down, before the coach reads the press.
        selected = 1 - selected;
        for (int i = 0; i < 2; ++i)
            sim->setAttribute(tabs[size_t(i)], axAttribute::selected, i == selected);
        const size_t before = events.size();
        click(QPoint(105 + 200 * selected, 20), c.held, c.takenLate);
        ASSERT_EQ(events.size(), before + (c.coached ? 1 : 0));
        if (c.coached) {
            EXPECT_EQ(events.back().actionTitle, QStringLiteral("Select Tab %1").arg(selected + 1));
            EXPECT_EQ(events.back().applicationName, QStringLiteral("Chromium"));
        }
    }
}

// A menu that opens under a menu-bar title, GTK's way: the items hang below the title and show
// one after another once the menu has opened. The press on an item is read after the menu has
// closed (a quick click on a loaded machine), so only the items read while it showed answer for it.
class ManualActionDetectorMenuTest : public ManualActionDetectorTest {
protected:
    void SetUp() override
    {
        ManualActionDetectorTest::SetUp();
        // No menu is open until File opens one.
        sim->remove(menu);
        const AccessibilityElement app = sim->applicationElement(kEditor);
        const AccessibilityElement bar = sim->addElement(app, axRole::menuBar);
        sim->setFrame(bar, QRectF(0, 400, 400, 20));
        title = sim->addElement(bar, axRole::menuBarItem, {{axAttribute::title, QStringLiteral("File")}});
        sim->setFrame(title, QRectF(0, 400, 50, 20));
    }

    // The next item of the open menu shows, below the last.
    AccessibilityElement showItem(const QString& name, bool shortcut)
    {
        if (!fileMenu)
            fileMenu = sim->addElement(title, axRole::menu);
        QHash<QString, platform::AccessibilityValue> attributes{{axAttribute::title, name},
                                                                 {axAttribute::enabled, true}};
        if (shortcut) {
            attributes.insert(axAttribute::menuItemCmdChar, name.left(1));
            attributes.insert(axAttribute::menuItemCmdModifiers, 0);
        }
        const AccessibilityElement item = sim->addElement(*fileMenu, axRole::menuItem, attributes);
        sim->setFrame(item, QRectF(0, 420 + 20 * shown++, 100, 20));
        return item;
    }

    void closeMenu()
    {
        sim->remove(*fileMenu);
        fileMenu.reset();
        shown = 0;
    }

    AccessibilityElement title;
    std::optional<AccessibilityElement> fileMenu;
    int shown = 0;
};

TEST_F(ManualActionDetectorMenuTest, MenuStillFillingIsReadAgainSoonAndItsLastItemIsCoached)
{
    detector->start();
    press({10, 410}); // File
    scheduler.advance(0ms);
    showItem(QStringLiteral("Recent"), false);
    scheduler.advance(std::chrono::milliseconds(ManualActionDetector::menuAwaitedEveryMs));
    // The menu has shown with its first item only; the next one shows a moment later and the
    // item is chosen soon after, before a menu that showed would be read again.
    showItem(QStringLiteral("New Window"), true);
    scheduler.advance(std::chrono::milliseconds(ManualActionDetector::menuAwaitedEveryMs));
    closeMenu();
    press({10, 445});
    scheduler.advance(0ms);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().actionTitle, "New Window");
    EXPECT_EQ(events.front().shortcut, "⌘N");
}

TEST_F(ManualActionDetectorMenuTest, MenuCountsAsReadOnlyOnceItsItemsHaveReadTheSameForAWhile)
{
    using Reading = DetectionPipeline::MenuReading;
    foundation::AccessibilityClient client(sim, 0.25f, false);
    auto snapshotter = std::make_shared<foundation::AccessibilitySnapshotter>(client, [](qint32) {
        return std::optional(foundation::SnapshotApplication{"org.example.editor", "1.0", "Editor"});
    });
    DetectionPipeline pipeline(client, nullptr, probe, snapshotter);
    EXPECT_EQ(pipeline.readOpenMenu(0), Reading::none);
    PointerSample sample;
    sample.phase = PointerSample::Phase::down;
    sample.location = QPointF(10, 410);
    ASSERT_TRUE(pipeline.observe(sample, {}).followsMenu);

    // Readings start every 45 ms; a menu counts as read once its items have read the same
    // for more than a tenth of a second.
    struct Step {
        const char* what;
        std::function<void()> change;
        Reading reading;
    };
    const std::function<void()> nothing = [] {};
    const std::vector<Step> steps{
        {"nothing shows yet", nothing, Reading::notShowing},
        {"the first item shows", [&] { showItem(QStringLiteral("Recent"), false); }, Reading::filling},
        {"another item shows", [&] { showItem(QStringLiteral("New Window"), true); }, Reading::filling},
        {"the same items for 45 ms", nothing, Reading::filling},
        {"for 90 ms", nothing, Reading::filling},
        {"for 135 ms", nothing, Reading::showing},
        {"still the same", nothing, Reading::showing},
        {"a further item shows", [&] { showItem(QStringLiteral("Save"), true); }, Reading::filling},
        {"for 45 ms", nothing, Reading::filling},
        {"for 90 ms", nothing, Reading::filling},
        {"for 135 ms", nothing, Reading::showing},
        {"the menu closes", [&] { closeMenu(); }, Reading::closed},
    };
    double now = 0;
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(pipeline.readOpenMenu(now), step.reading) << step.what;
        now += 0.045;
    }
    // The press that follows is answered by the items last read.
    sample.location = QPointF(10, 465);
    sample.timestamp = now;
    const DetectionObservation observation = pipeline.observe(sample, {});
    ASSERT_TRUE(observation.snapshot);
    EXPECT_EQ(observation.snapshot->hit.title, QStringLiteral("Save"));
    EXPECT_EQ(pipeline.readOpenMenu(now), Reading::none);
}

AXNodeSnapshot menuNode(const QString& token, std::optional<QString> title, std::optional<bool> enabled,
                        std::optional<QString> character, QString role = QStringLiteral("AXMenuItem"))
{
    AXNodeSnapshot node;
    node.token = token;
    node.role = role;
    node.title = std::move(title);
    node.enabled = enabled;
    if (character) {
        core::AXShortcutEvidence evidence;
        evidence.commandCharacter = character;
        evidence.modifiers = 0;
        node.menuShortcutEvidence = evidence;
    }
    return node;
}

TEST(MenuItemEventTest, ExactlyOneMenuItemWithAShortcutAmongHitAndAncestors)
{
    struct Case {
        const char* name;
        AXNodeSnapshot hit;
        std::vector<AXNodeSnapshot> ancestors;
        std::optional<QString> expectedTitle;
    };
    const AXNodeSnapshot label = menuNode("a1", "Label", true, std::nullopt, "AXStaticText");
    const AXNodeSnapshot item = menuNode("b2", "Copy", true, "C");
    const std::vector<Case> cases{
        {"the item itself", item, {}, "Copy"},
        {"a label inside the item", label, {item}, "Copy"},
        {"the same element met twice", item, {item}, "Copy"},
        {"two different items", item, {menuNode("c3", "Edit", true, "E")}, std::nullopt},
        {"a menu title whose attributes form no shortcut", item, {menuNode("c4", "File", true, "")}, "Copy"},
        {"disabled", menuNode("d4", "Paste", false, "V"), {}, std::nullopt},
        {"enabled unknown", menuNode("d5", "Paste", std::nullopt, "V"), {}, std::nullopt},
        {"empty title", menuNode("e5", "", true, "V"), {}, std::nullopt},
        {"no title", menuNode("e6", std::nullopt, true, "V"), {}, std::nullopt},
        {"no shortcut", menuNode("f6", "Recent", true, std::nullopt), {}, std::nullopt},
        {"evidence that is no shortcut", menuNode("g7", "Odd", true, ""), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        AccessibilitySnapshot snapshot;
        snapshot.pid = 1;
        snapshot.hit = c.hit;
        snapshot.ancestors = c.ancestors;
        const auto event = ManualActionDetector::menuItemEvent(snapshot, QDateTime::currentDateTimeUtc());
        EXPECT_EQ(event ? std::optional(event->actionTitle) : std::nullopt, c.expectedTitle) << c.name;
        if (event) {
            EXPECT_EQ(event->applicationName, "Current app") << c.name;
            EXPECT_EQ(event->shortcut, "⌘C");
        }
    }
}

} // namespace
} // namespace vl::coach
