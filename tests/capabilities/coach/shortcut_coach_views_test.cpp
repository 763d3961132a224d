// The coach's own views rendered offscreen: the settings page in each of its states, the hint
// beside the top of the screen, the Hotkeys tab (rows, turned off, no match) and the keycaps.
// Each writes a picture to <build>/screenshots.
#include "capabilities/coach/hint/notch_coach_view.h"
#include "capabilities/coach/keycaps/keyboard_keycap.h"
#include "capabilities/coach/settings/shortcut_coach_settings_view.h"
#include "capabilities/coach/shortcut_coach_module.h"
#include "capabilities/coach/tab/shortcut_coach_results_view.h"

#include "shortcuts/coaching_event_coding.h"

#include "platform/accessibility/simulated_accessibility.h"
#include "common/test_support.h"
#include "settings/fixtures/settings_views_fixture.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"

#include <QLabel>

namespace vl::coach {
namespace {

using core::MacPermission;
using core::PermissionAuthorizationState;
using shortcuts::CoachingEvent;

class ViewsMonitor final : public platform::PointerEventMonitoring {
public:
    SampleHandler& onSample() override { return handler; }
    bool start() override { return running = startsSucceed; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    SampleHandler handler;
    bool running = false;
    bool startsSucceed = true;
};

class ViewsPermissions final : public DetectorPermissionProviding {
public:
    std::vector<RequiredPermission> missingPermissions() const override { return missing; }
    std::vector<RequiredPermission> missing;
};

class ViewsProbe final : public ClickTargetProbing {
public:
    std::optional<qint32> processIdentifier(QPointF, const QSet<quint64>&) override { return std::nullopt; }
};

class MemoryEvents final : public EventPersistence {
public:
    std::vector<CoachingEvent> load() override { return {}; }
    void save(const std::vector<CoachingEvent>&) override {}
    void remove() override {}
};

class ShortcutCoachViewsTest : public test::SettingsViewsTest {
protected:
    void SetUp() override
    {
        test::SettingsViewsTest::SetUp();
        auto sim = std::make_shared<platform::SimulatedAccessibility>();
        foundation::AccessibilityClient client(sim, 0.25f, false);
        auto monitorOwned = std::make_unique<ViewsMonitor>();
        monitor = monitorOwned.get();
        detector = ManualActionDetector::create(
            {std::move(monitorOwned), detectorPermissions,
             std::make_shared<DetectionPipeline>(client, nullptr, std::make_shared<ViewsProbe>(),
                                                 std::make_shared<foundation::AccessibilitySnapshotter>(client)),
             ManualActionDetector::Execution::onScheduler(scheduler), &scheduler, {}});
        history = std::make_shared<ShortcutCoachHistory>(std::make_shared<MemoryEvents>(), 1000);
        module = std::make_unique<ShortcutCoachModule>(ShortcutCoachModule::Environment{
            detector, history,
            [this] { return model->enabledCapabilities().contains(core::Capability::keyboardShortcutter); }, nullptr,
            {}});
    }

    void makePage()
    {
        ShortcutCoachSettingsServices services;
        services.model = model.get();
        services.coach = module.get();
        services.readiness = [this] {
            core::PermissionReadinessSnapshot snapshot;
            snapshot.requiredPermissions = {MacPermission::accessibility, MacPermission::inputMonitoring};
            for (MacPermission permission : snapshot.requiredPermissions)
                snapshot.states[permission] = permissions.state(permission);
            if (restartPending)
                snapshot.permissionsRequiringRelaunch = {MacPermission::inputMonitoring};
            return snapshot;
        };
        services.restartPending = [this] { return restartPending; };
        services.openHistory = [this] { ++historyOpened; };
        services.accessibilityEnabled = [this] { return accessibilitySwitch; };
        services.enableAccessibility = [this] {
            accessibilitySwitch = true;
            detectorPermissions->missing.clear();
            return true;
        };
        page = std::make_unique<ShortcutCoachSettingsView>(services);
        page->resize(720, 1240);
        page->show();
        QCoreApplication::processEvents();
    }

    // The page as the user sees it once the state change has been laid out (showing and hiding
    // groups lays the column out again on the next turn of the event loop).
    void pagePicture(const QString& name)
    {
        QCoreApplication::processEvents();
        screenshot(*page, name);
    }

