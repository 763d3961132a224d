#include "core/capability_catalog.h"
#include "core/capability_fixture.h"

#include <gtest/gtest.h>


#include <atomic>
#include <map>
#include <thread>

using namespace vl::core;
using Placement = CapabilityTab::Placement;

namespace {

CapabilityDescriptor bare(Capability capability)
{
    CapabilityDescriptor d;
    d.capability = capability;
    d.title = toString(capability);
    d.systemImage = QStringLiteral("symbol.") + toString(capability);
    return d;
}

CapabilityDescriptor withTab(Capability capability, const QString& token, Placement placement)
{
    auto d = bare(capability);
    CapabilityTab tab;
    tab.tab = QuickSearchTab{token};
    tab.name = token;
    tab.placement = placement;
    d.paletteTab = tab;
    return d;
}

QStringList tokensOf(const std::vector<CapabilityTab>& tabs)
{
    QStringList tokens;
    for (const auto& tab : tabs)
        tokens.append(tab.tab.rawValue);
    return tokens;
}

class CapabilityCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerFixtureCatalog(); }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }
    static void registerOnly(std::vector<CapabilityDescriptor> list)
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(std::move(list));
    }
};

using CapabilityCatalogDeathTest = CapabilityCatalogTest;

} // namespace

TEST_F(CapabilityCatalogTest, AllKeepsRegistrationOrder)
{
    std::vector<Capability> order;
    for (const auto& d : CapabilityCatalog::all())
        order.push_back(d.capability);
    EXPECT_EQ(order, (std::vector<Capability>{Capability::quickSearch, Capability::clipboardHistory,
                                              Capability::screenshotTools, Capability::dictation,
                                              Capability::windowManagement, Capability::keyboardShortcutter,
                                              Capability::snippets, Capability::timer, Capability::emojiPicker,
                                              Capability::translation, Capability::keystrokes}));
    EXPECT_EQ(CapabilityCatalog::all(), vl::test::fixtureDescriptors());
}

TEST_F(CapabilityCatalogTest, LookupsByCapability)
{
    const auto fixture = vl::test::fixtureDescriptors();
    for (const auto& d : fixture) {
        SCOPED_TRACE(toString(d.capability).toStdString());
        EXPECT_EQ(CapabilityCatalog::descriptor(d.capability), d);
        EXPECT_EQ(CapabilityCatalog::title(d.capability), d.title);
        EXPECT_EQ(CapabilityCatalog::systemImage(d.capability), d.systemImage);
    }
    EXPECT_EQ(CapabilityCatalog::title(Capability::screenshotTools), QStringLiteral("ScreenGrabs"));
    EXPECT_EQ(CapabilityCatalog::descriptorsByCapability().size(), 11);
}

TEST_F(CapabilityCatalogTest, AlwaysOnHoldsOnlyMarkedCapabilities)
{
    EXPECT_EQ(CapabilityCatalog::alwaysOn(), std::set<Capability>{Capability::quickSearch});
    registerOnly({bare(Capability::timer), bare(Capability::dictation)});
    EXPECT_TRUE(CapabilityCatalog::alwaysOn().empty());
}

TEST_F(CapabilityCatalogTest, CompatibilityAndRequirementText)
{
    // translation declares minimum 15; timer declares none.
    EXPECT_FALSE(CapabilityCatalog::isCompatible(Capability::translation, 14));
    EXPECT_EQ(CapabilityCatalog::requirementText(Capability::translation, 14), QStringLiteral("Requires system version 15"));
    for (int version : {15, 16, 26}) {
        EXPECT_TRUE(CapabilityCatalog::isCompatible(Capability::translation, version));
        EXPECT_EQ(CapabilityCatalog::requirementText(Capability::translation, version), std::nullopt);
    }
    for (int version : {0, 14, 99}) {
        EXPECT_TRUE(CapabilityCatalog::isCompatible(Capability::timer, version));
        EXPECT_EQ(CapabilityCatalog::requirementText(Capability::timer, version), std::nullopt);
    }
}

