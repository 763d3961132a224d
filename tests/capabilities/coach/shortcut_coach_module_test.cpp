#include "capabilities/coach/shortcut_coach_module.h"
#include "onboarding/first_launch_guide.h"

#include "capabilities/coach/tab/shortcut_coach_results_view.h"

#include "shortcuts/coaching_event_coding.h"

#include "framework/widgets/clear_all_button.h"
#include "platform/accessibility/simulated_accessibility.h"
#include "quicksearch/views/quick_search_row_list.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace vl::coach {
namespace {

using shortcuts::CoachingEvent;

class RecordingTips final : public app::CoachTipPresenting {
public:
    void showCoachTip(const app::NotchCoachPresentation& presentation, double durationSeconds) override
    {
        shown.push_back({presentation, durationSeconds});
        showing = true;
    }
    bool isShowingCoach() const override { return showing; }
    void dismiss() override
    {
        ++dismissals;
        showing = false;
    }
    std::vector<std::pair<app::NotchCoachPresentation, double>> shown;
    bool showing = false;
    int dismissals = 0;
};

class ScriptedPersistence final : public EventPersistence {
public:
    std::vector<CoachingEvent> load() override { return {}; }
    void save(const std::vector<CoachingEvent>& events) override
    {
        if (failure)
            failure();
        saved = events;
    }
    void remove() override { saved.clear(); }
    bool holdsALaterBuildsFile() const override { return laterBuild; }
    std::function<void()> failure;
    std::vector<CoachingEvent> saved;
    bool laterBuild = false;
};

class NoMonitor final : public platform::PointerEventMonitoring {
public:
    SampleHandler& onSample() override { return handler; }
    bool start() override { return running = true; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    SampleHandler handler;
    bool running = false;
};

class SettablePermissions final : public DetectorPermissionProviding {
public:
    std::vector<RequiredPermission> missingPermissions() const override { return missing; }
    std::vector<RequiredPermission> missing;
};

class NoProbe final : public ClickTargetProbing {
public:
    std::optional<qint32> processIdentifier(QPointF, const QSet<quint64>&) override { return std::nullopt; }
};

CoachingEvent event(const QString& application, const QString& title, const QString& shortcut)
{
    return CoachingEvent{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), application, title, shortcut,
                         std::nullopt, shortcuts::LiveAXProvenance{}, false};
}

class ShortcutCoachModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto sim = std::make_shared<platform::SimulatedAccessibility>();
        foundation::AccessibilityClient client(sim, 0.25f, false);
        detector = ManualActionDetector::create(
            {std::make_unique<NoMonitor>(), permissions,
             std::make_shared<DetectionPipeline>(client, nullptr, std::make_shared<NoProbe>(),
                                                 std::make_shared<foundation::AccessibilitySnapshotter>(client)),
             ManualActionDetector::Execution::onScheduler(scheduler), &scheduler, {}});
        history = std::make_shared<ShortcutCoachHistory>(persistence, 1000);
        module = std::make_unique<ShortcutCoachModule>(
            ShortcutCoachModule::Environment{detector, history, [this] { return on; }, &tips, {},
                                             [this] { return accessibilitySwitch; }});
    }

    app::CapabilityContext context(bool enabled) const
    {
        app::CapabilityContext result;
        if (enabled)
            result.enabledCapabilities = {core::Capability::keyboardShortcutter};
        return result;
    }

    support::ManualScheduler scheduler;
    std::shared_ptr<SettablePermissions> permissions = std::make_shared<SettablePermissions>();
    std::shared_ptr<ScriptedPersistence> persistence = std::make_shared<ScriptedPersistence>();
    std::shared_ptr<ManualActionDetector> detector;
    std::shared_ptr<ShortcutCoachHistory> history;
    RecordingTips tips;
    bool on = true;
    bool accessibilitySwitch = true;
    std::unique_ptr<ShortcutCoachModule> module;
};

