#include "app/composition/capability_table.h"

#include "capabilities/translation/translation_descriptor.h"
#include "common/test_support.h"
#include "core/capability_catalog.h"
#include "support/coding.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <map>

using namespace vl::core;
using vl::app::builtInCapabilityDescriptors;
using vl::app::isBuiltInThisVersion;

namespace {

// The product's own catalogue, registered afresh for every test.
class CapabilityDescriptorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(builtInCapabilityDescriptors());
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }

    static CapabilityDescriptor registered(Capability capability) { return CapabilityCatalog::descriptor(capability); }
};

const std::vector<Capability> catalogueOrder{
    Capability::quickSearch,      Capability::clipboardHistory,    Capability::screenshotTools,
    Capability::dictation,        Capability::windowManagement,    Capability::keyboardShortcutter,
    Capability::snippets,         Capability::timer,               Capability::emojiPicker,
    Capability::translation,      Capability::keystrokes,
};

std::vector<Capability> idsOf(const std::vector<CapabilityDescriptor>& descriptors)
{
    std::vector<Capability> ids;
    for (const CapabilityDescriptor& d : descriptors)
        ids.push_back(d.capability);
    return ids;
}

} // namespace

TEST_F(CapabilityDescriptorsTest, RegisteringTheProductListBuildsEveryDerivedTable)
{
    // Each table checks its keys are unique while it is built; a clash would stop the process here.
    EXPECT_EQ(CapabilityCatalog::descriptorsByCapability().size(), 11);
    EXPECT_EQ(CapabilityCatalog::orderedTabs().size(), 9u);
    EXPECT_EQ(CapabilityCatalog::pluginSections().size(), 11u);
    EXPECT_EQ(CapabilityCatalog::alwaysOn(), std::set<Capability>{Capability::quickSearch});
    for (CapabilityShortcut id : vl::support::allCases<CapabilityShortcut>())
        EXPECT_TRUE(CapabilityCatalog::shortcutDeclaration(id).has_value()) << toString(id).toStdString();

    for (const CapabilityDescriptor& d : CapabilityCatalog::all()) {
        SCOPED_TRACE(toString(d.capability).toStdString());
        ASSERT_TRUE(d.settingsPage.has_value()) << "every capability has a settings page";
        EXPECT_EQ(CapabilityCatalog::sectionOwner(d.settingsPage->section), d.capability);
        // A launch token reaches the page whatever its letter case.
        const auto section = SettingsSection::forLaunchToken(d.settingsPage->section.launchToken.toUpper());
        ASSERT_TRUE(section.has_value());
        EXPECT_EQ(section->capability(), d.capability);
        if (d.paletteTab) {
            const auto registration = CapabilityCatalog::tabRegistration(d.paletteTab->tab);
            ASSERT_TRUE(registration.has_value());
            EXPECT_EQ(registration->first, d.capability);
        }
    }
}

TEST_F(CapabilityDescriptorsTest, ListsTheCapabilitiesInCatalogueOrder)
{
    EXPECT_EQ(idsOf(builtInCapabilityDescriptors()), catalogueOrder);
    EXPECT_EQ(idsOf(CapabilityCatalog::all()), catalogueOrder);

    std::vector<QString> tokens;
    for (const SettingsSection& section : CapabilityCatalog::pluginSections())
        tokens.push_back(section.launchToken);
    EXPECT_EQ(tokens, (std::vector<QString>{"search", "clipboard", "screenshotTools", "dictation", "windows",
                                            "keyboardShortcutter", "snippets", "timer", "emojiPicker", "translation",
                                            "keystrokes"}));
}

