// The window manager's service and module over a simulated window system: command outcomes and
// their error texts, the activity callbacks, drag-to-snap with its generation, the hot keys the
// module registers and releases, its critical operations and its onboarding content.
#include "capabilities/windows/window_manager_module.h"
#include "capabilities/windows/window_manager_service.h"

#include "foundation/global_shortcut_coordinator.h"
#include "onboarding/first_launch_guide.h"
#include "platform/windowing/simulated_window_system.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace vl::windows {
namespace {

using A = shortcuts::WindowAction;
using platform::SimulatedWindowSystem;

constexpr platform::ProcessId kServicePid = 77;
constexpr platform::WindowId kServiceWindow = 0x400001;
constexpr int kServiceWaitMs = 10000;

class ServiceDragMonitor final : public WindowDragMonitoring {
public:
    bool install(Handler handler) override
    {
        ++installs;
        this->handler = std::move(handler);
        return true;
    }
    void remove() override { handler = {}; }
    Handler handler;
    int installs = 0;
};

class ServiceHotKeys final : public foundation::GlobalHotKeyRegistering {
public:
    foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const core::ShortcutBinding&) override { return true; }
    void unregisterHotKey(quint32) override {}
};

class ServiceBindings final : public app::ShortcutBindingsReading {
public:
    std::map<QString, core::ShortcutBinding> capabilityShortcuts() const override { return {}; }
    std::map<QString, core::ShortcutBinding> windowShortcuts() const override { return window; }
    std::map<QString, core::ShortcutBinding> window;
};

class WindowManagerServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = std::make_shared<SimulatedWindowSystem>();
        system->setScreens({{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900)}});
        SimulatedWindowSystem::Window window;
        window.id = kServiceWindow;
        window.pid = kServicePid;
        window.frame = QRect(100, 100, 400, 300);
        system->addWindow(window);
        system->setActiveWindow(kServiceWindow);
        auto monitor = std::make_unique<ServiceDragMonitor>();
        drags = monitor.get();
        auto environment = WindowManagerService::environmentOver(system, std::move(monitor));
        environment.accessibilityTrusted = [this] { return trusted; };
        service = std::make_shared<WindowManagerService>(std::move(environment));
        service->onCommandActivityChange = [this](bool active) { commandActivity.push_back(active); };
        service->onDragActivityChange = [this](bool active) { dragActivity.push_back(active); };
    }

    void performAndWait(A action)
    {
        QSignalSpy finished(service.get(), &WindowManagerService::commandFinished);
        service->perform(action);
        ASSERT_TRUE(finished.wait(kServiceWaitMs));
    }

    // Delivers one monitored event and waits until the mover's answer came back.
    void dragEvent(WindowDragEvent kind)
    {
        ASSERT_TRUE(drags->handler);
        drags->handler(kind);
        // The event is handled on the next turn of the loop; the answer after the worker's trip.
        QCoreApplication::processEvents();
        service->inspectMover([](WindowMover&) {});
        QCoreApplication::processEvents();
    }

    bool trusted = true;
    std::shared_ptr<SimulatedWindowSystem> system;
    ServiceDragMonitor* drags = nullptr;
    std::shared_ptr<WindowManagerService> service;
    std::vector<bool> commandActivity;
    std::vector<bool> dragActivity;
};

TEST_F(WindowManagerServiceTest, TwoQuickCommandsReportActivityOnceAndMoveTheWindow)
{
    QSignalSpy finished(service.get(), &WindowManagerService::commandFinished);
    service->perform(A::left);
    service->perform(A::maximize);
    EXPECT_EQ(service->commandsUnderWay(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, kServiceWaitMs));
    EXPECT_EQ(commandActivity, (std::vector<bool>{true, false}));
    EXPECT_EQ(system->frame(kServiceWindow), QRect(0, 0, 1440, 900));
    EXPECT_EQ(service->lastError(), std::nullopt);
}

