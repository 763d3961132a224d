// The onboarding's value model: offered plugins, the step list, identifiers, restoring from and
// recording into the saved progress, and navigation (continue, commit, back, skip, position).
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "foundation/setup_progress.h"
#include "onboarding/onboarding_flow.h"

#include <gtest/gtest.h>

using vl::core::Capability;
using vl::foundation::SetupProgress;
using vl::onboarding::OnboardingFlow;
using vl::onboarding::OnboardingStep;
using Steps = std::vector<OnboardingStep>;

namespace {

class OnboardingFlowTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerFixtureCatalog(); }

    // A flow on choosePlugins over three offered plugins, the given ones chosen.
    static OnboardingFlow choosing(std::set<Capability> chosen)
    {
        OnboardingFlow flow;
        flow.choices = {Capability::clipboardHistory, Capability::dictation, Capability::timer};
        flow.chosen = std::move(chosen);
        flow.step = OnboardingStep::choosePlugins();
        return flow;
    }
};

TEST_F(OnboardingFlowTest, OffersEveryCompatiblePluginThatCanBeTurnedOffSortedByTitle)
{
    // Quick Search is always on; Translation needs major version 15.
    EXPECT_EQ(OnboardingFlow::availableChoices({15}),
              (std::vector{Capability::clipboardHistory, Capability::dictation, Capability::emojiPicker,
                           Capability::keystrokes, Capability::screenshotTools, Capability::keyboardShortcutter,
                           Capability::snippets, Capability::timer, Capability::translation,
                           Capability::windowManagement}));
    const auto older = OnboardingFlow::availableChoices({14});
    EXPECT_EQ(std::count(older.begin(), older.end(), Capability::translation), 0);
    EXPECT_EQ(older.size(), 9u);
}

TEST_F(OnboardingFlowTest, TitlesSortWithoutRegardToCaseAndNumbersByValue)
{
    auto descriptors = vl::test::fixtureDescriptors();
    for (auto& d : descriptors) {
        if (d.capability == Capability::timer)
            d.title = QStringLiteral("plugin 10");
        if (d.capability == Capability::snippets)
            d.title = QStringLiteral("Plugin 9");
        if (d.capability == Capability::dictation)
            d.title = QStringLiteral("apple");
    }
    vl::core::CapabilityCatalog::resetForTesting();
    vl::core::CapabilityCatalog::registerDescriptors(descriptors);
    const auto choices = OnboardingFlow::availableChoices({15});
    EXPECT_EQ(choices.front(), Capability::dictation);
    const auto nine = std::find(choices.begin(), choices.end(), Capability::snippets);
    const auto ten = std::find(choices.begin(), choices.end(), Capability::timer);
    EXPECT_LT(nine, ten);
}

