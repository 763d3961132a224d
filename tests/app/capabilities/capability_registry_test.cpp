#include "app/capabilities/capability_registry.h"

#include "app/capabilities/deferred_capability_module.h"

#include "app/composition/capability_table.h"
#include "core/capability_catalog.h"
#include "foundation/global_hot_key_registering.h"
#include "foundation/global_shortcut_coordinator.h"
#include "app/fixtures/recording_capability_module.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <map>
#include <memory>

using namespace vl::core;
using vl::app::CapabilityContext;
using vl::app::CapabilityRegistry;
using vl::app::QuickSearchAction;
using vl::test::ModuleCall;
using vl::test::RecordingCapabilityModule;
using vl::test::StubTabContent;

namespace {

const std::vector<Capability> registryCatalogueOrder{
    Capability::quickSearch,      Capability::clipboardHistory,    Capability::screenshotTools,
    Capability::dictation,        Capability::windowManagement,    Capability::keyboardShortcutter,
    Capability::snippets,         Capability::timer,               Capability::emojiPicker,
    Capability::translation,      Capability::keystrokes,
};

class AcceptingBackend final : public vl::foundation::GlobalHotKeyRegistering {
public:
    vl::foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return vl::foundation::GlobalHotKeyRegistrationScope::applicationLocal;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const ShortcutBinding&) override { return true; }
    void unregisterHotKey(quint32) override {}
};

class FakeBindings final : public vl::app::ShortcutBindingsReading {
public:
    std::map<QString, ShortcutBinding> capability;
    std::map<QString, ShortcutBinding> capabilityShortcuts() const override { return capability; }
    std::map<QString, ShortcutBinding> windowShortcuts() const override { return {}; }
};

// The product's catalogue with one recording module per capability.
class CapabilityRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
        for (const auto& descriptor : CapabilityCatalog::all())
            setModule(descriptor);
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }

    void setModule(CapabilityDescriptor descriptor, std::optional<Capability> storedUnder = std::nullopt)
    {
        const Capability key = storedUnder.value_or(descriptor.capability);
        auto module = std::make_shared<RecordingCapabilityModule>(std::move(descriptor), journal);
        recording[key] = module;
        map[key] = module;
    }

    CapabilityRegistry makeRegistry() const { return CapabilityRegistry(map); }

    std::vector<ModuleCall> calls(const QString& operation) const
    {
        std::vector<ModuleCall> found;
        for (const auto& call : *journal) {
            if (call.operation == operation)
                found.push_back(call);
        }
        return found;
    }

    static std::vector<Capability> modulesOf(const std::vector<ModuleCall>& calls)
    {
        std::vector<Capability> modules;
        for (const auto& call : calls)
            modules.push_back(call.module);
        return modules;
    }

    static QUrl file(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/tmp/") + name); }

    std::shared_ptr<std::vector<ModuleCall>> journal = std::make_shared<std::vector<ModuleCall>>();
    std::map<Capability, std::shared_ptr<RecordingCapabilityModule>> recording;
    CapabilityRegistry::ModuleMap map;
};

TEST_F(CapabilityRegistryTest, keepsTheModulesInCatalogueOrder)
{
    const CapabilityRegistry registry = makeRegistry();
    std::vector<Capability> order;
    for (const auto& module : registry.modules())
        order.push_back(module->capability());
    EXPECT_EQ(order, registryCatalogueOrder);
    EXPECT_EQ(registry.module(Capability::timer), recording.at(Capability::timer).get());
}

TEST_F(CapabilityRegistryTest, appliesForwardToEveryModuleEvenWithNothingEnabled)
{
    const CapabilityContext context; // nothing enabled, no scope
    makeRegistry().applyAll(context);

    const auto applied = calls(QStringLiteral("apply"));
    EXPECT_EQ(modulesOf(applied), registryCatalogueOrder);
    for (const auto& call : applied)
        EXPECT_EQ(call.scope, call.module) << toString(call.module).toStdString();
    EXPECT_FALSE(context.scope.has_value());
}

TEST_F(CapabilityRegistryTest, refreshesInReverseCatalogueOrder)
{
    makeRegistry().refreshAll(CapabilityContext{});

    const std::vector<Capability> expected{
        Capability::keystrokes,          Capability::translation,      Capability::emojiPicker,
        Capability::timer,               Capability::snippets,         Capability::keyboardShortcutter,
        Capability::windowManagement,    Capability::dictation,        Capability::screenshotTools,
        Capability::clipboardHistory,    Capability::quickSearch,
    };
    const auto refreshed = calls(QStringLiteral("refresh"));
    EXPECT_EQ(modulesOf(refreshed), expected);
    for (const auto& call : refreshed)
        EXPECT_EQ(call.scope, call.module);
}

