#include "framework/capability_context.h"

#include "app/composition/capability_table.h"
#include "framework/capability_module.h"
#include "framework/capability_update_safety.h"
#include "core/capability_catalog.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace vl::core;
using vl::app::CapabilityContext;
using vl::app::CapabilityUpdateSafety;

namespace {

class FakeBindings final : public vl::app::ShortcutBindingsReading {
public:
    std::map<QString, ShortcutBinding> capability;
    std::map<QString, ShortcutBinding> capabilityShortcuts() const override { return capability; }
    std::map<QString, ShortcutBinding> windowShortcuts() const override { return {}; }
};

TEST(CapabilityContextTest, aScopedCopySharesTheServicesAndLeavesTheOriginalUnscoped)
{
    FakeBindings bindings;
    auto* const preferences = reinterpret_cast<vl::app::AppPreferences*>(0x1000);
    auto* const shortcuts = reinterpret_cast<vl::foundation::GlobalShortcutCoordinator*>(0x2000);
    CapabilityContext context;
    context.enabledCapabilities = {Capability::timer};
    context.bindings = &bindings;
    context.preferences = preferences;
    context.shortcuts = shortcuts;
    context.compatibility = PluginCompatibility{15};

    const CapabilityContext timers = context.scopedTo(Capability::timer);
    const CapabilityContext emoji = context.scopedTo(Capability::emojiPicker);

    EXPECT_FALSE(context.scope.has_value());
    EXPECT_EQ(timers.scope, Capability::timer);
    EXPECT_EQ(emoji.scope, Capability::emojiPicker);
    for (const CapabilityContext* copy : {&timers, &emoji}) {
        EXPECT_EQ(copy->bindings, &bindings);
        EXPECT_EQ(copy->preferences, preferences);
        EXPECT_EQ(copy->shortcuts, shortcuts);
        EXPECT_EQ(copy->enabledCapabilities, context.enabledCapabilities);
        EXPECT_EQ(copy->compatibility, context.compatibility);
    }
    EXPECT_TRUE(emoji.isEnabled(Capability::timer));
    EXPECT_FALSE(emoji.isEnabled(Capability::emojiPicker));
}

TEST(CapabilityContextTest, bindingsAreLookedUpByTheShortcutsRawValue)
{
    FakeBindings bindings;
    const ShortcutBinding area{21, 0x300, QStringLiteral("⇧⌘4")};
    bindings.capability[QStringLiteral("screenshotArea")] = area;
    CapabilityContext context;
    EXPECT_EQ(context.binding(CapabilityShortcut::screenshotAreaAndEdit), std::nullopt);

    context.bindings = &bindings;
    EXPECT_EQ(context.binding(CapabilityShortcut::screenshotAreaAndEdit), area);
    EXPECT_EQ(context.binding(CapabilityShortcut::screenshotScreen), std::nullopt);
}

TEST(CapabilityContextTest, readinessAsksTheModelsFunctionForTheGivenSet)
{
    CapabilityContext context;
    EXPECT_EQ(context.readiness({Capability::dictation}), PermissionReadinessSnapshot{});

    std::set<Capability> asked;
    PermissionReadinessSnapshot answer;
    answer.requiredPermissions = {MacPermission::microphone};
    context.permissionReadiness = [&](const std::set<Capability>& capabilities) {
        asked = capabilities;
        return answer;
    };
    EXPECT_EQ(context.scopedTo(Capability::dictation).readiness({Capability::dictation}), answer);
    EXPECT_EQ(asked, std::set<Capability>{Capability::dictation});
}

class CapabilityUpdateSafetyTest : public ::testing::Test {
protected:
    QSet<ApplicationCriticalOperation> active;
    std::vector<int> activeCountsWhenTold;
    const ApplicationCriticalOperation dictating{QStringLiteral("dictationInProgress"),
                                                 QStringLiteral("Dictation is still in progress.")};
    CapabilityUpdateSafety safety{&active, [this] { activeCountsWhenTold.push_back(int(active.size())); }, {dictating}};
};

TEST_F(CapabilityUpdateSafetyTest, markingTwiceKeepsOneEntryAndTellsTheUpdaterAfterTheChange)
{
    safety.mark(dictating, true);
    safety.mark(dictating, true);
    EXPECT_EQ(active, QSet<ApplicationCriticalOperation>{dictating});
    EXPECT_EQ(activeCountsWhenTold, (std::vector<int>{1, 1}));

    safety.mark(dictating, false);
    EXPECT_TRUE(active.isEmpty());
    EXPECT_EQ(activeCountsWhenTold, (std::vector<int>{1, 1, 0}));
}

TEST_F(CapabilityUpdateSafetyTest, markingAnAbsentOperationStoppedChangesNothingButStillTellsTheUpdater)
{
    const ApplicationCriticalOperation editing{QStringLiteral("screenshotEdit"),
                                               QStringLiteral("The Screenshot Editor has unsaved changes.")};
    active.insert(editing);
    safety.mark(dictating, false);
    EXPECT_EQ(active, QSet<ApplicationCriticalOperation>{editing});
    EXPECT_EQ(activeCountsWhenTold, std::vector<int>{1});
}

TEST_F(CapabilityUpdateSafetyTest, anOperationWithAnotherQuitReasonIsAnotherEntry)
{
    safety.mark(dictating, true);
    safety.mark(ApplicationCriticalOperation{dictating.id, std::nullopt}, true);
    EXPECT_EQ(active.size(), 2);
}

class DescriptorOnlyModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }
};

TEST_F(DescriptorOnlyModuleTest, offersTheContractDefaultsOverItsDescriptor)
{
    const CapabilityDescriptor clipboard = CapabilityCatalog::descriptor(Capability::clipboardHistory);
    ASSERT_TRUE(clipboard.paletteTab.has_value());
    vl::app::DescriptorOnlyCapabilityModule module(clipboard);
    const CapabilityContext context = CapabilityContext{}.scopedTo(Capability::clipboardHistory);
    const PluginAction action{QStringLiteral("open"), QStringLiteral("Open"), {}, {}, std::nullopt};

    EXPECT_EQ(module.descriptor(), clipboard);
    EXPECT_EQ(module.capability(), Capability::clipboardHistory);
    EXPECT_FALSE(module.presentation().hasSettingsPage());
    EXPECT_EQ(module.tabContent(), nullptr); // no tab, although the descriptor declares one
    EXPECT_EQ(module.syncCollection(), nullptr);
    EXPECT_TRUE(module.requiredPermissions().empty());
    EXPECT_EQ(module.settingsBadgeCount(context), 0);
    EXPECT_EQ(module.setupCard(context), nullptr);
    EXPECT_TRUE(module.isActionAvailable(action, context));
    EXPECT_EQ(module.actionTitle(action, context), std::nullopt);
    EXPECT_FALSE(module.openFiles(QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), context));
}

} // namespace
