#include "core/capability_fixture.h"

#include "core/capability_catalog.h"

namespace vl::test {

using namespace vl::core;

namespace {

constexpr quint32 kCommand = ShortcutBinding::commandMask;
constexpr quint32 kShift = ShortcutBinding::shiftMask;
constexpr quint32 kOption = ShortcutBinding::optionMask;

PluginShortcut shortcut(CapabilityShortcut id, const QString& title, std::optional<ShortcutBinding> binding = {},
                        std::optional<QString> detail = {}, bool needsRecording = false)
{
    return PluginShortcut{id, title, std::move(binding), std::move(detail), needsRecording};
}

PluginPermissionUse use(MacPermission permission, const QString& lets,
                        PluginPermissionUse::Order order = PluginPermissionUse::Order::inCatalogOrder)
{
    return PluginPermissionUse{permission, lets, order};
}

CapabilitySettingsPage page(Capability capability, const QString& summary,
                            std::optional<QString> disableExplanation = {})
{
    return CapabilitySettingsPage{SettingsSection(toString(capability)), summary, std::move(disableExplanation),
                                  std::nullopt};
}

CapabilityTab tab(const QString& token, const QString& name, CapabilityTab::Placement placement,
                  const QString& systemImage, const QString& prompt)
{
    CapabilityTab result;
    result.tab = QuickSearchTab{token};
    result.name = name;
    result.placement = placement;
    result.systemImage = systemImage;
    result.prompt = prompt;
    return result;
}

PluginPreference toggle(const QString& key, const QString& title, const QString& group, bool defaultValue)
{
    PluginPreference preference;
    preference.key = key;
    preference.title = title;
    preference.group = group;
    preference.kind = PluginPreference::Toggle{defaultValue};
    return preference;
}

PluginPreference choice(const QString& key, const QString& title, const QString& group,
                        std::vector<PluginPreference::Choice> choices, const QString& defaultValue)
{
    PluginPreference preference;
    preference.key = key;
    preference.title = title;
    preference.group = group;
    preference.kind = PluginPreference::ChoiceList{std::move(choices), defaultValue};
    return preference;
}

CapabilityDescriptor base(Capability capability, const QString& title, const QString& systemImage, PluginTint tint,
                          PluginCategory category)
{
    CapabilityDescriptor d;
    d.capability = capability;
    d.title = title;
    d.systemImage = systemImage;
    d.tint = tint;
    d.category = category;
    return d;
}

} // namespace

std::vector<CapabilityDescriptor> fixtureDescriptors()
{
    using Order = PluginPermissionUse::Order;
    using Placement = CapabilityTab::Placement;
    std::vector<CapabilityDescriptor> list;

    {
        auto d = base(Capability::quickSearch, QStringLiteral("Quick Search"), QStringLiteral("magnifyingglass"),
                      PluginTint::blue, PluginCategory::productivity);
        d.requiredPermissions = {MacPermission::accessibility};
        auto t = tab(QStringLiteral("search"), QStringLiteral("Search"), Placement::at(0),
                     QStringLiteral("magnifyingglass"), QStringLiteral("Search apps, files and commands"));
        t.primaryActionTitle = QStringLiteral("Open");
        t.secondaryActions = {QuickSearchKeyAction::commandKey(QStringLiteral("Show in Folder"), {QStringLiteral("↵")}, true)};
        d.paletteTab = t;
        d.settingsPage = page(Capability::quickSearch, QStringLiteral("Find apps, files and commands from one field."));
        d.declaredShortcuts = {shortcut(CapabilityShortcut::quickSearch, QStringLiteral("Open Quick Search"),
                                        ShortcutBinding{49, kCommand, QStringLiteral("⌘ Space")})};
        d.permissionUses = {use(MacPermission::accessibility, QStringLiteral("Quick Search paste into the front app"),
                                Order::first)};
        d.preferences = {toggle(QStringLiteral("showsRecents"), QStringLiteral("Show recent items"),
                                QStringLiteral("Results"), true)};
        d.isAlwaysOn = true;
        list.push_back(d);
    }
    {
        auto d = base(Capability::clipboardHistory, QStringLiteral("Clipboard History"),
                      QStringLiteral("doc.on.clipboard"), PluginTint::orange, PluginCategory::productivity);
        d.requiredPermissions = {MacPermission::accessibility};
        auto t = tab(QStringLiteral("clipboard"), QStringLiteral("Clipboard"), Placement::at(1),
                     QStringLiteral("doc.on.clipboard"), QStringLiteral("Search clipboard history"));
        t.primaryActionTitle = QStringLiteral("Paste");
        t.secondaryActions = {QuickSearchKeyAction::paste(QStringLiteral("Paste")), QuickSearchKeyAction::remove()};
        t.clickAction = QuickSearchClickAction::selects;
        t.dataSource = Capability::clipboardHistory;
        d.paletteTab = t;
        d.settingsPage = page(Capability::clipboardHistory, QStringLiteral("Keeps what you copy."),
                              QStringLiteral("Clipboard History stops recording what you copy."));
        d.searchKeywords = QStringList{QStringLiteral("clipboard"), QStringLiteral("paste")};
        d.declaredShortcuts = {shortcut(CapabilityShortcut::clipboardHistory, QStringLiteral("Open Clipboard History"),
                                        ShortcutBinding{49, kShift | kCommand, QStringLiteral("⇧⌘ Space")})};
        d.permissionUses = {use(MacPermission::accessibility, QStringLiteral("Clipboard History paste items"))};
        d.preferences = {choice(QStringLiteral("keepFor"), QStringLiteral("Keep items for"), QStringLiteral("History"),
                                {{QStringLiteral("day"), QStringLiteral("One day")},
                                 {QStringLiteral("week"), QStringLiteral("One week")},
                                 {QStringLiteral("forever"), QStringLiteral("Forever")}},
                                QStringLiteral("week"))};
        list.push_back(d);
    }
    {
        auto d = base(Capability::screenshotTools, QStringLiteral("ScreenGrabs"), QStringLiteral("camera.viewfinder"),
                      PluginTint::purple, PluginCategory::media);
        d.requiredPermissions = {MacPermission::screenRecording, MacPermission::accessibility};
        auto t = tab(QStringLiteral("screengrabs"), QStringLiteral("ScreenGrabs"), Placement::at(2),
                     QStringLiteral("camera.viewfinder"), QStringLiteral("Search screenshots and recordings"));
        t.secondaryActions = {QuickSearchKeyAction::edit(), QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))};
        t.clickAction = QuickSearchClickAction::selects;
        t.dataSource = Capability::screenshotTools;
        t.listsRecordings = true;
        d.paletteTab = t;
        auto p = page(Capability::screenshotTools, QStringLiteral("Screenshots and screen recordings."),
                      QStringLiteral("Screenshot and recording shortcuts stop working."));
        p.disableExplanationWithoutRecording = QStringLiteral("Screenshot shortcuts stop working.");
        d.settingsPage = p;
        d.criticalOperations = {{QStringLiteral("screencastRecording"), QStringLiteral("A screen recording is still running.")},
                                {QStringLiteral("screencastExport"), std::nullopt}};
        d.searchKeywords = QStringList{QStringLiteral("screenshot"), QStringLiteral("record")};
        const QString onlyWhileRecording = QStringLiteral("Only while recording");
        d.declaredShortcuts = {
            shortcut(CapabilityShortcut::screenshotScreen, QStringLiteral("Screenshot Screen"),
                     ShortcutBinding{19, kShift | kCommand, QStringLiteral("⇧⌘2")}),
            shortcut(CapabilityShortcut::screenshotScreenAndEdit, QStringLiteral("Screenshot Screen and Edit"),
                     ShortcutBinding{20, kShift | kCommand, QStringLiteral("⇧⌘3")}),
            shortcut(CapabilityShortcut::screenshotAreaAndEdit, QStringLiteral("Screenshot Area and Edit"),
                     ShortcutBinding{21, kShift | kCommand, QStringLiteral("⇧⌘4")}),
            shortcut(CapabilityShortcut::screencast, QStringLiteral("Record Screen"),
                     ShortcutBinding{23, kShift | kCommand, QStringLiteral("⇧⌘5")}, std::nullopt, true),
            shortcut(CapabilityShortcut::screencastPause, QStringLiteral("Pause & Resume Recording"), std::nullopt,
                     onlyWhileRecording, true),
            shortcut(CapabilityShortcut::screencastStop, QStringLiteral("Stop Recording"), std::nullopt,
                     onlyWhileRecording, true),
            shortcut(CapabilityShortcut::screencastDiscard, QStringLiteral("Discard Recording"), std::nullopt,
                     QStringLiteral("Only while recording. Asks first; press it again to discard."), true),
            shortcut(CapabilityShortcut::screencastDraw, QStringLiteral("Draw While Recording"), std::nullopt,
                     onlyWhileRecording, true),
        };
        d.permissionUses = {use(MacPermission::screenRecording, QStringLiteral("ScreenGrabs capture the screen"), Order::first),
                            use(MacPermission::accessibility, QStringLiteral("ScreenGrabs find window edges"), Order::last)};
        d.optionalPermissions = {{MacPermission::microphone, QStringLiteral("Records your voice with the screen")}};
        d.manifestOnlyPermissionUses = {use(MacPermission::microphone, QStringLiteral("ScreenGrabs record your voice"))};
        d.manifestOnlyOptionalPermissions = {{MacPermission::speechRecognition, QStringLiteral("Transcribes recordings")}};
        auto microphone = toggle(QStringLiteral("recordsMicrophone"), QStringLiteral("Record the microphone"),
                                 QStringLiteral("Recordings"), true);
        microphone.storageName = QStringLiteral("screencast");
        microphone.syncs = true;
        auto format = choice(QStringLiteral("imageFormat"), QStringLiteral("Image format"), QStringLiteral("Screenshots"),
                             {{QStringLiteral("png"), QStringLiteral("PNG")}, {QStringLiteral("jpeg"), QStringLiteral("JPEG")}},
                             QStringLiteral("png"));
        d.preferences = {microphone, format};
        d.syncedSettings = {QStringLiteral("screencast.pickerChoices")};
        list.push_back(d);
    }
    {
        auto d = base(Capability::dictation, QStringLiteral("Dictation"), QStringLiteral("mic"), PluginTint::red,
                      PluginCategory::writing);
        d.requiredPermissions = {MacPermission::microphone, MacPermission::speechRecognition, MacPermission::accessibility};
        auto t = tab(QStringLiteral("dictation"), QStringLiteral("Dictation"), Placement::afterTheOthers(),
                     QStringLiteral("mic"), QStringLiteral("Search dictations"));
        t.secondaryActions = {QuickSearchKeyAction::space(QStringLiteral("Play"))};
        t.dataSource = Capability::dictation;
        d.paletteTab = t;
        d.settingsPage = page(Capability::dictation, QStringLiteral("Speak instead of typing."));
        d.criticalOperations = {{QStringLiteral("dictationInProgress"), QStringLiteral("Dictation is still in progress.")}};
        d.declaredShortcuts = {
            shortcut(CapabilityShortcut::dictation, QStringLiteral("Start & Stop Dictation"),
                     ShortcutBinding{49, kOption, QStringLiteral("⌥ Space")}),
            shortcut(CapabilityShortcut::cancelDictation, QStringLiteral("Cancel Dictation"),
                     ShortcutBinding{53, 0, QStringLiteral("Escape")},
                     QStringLiteral("Only while Dictation is recording or transcribing")),
        };
        d.permissionUses = {use(MacPermission::microphone, QStringLiteral("Dictation hear your voice")),
                            use(MacPermission::speechRecognition, QStringLiteral("Dictation turn speech into text")),
                            use(MacPermission::accessibility, QStringLiteral("Dictation type into the front app"))};
        auto engine = choice(QStringLiteral("engine"), QStringLiteral("Engine"), QStringLiteral("Recognition"),
                             {{QStringLiteral("whisper"), QStringLiteral("Local model")},
                              {QStringLiteral("system"), QStringLiteral("System recogniser")}},
                             QStringLiteral("whisper"));
        auto sounds = toggle(QStringLiteral("playsSounds"), QStringLiteral("Play sounds"), QStringLiteral("Feedback"), true);
        auto language = choice(QStringLiteral("language"), QStringLiteral("Language"), QStringLiteral("Recognition"),
                               {{QStringLiteral("auto"), QStringLiteral("Automatic")}, {QStringLiteral("en"), QStringLiteral("English")}},
                               QStringLiteral("auto"));
        d.preferences = {engine, sounds, language};
        list.push_back(d);
    }
    {
        auto d = base(Capability::windowManagement, QStringLiteral("Window Manager"), QStringLiteral("macwindow"),
                      PluginTint::teal, PluginCategory::productivity);
        d.requiredPermissions = {MacPermission::accessibility};
        d.settingsPage = page(Capability::windowManagement, QStringLiteral("Move and resize windows from the keyboard."));
        d.permissionUses = {use(MacPermission::accessibility, QStringLiteral("Window Manager move and resize windows"))};
        list.push_back(d);
    }
    {
        auto d = base(Capability::keyboardShortcutter, QStringLiteral("Shortcut Coach"), QStringLiteral("keyboard"),
                      PluginTint::indigo, PluginCategory::productivity);
        d.requiredPermissions = {MacPermission::accessibility, MacPermission::inputMonitoring};
        d.settingsPage = page(Capability::keyboardShortcutter, QStringLiteral("Learn the shortcuts of what you click."));
        d.permissionUses = {use(MacPermission::inputMonitoring, QStringLiteral("Shortcut Coach notice the keys you press"), Order::first),
                            use(MacPermission::accessibility, QStringLiteral("Shortcut Coach read menu shortcuts"), Order::last)};
        auto hints = toggle(QStringLiteral("showsHints"), QStringLiteral("Show hints"), QStringLiteral("Coaching"), true);
        hints.placement = PluginPreference::Placement::top;
        d.preferences = {hints};
        list.push_back(d);
    }
    {
        auto d = base(Capability::snippets, QStringLiteral("Snippets"), QStringLiteral("text.quote"), PluginTint::yellow,
                      PluginCategory::writing);
        d.requiredPermissions = {MacPermission::accessibility, MacPermission::inputMonitoring};
        auto t = tab(QStringLiteral("snippets"), QStringLiteral("Snippets"), Placement::at(2),
                     QStringLiteral("text.quote"), QStringLiteral("Search snippets"));
        t.primaryActionTitle = QStringLiteral("Paste");
        t.secondaryActions = {QuickSearchKeyAction::edit()};
        t.dataSource = Capability::snippets;
        d.paletteTab = t;
        d.settingsPage = page(Capability::snippets, QStringLiteral("Type a keyword, get a whole text."));
        d.declaredShortcuts = {shortcut(CapabilityShortcut::snippets, QStringLiteral("Open Snippets"))};
        d.permissionUses = {use(MacPermission::inputMonitoring, QStringLiteral("Snippets expand keywords as you type")),
                            use(MacPermission::accessibility, QStringLiteral("Snippets replace the keyword"))};
        list.push_back(d);
    }
    {
        auto d = base(Capability::timer, QStringLiteral("Timers"), QStringLiteral("timer"), PluginTint::green,
                      PluginCategory::productivity);
        d.paletteTab = tab(QStringLiteral("timers"), QStringLiteral("Timers"), Placement::afterTheOthers(),
                           QStringLiteral("timer"), QStringLiteral("Start a timer"));
        d.searchKeywords = QStringList{};
        d.declaredShortcuts = {shortcut(CapabilityShortcut::timer, QStringLiteral("Open Timers"))};
        d.isOnByDefault = false;
        list.push_back(d);
    }
    {
        auto d = base(Capability::emojiPicker, QStringLiteral("Emoji Picker"), QStringLiteral("face.smiling"),
                      PluginTint::pink, PluginCategory::writing);
        d.paletteTab = tab(QStringLiteral("emoji"), QStringLiteral("Emoji"), Placement::at(3),
                           QStringLiteral("face.smiling"), QStringLiteral("Search emoji"));
        d.settingsPage = page(Capability::emojiPicker, QStringLiteral("Find and paste emoji."));
        d.declaredShortcuts = {shortcut(CapabilityShortcut::emojiPicker, QStringLiteral("Open Emoji Picker"))};
        auto tone = choice(QStringLiteral("skinTone"), QStringLiteral("Skin tone"), QStringLiteral("Emoji"),
                           {{QStringLiteral("none"), QStringLiteral("Default")}, {QStringLiteral("medium"), QStringLiteral("Medium")}},
                           QStringLiteral("none"));
        tone.syncs = true;
        d.preferences = {tone};
        d.isOnByDefault = false;
        list.push_back(d);
    }
    {
        auto d = base(Capability::translation, QStringLiteral("Translation"), QStringLiteral("character.bubble"),
                      PluginTint::blue, PluginCategory::writing);
        d.paletteTab = tab(QStringLiteral("translate"), QStringLiteral("Translate"), Placement::afterTheOthers(),
                           QStringLiteral("character.bubble"), QStringLiteral("Type to translate"));
        d.settingsPage = page(Capability::translation, QStringLiteral("Translate text on this computer."));
        d.declaredShortcuts = {shortcut(CapabilityShortcut::translation, QStringLiteral("Open Translate"))};
        auto source = choice(QStringLiteral("sourceLanguage"), QStringLiteral("From"), QStringLiteral("Languages"),
                             {{QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("de"), QStringLiteral("German")}},
                             QStringLiteral("en"));
        auto target = choice(QStringLiteral("targetLanguage"), QStringLiteral("To"), QStringLiteral("Languages"),
                             {{QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("de"), QStringLiteral("German")}},
                             QStringLiteral("de"));
        source.differsFrom = QStringLiteral("targetLanguage");
        target.differsFrom = QStringLiteral("sourceLanguage");
        d.preferences = {source, target};
        d.isOnByDefault = false;
        d.minimumMacOS = 15;
        list.push_back(d);
    }
    {
        auto d = base(Capability::keystrokes, QStringLiteral("Keystrokes"), QStringLiteral("key"), PluginTint::gray,
                      PluginCategory::media);
        d.requiredPermissions = {MacPermission::inputMonitoring};
        d.settingsPage = page(Capability::keystrokes, QStringLiteral("Shows the keys you press on screen."));
        d.actions = {PluginAction{QStringLiteral("toggleKeystrokes"), QStringLiteral("Show & Hide Keystrokes"),
                                  {QStringLiteral("keys")}, QStringLiteral("key"), CapabilityShortcut::keystrokes}};
        d.declaredShortcuts = {shortcut(CapabilityShortcut::keystrokes, QStringLiteral("Show & Hide Keystrokes"))};
        d.permissionUses = {use(MacPermission::inputMonitoring, QStringLiteral("Keystrokes show the keys you press"), Order::last)};
        auto showing = toggle(QStringLiteral("showing"), QStringLiteral("Show keystrokes"), QStringLiteral("Keys on screen"), true);
        showing.placement = PluginPreference::Placement::top;
        showing.syncs = true;
        auto clicks = toggle(QStringLiteral("showsClicks"), QStringLiteral("Show clicks"), QStringLiteral("Keys on screen"), false);
        d.preferences = {showing, clicks};
        d.isOnByDefault = false;
        list.push_back(d);
    }
    return list;
}

void registerFixtureCatalog()
{
    CapabilityCatalog::resetForTesting();
    CapabilityCatalog::registerDescriptors(fixtureDescriptors());
}

} // namespace vl::test