TEST_F(CapabilityRegistryTest, operationsOnOneCapabilityScopeTheContextToIt)
{
    recording.at(Capability::snippets)->badgeCount = 3;
    const CapabilityRegistry registry = makeRegistry();
    CapabilityContext context;
    context.scope = Capability::quickSearch; // a caller's scope never leaks through

    registry.didTurnOn(Capability::timer, context);
    EXPECT_EQ(registry.settingsBadgeCount(Capability::snippets, context), 3);
    EXPECT_EQ(registry.setupCard(Capability::dictation, context), nullptr);

    const std::vector<ModuleCall> expected{
        {QStringLiteral("didTurnOn"), Capability::timer, Capability::timer},
        {QStringLiteral("settingsBadgeCount"), Capability::snippets, Capability::snippets},
        {QStringLiteral("setupCard"), Capability::dictation, Capability::dictation},
    };
    EXPECT_EQ(*journal, expected);
    EXPECT_EQ(context.scope, Capability::quickSearch);
}

TEST_F(CapabilityRegistryTest, aSyncedApplicationReachesEveryModuleMarkedAsSuch)
{
    CapabilityContext context;
    context.appliesSyncedChange = true;
    makeRegistry().applyAll(context);

    const auto applied = calls(QStringLiteral("apply"));
    ASSERT_EQ(applied.size(), registryCatalogueOrder.size());
    for (const auto& call : applied)
        EXPECT_TRUE(call.appliesSyncedChange);
}

TEST_F(CapabilityRegistryTest, turningOffReleasesTheTransientShortcutsAfterTheTeardown)
{
    vl::foundation::GlobalShortcutCoordinator coordinator(std::make_unique<AcceptingBackend>());
    const ShortcutBinding escape{53, 0, QStringLiteral("Escape")};
    coordinator.insertTransientName(Capability::dictation, QStringLiteral("cancelDictation"));
    coordinator.registerShortcut(QStringLiteral("cancelDictation"), escape, [] {});
    coordinator.insertTransientName(Capability::timer, QStringLiteral("timerStop"));
    coordinator.registerShortcut(QStringLiteral("timerStop"), escape, [] {});

    bool heldDuringTeardown = false;
    recording.at(Capability::dictation)->duringTurnOff = [&] {
        heldDuringTeardown = coordinator.isActive(QStringLiteral("cancelDictation"));
    };
    CapabilityContext context;
    context.shortcuts = &coordinator;
    context.enabledCapabilities = {Capability::dictation, Capability::timer};

    makeRegistry().turnOff(Capability::dictation, context);

    EXPECT_TRUE(heldDuringTeardown);
    EXPECT_FALSE(coordinator.isActive(QStringLiteral("cancelDictation")));
    EXPECT_FALSE(coordinator.transientOwners().contains(Capability::dictation));
    EXPECT_TRUE(coordinator.isActive(QStringLiteral("timerStop")));
    const std::vector<ModuleCall> expected{{QStringLiteral("turnOff"), Capability::dictation, Capability::dictation}};
    EXPECT_EQ(*journal, expected);
}

TEST_F(CapabilityRegistryTest, openedFilesGoToTheFirstEnabledTakerOnly)
{
    const QUrl movie = file(QStringLiteral("take.mov"));
    const QUrl text = file(QStringLiteral("notes.txt"));
    const QUrl image = file(QStringLiteral("shot.png"));
    recording.at(Capability::screenshotTools)->takesFiles = {movie, image};
    recording.at(Capability::snippets)->takesFiles = {movie};
    recording.at(Capability::clipboardHistory)->takesFiles = {text}; // turned off: never asked

    CapabilityContext context;
    context.enabledCapabilities = {Capability::snippets, Capability::screenshotTools};
    const QList<QUrl> remaining = makeRegistry().openFiles({text, movie, image}, context);

    EXPECT_EQ(remaining, QList<QUrl>{text});
    const std::vector<ModuleCall> expected{
        {QStringLiteral("openFiles:notes.txt"), Capability::screenshotTools, Capability::screenshotTools},
        {QStringLiteral("openFiles:notes.txt"), Capability::snippets, Capability::snippets},
        {QStringLiteral("openFiles:take.mov"), Capability::screenshotTools, Capability::screenshotTools},
        {QStringLiteral("openFiles:shot.png"), Capability::screenshotTools, Capability::screenshotTools},
    };
    EXPECT_EQ(*journal, expected);
}

