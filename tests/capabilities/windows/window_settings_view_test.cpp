// The Window Manager settings page, rendered offscreen over the simulated settings model and the
// real shortcut bindings: its status, the one recorder that disables every other row, Restore
// Defaults with its note, the lists of actions and the two layouts of each group.
#include "capabilities/windows/window_settings_view.h"

#include "settings/fixtures/settings_views_fixture.h"
#include "settings/widgets/settings_hotkey_field.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "shortcuts/hot_key_suspending.h"
#include "shortcuts/local_key_event_monitoring.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_decode_reporting.h"
#include "shortcuts/shortcut_owner.h"
#include "shortcuts/shortcut_recorder_state.h"
#include "shortcuts/shortcut_settings.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <set>

namespace vl::windows {
namespace {

using A = shortcuts::WindowAction;
using core::MacPermission;
using core::PermissionAuthorizationState;

class SettingsNoReports final : public shortcuts::ShortcutDecodeReporting {
public:
    void report(shortcuts::ShortcutDecodeStage, shortcuts::ShortcutDecodeCategory) override {}
};

class SettingsSuspension final : public shortcuts::HotKeySuspending {
public:
    bool isSuspendedForRecording() const override { return suspended; }
    void suspendForRecording() override { suspended = true; }
    void resumeAfterRecording() override { suspended = false; }
    bool suspended = false;
};

class SettingsKeys final : public shortcuts::LocalKeyEventMonitoring {
public:
    std::optional<Token> addMonitor(Handler handler) override
    {
        handlers[next] = std::move(handler);
        return next++;
    }
    void removeMonitor(Token token) override { handlers.erase(token); }
    std::map<Token, Handler> handlers;
    Token next = 1;
};

class WindowSettingsViewTest : public test::SettingsViewsTest {
protected:
    void SetUp() override
    {
        test::SettingsViewsTest::SetUp();
        bindings = std::make_unique<shortcuts::ShortcutBindings>(*defaults, core::PluginCompatibility{15}, reports);
        shortcutSettings = std::make_unique<shortcuts::ShortcutSettings>(*bindings, suspension, [this] { ++applied; });
        permissions.setState(MacPermission::accessibility, PermissionAuthorizationState::granted);
    }

    void makeView(int width = 900, std::optional<QString> unavailable = std::nullopt)
    {
        WindowSettingsServices services;
        services.unavailableReason = unavailable;
        services.model = model.get();
        services.shortcutSettings = shortcutSettings.get();
        services.keyEvents = &keys;
        services.openSection = [this](const core::SettingsSection& section) { opened.push_back(section.launchToken); };
        view = std::make_unique<WindowSettingsView>(services);
        view->resize(width, 900);
        view->show();
        QCoreApplication::processEvents();
    }

    SettingsNoReports reports;
    SettingsSuspension suspension;
    SettingsKeys keys;
    std::unique_ptr<shortcuts::ShortcutBindings> bindings;
    std::unique_ptr<shortcuts::ShortcutSettings> shortcutSettings;
    int applied = 0;
    std::vector<QString> opened;
    std::unique_ptr<WindowSettingsView> view;
};

TEST_F(WindowSettingsViewTest, TheStatusFollowsTheSwitchAndTheAccessibilityPermission)
{
    model->setCapability(core::Capability::windowManagement, false);
    permissions.setState(MacPermission::accessibility, PermissionAuthorizationState::denied);
    makeView();
    EXPECT_EQ(view->status(), WindowSettingsView::Status::off);
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("Off"));
    EXPECT_FALSE(view->openPermissionsButton()->isVisible());

    model->setCapability(core::Capability::windowManagement, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("Setup Needed"));
    ASSERT_TRUE(view->openPermissionsButton()->isVisible());
    view->openPermissionsButton()->click();
    EXPECT_EQ(opened, std::vector<QString>{core::SettingsSection::permissions().launchToken});

    permissions.setState(MacPermission::accessibility, PermissionAuthorizationState::granted);
    Q_EMIT model->changed();
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("Ready"));
    EXPECT_FALSE(view->openPermissionsButton()->isVisible());
    test::SettingsViewsTest::screenshot(*view, QStringLiteral("window-manager-settings"));
}

TEST_F(WindowSettingsViewTest, WhileOneRowRecordsEveryOtherFieldAndRestoreDefaultsAreDisabled)
{
    makeView();
    view->field(A::left)->click();
    ASSERT_EQ(view->recorder().identifier(), QStringLiteral("left"));
    EXPECT_TRUE(suspension.suspended);
    for (const A action : shortcuts::allCasesOf(A{})) {
        SCOPED_TRACE(shortcuts::toString(action).toStdString());
        EXPECT_EQ(view->field(action)->isEnabled(), action == A::left);
        EXPECT_EQ(view->field(action)->isRecording(), action == A::left);
    }
    EXPECT_FALSE(view->restoreDefaultsButton()->isEnabled());

    // Leaving the page ends the recording.
    view->hide();
    EXPECT_EQ(view->recorder().identifier(), std::nullopt);
    EXPECT_FALSE(suspension.suspended);
    view->show();
    EXPECT_TRUE(view->restoreDefaultsButton()->isEnabled());
    EXPECT_TRUE(view->field(A::right)->isEnabled());
}