TEST_F(OnboardingFlowTest, TitleOrderComparesDigitRunsByValue)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    for (const Case& c : {Case{"Plugin 9", "plugin 10", -1}, Case{"a2b", "a10a", -1}, Case{"ABC", "abd", -1},
                          Case{"x007", "x7", 0}, Case{"Timers", "Timer", 1}, Case{"Emoji", "emoji", 0},
                          Case{"1", "a", -1}}) {
        EXPECT_EQ(OnboardingFlow::compareTitles(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order)
            << c.a << " / " << c.b;
        EXPECT_EQ(OnboardingFlow::compareTitles(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.order);
    }
}

TEST_F(OnboardingFlowTest, StepIdentifiersRoundTripAndNothingElseIsAccepted)
{
    const Steps all{OnboardingStep::welcome(), OnboardingStep::quickSearch(), OnboardingStep::choosePlugins(),
                    OnboardingStep::setUp(Capability::dictation), OnboardingStep::ready()};
    const QStringList identifiers{QStringLiteral("welcome"), QStringLiteral("quickSearch"), QStringLiteral("choosePlugins"),
                                  QStringLiteral("setUp.dictation"), QStringLiteral("ready")};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].identifier(), identifiers[int(i)]);
        EXPECT_EQ(OnboardingStep::fromIdentifier(identifiers[int(i)]), all[i]);
    }
    for (const char* bad : {"setUp.", "setUp.nothing", "setUp", "Welcome", "", "ready ", "setUp.dictation.x"})
        EXPECT_EQ(OnboardingStep::fromIdentifier(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST_F(OnboardingFlowTest, WithNothingChosenContinueGoesStraightToReady)
{
    OnboardingFlow flow = choosing({});
    flow.advance();
    EXPECT_EQ(flow.step, OnboardingStep::ready());
    EXPECT_TRUE(flow.plugins.empty());
    EXPECT_EQ(flow.steps(), (Steps{OnboardingStep::welcome(), OnboardingStep::quickSearch(),
                                   OnboardingStep::choosePlugins(), OnboardingStep::ready()}));
    // The last step stays.
    flow.advance();
    EXPECT_EQ(flow.step, OnboardingStep::ready());
}

TEST_F(OnboardingFlowTest, ChosenPluginsAreSetUpInOfferOrderWhateverOrderTheyWereChosenIn)
{
    OnboardingFlow flow = choosing({Capability::timer, Capability::clipboardHistory});
    flow.advance();
    EXPECT_EQ(flow.plugins, (std::vector{Capability::clipboardHistory, Capability::timer}));
    EXPECT_EQ(flow.step, OnboardingStep::setUp(Capability::clipboardHistory));
    flow.advance();
    EXPECT_EQ(flow.step, OnboardingStep::setUp(Capability::timer));
    flow.advance();
    EXPECT_EQ(flow.step, OnboardingStep::ready());
}

TEST_F(OnboardingFlowTest, SkippingMovesToThePluginInItsPlaceAndCountsTheRest)
{
    OnboardingFlow flow = choosing({Capability::clipboardHistory, Capability::dictation, Capability::timer});
    flow.advance();
    flow.advance();
    ASSERT_EQ(flow.step, OnboardingStep::setUp(Capability::dictation));
    EXPECT_EQ(flow.positionText(), QStringLiteral("2 of 3"));
    flow.skipPlugin();
    EXPECT_EQ(flow.step, OnboardingStep::setUp(Capability::timer));
    EXPECT_EQ(flow.chosen.count(Capability::dictation), 0u);
    EXPECT_EQ(flow.positionText(), QStringLiteral("2 of 2"));
    flow.skipPlugin();
    EXPECT_EQ(flow.step, OnboardingStep::ready());
    EXPECT_EQ(flow.plugins, std::vector{Capability::clipboardHistory});
    EXPECT_EQ(flow.positionText(), std::nullopt);
    // Skipping is only for set-up steps.
    flow.skipPlugin();
    EXPECT_EQ(flow.plugins, std::vector{Capability::clipboardHistory});
}

TEST_F(OnboardingFlowTest, BackFromTheFirstSetUpReturnsToChoosingWithTheChoicesKept)
{
    OnboardingFlow flow = choosing({Capability::dictation, Capability::timer});
    flow.advance();
    flow.back();
    EXPECT_EQ(flow.step, OnboardingStep::choosePlugins());
    EXPECT_EQ(flow.chosen, (std::set{Capability::dictation, Capability::timer}));
    flow.chosen.erase(Capability::dictation);
    flow.advance();
    EXPECT_EQ(flow.plugins, std::vector{Capability::timer});

    // No Back from welcome nor from ready.
    flow.step = OnboardingStep::ready();
    flow.back();
    EXPECT_EQ(flow.step, OnboardingStep::ready());
    flow.step = OnboardingStep::welcome();
    flow.back();
    EXPECT_EQ(flow.step, OnboardingStep::welcome());
    flow.step = OnboardingStep::quickSearch();
    flow.back();
    EXPECT_EQ(flow.step, OnboardingStep::welcome());
}

TEST_F(OnboardingFlowTest, RecordingKeepsTheOfferOrderAndTheOtherFields)
{
    OnboardingFlow flow = choosing({Capability::timer, Capability::clipboardHistory});
    flow.advance();
    SetupProgress progress;
    progress.tookCommandSpace = true;
    progress.missingPermissions = {QStringLiteral("microphone")};
    flow.record(progress);
    EXPECT_EQ(progress.step, QStringLiteral("setUp.clipboardHistory"));
    EXPECT_EQ(progress.chosen, (QStringList{QStringLiteral("clipboardHistory"), QStringLiteral("timer")}));
    EXPECT_EQ(progress.plugins, (QStringList{QStringLiteral("clipboardHistory"), QStringLiteral("timer")}));
    EXPECT_TRUE(progress.tookCommandSpace);
    EXPECT_EQ(progress.missingPermissions, QStringList{QStringLiteral("microphone")});

    // And it restores to the same flow.
    EXPECT_EQ(OnboardingFlow::restore(flow.choices, {}, progress), flow);
}

TEST_F(OnboardingFlowTest, RestoringSkipsWhatIsNoLongerOfferedOrKnown)
{
    const std::vector<Capability> offered{Capability::clipboardHistory, Capability::dictation};
    // A saved Timers set-up step, with Timers no longer offered: welcome, other plugins kept.
    auto flow = OnboardingFlow::restore(offered, {}, QStringLiteral("setUp.timer"),
                                        {QStringLiteral("timer"), QStringLiteral("dictation"), QStringLiteral("bogus")},
                                        {QStringLiteral("timer"), QStringLiteral("dictation"), QStringLiteral("bogus")});
    EXPECT_EQ(flow.step, OnboardingStep::welcome());
    EXPECT_EQ(flow.plugins, std::vector{Capability::dictation});
    EXPECT_EQ(flow.chosen, std::set{Capability::dictation});

    // An unknown step identifier is a fresh start with the enabled offered plugins chosen.
    flow = OnboardingFlow::restore(offered, {Capability::quickSearch, Capability::dictation},
                                   QStringLiteral("setUp.nothing"), {QStringLiteral("clipboardHistory")},
                                   {QStringLiteral("clipboardHistory")});
    EXPECT_EQ(flow.step, OnboardingStep::welcome());
    EXPECT_EQ(flow.chosen, std::set{Capability::dictation});
    EXPECT_TRUE(flow.plugins.empty());
}

} // namespace