TEST_F(WindowManagerServiceTest, WithoutPermissionACommandOnlySetsTheError)
{
    trusted = false;
    service->perform(A::left);
    EXPECT_EQ(service->lastError(), WindowManagerService::permissionRequiredMessage());
    EXPECT_EQ(service->commandsUnderWay(), 0);
    EXPECT_TRUE(commandActivity.empty());
    EXPECT_TRUE(system->requests().empty());
}

TEST_F(WindowManagerServiceTest, AMovedCommandClearsTheErrorARestoreLeavesIt)
{
    system->setActiveWindow(std::nullopt);
    performAndWait(A::left);
    EXPECT_EQ(service->lastError(), WindowManagerService::noWindowMessage());
    system->setActiveWindow(kServiceWindow);
    performAndWait(A::restore);
    EXPECT_EQ(service->lastError(), WindowManagerService::noWindowMessage());
    performAndWait(A::right);
    EXPECT_EQ(service->lastError(), std::nullopt);
}

TEST_F(WindowManagerServiceTest, StartingTwiceInstallsOneMonitor)
{
    service->startDragToSnap();
    service->startDragToSnap();
    EXPECT_EQ(drags->installs, 1);
    EXPECT_TRUE(service->hasDragMonitor());
}

TEST_F(WindowManagerServiceTest, ADragShowsThePreviewAndStoppingDropsALateResult)
{
    std::vector<std::optional<QRect>> previews;
    service->onSnapPreview = [&](const std::optional<QRect>& preview) { previews.push_back(preview); };
    service->startDragToSnap();
    system->setPointer(QPoint(200, 110));
    dragEvent(WindowDragEvent::down);
    EXPECT_TRUE(dragActivity.empty()) << "a press alone is no drag";
    system->moveWindow(kServiceWindow, QRect(0, 300, 400, 300));
    system->setPointer(QPoint(5, 450));
    dragEvent(WindowDragEvent::dragged);
    EXPECT_EQ(dragActivity, (std::vector<bool>{true}));
    ASSERT_FALSE(previews.empty());
    EXPECT_EQ(previews.back(), QRect(0, 0, 720, 900));

    // A sample on its way when drag-to-snap stops changes nothing when it comes back.
    drags->handler(WindowDragEvent::dragged);
    QCoreApplication::processEvents();
    service->stopDragToSnap();
    EXPECT_EQ(dragActivity, (std::vector<bool>{true, false}));
    EXPECT_EQ(previews.back(), std::nullopt);
    service->inspectMover([](WindowMover& mover) { EXPECT_FALSE(mover.hasDragTarget()); });
    QCoreApplication::processEvents();
    EXPECT_EQ(dragActivity, (std::vector<bool>{true, false}));
    EXPECT_FALSE(service->isDragActive());
}

TEST_F(WindowManagerServiceTest, AClickWithoutMovingAWindowIsNoDrag)
{
    service->startDragToSnap();
    system->setPointer(QPoint(200, 110));
    dragEvent(WindowDragEvent::down);
    dragEvent(WindowDragEvent::dragged);
    dragEvent(WindowDragEvent::up);
    EXPECT_TRUE(dragActivity.empty());
    EXPECT_EQ(system->frame(kServiceWindow), QRect(100, 100, 400, 300));
}

class WindowManagerModuleTest : public WindowManagerServiceTest {
protected:
    void SetUp() override
    {
        WindowManagerServiceTest::SetUp();
        safety.activeCriticalOperations = &active;
        safety.criticalOperationsChanged = [this] { ++changes; };
        module = std::make_shared<WindowManagerModule>(service, safety);
        context.bindings = &bindings;
        context.shortcuts = &coordinator;
    }

    static core::ShortcutBinding binding(quint32 key) { return {key, 0x1000 | 0x800, QStringLiteral("⌃⌥x")}; }