TEST_F(WindowSettingsViewTest, RestoreDefaultsTakesTheDefaultsBackAndSaysFromWhom)
{
    // Quick Search holds the default keys of Left; Maximize has none.
    const auto leftDefault = *shortcuts::defaultBinding(A::left);
    bindings->assign(leftDefault, shortcuts::ShortcutOwner::capability(core::CapabilityShortcut::quickSearch));
    bindings->assign(std::nullopt, shortcuts::ShortcutOwner::window(A::maximize));
    makeView();
    EXPECT_FALSE(view->field(A::left)->hasValue());

    view->restoreDefaultsButton()->click();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(bindings->windowShortcuts().at(QStringLiteral("left")).keyCode, leftDefault.keyCode);
    EXPECT_TRUE(bindings->windowShortcuts().contains(QStringLiteral("maximize")));
    ASSERT_TRUE(view->restoreNote().has_value());
    EXPECT_TRUE(view->restoreNote()->startsWith(QStringLiteral("Restoring the defaults took ")));
    auto* note = view->findChild<settings::SettingsNote*>(QStringLiteral("settings.windows.restoreNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());

    // Starting to record any row takes the note away.
    view->field(A::top)->click();
    EXPECT_EQ(view->restoreNote(), std::nullopt);
    view->recorder().cancel();

    // A restore that takes nothing shows no note.
    view->restoreDefaultsButton()->click();
    EXPECT_EQ(view->restoreNote(), std::nullopt);
}

TEST_F(WindowSettingsViewTest, ASessionWhereWindowsCannotBeMovedSaysWhy)
{
    makeView();
    EXPECT_EQ(view->findChild<settings::SettingsNote*>(QStringLiteral("settings.windows.unavailable")), nullptr);
    makeView(900, QStringLiteral("Wayland does not let one application move another's windows."));
    auto* note = view->findChild<settings::SettingsNote*>(QStringLiteral("settings.windows.unavailable"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(view->field(A::left)->isEnabled()) << "the shortcuts can still be edited";
}

// Linux spells shortcuts out ("Super+Ctrl+Alt+←"): every field is wide enough for the page's
// widest, and all of them are as wide as each other.
TEST_F(WindowSettingsViewTest, EveryShortcutFitsItsFieldWhole)
{
    makeView();
    const int width = view->field(A::left)->width();
    EXPECT_GE(width, WindowSettingsView::fieldWidth);
    int shown = 0;
    for (const A action : shortcuts::allCasesOf(A{})) {
        SCOPED_TRACE(shortcuts::toString(action).toStdString());
        auto* field = view->field(action);
        EXPECT_EQ(field->width(), width);
        const QFontMetrics metrics(settings::systemFont(13, field->textWeight()));
        EXPECT_LE(metrics.horizontalAdvance(field->displayText()) + WindowSettingsView::fieldTextPadding, field->width())
            << field->displayText().toStdString();
        shown += field->hasValue() ? 1 : 0;
    }
    EXPECT_GT(shown, 20) << "the defaults are bound";

    // A longer shortcut recorded later widens them all.
    core::ShortcutBinding longer = *shortcuts::defaultBinding(A::left);
    longer.modifiers |= core::ShortcutBinding::shiftMask;
    longer.displayName = QStringLiteral("⌃⌥⇧⌘←");
    bindings->assign(longer, shortcuts::ShortcutOwner::window(A::right));
    Q_EMIT model->changed();
    QCoreApplication::processEvents();
    const QFontMetrics metrics(settings::systemFont(13, view->field(A::right)->textWeight()));
    EXPECT_LE(metrics.horizontalAdvance(view->field(A::right)->displayText()) + WindowSettingsView::fieldTextPadding,
              view->field(A::right)->width());
    EXPECT_EQ(view->field(A::left)->width(), view->field(A::right)->width());
}

TEST_F(WindowSettingsViewTest, TheFourListsHoldEveryActionOnceInOrder)
{
    std::vector<A> all;
    for (const auto* list : {&WindowSettingsView::listA(), &WindowSettingsView::listB(), &WindowSettingsView::listC(),
                             &WindowSettingsView::listD()})
        all.insert(all.end(), list->begin(), list->end());
    const auto cases = shortcuts::allCasesOf(A{});
    EXPECT_TRUE(std::equal(all.begin(), all.end(), cases.begin(), cases.end()));
}

TEST_F(WindowSettingsViewTest, ANarrowPageStacksEachGroupsSecondColumnUnderItsFirst)
{
    makeView(1100);
    const auto entry = [&](A action) {
        QWidget* widget = view->findChild<QWidget*>(QStringLiteral("settings.windows.action.") + shortcuts::toString(action));
        return widget->mapTo(view.get(), QPoint(0, 0));
    };
    EXPECT_GT(entry(A::maximize).x(), entry(A::left).x()) << "side by side";
    EXPECT_EQ(entry(A::maximize).y(), entry(A::left).y());
    view->resize(420, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(entry(A::maximize).x(), entry(A::left).x()) << "stacked";
    EXPECT_GT(entry(A::maximize).y(), entry(A::lowerRight).y());
    // The group grows to hold both columns: its second group starts below the last stacked row.
    QWidget* previousDisplay
        = view->findChild<QWidget*>(QStringLiteral("settings.windows.action.previousDisplay"));
    QWidget* firstThird = view->findChild<QWidget*>(QStringLiteral("settings.windows.action.firstThird"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return previousDisplay->mapTo(view.get(), QPoint(0, previousDisplay->height())).y()
            < firstThird->mapTo(view.get(), QPoint(0, 0)).y();
    }));
    test::SettingsViewsTest::screenshot(*view, QStringLiteral("window-manager-settings-narrow"));
}

} // namespace
} // namespace vl::windows