// The onboarding step says that the desktop's accessibility switch is off, and where to turn it on.
TEST_F(ShortcutCoachModuleTest, TheOnboardingStepNamesTheAccessibilitySwitchWhileItIsOff)
{
    auto guide = module->setupCard(context(true));
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->notes.isEmpty());
    accessibilitySwitch = false;
    guide = module->setupCard(context(true));
    ASSERT_EQ(guide->notes.size(), 1);
    EXPECT_TRUE(guide->notes.front().startsWith(ShortcutCoachModule::accessibilitySwitchOffText()));
    EXPECT_TRUE(guide->notes.front().contains(QStringLiteral("Turn On Accessibility")));
}

TEST_F(ShortcutCoachModuleTest, DetectedEventIsRecordedAndShownForFourSecondsLater)
{
    const CoachingEvent detected = event("Text Editor", "New Window", "⌘N");
    module->receive(detected);
    EXPECT_TRUE(tips.shown.empty()); // never inside the detector's callback
    QCoreApplication::processEvents();
    ASSERT_EQ(tips.shown.size(), 1u);
    EXPECT_EQ(tips.shown[0].second, 4);
    EXPECT_EQ(tips.shown[0].first,
              (app::NotchCoachPresentation{"New Window", "Text Editor", {"⌘", "N"},
                                           "New Window, Text Editor, Shortcut Command N"}));
    EXPECT_EQ(persistence->saved, std::vector<CoachingEvent>{detected});
}

TEST_F(ShortcutCoachModuleTest, EventWhileOffIsNeitherRecordedNorShown)
{
    on = false;
    module->handle(event("Text Editor", "New Window", "⌘N"));
    EXPECT_TRUE(tips.shown.empty());
    EXPECT_TRUE(history->events().empty());
}

TEST_F(ShortcutCoachModuleTest, ReadOnlyHistoryStillShowsOtherFailuresAreLoggedAndHidden)
{
    persistence->failure = [] { throw foundation::JSONFileStoreError(); };
    module->handle(event("Text Editor", "New Window", "⌘N"));
    EXPECT_EQ(tips.shown.size(), 1u);

    support::ScopedLogCapture capture;
    persistence->failure = [] { throw std::runtime_error("disk full"); };
    module->handle(event("Text Editor", "Save", "⌘S"));
    EXPECT_EQ(tips.shown.size(), 1u);
    EXPECT_EQ(history->events().size(), 2u); // kept in memory
    ASSERT_EQ(capture.messages("shortcut-coach").size(), 1);
    EXPECT_TRUE(capture.messages("shortcut-coach").first().startsWith("failed stage=history-write "));
}

TEST_F(ShortcutCoachModuleTest, TurnOffRemovesACoachHintButLeavesANotice)
{
    module->apply(context(true));
    EXPECT_EQ(module->status().detectorStatus(), DetectorStatus::monitoring());
    module->sendTestSuggestion();
    ASSERT_EQ(tips.shown.size(), 1u);
    EXPECT_EQ(tips.shown[0].first.action, "New Window");
    EXPECT_EQ(tips.shown[0].first.application, "Files");
    EXPECT_TRUE(history->events().empty()); // the sample is not recorded
    module->turnOff(context(false));
    EXPECT_EQ(tips.dismissals, 1);
    EXPECT_EQ(detector->operationalStatus(), DetectorStatus::stopped());
    module->turnOff(context(false)); // a notice, not a hint: left alone
    EXPECT_EQ(tips.dismissals, 1);
}

