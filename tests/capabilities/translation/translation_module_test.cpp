// The Translation module: its shortcut follows its binding and the capability, the shortcut toggles
// the panel on the Translate tab, and turning off closes the tab and stops its work; the pair is
// read from the two preferences.
#include "capabilities/translation/translation_composition.h"
#include "capabilities/translation/translation_module.h"
#include "onboarding/first_launch_guide.h"

#include "foundation/global_shortcut_coordinator.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;
using vl::app::CapabilityContext;
using vl::core::Capability;
using vl::core::PluginPreference;
using vl::translation::TranslateTabContent;
using vl::translation::TranslationModule;
using vl::translation::TranslationPanel;

class AcceptingHotKeys final : public vl::foundation::GlobalHotKeyRegistering {
public:
    vl::foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return vl::foundation::GlobalHotKeyRegistrationScope::applicationLocal;
    }
    void setHandler(Handler handler) override { fire = std::move(handler); }
    bool registerHotKey(quint32, const vl::core::ShortcutBinding&) override { return true; }
    void unregisterHotKey(quint32) override {}
    Handler fire;
};

class TranslationBindings final : public vl::app::ShortcutBindingsReading {
public:
    std::map<QString, vl::core::ShortcutBinding> capability;
    std::map<QString, vl::core::ShortcutBinding> capabilityShortcuts() const override { return capability; }
    std::map<QString, vl::core::ShortcutBinding> windowShortcuts() const override { return {}; }
};

class PendingTranslator final : public vl::language::TextTranslating {
public:
    quint64 translate(const QString&, const QString&, const QString&, Completion completion) override
    {
        pending = std::move(completion);
        return ++last;
    }
    void cancel(quint64 id) override
    {
        if (id == last && pending) {
            ++cancelled;
            auto answer = std::move(pending);
            pending = nullptr;
            answer(vl::language::TranslateResult::wasCancelled());
        }
    }
    Completion pending;
    quint64 last = 0;
    int cancelled = 0;
};

class TranslationModuleTest : public ::testing::Test {
protected:
    TranslationModuleTest()
    {
        TranslateTabContent::Environment tab;
        tab.recents = &recents;
        tab.translator = &translator;
        tab.scheduler = &scheduler;
        tab.isEnabled = [] { return true; };
        TranslationModule::Environment environment;
        environment.panelOf = [this](const CapabilityContext&) -> std::optional<TranslationPanel> {
            return TranslationPanel{.open = [] {},
                                    .toggle = [this] { ++toggles; },
                                    .closeIfShowing = [this] { ++closes; }};
        };
        module = std::make_unique<TranslationModule>(std::make_unique<TranslateTabContent>(std::move(tab)),
                                                     std::move(environment));
    }

    CapabilityContext context() const
    {
        CapabilityContext context;
        if (enabled)
            context.enabledCapabilities = {Capability::translation};
        context.bindings = &bindings;
        context.shortcuts = &coordinator;
        return context.scopedTo(Capability::translation);
    }

    vl::translation::RecentTranslations recents;
    PendingTranslator translator;
    vl::support::ManualScheduler scheduler;
    bool enabled = true;
    int toggles = 0;
    int closes = 0;
    TranslationBindings bindings;
    mutable vl::foundation::GlobalShortcutCoordinator coordinator{std::make_unique<AcceptingHotKeys>()};
    std::unique_ptr<TranslationModule> module;
};

TEST_F(TranslationModuleTest, TheShortcutFollowsItsBindingAndTheCapability)
{
    const QString name = QStringLiteral("translation");
    module->apply(context()); // no binding by default
    EXPECT_FALSE(coordinator.isActive(name));
    bindings.capability[name] = vl::core::ShortcutBinding{.keyCode = 17, .modifiers = 0x100};
    module->apply(context());
    EXPECT_TRUE(coordinator.isActive(name));
    enabled = false;
    module->apply(context());
    EXPECT_FALSE(coordinator.isActive(name));
    EXPECT_EQ(module->descriptor().capability, Capability::translation);
    EXPECT_EQ(module->tabContent(), &module->translateTab());
}

TEST_F(TranslationModuleTest, TurningOffClosesTheTabAndStopsItsWork)
{
    module->translateTab().queryChanged(QStringLiteral("cat"));
    scheduler.advance(300ms);
    ASSERT_TRUE(translator.pending);
    ASSERT_TRUE(module->translateTab().isTranslating());
    module->turnOff(context());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(translator.cancelled, 1);
    EXPECT_FALSE(module->translateTab().isTranslating());
    EXPECT_FALSE(module->translateTab().hasPendingWork());
}

// The onboarding step tells how to try it, opens the tab, and says what this computer translates.
TEST_F(TranslationModuleTest, TheOnboardingStepSaysWhatThisComputerTranslates)
{
    const auto guide = module->setupCard(context());
    ASSERT_TRUE(guide);
    EXPECT_FALSE(guide->tryHint.isEmpty());
    EXPECT_TRUE(guide->tryIt);
    ASSERT_EQ(guide->notes.size(), 1);
    EXPECT_TRUE(guide->notes.front().startsWith(QStringLiteral("No Apertium language pair is installed")));

    const std::vector<std::pair<QString, QString>> installed{{"en", "es"}, {"es", "en"}, {"fr", "es"}, {"eco", "es"}};
    EXPECT_EQ(TranslationModule::directionsNote(installed),
              QStringLiteral("Translates on this computer with Apertium: English ↔ Spanish, French → Spanish. "
                             "Other pairs come with their Apertium packages."));
}

TEST(TranslationPreferencesTest, ThePairComesFromTheTwoPreferences)
{
    const struct {
        const char* mine;
        const char* other;
        const char* expectedMine;
        const char* expectedOther;
    } cases[] = {{"en", "es", "en", "es"}, {"fr", "fr", "fr", "en"}, {"", "", "", "en"}};
    for (const auto& c : cases) {
        const auto pair = vl::translation::languagePairOf([&](const PluginPreference& preference) {
            return PluginPreference::Value::choice(QString::fromUtf8(preference.key == QLatin1String("myLanguage") ? c.mine : c.other));
        });
        EXPECT_EQ(pair.mine, QString::fromUtf8(c.expectedMine));
        EXPECT_EQ(pair.other, QString::fromUtf8(c.expectedOther));
    }
}

} // namespace
