// The composition root: which desktop the program reaches, the record a composition that does
// not reach it gets, the launch preference migrations with the screencast fold, the screenshot
// folder rule, and the model the builder makes from it.
#include "app/fixtures/app_model_fixture.h"
#include "app/capabilities/deferred_capability_module.h"

#include "app/composition/app_preferences_launch_migrations.h"
#include "app/updates/update_snapshot_publisher.h"
#include "capabilities/clipboard/clipboard_history_module.h"
#include "capabilities/emoji/emoji_picker_module.h"
#include "capabilities/coach/shortcut_coach_module.h"
#include "capabilities/keystrokes/module/keystrokes_module.h"
#include "capabilities/snippets/snippets_module.h"
#include "capabilities/timers/timer_module.h"
#include "capabilities/translation/translation_module.h"
#include "capabilities/dictation/dictation_module.h"
#include "sync/sync_engine.h"
#include "platform/timers/linux/logind_wake_events.h"
#include "sync/sync_service.h"
#include "capabilities/windows/window_manager_module.h"
#include "core/capability_shortcut.h"
#include "core/capability_shortcut_declarations.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/migration_shortcut_bindings.h"
#include "foundation/preference_migrations.h"
#include "platform/bundle_info.h"
#include "platform/desktop_session.h"
#include "platform/input/input_backend.h"
#include "platform/workspace/inert_workspace.h"
#include "quicksearch/quick_search_module.h"
#include "shortcuts/shortcut_decode_reporting.h"
#include "support/coding.h"
#include "quicksearch/quick_search_wiring.h"
#include "framework/notices/notch_notices.h"
#include "app/composition/app_preferences.h"
#include "quicksearch/items/quick_search_text.h"
#include "quicksearch/quick_search_model.h"
#include "quicksearch/searchtab/search_tab_content.h"
#include "capabilities/screengrabs/screengrabs_module.h"

#include <QDir>

using vl::app::AppComposition;
using vl::app::AppModel;
using vl::core::Capability;
using vl::foundation::StoredMigrationShortcutBindings;
namespace Migrations = vl::app::LaunchPreferenceMigrations;

namespace vl::test {
namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QProcessEnvironment result;
    for (const auto& [name, value] : values)
        result.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return result;
}

TEST(AppCompositionSessionTest, OnlyAnHttpsDestinationCountsForCrashReports)
{
    using platform::BundleInfo;
    EXPECT_EQ(AppComposition::crashReportsDSN(
                  BundleInfo::fromValues({{BundleInfo::crashReportsDSNKey, QStringLiteral("https://key@reports/1")}})),
              QStringLiteral("https://key@reports/1"));
    EXPECT_EQ(AppComposition::crashReportsDSN(
                  BundleInfo::fromValues({{BundleInfo::crashReportsDSNKey, QStringLiteral("http://reports/1")}})),
              std::nullopt);
    EXPECT_EQ(AppComposition::crashReportsDSN(BundleInfo::fromValues({})), std::nullopt);
}

class AppCompositionTest : public AppModelTest {};

TEST_F(AppCompositionTest, ADescriptorListInCatalogueOrderIsBuiltOnce)
{
    const auto& descriptors = AppComposition::capabilityDescriptors();
    EXPECT_EQ(&descriptors, &AppComposition::capabilityDescriptors());
    std::vector<Capability> order;
    for (const auto& descriptor : descriptors)
        order.push_back(descriptor.capability);
    EXPECT_EQ(order, (std::vector<Capability>{Capability::quickSearch, Capability::clipboardHistory,
                                               Capability::screenshotTools, Capability::dictation,
                                               Capability::windowManagement, Capability::keyboardShortcutter,
                                               Capability::snippets, Capability::timer, Capability::emojiPicker,
                                               Capability::translation, Capability::keystrokes}));
}