TEST_F(CapabilityRegistryTest, openedFilesWithNothingEnabledAllRemainInOrder)
{
    const QList<QUrl> files{file(QStringLiteral("b.png")), file(QStringLiteral("a.png"))};
    recording.at(Capability::screenshotTools)->takesFiles = {files.first()};
    EXPECT_EQ(makeRegistry().openFiles(files, CapabilityContext{}), files);
    EXPECT_TRUE(journal->empty());
}

TEST_F(CapabilityRegistryTest, paletteCommandsWithNothingEnabledAskNoModule)
{
    EXPECT_TRUE(makeRegistry().paletteCommands(CapabilityContext{}).empty());
    EXPECT_TRUE(journal->empty());
}

TEST_F(CapabilityRegistryTest, paletteCommandsListAvailableActionsWithTitlesAndBoundShortcuts)
{
    auto action = [](const QString& id, std::optional<CapabilityShortcut> shortcut) {
        return PluginAction{id, QStringLiteral("Declared ") + id, {}, QStringLiteral("star"), shortcut};
    };
    CapabilityDescriptor timers = CapabilityCatalog::descriptor(Capability::timer);
    timers.actions = {action(QStringLiteral("start"), CapabilityShortcut::timer),
                      action(QStringLiteral("hidden"), std::nullopt),
                      action(QStringLiteral("toggle"), std::nullopt)};
    CapabilityDescriptor clipboard = CapabilityCatalog::descriptor(Capability::clipboardHistory);
    // Declares a default binding, but the user cleared it: no shortcut text.
    clipboard.actions = {action(QStringLiteral("open"), CapabilityShortcut::clipboardHistory)};
    setModule(timers);
    setModule(clipboard);
    recording.at(Capability::timer)->unavailableActions = {QStringLiteral("hidden")};
    recording.at(Capability::timer)->actionTitles = {{QStringLiteral("toggle"), QStringLiteral("Hide Timers")}};

    FakeBindings bindings;
    bindings.capability[QStringLiteral("timer")] = ShortcutBinding{17, 0x900, QStringLiteral("⌥⌘T")};
    CapabilityContext context;
    context.bindings = &bindings;
    context.enabledCapabilities = {Capability::timer, Capability::clipboardHistory};

    const auto commands = makeRegistry().paletteCommands(context);

    const std::vector<QuickSearchAction> expected{
        {Capability::clipboardHistory, clipboard.actions[0], QStringLiteral("Declared open"), std::nullopt},
        // The bound shortcut as the hot key presses it on Linux.
        {Capability::timer, timers.actions[0], QStringLiteral("Declared start"), QStringLiteral("Super+Alt+T")},
        {Capability::timer, timers.actions[2], QStringLiteral("Hide Timers"), std::nullopt},
    };
    EXPECT_EQ(commands, expected);

    // All availability answers of the timer module come before any of its titles.
    std::vector<QString> timerCalls;
    for (const auto& call : *journal) {
        if (call.module == Capability::timer) {
            timerCalls.push_back(call.operation);
            EXPECT_EQ(call.scope, Capability::timer);
        }
    }
    const std::vector<QString> expectedTimerCalls{
        QStringLiteral("isActionAvailable:start"), QStringLiteral("isActionAvailable:hidden"),
        QStringLiteral("isActionAvailable:toggle"), QStringLiteral("actionTitle:start"),
        QStringLiteral("actionTitle:toggle")};
    EXPECT_EQ(timerCalls, expectedTimerCalls);
}

TEST_F(CapabilityRegistryTest, gathersTabContentsByTheirTab)
{
    StubTabContent clipboardTab(QuickSearchTab{QStringLiteral("clipboard")});
    StubTabContent searchTab(QuickSearchTab::search());
    recording.at(Capability::clipboardHistory)->content = &clipboardTab;
    recording.at(Capability::quickSearch)->content = &searchTab;

    const CapabilityRegistry registry = makeRegistry();

    const std::map<QuickSearchTab, vl::app::CapabilityTabContent*> expected{
        {QuickSearchTab{QStringLiteral("clipboard")}, &clipboardTab},
        {QuickSearchTab::search(), &searchTab},
    };
    EXPECT_EQ(registry.paletteContents(), expected);
}