TEST_F(ShortcutCoachModuleTest, StatusFollowsPermissionsAndActivationRestartsTheDetector)
{
    permissions->missing = {RequiredPermission::accessibility, RequiredPermission::inputMonitoring};
    module->apply(context(true));
    EXPECT_EQ(module->status().detectorStatus(), DetectorStatus::permissionRequired(permissions->missing));
    EXPECT_FALSE(module->status().isAccessibilityTrusted());
    EXPECT_FALSE(module->status().isInputMonitoringAuthorized());

    // Granted while away; the status alone shows the stale request as stopped.
    permissions->missing.clear();
    module->status().refresh(*detector);
    EXPECT_EQ(module->status().detectorStatus(), DetectorStatus::stopped());
    // Coming back to the program starts it again.
    module->refresh(context(true));
    EXPECT_EQ(module->status().detectorStatus(), DetectorStatus::monitoring());
    EXPECT_TRUE(module->status().isAccessibilityTrusted());
    const qint64 generation = detector->generation();
    module->refresh(context(true)); // monitoring with everything granted: left alone
    EXPECT_EQ(detector->generation(), generation);
}

TEST_F(ShortcutCoachModuleTest, BadgeCountsOutstandingPermissionsOnlyWhileOn)
{
    app::CapabilityContext on = context(true);
    on.permissionReadiness = [](const std::set<core::Capability>&) {
        core::PermissionReadinessSnapshot snapshot;
        snapshot.requiredPermissions = {core::MacPermission::accessibility, core::MacPermission::inputMonitoring};
        return snapshot;
    };
    EXPECT_EQ(module->settingsBadgeCount(on), 2);
    app::CapabilityContext off = on;
    off.enabledCapabilities.clear();
    EXPECT_EQ(module->settingsBadgeCount(off), 0);
}

TEST_F(ShortcutCoachModuleTest, HotkeysTabFiltersByActionApplicationAndEitherShortcutForm)
{
    history->record(event("Finder", "Open New Window", "⌘N"));
    history->record(event("Text Editor", "Save", "⌘S"));
    history->record(event("Text Editor", "Save", "⌘S"));
    auto& tab = *module->tabContent();
    EXPECT_EQ(tab.rowCount(""), 3);         // two events with the same action are two rows
    EXPECT_EQ(tab.rowCount("  ⌘N \n"), 1);  // trimmed
    EXPECT_EQ(tab.rowCount("ctrl+n"), 1);   // as the desktop writes it
    EXPECT_EQ(tab.rowCount("finder"), 1);   // any case
    EXPECT_EQ(tab.rowCount("save"), 2);
    EXPECT_EQ(tab.rowCount("nothing"), 0);
    on = false;
    EXPECT_EQ(tab.rowCount(""), 0);
}

TEST_F(ShortcutCoachModuleTest, ResultsViewShowsOutcomesAndClearAllEmptiesTheWholeHistory)
{
    auto& tab = dynamic_cast<ShortcutCoachTabContent&>(*module->tabContent());
    on = false;
    {
        ShortcutCoachResultsView view(tab, "", 0, {}, {});
        auto* empty = view.findChild<QWidget*>("shortcutCoachEmptyState");
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->accessibleName(), "Shortcut Coach is turned off");
    }
    on = true;
    {
        ShortcutCoachResultsView view(tab, "", 0, {}, {});
        EXPECT_EQ(view.findChild<QWidget*>("shortcutCoachEmptyState")->accessibleName(), "No matching hotkeys");
    }
    history->record(event("Finder", "Open New Window", "⌘N"));
    history->record(event("Text Editor", "Save", "⌘S"));
    ShortcutCoachResultsView view(tab, "save", 0, {}, {});
    ASSERT_TRUE(view.list());
    EXPECT_EQ(view.list()->rowCount(), 1);
    const auto row = ShortcutCoachResultsView::row(history->events().front());
    EXPECT_EQ(row.title, "Save");
    EXPECT_EQ(row.detail, "Text Editor");
    EXPECT_EQ(row.accessibleName, "Save in Text Editor. Shortcut Command S.");
    ASSERT_TRUE(view.clearButton());
    EXPECT_EQ(ShortcutCoachResultsView::clearMessage(*history), "This permanently removes all saved Shortcut Coach events.");
    persistence->laterBuild = true;
    EXPECT_TRUE(ShortcutCoachResultsView::clearMessage(*history).contains("replaces the history file"));
    history->clear();
    EXPECT_TRUE(history->events().empty());
}

} // namespace
} // namespace vl::coach