    void grant(bool accessibility, bool input)
    {
        permissions.setState(MacPermission::accessibility,
                             accessibility ? PermissionAuthorizationState::granted : PermissionAuthorizationState::denied);
        permissions.setState(MacPermission::inputMonitoring,
                             input ? PermissionAuthorizationState::granted : PermissionAuthorizationState::denied);
        detectorPermissions->missing.clear();
        if (!accessibility)
            detectorPermissions->missing.push_back(RequiredPermission::accessibility);
        if (!input)
            detectorPermissions->missing.push_back(RequiredPermission::inputMonitoring);
    }

    ViewsMonitor* monitor = nullptr;
    std::shared_ptr<ViewsPermissions> detectorPermissions = std::make_shared<ViewsPermissions>();
    std::shared_ptr<ManualActionDetector> detector;
    std::shared_ptr<ShortcutCoachHistory> history;
    std::unique_ptr<ShortcutCoachModule> module;
    std::unique_ptr<ShortcutCoachSettingsView> page;
    bool restartPending = false;
    bool accessibilitySwitch = true;
    int historyOpened = 0;
};

TEST_F(ShortcutCoachViewsTest, PageStatesFromOffToReady)
{
    grant(true, true);
    model->setCapability(core::Capability::keyboardShortcutter, false);
    makePage();
    EXPECT_EQ(page->statusLabel()->text(), "Off");
    EXPECT_FALSE(page->testButton()->isEnabled());
    EXPECT_TRUE(page->setupGroup()->isHidden());
    EXPECT_TRUE(page->restartGroup()->isHidden());
    find<QAbstractButton>(*page, "settings.coach.openHistory")->click();
    EXPECT_EQ(historyOpened, 1);
    pagePicture("coach_settings_off");

    model->setCapability(core::Capability::keyboardShortcutter, true);
    grant(true, false);
    module->apply(app::CapabilityContext{{core::Capability::keyboardShortcutter}});
    page->refresh();
    EXPECT_EQ(page->statusLabel()->text(), "Setup Needed");
    EXPECT_FALSE(page->setupGroup()->isHidden());
    EXPECT_FALSE(page->testButton()->isEnabled());
    pagePicture("coach_settings_setup_needed");

    // Granted but waiting for a restart: the restart group, and still "Setup Needed".
    grant(true, true);
    restartPending = true;
    page->refresh();
    EXPECT_FALSE(page->restartGroup()->isHidden());
    EXPECT_TRUE(page->setupGroup()->isHidden());
    EXPECT_EQ(page->statusLabel()->text(), "Setup Needed");
    pagePicture("coach_settings_restart_required");

    // Everything granted, the detector not running: reconnect, and Try Again starts it.
    restartPending = false;
    monitor->startsSucceed = false;
    module->apply(app::CapabilityContext{{core::Capability::keyboardShortcutter}});
    page->refresh();
    EXPECT_EQ(page->statusLabel()->text(), "Shortcut Coach needs to reconnect");
    EXPECT_FALSE(page->tryAgainButton()->isHidden());
    pagePicture("coach_settings_reconnect");
    monitor->startsSucceed = true;
    page->tryAgainButton()->click();
    EXPECT_EQ(page->statusLabel()->text(), "Ready");
    EXPECT_TRUE(page->tryAgainButton()->isHidden());
    EXPECT_TRUE(page->testButton()->isEnabled());
    pagePicture("coach_settings_ready");
}

// The legend shows the keys as this desktop writes them: no Mac symbol, no Mac word, on the page.
TEST_F(ShortcutCoachViewsTest, LegendShowsTheKeysAsLinuxWritesThem)
{
    makePage();
    auto* legend = find<QWidget>(*page, "settings.coach.legend");
    ASSERT_TRUE(legend);
    QStringList labels;
    for (const KeyboardKeycap* cap : legend->findChildren<KeyboardKeycap*>())
        labels << cap->label();
    EXPECT_EQ(labels, ShortcutCoachSettingsView::legendKeys());
    for (const char* key : {"Ctrl", "Alt", "Shift", "Super", "Return", "Backspace", "Delete", "Page Up", "Esc"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(key))) << key;
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : page->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QString& shown : texts + labels) {
        EXPECT_TRUE(test::macWordsIn(shown).isEmpty()) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("Input Monitoring"))) << shown.toStdString();
    }
    pagePicture("coach_settings_legend");
}

