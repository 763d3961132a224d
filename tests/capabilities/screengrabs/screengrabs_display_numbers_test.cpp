// The capture as the recording controls number displays: each display takes the number of the Qt
// screen with its frame, displays no screen matches come after, and streams and later filters
// asked for a number reach the capture for the display it stands for.
#include "capabilities/screengrabs/composition/screengrabs_display_numbers.h"

#include "common/await_task.h"
#include "platform/capture/simulated_capture_system.h"

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using platform::RecordingFilterPlan;

TEST(NumberedDisplaysCaptureTest, DisplaysTakeTheNumbersOfQtsScreens)
{
    struct Case {
        const char* name;
        QList<QRect> screens;
        // Capture display id (the simulated ones are 1, 2, 3 in this order) per number 1, 2, 3.
        QList<quint32> displayOfNumber;
    };
    const QList<QRect> frames{QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080), QRect(-800, 0, 800, 600)};
    const std::vector<Case> cases = {
        {"Qt's order differs", {frames[1], frames[0], frames[2]}, {2, 1, 3}},
        {"a display Qt does not list comes last", {frames[2], frames[1]}, {3, 2, 1}},
        {"no screens: the capture's order", {}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        auto simulated = std::make_shared<platform::SimulatedCaptureSystem>();
        simulated->setContent(platform::SimulatedCaptureSystem::generatedContent(frames));
        NumberedDisplaysCapture capture(simulated, [&] { return c.screens; });
        const platform::RecordingContent content = test::awaitTask(capture.content());
        ASSERT_EQ(content.displays.size(), 3) << c.name;
        for (quint32 number = 1; number <= 3; ++number) {
            const platform::RecordingContent::Display* display = content.display(number);
            ASSERT_TRUE(display) << c.name << " number " << number;
            EXPECT_EQ(display->frame, QRectF(frames[int(c.displayOfNumber[int(number) - 1]) - 1])) << c.name;

            auto stream = capture.makeStream(RecordingFilterPlan::display(number, std::nullopt, {}),
                                             platform::RecordingStreamConfiguration{}, content, {});
            ASSERT_TRUE(stream) << c.name;
            EXPECT_EQ(simulated->videoStreams().last()->plan().displayID, c.displayOfNumber[int(number) - 1]) << c.name;
            test::awaitTask(stream->updateFilter(RecordingFilterPlan::display(number, std::nullopt, {}),
                                                 content.source));
            EXPECT_EQ(simulated->videoStreams().last()->plan().displayID, c.displayOfNumber[int(number) - 1]) << c.name;
        }
    }
}

TEST(NumberedDisplaysCaptureTest, ANumberTheContentDoesNotHoldIsRefused)
{
    auto simulated = std::make_shared<platform::SimulatedCaptureSystem>();
    simulated->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(0, 0, 640, 480)}));
    NumberedDisplaysCapture capture(simulated, [] { return QList<QRect>{QRect(0, 0, 640, 480)}; });
    const platform::RecordingContent content = test::awaitTask(capture.content());
    EXPECT_THROW(capture.makeStream(RecordingFilterPlan::display(7, std::nullopt, {}),
                                    platform::RecordingStreamConfiguration{}, content, {}),
                 platform::RecordingFailureError);
}

} // namespace
} // namespace vl::screengrabs