using CapabilityRegistryDeathTest = CapabilityRegistryTest;

TEST_F(CapabilityRegistryDeathTest, aMissingCatalogueCapabilityStopsTheProcess)
{
    map.erase(Capability::translation);
    EXPECT_DEATH(makeRegistry(), "do not match the capability catalogue");
}

TEST_F(CapabilityRegistryDeathTest, aModuleStoredUnderAnotherCapabilityStopsTheProcess)
{
    setModule(CapabilityCatalog::descriptor(Capability::emojiPicker), Capability::translation);
    EXPECT_DEATH(makeRegistry(), "a module is stored under another capability");
}

TEST_F(CapabilityRegistryDeathTest, aTabContentForAnotherTabStopsTheProcess)
{
    StubTabContent wrongTab(QuickSearchTab{QStringLiteral("emoji")});
    recording.at(Capability::clipboardHistory)->content = &wrongTab;
    EXPECT_DEATH(makeRegistry(), "serves another tab than its capability declares");
}

TEST_F(CapabilityRegistryDeathTest, aTabContentWithoutDeclaredTabStopsTheProcess)
{
    StubTabContent anyTab(QuickSearchTab{QStringLiteral("windows")});
    recording.at(Capability::windowManagement)->content = &anyTab;
    ASSERT_FALSE(CapabilityCatalog::descriptor(Capability::windowManagement).paletteTab.has_value());
    EXPECT_DEATH(makeRegistry(), "serves another tab than its capability declares");
}

TEST_F(CapabilityRegistryDeathTest, twoContentsForOneTabStopTheProcess)
{
    CapabilityDescriptor translation = CapabilityCatalog::descriptor(Capability::translation);
    translation.paletteTab = CapabilityCatalog::descriptor(Capability::clipboardHistory).paletteTab;
    setModule(translation);
    StubTabContent first(QuickSearchTab{QStringLiteral("clipboard")});
    StubTabContent second(QuickSearchTab{QStringLiteral("clipboard")});
    recording.at(Capability::clipboardHistory)->content = &first;
    recording.at(Capability::translation)->content = &second;
    EXPECT_DEATH(makeRegistry(), "two tab contents serve one tab");
}


// A capability off at start: its module is made the first time something needs more than its
// declaration, once, and its tab joins the panel then.
class DeferredCapabilityModuleTest : public CapabilityRegistryTest {
protected:
    // Clipboard History's module behind a deferred one; the factory counts its runs.
    std::shared_ptr<vl::app::DeferredCapabilityModule> deferClipboard()
    {
        const CapabilityDescriptor descriptor = CapabilityCatalog::descriptor(Capability::clipboardHistory);
        auto deferred = std::make_shared<vl::app::DeferredCapabilityModule>(descriptor, [this, descriptor] {
            ++made;
            auto module = std::make_shared<RecordingCapabilityModule>(descriptor, journal);
            module->content = &clipboardTab;
            return module;
        });
        map[Capability::clipboardHistory] = deferred;
        return deferred;
    }

    static CapabilityContext contextWith(std::set<Capability> enabled)
    {
        CapabilityContext context;
        context.enabledCapabilities = std::move(enabled);
        return context;
    }

    int made = 0;
    StubTabContent clipboardTab{QuickSearchTab{QStringLiteral("clipboard")}};
};

TEST_F(DeferredCapabilityModuleTest, StaysUnmadeWhileOnlyItsDeclarationOrAnOffContextIsAskedFor)
{
    const auto deferred = deferClipboard();
    CapabilityRegistry registry(map);
    const CapabilityContext off = contextWith({Capability::quickSearch});

    EXPECT_EQ(registry.module(Capability::clipboardHistory)->descriptor().capability, Capability::clipboardHistory);
    registry.applyAll(off);
    registry.refreshAll(off);
    registry.turnOff(Capability::clipboardHistory, off);
    EXPECT_EQ(registry.paletteCommands(off).size(), registry.paletteCommands(contextWith({})).size());
    EXPECT_EQ(registry.openFiles({file(QStringLiteral("a.png"))}, off).size(), 1);

    EXPECT_EQ(made, 0);
    EXPECT_FALSE(deferred->isMade());
    EXPECT_EQ(deferred->tabContent(), nullptr);
    EXPECT_EQ(deferred->syncCollection(), nullptr);
    EXPECT_FALSE(registry.paletteContents().contains(QuickSearchTab{QStringLiteral("clipboard")}));
    for (const auto& call : *journal)
        EXPECT_NE(call.module, Capability::clipboardHistory) << call.operation.toStdString();
}