TEST_F(CapabilityCatalogTest, RequiredPermissionsComeInCaseOrderLessTheFunctionsSet)
{
    const auto none = [](Capability) { return std::set<MacPermission>{}; };
    EXPECT_TRUE(CapabilityCatalog::requiredPermissions({}, none).empty());

    // ScreenGrabs declares {screenRecording, accessibility}; dictation {microphone, speechRecognition, accessibility}.
    EXPECT_EQ(CapabilityCatalog::requiredPermissions({Capability::screenshotTools, Capability::windowManagement}, none),
              (std::vector<MacPermission>{MacPermission::accessibility, MacPermission::screenRecording}));
    EXPECT_EQ(CapabilityCatalog::requiredPermissions(
                  {Capability::keystrokes, Capability::screenshotTools, Capability::dictation}, none),
              (std::vector<MacPermission>{MacPermission::accessibility, MacPermission::inputMonitoring,
                                          MacPermission::microphone, MacPermission::speechRecognition,
                                          MacPermission::screenRecording}));

    std::map<Capability, int> calls;
    const auto dictationSparesSpeech = [&](Capability c) {
        ++calls[c];
        if (c == Capability::dictation)
            return std::set<MacPermission>{MacPermission::speechRecognition, MacPermission::screenRecording};
        return std::set<MacPermission>{};
    };
    EXPECT_EQ(CapabilityCatalog::requiredPermissions({Capability::dictation, Capability::timer}, dictationSparesSpeech),
              (std::vector<MacPermission>{MacPermission::accessibility, MacPermission::microphone}));
    EXPECT_EQ(calls, (std::map<Capability, int>{{Capability::dictation, 1}, {Capability::timer, 1}}));

    // A permission spared for one capability is still needed when another requires it.
    const auto sparesAccessibility = [](Capability c) {
        return c == Capability::quickSearch ? std::set<MacPermission>{MacPermission::accessibility}
                                            : std::set<MacPermission>{};
    };
    EXPECT_EQ(CapabilityCatalog::requiredPermissions({Capability::quickSearch}, sparesAccessibility),
              std::vector<MacPermission>{});
    EXPECT_EQ(CapabilityCatalog::requiredPermissions({Capability::quickSearch, Capability::windowManagement},
                                                     sparesAccessibility),
              std::vector<MacPermission>{MacPermission::accessibility});
}

TEST_F(CapabilityCatalogTest, TabRegistrationsAndPlacementOrder)
{
    const auto search = CapabilityCatalog::tabRegistration(QuickSearchTab::search());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->first, Capability::quickSearch);
    EXPECT_EQ(search->second.placement, Placement::at(0));
    EXPECT_EQ(CapabilityCatalog::tabRegistration(QuickSearchTab{"clipboard"})->first, Capability::clipboardHistory);
    EXPECT_EQ(CapabilityCatalog::tabRegistration(QuickSearchTab{"Search"}), std::nullopt);
    EXPECT_EQ(CapabilityCatalog::tabRegistration(QuickSearchTab{"keystrokes"}), std::nullopt);

    // screengrabs and snippets share position 2; dictation, timers and translate come after the others.
    EXPECT_EQ(tokensOf(CapabilityCatalog::orderedTabs()),
              (QStringList{"search", "clipboard", "screengrabs", "snippets", "emoji", "dictation", "timers", "translate"}));
}

TEST_F(CapabilityCatalogTest, OrderedTabsSortIsStableWithinEqualPlacements)
{
    registerOnly({withTab(Capability::quickSearch, "late1", Placement::afterTheOthers()),
                  withTab(Capability::clipboardHistory, "two-a", Placement::at(2)),
                  withTab(Capability::screenshotTools, "late2", Placement::afterTheOthers()),
                  withTab(Capability::dictation, "minus", Placement::at(-5)),
                  withTab(Capability::windowManagement, "two-b", Placement::at(2)),
                  bare(Capability::timer),
                  withTab(Capability::keyboardShortcutter, "late3", Placement::afterTheOthers()),
                  withTab(Capability::snippets, "two-c", Placement::at(2)),
                  withTab(Capability::emojiPicker, "one", Placement::at(1))});
    EXPECT_EQ(tokensOf(CapabilityCatalog::orderedTabs()),
              (QStringList{"minus", "one", "two-a", "two-b", "two-c", "late1", "late2", "late3"}));
}

TEST_F(CapabilityCatalogTest, SettingsSectionsAndOwners)
{
    std::vector<SettingsSection> expected;
    for (Capability c : {Capability::quickSearch, Capability::clipboardHistory, Capability::screenshotTools,
                         Capability::dictation, Capability::windowManagement, Capability::keyboardShortcutter,
                         Capability::snippets, Capability::emojiPicker, Capability::translation, Capability::keystrokes})
        expected.push_back(SettingsSection(toString(c)));
    EXPECT_EQ(CapabilityCatalog::pluginSections(), expected);
    EXPECT_EQ(CapabilityCatalog::sectionOwner(SettingsSection(QStringLiteral("dictation"))), Capability::dictation);
    EXPECT_EQ(CapabilityCatalog::sectionOwner(SettingsSection(QStringLiteral("timer"))), std::nullopt);
    EXPECT_EQ(CapabilityCatalog::sectionOwner(SettingsSection::permissions()), std::nullopt);
}