TEST_F(AppCompositionTest, ARecordThatDoesNotReachTheDesktopIsInertAndHasNoUpdateServiceOrCloud)
{
    platform::BundleInfo::setMainForTesting(platform::BundleInfo::fromValues({}));
    AppComposition record = AppComposition::make(*defaults, platform::DesktopSession::none, QProcessEnvironment());
    platform::BundleInfo::setMainForTesting(std::nullopt);

    EXPECT_FALSE(record.reachesDesktop);
    EXPECT_FALSE(record.syncCloud->isAvailable());
    // The sync service owns a wake source; off the desktop it is one that never hears logind.
    auto* wakes = record.syncService->findChild<platform::SystemWakeEvents*>();
    ASSERT_NE(wakes, nullptr);
    EXPECT_EQ(dynamic_cast<platform::LogindWakeEvents*>(wakes), nullptr);
    const auto snapshot = record.updater->snapshot();
    EXPECT_EQ(snapshot.status.kind, vl::app::UpdateStatus::Kind::unavailable);
    EXPECT_EQ(snapshot.statusText(), QStringLiteral("Update service is not configured"));
    EXPECT_FALSE(snapshot.canCheck);
    EXPECT_EQ(record.inputBackend->kind(), platform::InputBackendKind::simulated);
    EXPECT_EQ(record.defaultApplication(QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))), std::nullopt);
    EXPECT_NE(dynamic_cast<platform::SimulatedPermissionSystem*>(record.permissionSystem.get()), nullptr);
    EXPECT_NE(dynamic_cast<vl::app::InertProblemReportPresenter*>(record.problemReports.get()), nullptr);
    EXPECT_NE(dynamic_cast<platform::SimulatedWorkspace*>(record.workspace.get()), nullptr);
    // The launch migrations ran over the given defaults.
    EXPECT_TRUE(defaults->contains(foundation::PreferencesMigrations::knownCapabilitiesKey));
    EXPECT_TRUE(record.preferences->shell().storedEnabledCapabilities().contains(Capability::quickSearch));
}

TEST_F(AppCompositionTest, AWaylandSessionGetsTheInertDesktopBackends)
{
    // XWayland's DISPLAY beside the Wayland session changes nothing.
    const QProcessEnvironment xwayland = environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}});
    AppComposition record = AppComposition::make(*defaults, platform::desktopSession(xwayland, u"xcb"), xwayland);
    EXPECT_FALSE(record.reachesDesktop);
    EXPECT_EQ(record.inputBackend->kind(), platform::InputBackendKind::inert);
    EXPECT_NE(dynamic_cast<platform::InertWorkspace*>(record.workspace.get()), nullptr);
    // The desktop's permission system, under which desktop-wide permissions cannot be had.
    ASSERT_NE(record.permissionSystem, nullptr);
    EXPECT_EQ(dynamic_cast<platform::SimulatedPermissionSystem*>(record.permissionSystem.get()), nullptr);
    EXPECT_EQ(record.permissionSystem->status(platform::PrivacyPermission::accessibility).access,
              platform::PrivacyAccess::restricted);
}

TEST_F(AppCompositionTest, TheBuilderMakesOneModulePerCapabilityAndStartsNothing)
{
    compose();
    AppModel& app = build();
    ASSERT_EQ(app.capabilities().modules().size(), 11u);
    // A capability that is off at start has its module made when first needed, but for those
    // whose work others reach while they are off (snippets in the Search tab and sync, Clipboard
    // History's screenshot side, the key display of recordings); the builder made none of them
    // and started nothing.
    const std::set<Capability> on = app.shell().storedEnabledCapabilities();
    const std::set<Capability> reachedWhileOff{Capability::clipboardHistory, Capability::snippets,
                                               Capability::keystrokes};
    std::vector<app::DeferredCapabilityModule*> deferred;
    for (const auto& module : app.capabilities().modules()) {
        auto* later = dynamic_cast<app::DeferredCapabilityModule*>(module.get());
        const bool madeAtStart = on.contains(module->capability())
            || core::CapabilityCatalog::descriptor(module->capability()).isAlwaysOn
            || reachedWhileOff.contains(module->capability());
        EXPECT_EQ(later == nullptr, madeAtStart) << core::toString(module->capability()).toStdString();
        if (later) {
            EXPECT_FALSE(later->isMade());
            deferred.push_back(later);
        }
    }
    EXPECT_FALSE(deferred.empty()); // a new user starts with some capabilities off
    EXPECT_FALSE(app.isStarted());
    EXPECT_EQ(updater->starts, 0);
    EXPECT_TRUE(app.shortcuts().desiredRegistrations().empty());
    EXPECT_TRUE(dock->writes.isEmpty());

    for (const auto& held : app.capabilities().modules()) {
        auto* later = dynamic_cast<app::DeferredCapabilityModule*>(held.get());
        vl::app::CapabilityModule* module = later ? &later->made() : held.get();
        if (module->capability() == Capability::emojiPicker)
            EXPECT_NE(dynamic_cast<vl::emoji::EmojiPickerModule*>(module), nullptr);
        else if (module->capability() == Capability::quickSearch)
            EXPECT_NE(dynamic_cast<vl::quicksearch::QuickSearchModule*>(module), nullptr);
        else if (module->capability() == Capability::clipboardHistory)
            EXPECT_NE(dynamic_cast<vl::clipboard::ClipboardHistoryModule*>(module), nullptr);
        else if (module->capability() == Capability::timer)
            EXPECT_NE(dynamic_cast<vl::timers::TimerModule*>(module), nullptr);
        else if (module->capability() == Capability::windowManagement)
            EXPECT_NE(dynamic_cast<vl::windows::WindowManagerModule*>(module), nullptr);
        else if (module->capability() == Capability::snippets)
            EXPECT_NE(dynamic_cast<vl::snippets::SnippetsModule*>(module), nullptr);
        else if (module->capability() == Capability::keystrokes)
            EXPECT_NE(dynamic_cast<vl::keystrokes::KeystrokesModule*>(module), nullptr);
        else if (module->capability() == Capability::keyboardShortcutter)
            EXPECT_NE(dynamic_cast<vl::coach::ShortcutCoachModule*>(module), nullptr);
        else if (module->capability() == Capability::translation)
            EXPECT_NE(dynamic_cast<vl::translation::TranslationModule*>(module), nullptr);
        else if (module->capability() == Capability::dictation)
            EXPECT_NE(dynamic_cast<vl::dictation::DictationModule*>(module), nullptr);
        else if (module->capability() == Capability::screenshotTools)
            EXPECT_NE(dynamic_cast<vl::screengrabs::ScreengrabsModule*>(module), nullptr);
        else
            EXPECT_NE(dynamic_cast<vl::app::DescriptorOnlyCapabilityModule*>(module), nullptr);
        EXPECT_EQ(module->descriptor(), core::CapabilityCatalog::descriptor(module->capability()));
    }
    // Making them registered nothing either.
    EXPECT_TRUE(app.shortcuts().desiredRegistrations().empty());
}

