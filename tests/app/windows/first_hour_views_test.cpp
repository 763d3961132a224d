// The views a new user met cut off, empty or disagreeing, on the running application model,
// rendered offscreen: the Clipboard History and Window Manager pages with their shortcut fields
// whole, every plugin's symbol drawn (no letter in a box), the settings search with its "No
// Results" state and its way to the updates, the About box, the onboarding's welcome and
// Clipboard History steps with content, the tray's title in the tool tip and the menu, and one
// permission state on every page. Screenshots go to the build folder's screenshots/.
#include "app/fixtures/app_model_fixture.h"

#include "common/test_support.h"

#include "app/menubar/status_item_controller.h"
#include "app/menubar/status_item_icon.h"
#include "app/windows/main_window.h"
#include "app/windows/main_window_router.h"
#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "platform/ui/system_symbol.h"
#include "settings/sidebar/settings_sidebar_column.h"
#include "settings/widgets/permission_row.h"
#include "settings/widgets/settings_hotkey_field.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_search_field.h"
#include "settings/window/settings_root_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

namespace vl::test {
namespace {

using core::Capability;

void saveShot(QWidget& widget, const QString& name)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().toImage().save(vl::test::screenshotPath(name)));
}

class FirstHourViewsTest : public AppModelTest {
protected:
    // With the product's own switches: the views a new user meets.
    void SetUp() override
    {
        AppModelTest::SetUp();
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(app::builtInCapabilityDescriptors());
    }
    void open(const std::optional<core::SettingsSection>& section = std::nullopt)
    {
        window = std::make_unique<app::MainWindow>(build(), [] {}, router);
        window->resize(1240, 860);
        window->open();
        if (section)
            window->settingsRoot().select(*section);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppModelTest::TearDown();
    }

    // Every shortcut field on the page shows its whole text.
    static void expectWholeShortcutFields(QWidget& page)
    {
        const auto fields = page.findChildren<settings::SettingsHotkeyField*>();
        ASSERT_FALSE(fields.isEmpty());
        for (settings::SettingsHotkeyField* field : fields) {
            const QFontMetrics metrics(settings::systemFont(13, field->textWeight()));
            EXPECT_GE(field->width(),
                      metrics.horizontalAdvance(field->displayText()) + settings::SettingsHotkeyField::textPadding)
                << field->displayText().toStdString() << " in a field " << field->width() << " wide";
        }
    }