TEST_F(CapabilityCatalogTest, ShortcutDeclarationsCoverEveryIdentifier)
{
    struct Row {
        CapabilityShortcut id;
        Capability owner;
        const char* title;
        std::optional<ShortcutBinding> binding;
        std::optional<QString> detail;
        bool needsRecording;
    };
    using S = CapabilityShortcut;
    using C = Capability;
    const QString whileRecording = QStringLiteral("Only while recording");
    const Row table[] = {
        {S::quickSearch, C::quickSearch, "Open Quick Search", ShortcutBinding{49, 0x100, "⌘ Space"}, {}, false},
        {S::clipboardHistory, C::clipboardHistory, "Open Clipboard History", ShortcutBinding{49, 0x300, "⇧⌘ Space"}, {}, false},
        {S::dictation, C::dictation, "Start & Stop Dictation", ShortcutBinding{49, 0x800, "⌥ Space"}, {}, false},
        {S::cancelDictation, C::dictation, "Cancel Dictation", ShortcutBinding{53, 0, "Escape"},
         QStringLiteral("Only while Dictation is recording or transcribing"), false},
        {S::screenshotScreen, C::screenshotTools, "Screenshot Screen", ShortcutBinding{19, 0x300, "⇧⌘2"}, {}, false},
        {S::screenshotScreenAndEdit, C::screenshotTools, "Screenshot Screen and Edit", ShortcutBinding{20, 0x300, "⇧⌘3"}, {}, false},
        {S::screenshotAreaAndEdit, C::screenshotTools, "Screenshot Area and Edit", ShortcutBinding{21, 0x300, "⇧⌘4"}, {}, false},
        {S::snippets, C::snippets, "Open Snippets", {}, {}, false},
        {S::timer, C::timer, "Open Timers", {}, {}, false},
        {S::emojiPicker, C::emojiPicker, "Open Emoji Picker", {}, {}, false},
        {S::translation, C::translation, "Open Translate", {}, {}, false},
        {S::keystrokes, C::keystrokes, "Show & Hide Keystrokes", {}, {}, false},
        {S::screencast, C::screenshotTools, "Record Screen", ShortcutBinding{23, 0x300, "⇧⌘5"}, {}, true},
        {S::screencastPause, C::screenshotTools, "Pause & Resume Recording", {}, whileRecording, true},
        {S::screencastStop, C::screenshotTools, "Stop Recording", {}, whileRecording, true},
        {S::screencastDiscard, C::screenshotTools, "Discard Recording", {},
         QStringLiteral("Only while recording. Asks first; press it again to discard."), true},
        {S::screencastDraw, C::screenshotTools, "Draw While Recording", {}, whileRecording, true},
    };
    ASSERT_EQ(std::size(table), vl::support::allCases<CapabilityShortcut>().size());
    for (const Row& row : table) {
        SCOPED_TRACE(row.title);
        const auto declaration = CapabilityCatalog::shortcutDeclaration(row.id);
        ASSERT_TRUE(declaration);
        EXPECT_EQ(declaration->first, row.owner);
        EXPECT_EQ(declaration->second,
                  (PluginShortcut{row.id, QString::fromUtf8(row.title), row.binding, row.detail, row.needsRecording}));
    }
    registerOnly({bare(Capability::timer)});
    EXPECT_EQ(CapabilityCatalog::shortcutDeclaration(CapabilityShortcut::timer), std::nullopt);
}

TEST_F(CapabilityCatalogTest, ConcurrentFirstReadsBuildOneTable)
{
    registerOnly(vl::test::fixtureDescriptors());
    std::atomic<int> mismatches{0};
    std::vector<const std::vector<CapabilityTab>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            seen[size_t(i)] = &CapabilityCatalog::orderedTabs();
            if (CapabilityCatalog::title(Capability::dictation) != QStringLiteral("Dictation"))
                ++mismatches;
        });
    }
    for (auto& t : threads)
        t.join();
    for (const auto* table : seen)
        EXPECT_EQ(table, seen.front());
    EXPECT_EQ(seen.front()->size(), 8u);
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(CapabilityCatalogTest, DuplicatesAreStoredAsGiven)
{
    // Registration keeps the list as it is; a duplicate is found only when a table is built.
    registerOnly({bare(Capability::timer), bare(Capability::timer)});
    EXPECT_EQ(CapabilityCatalog::all().size(), 2u);
    EXPECT_TRUE(CapabilityCatalog::orderedTabs().empty());
}

