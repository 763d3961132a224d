// The status item: the menu's order and entries, updates in place while it is open, each entry's
// own action, the key of the Quick Search entry, and the picture and label of the item.
#include "app/menubar/status_item_controller.h"

#include "app/composition/capability_table.h"
#include "app/windows/main_window_router.h"
#include "app/menubar/status_item_icon.h"
#include "core/capability_catalog.h"
#include "platform/input/mac_key_code.h"
#include "settings/widgets/settings_hotkey_field.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>

using vl::app::MenuBarAttention;
using vl::app::MenuBarAttentionReason;
using vl::app::MenuBarItem;
using vl::app::MenuBarStatus;
using vl::app::StatusItemController;
using vl::app::StatusMenuUpdateSnapshot;
using vl::core::Capability;
using vl::core::CapabilityCatalog;
using vl::core::ShortcutBinding;

namespace {

constexpr auto command = ShortcutBinding::commandMask;

class StatusItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
        router.openWithoutWindow = nullptr;
        controller = std::make_unique<StatusItemController>(router);
        controller->status = &status;
        controller->attention = &attention;
        controller->updateSnapshot = [this] { return snapshot; };
        status.onChange = [this] { controller->refresh(); };
        attention.onChange = [this] { controller->refresh(); };
        controller->install();
    }
    void TearDown() override
    {
        controller.reset();
        CapabilityCatalog::resetForTesting();
    }

    QMenu& menu() { return *controller->menu(); }
    void open() { Q_EMIT menu().aboutToShow(); }
    void close() { Q_EMIT menu().aboutToHide(); }

    // The menu's titles, "-" for a separator.
    QStringList entries()
    {
        QStringList titles;
        for (const QAction* action : menu().actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }
    QAction* entry(const QString& title)
    {
        for (QAction* action : menu().actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
    QList<QAction*> entriesTitled(const QString& title)
    {
        QList<QAction*> found;
        for (QAction* action : menu().actions()) {
            if (action->text() == title)
                found << action;
        }
        return found;
    }

    static MenuBarItem item(QString id, QString title, std::function<void()> action = [] {}, bool checked = false)
    {
        return MenuBarItem{std::move(id), std::move(title), std::nullopt, checked, std::move(action)};
    }

    vl::app::MainWindowRouter router{[] {}};
    MenuBarStatus status;
    MenuBarAttention attention;
    StatusMenuUpdateSnapshot snapshot;
    std::unique_ptr<StatusItemController> controller;

    const QStringList fixedEntries{QStringLiteral("Open Vellumet"),     QStringLiteral("-"),
                                   QStringLiteral("About Vellumet"),    QStringLiteral("Check for Updates…"),
                                   QStringLiteral("Settings…"),         QStringLiteral("Report a Problem…"),
                                   QStringLiteral("-"),                 QStringLiteral("Quit Vellumet")};
};

TEST_F(StatusItemTest, TheFixedEntriesInOrderWithUpdatesUnavailable)
{
    open();
    EXPECT_EQ(entries(), fixedEntries);
    QAction* updates = entry(QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(updates->isEnabled());
    EXPECT_TRUE(updates->icon().isNull());
    EXPECT_TRUE(updates->toolTip() == updates->text() || updates->toolTip().isEmpty());
    EXPECT_EQ(entry(QStringLiteral("Settings…"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(entry(QStringLiteral("Quit Vellumet"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(entry(QStringLiteral("Open Vellumet"))->shortcut().isEmpty());
    EXPECT_EQ(entry(QStringLiteral("Open Vellumet"))->text(), QStringLiteral("Open Vellumet")) << "no shortcut, no key text";
}

TEST_F(StatusItemTest, AReadyUpdatePutsRestartToUpdateFirstAndBadgesTheUpdateEntry)
{
    int restarts = 0;
    controller->restartToUpdateAction = [&] { ++restarts; };
    snapshot.canRestart = true;
    snapshot.statusText = QStringLiteral("Version 2.5 is ready to install");
    status.update(std::nullopt, std::nullopt, {item(QStringLiteral("keystrokes.showing"), QStringLiteral("Show Keystrokes"))},
                  false, Capability::keystrokes);
    open();

    QStringList expected{QStringLiteral("Restart to Update"), QStringLiteral("-"), QStringLiteral("Show Keystrokes"),
                         QStringLiteral("-")};
    expected += fixedEntries;
    EXPECT_EQ(entries(), expected);
    QAction* updates = entry(QStringLiteral("Check for Updates…"));
    EXPECT_TRUE(updates->isEnabled());
    EXPECT_FALSE(updates->icon().isNull());
    EXPECT_EQ(updates->iconText(), QStringLiteral("Update ready"));
    EXPECT_EQ(updates->toolTip(), QStringLiteral("Version 2.5 is ready to install"));

    entry(QStringLiteral("Restart to Update"))->trigger();
    EXPECT_EQ(restarts, 1);
}

struct BadgeCase {
    const char* name;
    StatusMenuUpdateSnapshot snapshot;
    bool enabled;
    const char* badge; // "" for none
};

class StatusItemBadgeTest : public StatusItemTest, public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(StatusItemBadgeTest, ChoosesTheUpdateBadge)
{
    snapshot = GetParam().snapshot;
    open();
    QAction* updates = entry(QStringLiteral("Check for Updates…"));
    EXPECT_EQ(updates->isEnabled(), GetParam().enabled);
    const QString badge = QString::fromUtf8(GetParam().badge);
    EXPECT_EQ(updates->icon().isNull(), badge.isEmpty());
    if (!badge.isEmpty()) {
        EXPECT_EQ(updates->iconText(), badge);
        EXPECT_EQ(updates->toolTip(), GetParam().snapshot.statusText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Snapshots, StatusItemBadgeTest,
    ::testing::Values(BadgeCase{"CanCheck", {true, false, false, std::nullopt, QStringLiteral("Vellumet is up to date")},
                                true, ""},
                      BadgeCase{"Downloading", {false, false, true, std::nullopt, QStringLiteral("Downloading version 3…")},
                                false, "Update available"},
                      BadgeCase{"KnownUpdate", {true, false, false, QStringLiteral("3.0"),
                                                QStringLiteral("Version 3.0 is available")},
                                true, "Update available"},
                      BadgeCase{"Ready", {false, true, true, QStringLiteral("3.0"), QStringLiteral("Ready")}, true,
                                "Update ready"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusItemTest, CapabilityGroupsComeInDisplayOrderEachFollowedByASeparator)
{
    status.update(std::nullopt, std::nullopt, {item(QStringLiteral("timer.a"), QStringLiteral("Timer A"))}, false,
                  Capability::timer);
    status.update(std::nullopt, std::nullopt,
                  {item(QStringLiteral("clip.pause"), QStringLiteral("Pause Clipboard"), [] {}, true)}, false,
                  Capability::clipboardHistory);
    status.update(QStringLiteral("0:12"), std::nullopt, {item(QStringLiteral("rec.stop"), QStringLiteral("Stop Recording"))},
                  true, Capability::keystrokes);
    open();
    // The title first, as text to read, then the groups.
    QStringList expected{QStringLiteral("0:12"), QStringLiteral("-"), QStringLiteral("Stop Recording"), QStringLiteral("-"),
                         QStringLiteral("Pause Clipboard"), QStringLiteral("-"), QStringLiteral("Timer A"),
                         QStringLiteral("-")};
    expected += fixedEntries;
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(entry(QStringLiteral("Pause Clipboard"))->isChecked());
    EXPECT_FALSE(entry(QStringLiteral("Timer A"))->isChecked());
}

TEST_F(StatusItemTest, EachEntryRunsItsOwnActionAlsoWhenTwoShareAnId)
{
    QStringList ran;
    status.update(std::nullopt, std::nullopt,
                  {item(QStringLiteral("same"), QStringLiteral("First"), [&] { ran << QStringLiteral("first"); }),
                   item(QStringLiteral("same"), QStringLiteral("Second"), [&] { ran << QStringLiteral("second"); })},
                  false, Capability::timer);
    open();
    entry(QStringLiteral("First"))->trigger();
    entry(QStringLiteral("Second"))->trigger();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(StatusItemTest, NewActionsArriveWithoutARedrawAndRunOnceTheMenuIsBuiltAgain)
{
    QStringList ran;
    int redraws = 0;
    status.onChange = [&] {
        ++redraws;
        controller->refresh();
    };
    status.update(std::nullopt, std::nullopt, {item(QStringLiteral("t"), QStringLiteral("Timer"), [&] { ran << QStringLiteral("old"); })},
                  false, Capability::timer);
    ASSERT_EQ(redraws, 1);
    status.update(std::nullopt, std::nullopt, {item(QStringLiteral("t"), QStringLiteral("Timer"), [&] { ran << QStringLiteral("new"); })},
                  false, Capability::timer);
    EXPECT_EQ(redraws, 1);
    open();
    entry(QStringLiteral("Timer"))->trigger();
    EXPECT_EQ(ran, QStringList{QStringLiteral("new")});
}

TEST_F(StatusItemTest, WhileOpenACheckMarkChangesInPlaceAndANewEntryRebuilds)
{
    QStringList ran;
    status.update(std::nullopt, std::nullopt, {item(QStringLiteral("k"), QStringLiteral("Show Keystrokes"))}, false,
                  Capability::keystrokes);
    open();
    ASSERT_TRUE(controller->isMenuOpen());
    QAction* before = entry(QStringLiteral("Show Keystrokes"));
    ASSERT_NE(before, nullptr);

    status.update(std::nullopt, std::nullopt,
                  {item(QStringLiteral("k"), QStringLiteral("Show Keystrokes"), [&] { ran << QStringLiteral("k"); }, true)},
                  false, Capability::keystrokes);
    EXPECT_EQ(entry(QStringLiteral("Show Keystrokes")), before) << "updated in place";
    EXPECT_TRUE(before->isChecked());
    before->trigger();
    EXPECT_EQ(ran, QStringList{QStringLiteral("k")}) << "with the new action";

    status.update(std::nullopt, std::nullopt,
                  {item(QStringLiteral("k"), QStringLiteral("Show Keystrokes"), [] {}, true),
                   item(QStringLiteral("k2"), QStringLiteral("Clicks Only"))},
                  false, Capability::keystrokes);
    EXPECT_NE(entry(QStringLiteral("Clicks Only")), nullptr);

    close();
    EXPECT_FALSE(controller->isMenuOpen());
    status.update(std::nullopt, std::nullopt, {}, false, Capability::keystrokes);
    EXPECT_NE(entry(QStringLiteral("Clicks Only")), nullptr) << "a closed menu waits for its next opening";
    open();
    EXPECT_EQ(entry(QStringLiteral("Clicks Only")), nullptr);
}

TEST_F(StatusItemTest, OpenVellumetTogglesFromWhatWasVisibleWhenTheMenuOpened)
{
    bool visible = true;
    std::optional<bool> asked;
    controller->quickSearchIsVisible = [&] { return visible; };
    controller->setQuickSearchVisible = [&](bool show) { asked = show; };
    open();
    visible = false; // the panel hides as the menu takes over
    entry(QStringLiteral("Open Vellumet"))->trigger();
    EXPECT_EQ(asked, false);

    open();
    entry(QStringLiteral("Open Vellumet"))->trigger();
    EXPECT_EQ(asked, true);
}

TEST_F(StatusItemTest, TheFixedEntriesRunTheirActions)
{
    int checks = 0;
    int reports = 0;
    int quits = 0;
    controller->checkForUpdatesAction = [&] { ++checks; };
    controller->reportProblemAction = [&] { ++reports; };
    controller->quitAction = [&] { ++quits; };
    snapshot.canCheck = true;
    open();
    entry(QStringLiteral("Check for Updates…"))->trigger();
    entry(QStringLiteral("Report a Problem…"))->trigger();
    entry(QStringLiteral("Quit Vellumet"))->trigger();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(StatusItemTest, SettingsOpensThroughTheRouterOrAsksForTheMainWindow)
{
    QSignalSpy asked(controller.get(), &StatusItemController::openMainWindowRequested);
    open();
    entry(QStringLiteral("Settings…"))->trigger();
    EXPECT_EQ(asked.count(), 1) << "no opener and no relaunch";

    int relaunches = 0;
    router.openWithoutWindow = [&](vl::app::MainWindowRouter&) { ++relaunches; };
    entry(QStringLiteral("Settings…"))->trigger();
    EXPECT_EQ(relaunches, 1);

    QStringList calls;
    router.opener = [&] { calls << QStringLiteral("open"); };
    router.activate = [&] { calls << QStringLiteral("activate"); };
    entry(QStringLiteral("Settings…"))->trigger();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("open"), QStringLiteral("activate")}));
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(relaunches, 1);
}

// ---- the Quick Search entry's key --------------------------------------------------------------

struct KeyCase {
    const char* name;
    ShortcutBinding binding;
    const char* expected;
};

class StatusItemKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StatusItemKeyTest, ComesFromTheKeyCodeNotTheDisplayName)
{
    EXPECT_EQ(StatusItemController::openEntryText(GetParam().binding), QString::fromUtf8(GetParam().expected));
}

namespace Key = vl::platform::MacKeyCode;

INSTANTIATE_TEST_SUITE_P(
    Bindings, StatusItemKeyTest,
    ::testing::Values(
        KeyCase{"CommandSpace", {Key::space, command, QStringLiteral("\u2318 Space")}, "Open Vellumet\tSuper+Space"},
        KeyCase{"DisplayNameDisagrees", {Key::j, command, QStringLiteral("\u2318K")}, "Open Vellumet\tSuper+J"},
        KeyCase{"AllModifiersFunctionKey",
                {Key::f5, ShortcutBinding::controlMask | ShortcutBinding::optionMask | ShortcutBinding::shiftMask,
                 QStringLiteral("\u2303\u2325\u21E7F5")},
                "Open Vellumet\tCtrl+Alt+Shift+F5"},
        KeyCase{"Punctuation", {Key::comma, command | ShortcutBinding::shiftMask, QStringLiteral("\u21E7\u2318,")},
                "Open Vellumet\tSuper+Shift+,"},
        KeyCase{"Arrow", {Key::leftArrow, ShortcutBinding::controlMask, QStringLiteral("\u2303\u2190")},
                "Open Vellumet\tCtrl+\u2190"},
        KeyCase{"UnknownKeyCodeTakesTheNamedKey", {200, command, QStringLiteral("\u2318X")}, "Open Vellumet\tSuper+X"},
        KeyCase{"NothingToShow", {200, command, QString()}, "Open Vellumet"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusItemTest, OpenVellumetShowsTheQuickSearchShortcutAsTheSettingsDo)
{
    const ShortcutBinding commandSpace{Key::space, command, QStringLiteral("\u2318 Space")};
    controller->quickSearchShortcut = [commandSpace] { return std::optional<ShortcutBinding>(commandSpace); };
    open();
    const QAction* action = menu().findChild<QAction*>(QStringLiteral("statusMenu.openVellumet"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Open Vellumet\tSuper+Space"));
    EXPECT_FALSE(action->text().contains(QStringLiteral("Meta")));
    // The same words as the settings' shortcut field.
    vl::settings::SettingsHotkeyField field(commandSpace, false, QString(), QStringLiteral("Open Quick Search"), 136,
                                            {}, {});
    EXPECT_EQ(action->text().section(QLatin1Char('\t'), 1), field.displayText());
}

// ---- the picture and the label -----------------------------------------------------------------

TEST_F(StatusItemTest, ATitleGoesInTheToolTipAndLeavesThePictureAsItIs)
{
    EXPECT_EQ(controller->shownTitle(), std::nullopt);
    const QImage square = controller->iconImage();
    EXPECT_EQ(square.width(), square.height());

    // A tray slot is one icon wide: the title is read in the tool tip, not squeezed into it.
    status.update(QStringLiteral("1:05"), QStringLiteral("Recording, 1:05"), {}, true, Capability::screenshotTools);
    EXPECT_EQ(controller->shownTitle(), QStringLiteral("1:05"));
    EXPECT_EQ(controller->iconImage(), square);
    EXPECT_EQ(controller->statusItem()->toolTip(), QStringLiteral("Vellumet, 1:05, Recording, 1:05"));

    status.update(std::nullopt, std::nullopt, {}, false, Capability::screenshotTools);
    EXPECT_EQ(controller->shownTitle(), std::nullopt);
    EXPECT_EQ(controller->iconImage(), square);
    EXPECT_EQ(controller->statusItem()->toolTip(), QStringLiteral("Vellumet"));
}

TEST_F(StatusItemTest, AnEntryWithoutTitleLeavesThePictureSquare)
{
    status.update(std::nullopt, std::nullopt, {item(QStringLiteral("k"), QStringLiteral("Show Keystrokes"))}, true,
                  Capability::keystrokes);
    EXPECT_EQ(controller->shownTitle(), std::nullopt);
    EXPECT_EQ(controller->iconImage().width(), controller->iconImage().height());
}

TEST_F(StatusItemTest, TheLabelNamesTheProductThePhrasesAndTheSpokenTitle)
{
    EXPECT_EQ(controller->accessibilityLabel(), QStringLiteral("Vellumet"));
    EXPECT_EQ(controller->statusItem()->toolTip(), QStringLiteral("Vellumet"));

    attention.set(MenuBarAttentionReason::forCapability(Capability::timer), QStringLiteral("timer finished"));
    attention.set(MenuBarAttentionReason::update(), QStringLiteral("update ready"));
    status.update(QStringLiteral("0:42"), QStringLiteral("Recording, 0:42"), {}, false, Capability::screenshotTools);
    const QString expected = QStringLiteral("Vellumet, update ready, timer finished, Recording, 0:42");
    EXPECT_EQ(controller->accessibilityLabel(), expected);
    // The tool tip also shows the title itself, which the picture no longer carries.
    EXPECT_EQ(controller->statusItem()->toolTip(),
              QStringLiteral("Vellumet, update ready, timer finished, 0:42, Recording, 0:42"));
}

TEST_F(StatusItemTest, TheRedDotComesWithTheFirstPhraseAndGoesWithTheLast)
{
    const auto dotPixel = [&] {
        vl::app::StatusItemIcon icon;
        const QImage image = controller->iconImage();
        const QPointF centre = icon.dotRect().center() * image.devicePixelRatio();
        return image.pixel(centre.toPoint());
    };
    EXPECT_FALSE(controller->showsAttentionDot());
    EXPECT_LT(qRed(dotPixel()), 200);

    attention.set(MenuBarAttentionReason::update(), QStringLiteral("update available"));
    EXPECT_TRUE(controller->showsAttentionDot());
    EXPECT_GT(qRed(dotPixel()), 200);
    EXPECT_LT(qGreen(dotPixel()), 100);

    // With a title the picture stays the icon, dot and all.
    status.update(QStringLiteral("12:00"), std::nullopt, {}, false, Capability::timer);
    EXPECT_GT(qRed(dotPixel()), 200);

    attention.clear(MenuBarAttentionReason::update());
    EXPECT_FALSE(controller->showsAttentionDot());
    EXPECT_LT(qRed(dotPixel()), 200);
}

TEST(StatusItemIconTest, TheDotSitsAtTheImagesTrailingEdge)
{
    vl::app::StatusItemIcon icon;
    const QRectF image = icon.imageRect();
    EXPECT_EQ(icon.dotRect(), QRectF(image.right() - 6, 1, 7, 7));
    icon.title = QStringLiteral("10:00");
    EXPECT_EQ(icon.dotRect(), QRectF(icon.imageRect().right() - 6, 1, 7, 7));
    EXPECT_GT(icon.size().width(), icon.imageRect().right() + 20);
}

} // namespace