TEST_F(CapabilityDescriptorsTest, ShortcutDeclarationsMatchTheDeclaredTable)
{
    struct Row {
        CapabilityShortcut id;
        Capability owner;
        QString title;
        std::optional<ShortcutBinding> binding;
        std::optional<QString> detail;
        bool needsRecording;
    };
    const quint32 cmd = ShortcutBinding::commandMask;
    const quint32 shiftCmd = ShortcutBinding::commandMask | ShortcutBinding::shiftMask;
    const quint32 opt = ShortcutBinding::optionMask;
    const QString whileRecording = QStringLiteral("Only while recording");
    using S = CapabilityShortcut;
    using C = Capability;
    const std::vector<Row> table{
        {S::quickSearch, C::quickSearch, "Open Quick Search", ShortcutBinding{49, cmd, "⌘ Space"}, {}, false},
        {S::clipboardHistory, C::clipboardHistory, "Open Clipboard History", ShortcutBinding{9, shiftCmd, "⇧⌘V"}, {},
         false},
        {S::dictation, C::dictation, "Start & Stop Dictation", ShortcutBinding{49, opt | cmd, "⌥⌘ Space"}, {}, false},
        {S::cancelDictation, C::dictation, "Cancel Dictation", ShortcutBinding{53, 0, "Escape"},
         QStringLiteral("Only while Dictation is recording or transcribing"), false},
        {S::screenshotScreen, C::screenshotTools, "Screenshot Screen", ShortcutBinding{19, shiftCmd, "⇧⌘2"}, {}, false},
        {S::screenshotScreenAndEdit, C::screenshotTools, "Screenshot Screen and Edit",
         ShortcutBinding{20, shiftCmd, "⇧⌘3"}, {}, false},
        {S::screenshotAreaAndEdit, C::screenshotTools, "Screenshot Area and Edit", ShortcutBinding{21, shiftCmd, "⇧⌘4"},
         {}, false},
        {S::snippets, C::snippets, "Open Snippets", {}, {}, false},
        {S::timer, C::timer, "Open Timers", {}, {}, false},
        {S::emojiPicker, C::emojiPicker, "Open Emoji Picker", {}, {}, false},
        {S::translation, C::translation, "Open Translate", {}, {}, false},
        {S::keystrokes, C::keystrokes, "Show & Hide Keystrokes", {}, {}, false},
        {S::screencast, C::screenshotTools, "Record Screen", ShortcutBinding{23, shiftCmd, "⇧⌘5"}, {}, true},
        {S::screencastPause, C::screenshotTools, "Pause & Resume Recording", {}, whileRecording, true},
        {S::screencastStop, C::screenshotTools, "Stop Recording", {}, whileRecording, true},
        {S::screencastDiscard, C::screenshotTools, "Discard Recording", {},
         QStringLiteral("Only while recording. Asks first; press it again to discard."), true},
        {S::screencastDraw, C::screenshotTools, "Draw While Recording", {}, whileRecording, true},
    };
    ASSERT_EQ(table.size(), vl::support::allCases<CapabilityShortcut>().size());

    std::map<Capability, std::vector<CapabilityShortcut>> expectedByOwner;
    for (const Row& row : table) {
        SCOPED_TRACE(toString(row.id).toStdString());
        const auto declaration = CapabilityCatalog::shortcutDeclaration(row.id);
        ASSERT_TRUE(declaration.has_value());
        EXPECT_EQ(declaration->first, row.owner);
        // Equality covers the binding's key code, mask and display name, the detail and the flag.
        EXPECT_EQ(declaration->second,
                  (PluginShortcut{row.id, row.title, row.binding, row.detail, row.needsRecording}));
        expectedByOwner[row.owner].push_back(row.id);
    }
    // Nothing beyond the table is declared, and each capability lists its own in table order.
    for (const CapabilityDescriptor& d : CapabilityCatalog::all())
        EXPECT_EQ(d.shortcutIDs(), expectedByOwner[d.capability]) << toString(d.capability).toStdString();
}