// Every permission granted but the desktop's accessibility switch off: the page names the switch
// and its button, never a missing permission or a connection to make again; the button fixes it.
TEST_F(ShortcutCoachViewsTest, TheSwitchOffIsNamedWithItsButton)
{
    grant(true, true);
    accessibilitySwitch = false;
    detectorPermissions->missing = {RequiredPermission::accessibility};
    model->setCapability(core::Capability::keyboardShortcutter, true);
    makePage();
    module->apply(app::CapabilityContext{{core::Capability::keyboardShortcutter}});
    page->refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->statusLabel()->text(), "Accessibility is off on this desktop");
    EXPECT_TRUE(page->tryAgainButton()->isHidden());
    EXPECT_FALSE(page->setupGroup()->isHidden());
    EXPECT_TRUE(find<QLabel>(*page, "settings.coach.missing")->isHidden()) << "no permission is missing";
    EXPECT_TRUE(find<QLabel>(*page, "settings.coach.switchOff")->isVisible());
    auto* enable = find<QAbstractButton>(*page, "settings.coach.enableAccessibility");
    ASSERT_TRUE(enable);
    EXPECT_TRUE(enable->isVisible());
    pagePicture("coach_settings_switch_off");

    enable->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->statusLabel()->text(), "Ready");
    EXPECT_TRUE(page->setupGroup()->isHidden());
    pagePicture("coach_settings_switch_turned_on");
}

TEST_F(ShortcutCoachViewsTest, HintShowsActionApplicationAndTheKeysAsLinuxNamesThem)
{
    const auto presentation = ShortcutCoachModule::presentation(
        CoachingEvent{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), "Text Editor", "New Window", "⇧⌘N",
                      std::nullopt, shortcuts::LiveAXProvenance{}, false});
    NotchCoachView view(presentation, QIcon(), 0, 28);
    EXPECT_EQ(view.keys(), (QStringList{"Ctrl", "Shift", "N"}));
    EXPECT_GE(view.sizeHint().width(), 340 + 48);
    view.resize(view.sizeHint());
    QImage picture = view.grab().toImage();
    picture.save(test::screenshotPath("coach_hint_view"));
    // Black behind the texts; white letters on it.
    int white = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            white += qGray(picture.pixel(x, y)) > 230 ? 1 : 0;
    EXPECT_GT(white, 100);
    // With a notch, both sides are as wide as the wider of texts and keys.
    NotchCoachView notch(presentation, QIcon(), 200, 37);
    EXPECT_EQ(notch.sizeHint().width(),
              2 * NotchCoachView::sideWidth("New Window", "Text Editor", notch.keys()) + 200 + 32 + 48);
    // A shortcut that does not parse gives no keys.
    NotchCoachView none({"Open", "Files", {}, "Open, Files, Shortcut unavailable"}, QIcon(), 0, 28);
    EXPECT_TRUE(none.keys().isEmpty());
}

TEST_F(ShortcutCoachViewsTest, HintGrowsInTurnsItsBorderAndPopsTheKeysOneAfterAnother)
{
    using namespace std::chrono_literals;
    const auto presentation = ShortcutCoachModule::presentation(
        CoachingEvent{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), "Text Editor", "New Window", "⇧⌘N",
                      std::nullopt, shortcuts::LiveAXProvenance{}, false});
    NotchCoachView view(presentation, QIcon(), 0, 28, &scheduler, false);
    EXPECT_FALSE(view.isShown());
    EXPECT_EQ(view.opacity(), 0);
    EXPECT_EQ(view.scale(), QPointF(0.5, 0.2));
    view.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.isShown());
    EXPECT_EQ(view.poppedKeys(), 0);

    // Part way in: growing, not yet opaque, no key yet.
    scheduler.advance(96ms);
    EXPECT_GT(view.appearance(), 0.1);
    EXPECT_LT(view.opacity(), 1);
    EXPECT_GT(view.scale().y(), 0.2);
    EXPECT_LT(view.scale().y(), 1);
    EXPECT_EQ(view.poppedKeys(), 0);
    view.grab().toImage().save(test::screenshotPath("coach_hint_entering"));

    // The three keys pop at 0.25, 0.37 and 0.49 s, each on its own spring from nothing.
    const std::vector<std::pair<std::chrono::milliseconds, int>> pops{
        {249ms, 0}, {250ms, 1}, {369ms, 1}, {370ms, 2}, {489ms, 2}, {490ms, 3}};
    std::chrono::milliseconds at = 96ms;
    for (const auto& [time, popped] : pops) {
        scheduler.advance(time - at);
        at = time;
        EXPECT_EQ(view.poppedKeys(), popped) << time.count() << " ms";
    }
    EXPECT_GT(view.keyAppearance(0), 0.5);
    EXPECT_LT(view.keyAppearance(2), view.keyAppearance(0));
    view.grab().toImage().save(test::screenshotPath("coach_hint_popping"));

    // At rest: full size and opacity, every key in place; the border still turns.
    scheduler.advance(1400ms - at);
    EXPECT_EQ(view.appearance(), 1);
    EXPECT_EQ(view.opacity(), 1);
    EXPECT_EQ(view.scale(), QPointF(1, 1));
    for (int key = 0; key < 3; ++key)
        EXPECT_EQ(view.keyAppearance(key), 1) << key;
    // One turn every 2.4 s, clockwise from 0: 210 degrees at 1.4 s (to within a frame), and
    // round again, 30 degrees, at 2.6 s.
    const double frame = 360.0 * 33 / 2400;
    EXPECT_NEAR(view.glowAngle(), 210, frame);
    scheduler.advance(1200ms);
    EXPECT_NEAR(view.glowAngle(), 30, frame);
    scheduler.advance(10s);
    EXPECT_TRUE(view.isAnimating());
    view.grab().toImage().save(test::screenshotPath("coach_hint_at_rest"));
}