    app::MainWindowRouter router{[] {}};
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(FirstHourViewsTest, TheClipboardHistoryPagesShortcutFieldShowsItsWholeText)
{
    // A binding stored by an earlier build, longer than the field's first width.
    compose();
    open(core::CapabilityCatalog::descriptor(Capability::clipboardHistory).settingsPage->section);
    QWidget* page = window->settingsRoot().detailPage();
    ASSERT_NE(page, nullptr);
    const auto fields = page->findChildren<settings::SettingsHotkeyField*>();
    ASSERT_FALSE(fields.isEmpty());
    EXPECT_EQ(fields.front()->displayText(), QStringLiteral("Super+Shift+V"));
    expectWholeShortcutFields(*page);
    fields.front()->setShortcut(core::ShortcutBinding{49, 0x300, QStringLiteral("⇧⌘ Space")});
    EXPECT_EQ(fields.front()->displayText(), QStringLiteral("Super+Shift+Space"));
    expectWholeShortcutFields(*page);
    saveShot(*window, QStringLiteral("first_hour_clipboard_history_page"));
}

TEST_F(FirstHourViewsTest, TheWindowManagerPageAndEveryPluginSymbolAreDrawn)
{
    compose();
    open(core::CapabilityCatalog::descriptor(Capability::windowManagement).settingsPage->section);
    QWidget* page = window->settingsRoot().detailPage();
    ASSERT_NE(page, nullptr);
    expectWholeShortcutFields(*page);
    saveShot(*window, QStringLiteral("first_hour_window_manager_page"));
    // A symbol nobody draws and no theme has shows its first letter in a box.
    const QStringList known = platform::SystemSymbol::knownSymbols();
    for (const auto& descriptor : core::CapabilityCatalog::all())
        EXPECT_TRUE(known.contains(descriptor.systemImage)) << descriptor.systemImage.toStdString();
    for (const auto& section : core::SettingsSection::launchTokenSections())
        EXPECT_TRUE(known.contains(section.systemImage())) << section.systemImage().toStdString();
}

// A capability that is off at start has its module made when its page is first opened: every
// page opens with only Quick Search on, shows its capability off, and the page of a module made
// that way is drawn whole.
TEST_F(FirstHourViewsTest, EveryCapabilitysPageOpensWhileItIsOff)
{
    compose().preferences->shell().setStoredEnabledCapabilities({Capability::quickSearch});
    open();
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        if (!descriptor.settingsPage)
            continue;
        SCOPED_TRACE(descriptor.title.toStdString());
        window->settingsRoot().select(descriptor.settingsPage->section);
        QCoreApplication::processEvents();
        QWidget* page = window->settingsRoot().detailPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        if (!page->findChildren<settings::SettingsHotkeyField*>().isEmpty()) // the coach has no shortcut
            expectWholeShortcutFields(*page);
        EXPECT_EQ(model->enabledCapabilities().contains(descriptor.capability), descriptor.isAlwaysOn);
    }
    window->settingsRoot().select(
        core::CapabilityCatalog::descriptor(Capability::screenshotTools).settingsPage->section);
    QCoreApplication::processEvents();
    saveShot(*window, QStringLiteral("first_hour_screengrabs_page_while_off"));
    // Made by its page, its tab is among the panel's contents, and it turns on from there.
    const auto tab = core::CapabilityCatalog::descriptor(Capability::screenshotTools).paletteTab->tab;
    model->setCapability(Capability::screenshotTools, true);
    EXPECT_TRUE(model->enabledCapabilities().contains(Capability::screenshotTools));
    ASSERT_TRUE(model->capabilities().paletteContents().contains(tab));
    EXPECT_EQ(model->capabilities().paletteContents().at(tab)->tab(), tab);
}

TEST_F(FirstHourViewsTest, TheSettingsSearchSaysWhenNothingMatchesAndFindsTheUpdates)
{
    compose();
    open();
    settings::SettingsRootView& root = window->settingsRoot();
    auto* field = root.searchField()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("dark"));
    QCoreApplication::processEvents();
    QWidget* none = root.sidebar()->noResultsView();
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisibleTo(window.get()));
    EXPECT_GT(none->height(), 40);
    EXPECT_GT(none->width(), 100);
    EXPECT_TRUE(none->geometry().intersects(root.sidebar()->rect()));
    EXPECT_EQ(none->accessibleName(), QStringLiteral("No Results for “dark”"));
    saveShot(*window, QStringLiteral("first_hour_settings_search_no_results"));

    field->clear();
    QTest::keyClicks(field, QStringLiteral("update"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(none->isVisibleTo(window.get()));
    saveShot(*window, QStringLiteral("first_hour_settings_search_update"));
}

TEST_F(FirstHourViewsTest, TheAboutBoxShowsItsTitleNameAndVersionWhole)
{
    compose();
    build();
    app::StatusItemController controller(router);
    controller.showAbout();
    QDialog* about = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("aboutPanel"))
            about = qobject_cast<QDialog*>(widget);
    }
    ASSERT_NE(about, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Vellumet"));
    // Wide enough for a window manager to write the whole title (with its buttons) and the texts.
    EXPECT_GE(about->width(), about->fontMetrics().horizontalAdvance(about->windowTitle()) + 150);
    for (QLabel* label : about->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && !label->wordWrap()) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
        }
    }
    auto* icon = about->findChild<QLabel*>(QStringLiteral("aboutPanel.icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    saveShot(*about, QStringLiteral("first_hour_about_box"));
    delete about;
}

TEST_F(FirstHourViewsTest, TheTrayKeepsItsIconAndPutsTheTitleInTheToolTipAndTheMenu)
{
    app::StatusItemController controller(router);
    app::MenuBarStatus status;
    controller.status = &status;
    controller.install();
    status.onChange = [&] { controller.refresh(); };
    const QImage plain = controller.iconImage();
    status.update(QStringLiteral("0:58"), QStringLiteral("Timer, 58 seconds left"), {}, false, Capability::timer);

    EXPECT_EQ(controller.iconImage(), plain) << "the title is drawn into the tray icon";
    EXPECT_EQ(controller.iconImage().width(), controller.iconImage().height());
    EXPECT_TRUE(controller.statusItem()->toolTip().contains(QStringLiteral("0:58")));
    EXPECT_TRUE(controller.accessibilityLabel().contains(QStringLiteral("Timer, 58 seconds left")));
    // The menu opens with the title at its head, as text to read.
    QMenu* menu = controller.menu();
    controller.menuWillOpen();
    ASSERT_FALSE(menu->actions().isEmpty());
    QAction* head = menu->actions().front();
    EXPECT_EQ(head->text(), QStringLiteral("0:58"));
    EXPECT_FALSE(head->isEnabled());
    // It counts down while the menu is open.
    status.update(QStringLiteral("0:57"), QStringLiteral("Timer, 57 seconds left"), {}, false, Capability::timer);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("0:57"));
    menu->popup(QPoint(0, 0));
    saveShot(*menu, QStringLiteral("first_hour_tray_menu_with_timer"));
    menu->hide();
    controller.menuDidClose();
    // The timer gone: no title in the menu.
    status.update(std::nullopt, std::nullopt, {}, false, Capability::timer);
    controller.menuWillOpen();
    EXPECT_NE(menu->actions().front()->objectName(), QStringLiteral("statusMenu.title"));
}