TEST_F(AppCompositionTest, ASnippetChosenAmongTheSearchResultsIsCopiedOrPastedOnBehalfOfSnippets)
{
    app::AppComposition& record = compose();
    record.quickSearch = std::make_shared<app::QuickSearchWiring>(app::QuickSearchBackends::simulated(),
                                                                  record.preferences->shell(), *record.scheduler,
                                                                  record.workspace.get(), false, nullptr);
    const std::shared_ptr<app::QuickSearchWiring> wiring = record.quickSearch;
    AppModel& app = build();
    auto* module = dynamic_cast<vl::snippets::SnippetsModule*>(app.capabilities().module(Capability::snippets));
    ASSERT_NE(module, nullptr);
    vl::snippets::SnippetDraft draft;
    draft.name = QStringLiteral("Wombat reply");
    draft.keyword = QStringLiteral(";wb");
    draft.text = QStringLiteral("Wombats dig burrows");
    const vl::snippets::Snippet made = module->store().create(draft);

    const auto found = wiring->model().snippets(QStringLiteral("wombat"));
    ASSERT_EQ(found.size(), 1u);
    std::vector<quicksearch::QuickSearchText> copied;
    std::vector<quicksearch::QuickSearchText> pasted;
    app::QuickSearchContentActions actions;
    actions.copyText = [&](const quicksearch::QuickSearchText& text) { copied.push_back(text); };
    actions.pasteText = [&](const quicksearch::QuickSearchText& text) { pasted.push_back(text); };
    actions.warn = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };

    ASSERT_TRUE(wiring->searchTab().copySnippet);
    wiring->searchTab().copySnippet(found.front(), actions);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.front().text, draft.text);
    EXPECT_FALSE(copied.front().concealed);
    EXPECT_EQ(copied.front().plugin, std::nullopt);

    ASSERT_TRUE(wiring->searchTab().pasteSnippet);
    wiring->searchTab().pasteSnippet(found.front(), actions);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted.front().text, draft.text);
    EXPECT_EQ(pasted.front().plugin, Capability::snippets);
    // Using it counts, as from the Snippets tab.
    ASSERT_TRUE(pasted.front().used);
    pasted.front().used();
    EXPECT_TRUE(module->store().snippet(made.id)->lastUsedAt.has_value());
}