TEST_F(CapabilityDescriptorsTest, TabsComeOutInPlacementOrderWithTheirFooters)
{
    struct Row {
        QString token;
        QString name;
        std::optional<QString> primary;
        QStringList secondary; // descriptions: title, blank, keys
        QuickSearchClickAction click;
        bool listsRecordings;
    };
    using A = QuickSearchClickAction;
    // The placement order: numbered tabs 1 to 8, then the tab placed after the others.
    const std::vector<Row> expected{
        {"search", "Search", "Open", {}, A::acts, false},
        {"clipboard", "Clipboard", "Copy", {"Paste ⌘V", "Delete ⌫"}, A::acts, false},
        {"screenshots", "ScreenGrabs", "Copy", {"Paste ⌘V", "Edit ⌘E", "Delete ⌫"}, A::selects, true},
        {"dictation", "Dictation", "Copy", {"Paste ⌘V", "Delete ⌫"}, A::selects, false},
        {"snippets", "Snippets", "Copy", {"Paste ⌘V", "Edit ⌘E", "Delete ⌫"}, A::acts, false},
        {"timers", "Timers", "Start", {"Delete ⌫"}, A::acts, false},
        {"emoji", "Emoji", "Copy", {"Paste ⌘V"}, A::acts, false},
        {"translate", "Translate", "Copy", {"Delete ⌫"}, A::selects, false},
        {"keyboardShortcutter", "Hotkeys", std::nullopt, {}, A::selects, false},
    };
    const std::vector<CapabilityTab>& tabs = CapabilityCatalog::orderedTabs();
    ASSERT_EQ(tabs.size(), expected.size());
    for (size_t i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(expected[i].token.toStdString());
        EXPECT_EQ(tabs[i].tab.rawValue, expected[i].token);
        EXPECT_EQ(tabs[i].name, expected[i].name);
        EXPECT_EQ(tabs[i].primaryActionTitle, expected[i].primary);
        QStringList secondary;
        for (const QuickSearchKeyAction& action : tabs[i].secondaryActions)
            secondary.append(action.description());
        EXPECT_EQ(secondary, expected[i].secondary);
        EXPECT_EQ(tabs[i].clickAction, expected[i].click);
        EXPECT_EQ(tabs[i].listsRecordings, expected[i].listsRecordings);
        EXPECT_EQ(QuickSearchTab::allTabs()[i], tabs[i].tab);
    }
    EXPECT_TRUE(tabs.back().placement.isAfterTheOthers());
}

