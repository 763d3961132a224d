// A finished dictation typed into the application that was in front when it started, over the
// pieces Dictation's factory gives its engine: the paster and the clipboard restorer of the Quick
// Search paste (the text onto the simulated desktop's clipboard, then the paste chord through its
// keyboard). The application must still be in front after the pause that follows its activation,
// and a dictation pasted while the clipboard of an earlier one is still to come back brings back
// the user's clipboard, not the earlier transcript.
#include "app/composition/capability_table.h"
#include "app/fixtures/built_in_capabilities_profile.h"
#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "platform/audio/audio_capture.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/speech/speech_recognizer.h"
#include "platform/user_defaults.h"
#include "platform/workspace/simulated_workspace.h"
#include "quicksearch/quick_search_wiring.h"
#include "speech/dictation/dictation_service.h"
#include "speech/dictation/dictation_settings.h"
#include "speech/dictation_stack.h"
#include "support/manual_scheduler.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::app {
namespace {

using speech::DictationInsertionError;

class DictationInsertionTest : public ::testing::Test, protected BuiltInCapabilitiesProfile {
protected:
    DictationInsertionTest()
    {
        workspace.launch({42, "Editor", "org.example.Editor", "editor", "/usr/bin/editor", "Editor", "editor"});
        workspace.openWindow({7, 42, "Editor", "editor", "notes"});
        QuickSearchBackends backends = QuickSearchBackends::simulated();
        backends.takeInput(&input);
        wiring = std::make_shared<QuickSearchWiring>(std::move(backends), shell, scheduler, &workspace, false);
        // As the factory reads them from the Quick Search routes.
        const QuickSearchRoutes routes = QuickSearchWiring::routes(wiring);
        auto microphone = std::make_unique<platform::SimulatedAudioCapture>();
        microphone->format = {16000, 1, platform::AudioSampleType::int16};
        speech::DictationStackInputs inputs{settings, *routes.paster(), routes.restorer(), workspace, scheduler,
                                            std::move(microphone), std::make_unique<platform::SimulatedSpeechRecognizer>(),
                                            true, [] { return true; }, [] { return true; }, [] { return true; },
                                            [] { return true; }, QStringLiteral("1.0")};
        inputs.recordingsFolder = folder.filePath(QStringLiteral("recordings"));
        inputs.modelsRoot = folder.filePath(QStringLiteral("models"));
        inputs.recoveryFile = folder.filePath(QStringLiteral("last-dictation.txt"));
        stack = speech::makeDictationStack(std::move(inputs));
    }

    ~DictationInsertionTest() override { stack->service->cancelDictation(); }

    platform::SimulatedPasteboard& pasteboard() const
    {
        return static_cast<platform::SimulatedPasteboard&>(wiring->pasteboard());
    }

    // Types the transcript in, with the pause after the activation run by `duringPause`; the
    // refusal, or none when it was pasted.
    std::optional<DictationInsertionError::Kind> insert(const QString& text, const std::function<void()>& duringPause = {})
    {
        std::optional<DictationInsertionError::Kind> refused;
        bool done = false;
        auto inserting = [](speech::DictationService& service, QString transcript,
                            std::optional<DictationInsertionError::Kind>& refusal, bool& ended) -> QCoro::Task<void> {
            try {
                co_await service.insertDictationTranscript(transcript);
            } catch (const DictationInsertionError& error) {
                refusal = error.kind();
            }
            ended = true;
        }(*stack->service, text, refused, done);
        if (duringPause)
            duringPause();
        scheduler.advance(std::chrono::milliseconds(160));
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            ADD_FAILURE() << "the insertion never ended";
        return refused;
    }

    foundation::ShellPreferences shell{defaults, {core::Capability::quickSearch, core::Capability::dictation},
                                       core::PluginCompatibility{15}};
    speech::DictationSettings settings{defaults};
    support::ManualScheduler scheduler;
    platform::SecureInputState secure;
    platform::SimulatedInput input{scheduler, &secure};
    platform::SimulatedWorkspace workspace;
    std::shared_ptr<QuickSearchWiring> wiring;
    std::unique_ptr<speech::DictationStack> stack;
};

TEST_F(DictationInsertionTest, TheTranscriptGoesOnlyIntoTheApplicationStillInFrontAfterThePause)
{
    struct Case {
        const char* name;
        // Done during the pause after the target was brought to the front.
        std::function<void(platform::SimulatedWorkspace&)> duringPause;
        std::optional<DictationInsertionError::Kind> refused;
    };
    const Case cases[] = {
        {"it stays in front", {}, std::nullopt},
        {"the user switches to another application",
         [](platform::SimulatedWorkspace& desktop) {
             desktop.launch({43, "Terminal", "org.example.Terminal", "terminal", "/usr/bin/terminal", "Terminal", "terminal"});
             desktop.openWindow({8, 43, "Terminal", "terminal", "shell"});
         },
         DictationInsertionError::Kind::destinationNotFocused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.activate(42);
        stack->service->startDictationRecording();
        ASSERT_EQ(stack->service->destination(), (speech::DictationInsertionTarget{42, QStringLiteral("org.example.Editor")}));
        pasteboard().copyFromOtherApplication(platform::PasteboardItem::text(QStringLiteral("the user's clipboard")));
        const qint64 before = pasteboard().changeCount();
        const auto refused = insert(QStringLiteral("hello world"), [&] {
            if (c.duringPause)
                c.duringPause(workspace);
        });
        EXPECT_EQ(refused, c.refused);
        if (refused) {
            EXPECT_EQ(DictationInsertionError(*refused).description(),
                      QStringLiteral("The destination app could not be focused. Your transcript was preserved."));
            EXPECT_EQ(pasteboard().changeCount(), before) << "the clipboard was written";
            EXPECT_EQ(pasteboard().string(), QStringLiteral("the user's clipboard"));
        } else {
            EXPECT_EQ(pasteboard().string(), QStringLiteral("hello world"));
        }
        stack->service->cancelDictation();
        scheduler.advance(std::chrono::seconds(10));
        EXPECT_EQ(pasteboard().string(), QStringLiteral("the user's clipboard")) << "the user's clipboard is not back";
    }
}

TEST_F(DictationInsertionTest, TwoDictationsPastedWithinTheRestoreDelayBringBackTheUsersClipboard)
{
    pasteboard().copyFromOtherApplication(platform::PasteboardItem::text(QStringLiteral("the user's clipboard")));
    stack->service->startDictationRecording();
    ASSERT_EQ(insert(QStringLiteral("first dictation")), std::nullopt);
    EXPECT_EQ(pasteboard().string(), QStringLiteral("first dictation"));
    // The second comes before the first one's clipboard went back (half a second after it).
    scheduler.advance(std::chrono::milliseconds(100));
    ASSERT_EQ(pasteboard().string(), QStringLiteral("first dictation"));
    ASSERT_EQ(insert(QStringLiteral("second dictation")), std::nullopt);
    EXPECT_EQ(pasteboard().string(), QStringLiteral("second dictation"));
    scheduler.advance(std::chrono::seconds(10));
    EXPECT_EQ(pasteboard().string(), QStringLiteral("the user's clipboard"));
}

} // namespace
} // namespace vl::app