TEST_F(FirstHourViewsTest, APermissionReadsTheSameOnEveryPage)
{
    setPermission(core::MacPermission::speechRecognition, platform::PrivacyAccess::restricted);
    setPermission(core::MacPermission::microphone, platform::PrivacyAccess::granted);
    setPermission(core::MacPermission::accessibility, platform::PrivacyAccess::denied);
    compose();
    open(core::SettingsSection::permissions());
    // What each page's rows say, by permission.
    const auto statesOn = [&](const core::SettingsSection& section) {
        window->settingsRoot().select(section);
        QCoreApplication::processEvents();
        std::map<core::MacPermission, QString> states;
        for (auto* row : window->settingsRoot().detailPage()->findChildren<settings::PermissionRow*>()) {
            if (!row->isOptional())
                states[row->permission()] = row->statusText();
        }
        return states;
    };
    const auto reference = statesOn(core::SettingsSection::permissions());
    ASSERT_EQ(reference.size(), 5u);
    EXPECT_EQ(reference.at(core::MacPermission::speechRecognition), QStringLiteral("Restricted"));
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        if (!descriptor.settingsPage)
            continue;
        for (const auto& [permission, text] : statesOn(descriptor.settingsPage->section))
            EXPECT_EQ(text, reference.at(permission)) << descriptor.title.toStdString() << ": " << core::title(permission).toStdString();
    }
    // ScreenGrabs, built in this version, lists its permissions and its shortcuts like every page.
    const auto screenGrabs = core::CapabilityCatalog::descriptor(Capability::screenshotTools).settingsPage->section;
    EXPECT_FALSE(statesOn(screenGrabs).empty());
    EXPECT_FALSE(window->settingsRoot().detailPage()->findChildren<settings::SettingsHotkeyField*>().isEmpty());
    saveShot(*window, QStringLiteral("first_hour_screengrabs_page"));
}

TEST_F(FirstHourViewsTest, TheSnippetsSwitchIsOnInTheSameColourAsEverySwitch)
{
    compose();
    open(core::CapabilityCatalog::descriptor(Capability::snippets).settingsPage->section);
    auto* expansion = window->settingsRoot().detailPage()->findChild<QAbstractButton*>(QStringLiteral("snippets.expansion"));
    ASSERT_NE(expansion, nullptr);
    expansion->setChecked(true);
    const QImage picture = expansion->grab().toImage();
    // The track left of the knob, on the middle line.
    const QColor track = picture.pixelColor(picture.width() / 4, picture.height() / 2);
    const QColor accent = expansion->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_LE(std::abs(track.red() - accent.red()) + std::abs(track.green() - accent.green())
                  + std::abs(track.blue() - accent.blue()),
              30)
        << track.name().toStdString() << " against " << accent.name().toStdString();
}