TEST_F(AppCompositionTest, TheSnippetsModulesCollectionJoinsTheSyncEngine)
{
    compose();
    AppModel& app = build();
    auto* module = dynamic_cast<vl::snippets::SnippetsModule*>(app.capabilities().module(Capability::snippets));
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->syncCollection(), nullptr);
    // The builder hands the record to the model.
    const app::AppComposition& record = app.composition();
    ASSERT_TRUE(record.syncService);
    QStringList names;
    for (const auto& [name, title] : record.syncService->collectionTitles())
        names << name + u'/' + title;
    EXPECT_EQ(names, (QStringList{"settings/Settings", "shortcuts/Shortcuts", "snippets/Snippets"}));
    const auto& collections = record.syncService->engine().collections();
    EXPECT_NE(std::find(collections.begin(), collections.end(), module->syncCollection()), collections.end());
}

TEST_F(AppCompositionTest, AModuleListThatDoesNotMatchTheCatalogueStopsTheProgram)
{
    compose();
    // A module stored under another capability than its descriptor names.
    composition->modules[Capability::timer] = std::make_shared<JournalModule>(Capability::snippets, journal);
    EXPECT_DEATH(vl::app::makeModel(std::move(*composition)), "another capability");
}

class LaunchMigrationsTest : public AppModelTest {
protected:
    void store(const QString& key, const QStringList& values) { defaults->set(key, values); }
    QStringList merges;
    Migrations::MergeUsageRecord merge = [this](const QString& from, const QString& to) {
        merges.append(from + QStringLiteral("->") + to);
    };
    const QString enabledKey = foundation::ShellPreferences::enabledCapabilitiesKey;
    const QString knownKey = foundation::PreferencesMigrations::knownCapabilitiesKey;
    const QString mapKey = StoredMigrationShortcutBindings::capabilityShortcutsKey;
};

TEST_F(LaunchMigrationsTest, WithoutScreencastKnownNothingChanges)
{
    store(knownKey, {QStringLiteral("quickSearch")});
    store(enabledKey, {QStringLiteral("quickSearch"), QStringLiteral("screencast")});
    const auto before = defaults->storedValues();

    Migrations::foldScreencastIntoScreenGrabs(*defaults, merge);

    EXPECT_TRUE(merges.isEmpty());
    EXPECT_EQ(defaults->storedValues(), before);
}

TEST_F(LaunchMigrationsTest, WithScreenGrabsAlreadyEnabledOnlyTheUsageRecordIsMerged)
{
    store(knownKey, {QStringLiteral("screencast")});
    store(enabledKey, {QStringLiteral("screencast"), QStringLiteral("screenshotTools")});
    const auto before = defaults->storedValues();

    Migrations::foldScreencastIntoScreenGrabs(*defaults, merge);

    EXPECT_EQ(merges, QStringList{QStringLiteral("command:screencast->command:screenshotTools")});
    EXPECT_EQ(defaults->storedValues(), before);
}

TEST_F(LaunchMigrationsTest, TheFoldDropsDefaultScreenshotShortcutsKeepsChangedOnesAndEnablesScreenGrabsOnce)
{
    using S = core::CapabilityShortcut;
    const auto areaDefault = core::defaultBinding(S::screenshotAreaAndEdit);
    const auto screenDefault = core::defaultBinding(S::screenshotScreen);
    ASSERT_TRUE(areaDefault && screenDefault);
    foundation::ShortcutBindingMap stored;
    stored.emplace(QStringLiteral("screenshotArea"), *areaDefault);
    core::ShortcutBinding changed = *screenDefault;
    changed.modifiers |= core::ShortcutBinding::controlMask;
    changed.displayName = QStringLiteral("⌃") + changed.displayName;
    stored.emplace(QStringLiteral("screenshotScreen"), changed);
    defaults->set(mapKey, support::encodeJson(stored));
    store(knownKey, {QStringLiteral("screencast")});
    store(enabledKey, {QStringLiteral("timer"), QStringLiteral("screencast"), QStringLiteral("clipboardHistory")});
    defaults->set(Migrations::copiesScreenshotsToClipboardKey, true);

    Migrations::foldScreencastIntoScreenGrabs(*defaults, merge);
    Migrations::foldScreencastIntoScreenGrabs(*defaults, merge);

    const auto map = StoredMigrationShortcutBindings::loadMap(*defaults, mapKey);
    ASSERT_TRUE(map.has_value());
    EXPECT_FALSE(map->contains(QStringLiteral("screenshotArea")));
    ASSERT_TRUE(map->contains(QStringLiteral("screenshotScreen")));
    EXPECT_EQ(map->at(QStringLiteral("screenshotScreen")), changed);
    EXPECT_EQ(defaults->strictBool(Migrations::copiesScreenshotsToClipboardKey), false);
    EXPECT_EQ(defaults->stringArray(enabledKey),
              (QStringList{QStringLiteral("clipboardHistory"), QStringLiteral("screencast"),
                           QStringLiteral("screenshotTools"), QStringLiteral("timer")}));
    EXPECT_EQ(merges.size(), 2) << "the usage record is merged at every launch while screencast is known";
}