TEST_F(ShortcutCoachViewsTest, HintWithReducedMotionIsInPlaceAtOnceAndStill)
{
    using namespace std::chrono_literals;
    const auto presentation = ShortcutCoachModule::presentation(
        CoachingEvent{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), "Text Editor", "New Window", "⇧⌘N",
                      std::nullopt, shortcuts::LiveAXProvenance{}, false});
    NotchCoachView view(presentation, QIcon(), 0, 28, &scheduler, true);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.appearance(), 1);
    EXPECT_EQ(view.poppedKeys(), 3);
    EXPECT_EQ(view.keyAppearance(2), 1);
    EXPECT_FALSE(view.isAnimating());
    scheduler.advance(3s);
    EXPECT_EQ(view.glowAngle(), 0);

    // A hint taken away before its keys popped: what falls due afterwards finds nothing.
    auto gone = std::make_unique<NotchCoachView>(presentation, QIcon(), 0, 28, &scheduler, false);
    gone->show();
    scheduler.advance(100ms);
    EXPECT_TRUE(gone->isAnimating());
    gone.reset();
    scheduler.advance(2s);
}

TEST_F(ShortcutCoachViewsTest, HotkeysTabRowsOffAndNoMatch)
{
    model->setCapability(core::Capability::keyboardShortcutter, true);
    history->record(CoachingEvent{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), "Text Editor", "New Window",
                                  "⌘N", std::nullopt, shortcuts::LiveAXProvenance{}, false});
    history->record(CoachingEvent{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), "Files", "Close Window", "⌘W",
                                  std::nullopt, shortcuts::LiveAXProvenance{}, false});
    auto& tab = dynamic_cast<ShortcutCoachTabContent&>(*module->tabContent());
    auto show = [&](const QString& query, const QString& name) {
        auto view = std::make_unique<ShortcutCoachResultsView>(tab, query, 0, nullptr, nullptr);
        view->resize(640, 320);
        view->show();
        QCoreApplication::processEvents();
        screenshot(*view, name);
        return view;
    };
    const auto rows = show("", "coach_hotkeys_rows");
    ASSERT_TRUE(rows->list());
    EXPECT_EQ(rows->list()->rowCount(), 2);
    const auto filtered = show("ctrl+n", "coach_hotkeys_filtered");
    EXPECT_EQ(filtered->list()->rowCount(), 1);
    const auto none = show("nothing like it", "coach_hotkeys_no_match");
    EXPECT_FALSE(none->list());
    model->setCapability(core::Capability::keyboardShortcutter, false);
    const auto off = show("", "coach_hotkeys_off");
    EXPECT_EQ(off->findChild<QWidget*>("shortcutCoachEmptyState")->accessibleName(), "Shortcut Coach is turned off");
}

TEST(ShortcutKeycapsTest, CapsSizesAndSpokenForm)
{
    ShortcutKeycaps caps("⌘N");
    ASSERT_EQ(caps.caps().size(), 2);
    EXPECT_EQ(caps.caps()[0]->label(), "Ctrl");
    EXPECT_EQ(caps.caps()[1]->sizeHint(), QSize(28, 28));
    EXPECT_EQ(caps.accessibleName(), "Shortcut Command N");
    ShortcutKeycaps compact("⌘N", true);
    EXPECT_EQ(compact.caps()[1]->sizeHint(), QSize(20, 20));
    ShortcutKeycaps nothing("not a shortcut");
    EXPECT_TRUE(nothing.caps().isEmpty());
    EXPECT_EQ(nothing.accessibleName(), "Shortcut unavailable");
    EXPECT_GT(KeyboardKeycap("Return").sizeHint().width(), 28);
}

} // namespace
} // namespace vl::coach