// ---- misuse stops the process ---------------------------------------------------------------

TEST_F(CapabilityCatalogDeathTest, SecondRegistrationEvenWithTheSameList)
{
    EXPECT_DEATH(CapabilityCatalog::registerDescriptors(vl::test::fixtureDescriptors()), "registered twice");
}

TEST_F(CapabilityCatalogDeathTest, EmptyRegistration)
{
    CapabilityCatalog::resetForTesting();
    EXPECT_DEATH(CapabilityCatalog::registerDescriptors({}), "registered with no descriptors");
}

TEST_F(CapabilityCatalogDeathTest, ReadingBeforeRegistration)
{
    CapabilityCatalog::resetForTesting();
    EXPECT_DEATH(CapabilityCatalog::all(), "read before registration");
    EXPECT_DEATH(CapabilityCatalog::title(Capability::quickSearch), "read before registration");
    EXPECT_DEATH(CapabilityCatalog::orderedTabs(), "read before registration");
    EXPECT_DEATH(CapabilityCatalog::alwaysOn(), "read before registration");
    EXPECT_DEATH(CapabilityCatalog::pluginSections(), "read before registration");
    EXPECT_DEATH(CapabilityCatalog::tabRegistration(QuickSearchTab::search()), "read before registration");
    EXPECT_DEATH(CapabilityCatalog::sectionOwner(SettingsSection::plugins()), "read before registration");
    EXPECT_DEATH(CapabilityCatalog::shortcutDeclaration(CapabilityShortcut::quickSearch), "read before registration");
}

TEST_F(CapabilityCatalogDeathTest, UnknownCapability)
{
    registerOnly({bare(Capability::timer)});
    const auto none = [](Capability) { return std::set<MacPermission>{}; };
    EXPECT_DEATH(CapabilityCatalog::descriptor(Capability::dictation), "without a registered descriptor");
    EXPECT_DEATH(CapabilityCatalog::title(Capability::dictation), "without a registered descriptor");
    EXPECT_DEATH(CapabilityCatalog::systemImage(Capability::dictation), "without a registered descriptor");
    EXPECT_DEATH(CapabilityCatalog::isCompatible(Capability::dictation, 15), "without a registered descriptor");
    EXPECT_DEATH(CapabilityCatalog::requirementText(Capability::dictation, 15), "without a registered descriptor");
    EXPECT_DEATH(CapabilityCatalog::requiredPermissions({Capability::timer, Capability::dictation}, none),
                 "without a registered descriptor");
}

TEST_F(CapabilityCatalogDeathTest, DuplicateKeysFoundWhenATableIsBuilt)
{
    registerOnly({bare(Capability::timer), bare(Capability::timer)});
    EXPECT_DEATH(CapabilityCatalog::title(Capability::timer), "two descriptors for one capability");

    registerOnly({withTab(Capability::timer, "same", Placement::at(1)),
                  withTab(Capability::dictation, "same", Placement::at(2))});
    EXPECT_DEATH(CapabilityCatalog::tabRegistration(QuickSearchTab{"other"}), "one Quick Search tab");

    auto first = bare(Capability::timer);
    auto second = bare(Capability::dictation);
    first.settingsPage = CapabilitySettingsPage{SettingsSection(QStringLiteral("page")), "a", {}, {}};
    second.settingsPage = CapabilitySettingsPage{SettingsSection(QStringLiteral("page")), "b", {}, {}};
    registerOnly({first, second});
    EXPECT_DEATH(CapabilityCatalog::sectionOwner(SettingsSection(QStringLiteral("page"))), "one settings section");

    first = bare(Capability::timer);
    second = bare(Capability::dictation);
    first.declaredShortcuts = {PluginShortcut{CapabilityShortcut::timer, "a", {}, {}, false}};
    second.declaredShortcuts = {PluginShortcut{CapabilityShortcut::dictation, "b", {}, {}, false},
                                PluginShortcut{CapabilityShortcut::timer, "c", {}, {}, false}};
    registerOnly({first, second});
    EXPECT_DEATH(CapabilityCatalog::shortcutDeclaration(CapabilityShortcut::dictation), "one global shortcut");
}
