// The Emoji Picker module: its shortcut, the remembering switch applied to the recents, the early
// load for the Search tab, turning off while the Emoji tab shows, and the Search tab's hooks.
#include "capabilities/emoji/emoji_picker_module.h"

#include "common/test_support.h"
#include "foundation/global_shortcut_coordinator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using vl::app::CapabilityContext;
using vl::core::Capability;
using vl::core::PluginPreference;
using vl::emoji::EmojiCatalog;
using vl::emoji::EmojiLibrary;
using vl::emoji::EmojiPanel;
using vl::emoji::EmojiPickerModule;
using vl::emoji::EmojiRecents;

namespace {

class AcceptingBackend final : public vl::foundation::GlobalHotKeyRegistering {
public:
    vl::foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return vl::foundation::GlobalHotKeyRegistrationScope::applicationLocal;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const vl::core::ShortcutBinding&) override { return true; }
    void unregisterHotKey(quint32) override {}
};

class FakeBindings final : public vl::app::ShortcutBindingsReading {
public:
    std::map<QString, vl::core::ShortcutBinding> capability;
    std::map<QString, vl::core::ShortcutBinding> capabilityShortcuts() const override { return capability; }
    std::map<QString, vl::core::ShortcutBinding> windowShortcuts() const override { return {}; }
};

class EmojiPickerModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recents = std::make_shared<EmojiRecents>(path());
        EmojiPickerModule::Environment environment;
        environment.recents = recents;
        environment.isEnabled = [this] { return enabled; };
        environment.settings = [this](const PluginPreference& preference) {
            const auto found = settings.find(preference.key);
            if (found != settings.end())
                return found->second;
            if (const auto* toggle = std::get_if<PluginPreference::Toggle>(&preference.kind))
                return PluginPreference::Value::boolean(toggle->defaultValue);
            return PluginPreference::Value::choice("none");
        };
        environment.panelOf = [this](const CapabilityContext&) -> std::optional<EmojiPanel> {
            return EmojiPanel{.open = [] {},
                              .toggle = [this] { ++toggles; },
                              .isShowing = [this] { return emojiTabShowing; },
                              .close = [this] { ++closes; }};
        };
        environment.loadLibrary = [loads = loads] {
            ++*loads;
            EmojiCatalog catalog;
            catalog.groups = {"Activities"};
            catalog.emoji = {{"🎉", "Party Popper", {}, {"tada"}, 0, "0.6", {}}};
            return std::optional<EmojiLibrary>(EmojiLibrary::unchecked(catalog));
        };
        environment.earlyLoadDelay = std::chrono::milliseconds(200);
        module = std::make_unique<EmojiPickerModule>(std::move(environment));
    }

    QString path() const { return folder.filePath("emoji-recent.json"); }

    CapabilityContext context() const
    {
        CapabilityContext context;
        if (enabled)
            context.enabledCapabilities = {Capability::emojiPicker};
        context.bindings = &bindings;
        context.shortcuts = coordinator.get();
        return context.scopedTo(Capability::emojiPicker);
    }

    QTemporaryDir folder;
    std::shared_ptr<EmojiRecents> recents;
    bool enabled = true;
    bool emojiTabShowing = false;
    int toggles = 0;
    int closes = 0;
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    std::map<QString, PluginPreference::Value> settings;
    FakeBindings bindings;
    std::unique_ptr<vl::foundation::GlobalShortcutCoordinator> coordinator =
        std::make_unique<vl::foundation::GlobalShortcutCoordinator>(std::make_unique<AcceptingBackend>());
    std::unique_ptr<EmojiPickerModule> module;
};

} // namespace

TEST_F(EmojiPickerModuleTest, TheShortcutFollowsItsBindingAndTheCapability)
{
    const QString name = QStringLiteral("emojiPicker");
    module->apply(context());
    EXPECT_FALSE(coordinator->isActive(name));
    bindings.capability[name] = vl::core::ShortcutBinding{.keyCode = 14, .modifiers = 0x100};
    module->apply(context());
    EXPECT_TRUE(coordinator->isActive(name));
    enabled = false;
    module->apply(context());
    EXPECT_FALSE(coordinator->isActive(name));
}

TEST_F(EmojiPickerModuleTest, RememberingSwitchedOffDuringTheRunForgetsTheRecents)
{
    module->apply(context());
    EXPECT_EQ(recents->remembered(), std::optional<bool>(true));
    recents->record("🎉");
    ASSERT_TRUE(QFile::exists(path()));
    settings["remembersRecent"] = PluginPreference::Value::boolean(false);
    module->apply(context());
    EXPECT_TRUE(recents->glyphs().isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(recents->remembered(), std::optional<bool>(false));
}

TEST_F(EmojiPickerModuleTest, RememberingOffAtLaunchLeavesALaterBuildsFile)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"contents": ["🎉"], "version": 7})");
    file.close();
    SetUp(); // recents and module again, over the later build's file
    settings["remembersRecent"] = PluginPreference::Value::boolean(false);
    module->apply(context());
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(recents->remembered(), std::optional<bool>(false));
}

TEST_F(EmojiPickerModuleTest, TheCatalogueLoadsSoonAfterLaunchWhenEmojiShowInTheSearchTab)
{
    settings["showsInQuickSearch"] = PluginPreference::Value::boolean(false);
    module->apply(context());
    EXPECT_FALSE(vl::test::waitUntil([&] { return module->emojiTab().isLoading(); }, std::chrono::milliseconds(300)));
    settings.erase("showsInQuickSearch");
    module->apply(context());
    module->apply(context());
    // Not during the start itself, but without anything asking for it.
    EXPECT_FALSE(module->emojiTab().isLoading());
    EXPECT_EQ(loads->load(), 0);
    ASSERT_TRUE(vl::test::waitUntil([&] { return module->emojiTab().library().has_value(); }));
    EXPECT_EQ(loads->load(), 1);
    const auto provider = module->quickSearchProvider();
    ASSERT_EQ(provider("tada").size(), 1u);
    EXPECT_EQ(provider("tada").front().baseGlyph, QStringLiteral("🎉"));
    module->quickSearchUse()({"🎉", "🎉", "Party Popper"});
    EXPECT_EQ(recents->glyphs(), QStringList{"🎉"});
}

TEST_F(EmojiPickerModuleTest, TurningOffClosesThePanelOnlyWhileTheEmojiTabShows)
{
    module->turnOff(context());
    EXPECT_EQ(closes, 0);
    emojiTabShowing = true;
    module->turnOff(context());
    EXPECT_EQ(closes, 1);
}

TEST_F(EmojiPickerModuleTest, DeclaresTheEmojiTabAsItsContent)
{
    EXPECT_EQ(module->descriptor().capability, Capability::emojiPicker);
    ASSERT_NE(module->tabContent(), nullptr);
    EXPECT_EQ(module->tabContent()->tab().rawValue, QStringLiteral("emoji"));
}