    QSet<core::ApplicationCriticalOperation> active;
    int changes = 0;
    app::CapabilityUpdateSafety safety;
    std::shared_ptr<WindowManagerModule> module;
    ServiceBindings bindings;
    foundation::GlobalShortcutCoordinator coordinator{std::make_unique<ServiceHotKeys>()};
    app::CapabilityContext context;
};

TEST_F(WindowManagerModuleTest, BoundActionsAreRegisteredWhileOnAndAllThirtyReleasedWhenOff)
{
    bindings.window = {{QStringLiteral("left"), binding(123)}, {QStringLiteral("maximize"), binding(36)}};
    context.enabledCapabilities = {core::Capability::windowManagement};
    module->apply(context);
    std::vector<QString> names;
    for (const auto& [name, registration] : coordinator.desiredRegistrations())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("window.left"), QStringLiteral("window.maximize")}));
    EXPECT_TRUE(service->hasDragMonitor());

    // The hot key runs the action on the front window.
    QSignalSpy finished(service.get(), &WindowManagerService::commandFinished);
    coordinator.desiredRegistrations().at(QStringLiteral("window.left")).handler();
    ASSERT_TRUE(finished.wait(kServiceWaitMs));
    EXPECT_EQ(system->frame(kServiceWindow), QRect(0, 0, 720, 900));

    context.enabledCapabilities = {};
    module->turnOff(context);
    module->apply(context);
    EXPECT_TRUE(coordinator.desiredRegistrations().empty());
    EXPECT_FALSE(service->hasDragMonitor());
}

TEST_F(WindowManagerModuleTest, ACommandMarksWindowActionOnceWhileItRuns)
{
    QSignalSpy finished(service.get(), &WindowManagerService::commandFinished);
    service->perform(A::left);
    service->perform(A::right);
    EXPECT_TRUE(active.contains({QStringLiteral("windowAction"), std::nullopt}));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, kServiceWaitMs));
    EXPECT_TRUE(active.isEmpty());
    EXPECT_EQ(changes, 2);
}

TEST_F(WindowManagerModuleTest, TheGuideListsLeftRightAndMaximizeAndCountsTheRest)
{
    bindings.window = {{QStringLiteral("left"), binding(123)},   {QStringLiteral("maximize"), binding(36)},
                       {QStringLiteral("top"), binding(126)},    {QStringLiteral("bottom"), binding(125)},
                       {QStringLiteral("center"), binding(8)},   {QStringLiteral("restore"), binding(51)}};
    const auto guide = module->setupCard(context);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->tryHint, QStringLiteral("Press Ctrl+Alt+← to fill the left half."));
    ASSERT_TRUE(guide->shortcuts.has_value());
    ASSERT_EQ(guide->shortcuts->size(), 2u);
    EXPECT_EQ(guide->shortcuts->at(0).title, QStringLiteral("Left"));
    EXPECT_EQ(guide->shortcuts->at(1).title, QStringLiteral("Maximize"));
    EXPECT_EQ(guide->notes, QStringList{QStringLiteral("And 4 more. Change them in Settings › Window Manager.")});

    bindings.window = {{QStringLiteral("right"), binding(124)}};
    const auto without = module->setupCard(context);
    EXPECT_EQ(without->tryHint, QStringLiteral("Drag a window to the left edge of the screen."));
    EXPECT_TRUE(without->notes.isEmpty());

    bindings.window.clear();
    EXPECT_EQ(module->setupCard(context)->shortcuts, std::vector<onboarding::FirstLaunchGuide::Shortcut>{});
}

TEST(WindowManagerDescriptorTest, IsOffOnAFreshInstallation)
{
    EXPECT_FALSE(WindowManagerModule(std::make_shared<WindowManagerService>(WindowManagerService::environmentOver(
                                         std::make_shared<SimulatedWindowSystem>(), nullptr)),
                                     {})
                     .descriptor()
                     .isOnByDefault);
}

} // namespace
} // namespace vl::windows