TEST_F(LaunchMigrationsTest, WithoutAStoredMapTheFoldStartsFromTheDefaultsLessTheScreenshotOnes)
{
    store(knownKey, {QStringLiteral("screencast")});
    store(enabledKey, {QStringLiteral("screencast")});

    Migrations::foldScreencastIntoScreenGrabs(*defaults, {});

    const auto map = StoredMigrationShortcutBindings::loadMap(*defaults, mapKey);
    ASSERT_TRUE(map.has_value());
    auto expected = StoredMigrationShortcutBindings::defaultCapabilityShortcuts();
    expected.erase(QStringLiteral("screenshotScreen"));
    expected.erase(QStringLiteral("screenshotScreenAndEdit"));
    expected.erase(QStringLiteral("screenshotArea"));
    EXPECT_EQ(*map, expected);
}

TEST_F(LaunchMigrationsTest, AStoredMapThatIsNoDataIsReportedUnderTheFoldsStageAndReplacedByTheDefaults)
{
    struct Reporter final : shortcuts::ShortcutDecodeReporting {
        void report(shortcuts::ShortcutDecodeStage stage, shortcuts::ShortcutDecodeCategory category) override
        {
            reports.append(shortcuts::toString(stage) + u'/' + shortcuts::toString(category));
        }
        QStringList reports;
    } reporter;
    store(knownKey, {QStringLiteral("screencast")});
    store(enabledKey, {QStringLiteral("screencast")});
    defaults->set(mapKey, QStringLiteral("not a map"));

    Migrations::foldScreencastIntoScreenGrabs(*defaults, {}, &reporter);

    EXPECT_EQ(reporter.reports, QStringList{QStringLiteral("screencastFold/notData")});
    const auto map = StoredMigrationShortcutBindings::loadMap(*defaults, mapKey);
    ASSERT_TRUE(map.has_value());
    EXPECT_FALSE(map->contains(QStringLiteral("screenshotArea")));
    EXPECT_TRUE(map->contains(QStringLiteral("quickSearch")));
}

TEST_F(LaunchMigrationsTest, TheWholeSequenceFoldsBeforeTheOtherMigrationsAndRemovesRetiredKeys)
{
    store(knownKey, {QStringLiteral("screencast"), QStringLiteral("quickSearch")});
    store(enabledKey, {QStringLiteral("quickSearch"), QStringLiteral("screencast")});
    defaults->set(QStringLiteral("selectedNotificationChannels"), QStringLiteral("x"));
    defaults->set(QStringLiteral("plugin.screencast.addsToScreenshots"), true);

    const auto enabled = Migrations::run(*defaults, core::PluginCompatibility{15}, {});

    EXPECT_TRUE(enabled.contains(Capability::screenshotTools));
    EXPECT_FALSE(defaults->contains(QStringLiteral("selectedNotificationChannels")));
    EXPECT_FALSE(defaults->contains(QStringLiteral("plugin.screencast.addsToScreenshots")));
}

TEST(ScreenshotLocationTest, TheDesktopsFolderWhenItIsAbsoluteElseTheFallback)
{
    QTemporaryDir folder;
    platform::UserDefaults settings(folder.filePath(QStringLiteral("com.apple.screencapture.json")));
    const QString fallback = QStringLiteral("/fallback");
    struct Case {
        std::optional<QString> stored;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, fallback},
        {QStringLiteral(""), fallback},
        {QStringLiteral("relative/shots"), fallback},
        {QStringLiteral("/data/shots/"), QStringLiteral("/data/shots")},
        {QStringLiteral("~/Shots"), QDir::homePath() + QStringLiteral("/Shots")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("none")).toStdString());
        if (c.stored)
            settings.set(QStringLiteral("location"), *c.stored);
        else
            settings.remove(QStringLiteral("location"));
        EXPECT_EQ(vl::app::ScreenshotLocation::resolve(settings, fallback), c.expected);
    }
}

} // namespace
} // namespace vl::test