TEST_F(DeferredCapabilityModuleTest, WhatNeedsTheModuleMakesItOnceAndReachesIt)
{
    struct Case {
        const char* name;
        std::function<void(CapabilityRegistry&, vl::app::CapabilityModule&)> ask;
        QString reaches; // the operation the made module receives; empty for none it records
    };
    const CapabilityContext on = contextWith({Capability::clipboardHistory});
    const CapabilityContext off = contextWith({});
    const std::vector<Case> cases{
        {"applied while on", [&](CapabilityRegistry& r, auto&) { r.applyAll(on); }, QStringLiteral("apply")},
        {"refreshed while on", [&](CapabilityRegistry& r, auto&) { r.refreshAll(on); }, QStringLiteral("refresh")},
        {"turned on", [&](CapabilityRegistry& r, auto&) { r.didTurnOn(Capability::clipboardHistory, on); },
         QStringLiteral("didTurnOn")},
        {"its badge", [&](CapabilityRegistry& r, auto&) { r.settingsBadgeCount(Capability::clipboardHistory, off); },
         QStringLiteral("settingsBadgeCount")},
        {"its set-up card", [&](CapabilityRegistry& r, auto&) { r.setupCard(Capability::clipboardHistory, off); },
         QStringLiteral("setupCard")},
        {"a file while on", [&](CapabilityRegistry& r, auto&) { r.openFiles({file(QStringLiteral("b.png"))}, on); },
         QStringLiteral("openFiles:b.png")},
        {"its settings page", [](CapabilityRegistry&, vl::app::CapabilityModule& m) { m.presentation(); }, {}},
        {"its permissions", [](CapabilityRegistry&, vl::app::CapabilityModule& m) { m.requiredPermissions(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal->clear();
        made = 0;
        const auto deferred = deferClipboard();
        CapabilityRegistry registry(map);
        std::vector<std::map<QuickSearchTab, vl::app::CapabilityTabContent*>> added;
        registry.setTabContentsAdded([&added](const auto& contents) { added.push_back(contents); });

        c.ask(registry, *deferred);
        c.ask(registry, *deferred);

        EXPECT_EQ(made, 1);
        ASSERT_TRUE(deferred->isMade());
        if (!c.reaches.isEmpty()) {
            std::vector<ModuleCall> reached;
            for (const ModuleCall& call : calls(c.reaches))
                if (call.module == Capability::clipboardHistory)
                    reached.push_back(call);
            ASSERT_EQ(reached.size(), 2u);
            EXPECT_EQ(reached.front().module, Capability::clipboardHistory);
            EXPECT_EQ(reached.front().scope, Capability::clipboardHistory);
        }
        // The tab joins the registry's contents and the panel once, when the module is made.
        const QuickSearchTab clipboard{QStringLiteral("clipboard")};
        EXPECT_EQ(deferred->tabContent(), &clipboardTab);
        ASSERT_TRUE(registry.paletteContents().contains(clipboard));
        EXPECT_EQ(registry.paletteContents().at(clipboard), &clipboardTab);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added.front(), (std::map<QuickSearchTab, vl::app::CapabilityTabContent*>{{clipboard, &clipboardTab}}));
        // Once made, an off context reaches it too (it stops its work), as do turning off and refreshing.
        journal->clear();
        registry.applyAll(off);
        registry.turnOff(Capability::clipboardHistory, off);
        registry.refreshAll(off);
        EXPECT_EQ(calls(QStringLiteral("apply")).size(), registryCatalogueOrder.size());
        EXPECT_EQ(calls(QStringLiteral("turnOff")).size(), 1u);
        EXPECT_EQ(calls(QStringLiteral("refresh")).size(), registryCatalogueOrder.size());
    }
}

TEST_F(DeferredCapabilityModuleTest, AModuleMadeAfterItsRegistryIsGoneStillWorks)
{
    const auto deferred = deferClipboard();
    {
        CapabilityRegistry registry(map);
        registry.setTabContentsAdded([](const auto&) { ADD_FAILURE() << "told after the registry was gone"; });
    }
    deferred->didTurnOn(contextWith({Capability::clipboardHistory}));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(calls(QStringLiteral("didTurnOn")).size(), 1u);
}

} // namespace