TEST_F(FirstHourViewsTest, TheOnboardingsWelcomeAndClipboardHistoryStepsHaveContent)
{
    // The icon the application gives its windows as its shell is installed.
    QApplication::setWindowIcon(app::StatusItemIcon::applicationIcon());
    compose(false);
    open();
    QDialog* sheet = window->settingsRoot().onboardingSheet();
    ASSERT_NE(sheet, nullptr);
    QCoreApplication::processEvents();
    // The welcome: the application's icon over its words.
    auto* welcome = sheet->findChild<QWidget*>(QStringLiteral("onboarding.step.welcome"));
    ASSERT_NE(welcome, nullptr);
    const auto labels = welcome->findChildren<QLabel*>();
    const bool drawsIcon = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisibleTo(label->window()) && !label->pixmap().isNull();
    });
    EXPECT_TRUE(drawsIcon) << "the welcome shows no icon";
    saveShot(*sheet, QStringLiteral("first_hour_onboarding_welcome"));

    // On to Clipboard History's set-up step: Continue through the steps, Clipboard History chosen.
    const auto pressContinue = [&] {
        auto* next = sheet->findChild<QAbstractButton*>(QStringLiteral("onboarding.continue"));
        ASSERT_NE(next, nullptr);
        ASSERT_TRUE(next->isEnabled()) << "Continue is disabled";
        next->click();
        QCoreApplication::processEvents();
    };
    QWidget* clipboardStep = nullptr;
    for (int step = 0; step < 8 && !clipboardStep; ++step) {
        if (auto* choice = sheet->findChild<QAbstractButton*>(QStringLiteral("onboarding.plugin.clipboardHistory"));
            choice && choice->isVisibleTo(sheet) && !choice->isChecked())
            choice->click();
        pressContinue();
        if (HasFatalFailure())
            return;
        clipboardStep = sheet->findChild<QWidget*>(QStringLiteral("onboarding.page.setUp.clipboardHistory"));
    }
    ASSERT_NE(clipboardStep, nullptr) << "no Clipboard History step";
    QCoreApplication::processEvents();
    QStringList texts;
    for (QLabel* label : clipboardStep->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("Copy two things, then press Super+Shift+V.")))
        << texts.join(u'|').toStdString();
    saveShot(*sheet, QStringLiteral("first_hour_onboarding_clipboard_history"));
}

TEST_F(FirstHourViewsTest, QuickSearchsTabListIsAGroupWithItsArrowsInOneColumn)
{
    defaults->set(foundation::ShellPreferences::enabledCapabilitiesKey,
                  QStringList{QStringLiteral("quickSearch"), QStringLiteral("clipboardHistory"), QStringLiteral("timer"),
                              QStringLiteral("emojiPicker"), QStringLiteral("snippets")});
    compose();
    open(core::CapabilityCatalog::descriptor(Capability::quickSearch).settingsPage->section);
    QWidget* page = window->settingsRoot().detailPage();
    ASSERT_NE(page, nullptr);
    auto* tabs = page->findChild<QWidget*>(QStringLiteral("settings.quickSearch.tabs"));
    ASSERT_NE(tabs, nullptr);
    // Every row's arrows line up, whether or not the row has a switch.
    std::set<int> upColumns, downColumns;
    for (auto* button : tabs->findChildren<QAbstractButton*>()) {
        const QPoint at = button->mapTo(tabs, QPoint(0, 0));
        if (button->objectName().startsWith(QStringLiteral("settings.quickSearch.moveUp.")))
            upColumns.insert(at.x());
        else if (button->objectName().startsWith(QStringLiteral("settings.quickSearch.moveDown.")))
            downColumns.insert(at.x());
    }
    EXPECT_GE(tabs->findChildren<QAbstractButton*>().size(), 8);
    EXPECT_EQ(upColumns.size(), 1u);
    EXPECT_EQ(downColumns.size(), 1u);
    if (auto* scroll = page->findChild<QAbstractScrollArea*>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    saveShot(*window, QStringLiteral("first_hour_quick_search_tabs"));
}

} // namespace
} // namespace vl::test
