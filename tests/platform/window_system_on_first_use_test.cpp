// A window system made on the first question: nothing is made before, it is made once whichever
// thread asks first, every question reaches it, and a maker that makes none leaves an inert one.
#include "platform/windowing/simulated_window_system.h"
#include "platform/windowing/window_system_on_first_use.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using vl::platform::SimulatedWindowSystem;
using vl::platform::WindowSystem;
using vl::platform::WindowSystemOnFirstUse;
using vl::platform::WindowSystemScreen;

namespace {

struct MadeOnce {
    std::atomic<int> made = 0;
    std::shared_ptr<SimulatedWindowSystem> simulated = std::make_shared<SimulatedWindowSystem>();

    WindowSystemOnFirstUse::Make maker()
    {
        return [this]() -> std::shared_ptr<WindowSystem> {
            ++made;
            return simulated;
        };
    }
};

TEST(WindowSystemOnFirstUseTest, EveryQuestionMakesTheSystemOnceAndReachesIt)
{
    struct Question {
        const char* name;
        std::function<bool(WindowSystem&)> asksAndIsAnswered;
    };
    const QRect placed(40, 30, 500, 400);
    const std::vector<Question> questions{
        {"isAvailable", [](WindowSystem& s) { return s.isAvailable(); }},
        {"screens", [](WindowSystem& s) { return s.screens().size() == 1; }},
        {"frontApplication", [](WindowSystem& s) { return s.frontApplication() == 77; }},
        {"focusedWindow", [](WindowSystem& s) { return s.focusedWindow(77) == 7u; }},
        {"windowAt", [](WindowSystem& s) { return s.windowAt(QPoint(50, 50)) == 7u; }},
        {"frame", [](WindowSystem& s) { return s.frame(7).has_value(); }},
        {"processOf", [](WindowSystem& s) { return s.processOf(7) == 77; }},
        {"setFrame", [&](WindowSystem& s) { return s.setFrame(7, placed) == WindowSystem::success; }},
        {"pointer", [](WindowSystem& s) { return s.pointer() == QPoint(5, 6); }},
    };
    for (const Question& question : questions) {
        SCOPED_TRACE(question.name);
        MadeOnce made;
        made.simulated->setScreens({WindowSystemScreen{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)}});
        made.simulated->addWindow({.id = 7, .pid = 77, .frame = QRect(10, 40, 300, 200)});
        made.simulated->setActiveWindow(7);
        made.simulated->setPointer(QPoint(5, 6));
        WindowSystemOnFirstUse system(made.maker());
        EXPECT_FALSE(system.isMade());
        EXPECT_EQ(made.made, 0);

        EXPECT_TRUE(question.asksAndIsAnswered(system));
        EXPECT_TRUE(question.asksAndIsAnswered(system)) << "asked again";
        EXPECT_TRUE(system.isMade());
        EXPECT_EQ(made.made, 1);
    }
}

TEST(WindowSystemOnFirstUseTest, ThreadsAskingAtOnceMakeItOnce)
{
    MadeOnce made;
    WindowSystemOnFirstUse system(made.maker());
    std::vector<std::thread> threads;
    std::atomic<int> available = 0;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { available += system.isAvailable() ? 1 : 0; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(made.made, 1);
    EXPECT_EQ(available, 8);
}

TEST(WindowSystemOnFirstUseTest, AMakerThatMakesNoneLeavesASystemThatPlacesNothing)
{
    int asked = 0;
    WindowSystemOnFirstUse system([&asked]() -> std::shared_ptr<WindowSystem> {
        ++asked;
        return nullptr;
    });
    EXPECT_FALSE(system.isAvailable());
    EXPECT_TRUE(system.screens().empty());
    EXPECT_EQ(system.setFrame(1, QRect(0, 0, 10, 10)), WindowSystem::cannotComplete);
    EXPECT_EQ(system.pointer(), std::nullopt);
    EXPECT_EQ(asked, 1) << "the maker was asked again after it made none";
}

} // namespace