TEST_F(CapabilityDescriptorsTest, EveryManifestEncodesWithEveryKey)
{
    for (const CapabilityDescriptor& d : CapabilityCatalog::all()) {
        SCOPED_TRACE(toString(d.capability).toStdString());
        const QJsonValue manifest = d.toJson();
        ASSERT_TRUE(manifest.isObject());
        const QJsonObject m = manifest.toObject();
        EXPECT_EQ(m.size(), 15);
        EXPECT_EQ(m.value("capability").toString(), toString(d.capability));
        EXPECT_EQ(m.value("title").toString(), d.title);
        EXPECT_EQ(m.value("summary").toString(), d.settingsPage->summary);
        EXPECT_EQ(m.value("paletteTab").isNull(), !d.paletteTab.has_value());
        EXPECT_EQ(m.value("shortcuts").toArray().size(), qsizetype(d.declaredShortcuts.size()));
        EXPECT_EQ(m.value("permissions").toArray().size(), qsizetype(d.requiredPermissions.size()));
        // Written and read back unchanged.
        const QByteArray bytes = vl::support::toJsonBytes(manifest, vl::support::JsonFormat::pretty);
        QJsonParseError error;
        const QJsonDocument reread = QJsonDocument::fromJson(bytes, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_EQ(reread.object(), m);
    }
}

TEST_F(CapabilityDescriptorsTest, ManifestsMatchTheGoldenFiles)
{
    const std::pair<Capability, const char*> goldens[] = {
        {Capability::quickSearch, "app/manifest_quick_search.json"},
        {Capability::screenshotTools, "app/manifest_screen_grabs.json"},
        {Capability::keyboardShortcutter, "app/manifest_shortcut_coach.json"},
    };
    for (const auto& [capability, file] : goldens) {
        SCOPED_TRACE(file);
        const QByteArray golden = vl::test::readFixture(QString::fromLatin1(file));
        QJsonParseError error;
        const QJsonDocument expected = QJsonDocument::fromJson(golden, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QByteArray written =
            vl::support::toJsonBytes(registered(capability).toJson(), vl::support::JsonFormat::pretty);
        // Compared as parsed JSON: a null and a missing member differ, key order and spacing do not.
        EXPECT_EQ(QJsonDocument::fromJson(written), expected) << written.toStdString();
    }
}

TEST_F(CapabilityDescriptorsTest, UseSummariesOrderTheCapabilitiesPhrases)
{
    const std::pair<MacPermission, QString> expected[] = {
        // Window Manager comes first and Quick Search last; the rest in catalogue order.
        {MacPermission::accessibility,
         "Lets Window Manager resize other apps, Dictation return text to the original cursor, Snippets expand "
         "keywords, and Ctrl+V in Quick Search paste into the app you’re using."},
        // Shortcut Coach's Accessibility use is for its own sentence only.
        {MacPermission::inputMonitoring,
         "Lets Shortcut Coach recognize supported mouse and keyboard actions outside Vellumet, Snippets notice when "
         "you type a keyword, and Keystrokes show the shortcuts you press."},
        {MacPermission::microphone,
         "Lets Dictation record only while its recording indicator is visible, and ScreenGrabs record your voice "
         "with a recording."},
        {MacPermission::speechRecognition, "Lets PocketSphinx transcribe Dictation locally on this computer."},
        {MacPermission::screenRecording,
         "Lets ScreenGrabs take screenshots with its hotkeys, and record the screen and the computer’s sound."},
    };
    for (const auto& [permission, sentence] : expected)
        EXPECT_EQ(usesSummary(permission), sentence) << toString(permission).toStdString();

    EXPECT_EQ(registered(Capability::keyboardShortcutter).permissionSentence(MacPermission::accessibility),
              QStringLiteral("Lets Shortcut Coach recognize supported actions outside Vellumet, with Key and Pointer Reading."));
}

TEST_F(CapabilityDescriptorsTest, PluginPreferencesMatchTheDeclaredTable)
{
    struct Row {
        Capability owner;
        QString defaultsKey;
        std::optional<QStringList> choiceValues; // empty: a toggle
        std::optional<QString> defaultValue;     // "true"/"false" for toggles; empty: depends on the system
        QString group;
        bool top;
        bool syncs;
    };
    using C = Capability;
    const QStringList none;
    const QStringList languageCodes{"ar", "zh-Hans", "zh-Hant", "nl", "en", "fr", "de", "hi", "id", "it",
                                    "ja", "ko",      "pl",      "pt", "ru", "es", "th", "tr", "uk", "vi"};
    const std::vector<Row> table{
        {C::screenshotTools, "plugin.screencast.recordsMicrophone", {}, "true", "Recordings", false, true},
        {C::screenshotTools, "plugin.screencast.recordsSystemAudio", {}, "true", "Recordings", false, true},
        {C::screenshotTools, "plugin.screencast.countdown", QStringList{"0", "3", "5", "10"}, "3", "Recordings", false,
         true},
        {C::screenshotTools, "plugin.screencast.showsShortcuts", {}, "true", "Recordings", false, true},
        {C::screenshotTools, "plugin.screencast.highlightsClicks", {}, "false", "Recordings", false, true},
        {C::screenshotTools, "plugin.screencast.savesInputTrack", {}, "true", "Recordings", false, true},
        {C::dictation, "plugin.dictation.restoresClipboard", {}, "true", "Inserting", false, true},
        {C::timer, "plugin.timer.ringsUntilStopped", {}, "true", "When a timer ends", false, true},
        {C::timer, "plugin.timer.showsMenuBarCountdown", {}, "true", "Tray", false, true},
        {C::timer, "plugin.timer.listsTimersInMenu", {}, "true", "Tray", false, true},
        {C::emojiPicker, "plugin.emojiPicker.skinTone",
         QStringList{"none", "light", "mediumLight", "medium", "mediumDark", "dark"}, "none", "Picking", false, true},
        {C::emojiPicker, "plugin.emojiPicker.remembersRecent", {}, "true", "Picking", false, true},
        {C::emojiPicker, "plugin.emojiPicker.showsInQuickSearch", {}, "true", "Picking", false, true},
        {C::translation, "plugin.translation.myLanguage", languageCodes, {}, "Languages", false, false},
        {C::translation, "plugin.translation.otherLanguage", languageCodes, {}, "Languages", false, false},
        {C::keystrokes, "plugin.keystrokes.showing", {}, "true", "Keys on screen", true, true},
        {C::keystrokes, "plugin.keystrokes.style", QStringList{"keycaps", "bezel"}, "keycaps", "Display", false, true},
        {C::keystrokes, "plugin.keystrokes.position", QStringList{"bottomLeft", "bottomCenter", "bottomRight"},
         "bottomCenter", "Display", false, true},
        {C::keystrokes, "plugin.keystrokes.size", QStringList{"small", "medium", "large"}, "medium", "Display", false,
         true},
        {C::keystrokes, "plugin.keystrokes.duration", QStringList{"1", "1.5", "2", "3", "5"}, "1.5", "Display", false,
         true},
        {C::keystrokes, "plugin.keystrokes.keys", QStringList{"shortcuts", "all"}, "shortcuts", "Keys and clicks",
         false, true},
        {C::keystrokes, "plugin.keystrokes.namesActions", {}, "true", "Keys and clicks", false, true},
        {C::keystrokes, "plugin.keystrokes.showsClicks", {}, "false", "Keys and clicks", false, true},
    };

    std::vector<std::pair<Capability, PluginPreference>> declared;
    for (const CapabilityDescriptor& d : CapabilityCatalog::all()) {
        for (const PluginPreference& p : d.preferences)
            declared.emplace_back(d.capability, p);
    }
    ASSERT_EQ(declared.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Row& row = table[i];
        const auto& [owner, p] = declared[i];
        SCOPED_TRACE(row.defaultsKey.toStdString());
        EXPECT_EQ(owner, row.owner);
        EXPECT_EQ(p.defaultsKey(owner), row.defaultsKey);
        EXPECT_EQ(p.group, row.group);
        EXPECT_EQ(p.placement == PluginPreference::Placement::top, row.top);
        EXPECT_EQ(p.syncs, row.syncs);
        EXPECT_FALSE(p.title.isEmpty());
        const PluginPreference::Value initial = p.defaultValue();
        if (row.choiceValues) {
            const auto* list = std::get_if<PluginPreference::ChoiceList>(&p.kind);
            ASSERT_NE(list, nullptr);
            QStringList values;
            for (const PluginPreference::Choice& choice : list->choices)
                values.append(choice.value);
            EXPECT_EQ(values, *row.choiceValues);
            if (row.defaultValue) {
                EXPECT_EQ(initial, PluginPreference::Value::choice(*row.defaultValue));
            }
        } else {
            ASSERT_TRUE(std::holds_alternative<PluginPreference::Toggle>(p.kind));
            EXPECT_EQ(initial, PluginPreference::Value::boolean(*row.defaultValue == "true"));
        }
        // A default the preference would refuse could never be shown as chosen.
        EXPECT_TRUE(p.accepts(initial));
    }

    // The only partners are the two languages, each naming the other.
    for (const auto& [owner, p] : declared) {
        if (owner == Capability::translation)
            EXPECT_EQ(p.differsFrom, std::optional<QString>(p.key == "myLanguage" ? "otherLanguage" : "myLanguage"));
        else
            EXPECT_FALSE(p.differsFrom.has_value()) << p.key.toStdString();
    }
}

TEST(TranslationDescriptorTest, LanguageDefaultsFollowThePreferredLanguages)
{
    struct Case {
        QStringList preferred;
        QString mine;
        QString other;
    };
    const Case cases[] = {
        {{"en-US", "fr"}, "en", "ja"},   {{"fr-CA", "en"}, "fr", "en"}, {{"pt_BR"}, "pt", "en"},
        {{"zh-Hant-TW"}, "zh-Hant", "en"}, {{"zh-hans"}, "zh-Hans", "en"},
        // Chinese without a script, an unoffered language and no list at all fall back to English.
        {{"zh"}, "en", "ja"},            {{"sv-SE", "fr"}, "en", "ja"}, {{}, "en", "ja"},
        {{"C"}, "en", "ja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.join(',').toStdString());
        const CapabilityDescriptor d = vl::translation::translationDescriptor(c.preferred);
        ASSERT_EQ(d.preferences.size(), 2u);
        EXPECT_EQ(d.preferences[0].key, "myLanguage");
        EXPECT_EQ(d.preferences[0].defaultValue(), PluginPreference::Value::choice(c.mine));
        EXPECT_EQ(d.preferences[1].key, "otherLanguage");
        EXPECT_EQ(d.preferences[1].defaultValue(), PluginPreference::Value::choice(c.other));
        EXPECT_TRUE(d.preferences[0].accepts(d.preferences[0].defaultValue()));
    }
    const CapabilityDescriptor english = vl::translation::translationDescriptor(QStringList{"en"});
    const auto& choices = std::get<PluginPreference::ChoiceList>(english.preferences[0].kind).choices;
    ASSERT_EQ(choices.size(), 20u);
    EXPECT_EQ(choices.front(), (PluginPreference::Choice{"ar", "Arabic"}));
    EXPECT_EQ(choices[2], (PluginPreference::Choice{"zh-Hant", "Chinese (Traditional)"}));
    EXPECT_EQ(choices.back(), (PluginPreference::Choice{"vi", "Vietnamese"}));
}

TEST_F(CapabilityDescriptorsTest, LaunchStateAndRequirements)
{
    struct Row {
        Capability capability;
        bool onByDefault;
        bool alwaysOn;
        std::optional<int> minimumMacOS;
    };
    using C = Capability;
    const std::vector<Row> table{
        {C::quickSearch, true, true, {}},   {C::clipboardHistory, true, false, {}}, {C::screenshotTools, false, false, {}},
        {C::dictation, false, false, {}},   {C::windowManagement, false, false, {}},
        {C::keyboardShortcutter, false, false, {}}, {C::snippets, false, false, {}},
        {C::timer, false, false, {}},       {C::emojiPicker, false, false, {}}, {C::translation, false, false, 15},
        {C::keystrokes, false, false, {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(toString(row.capability).toStdString());
        const CapabilityDescriptor d = registered(row.capability);
        EXPECT_EQ(d.isOnByDefault, row.onByDefault);
        EXPECT_EQ(d.isAlwaysOn, row.alwaysOn);
        EXPECT_EQ(d.minimumMacOS, row.minimumMacOS);
        EXPECT_TRUE(d.dependencies.empty());
        EXPECT_EQ(d.publisher, PluginPublisher::vellumet);
    }
    // Translation needs a recent system, once this version carries it at all.
    if (isBuiltInThisVersion(Capability::translation)) {
        EXPECT_EQ(CapabilityCatalog::requirementText(Capability::translation, 14), QStringLiteral("Requires system version 15"));
        EXPECT_FALSE(CapabilityCatalog::requirementText(Capability::translation, 15).has_value());
    } else {
        EXPECT_EQ(CapabilityCatalog::requirementText(Capability::translation, 15), QStringLiteral("Not available in this version"));
    }
    // ScreenGrabs explains turning off differently where recording is not available.
    const CapabilitySettingsPage page = *registered(Capability::screenshotTools).settingsPage;
    EXPECT_EQ(page.currentDisableExplanation(14), page.disableExplanationWithoutRecording);
    EXPECT_NE(page.currentDisableExplanation(15), page.disableExplanationWithoutRecording);
}

TEST_F(CapabilityDescriptorsTest, CriticalOperationsAndActions)
{
    std::vector<std::pair<Capability, ApplicationCriticalOperation>> operations;
    std::vector<std::pair<Capability, PluginAction>> actions;
    for (const CapabilityDescriptor& d : CapabilityCatalog::all()) {
        for (const ApplicationCriticalOperation& operation : d.criticalOperations)
            operations.emplace_back(d.capability, operation);
        for (const PluginAction& action : d.actions)
            actions.emplace_back(d.capability, action);
    }
    using Op = ApplicationCriticalOperation;
    EXPECT_EQ(operations,
              (std::vector<std::pair<Capability, Op>>{
                  {Capability::screenshotTools, Op{"screenshotEdit", "The Screenshot Editor has unsaved changes."}},
                  {Capability::screenshotTools,
                   Op{"screenRecordingInProgress", "A screen recording is still in progress.",
                      "Quitting now will stop it and keep what was recorded."}},
                  {Capability::dictation, Op{"dictationInProgress", "Dictation is still in progress."}},
                  {Capability::windowManagement, Op{"windowAction", std::nullopt}},
                  {Capability::windowManagement, Op{"windowDrag", std::nullopt}},
              }));

    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].second.id, "startScreencast");
    EXPECT_EQ(actions[1].second.id, "toggleKeystrokes");
    for (const auto& [owner, action] : actions) {
        SCOPED_TRACE(action.id.toStdString());
        // The action and the global shortcut that performs it belong to the same capability.
        ASSERT_TRUE(action.shortcut.has_value());
        EXPECT_EQ(CapabilityCatalog::shortcutDeclaration(*action.shortcut)->first, owner);
    }
}
