#include "settings/window/settings_root_view.h"

#include "settings/fixtures/settings_window_test_printers.h"

#include "settings/plugins/capability_toggle.h"
#include "settings/fixtures/fake_settings_root_model.h"
#include "settings/plugins/plugin_settings_page.h"
#include "settings/plugins/plugins_settings_view.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_search_field.h"
#include "settings/fixtures/settings_views_fixture.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using vl::core::Capability;
using vl::core::MacPermission;
using vl::core::PermissionAuthorizationState;
using vl::core::SettingsSection;
using vl::settings::SettingsRootView;

namespace {

QStringList rootViewTokens(const std::vector<SettingsSection>& sections)
{
    QStringList result;
    for (const auto& section : sections)
        result << section.launchToken;
    return result;
}

class SettingsRootViewTest : public vl::test::SettingsViewsTest {
protected:
    void SetUp() override
    {
        SettingsViewsTest::SetUp();
        rootModel = std::make_unique<vl::test::FakeSettingsRootModel>(*model, *shell, permissions);
        // Nothing is missing unless a test says so, so the window opens where the rules say.
        for (auto permission : allCasesOf(MacPermission{}))
            permissions.setState(permission, PermissionAuthorizationState::granted);
        shell->setDidCompleteOnboarding(true);
    }

    void TearDown() override
    {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SettingsViewsTest::TearDown();
    }

    SettingsRootView& makeView(SettingsRootView::PageFactories pages = {})
    {
        view = std::make_unique<SettingsRootView>(*rootModel, std::move(pages));
        view->resize(SettingsRootView::idealWindowSize.width(), 800);
        return *view;
    }

    void open()
    {
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    void close()
    {
        view->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void click(const QString& objectName)
    {
        auto* target = view->findChild<QWidget*>(objectName);
        ASSERT_NE(target, nullptr) << objectName.toStdString();
        ASSERT_TRUE(target->isVisible()) << objectName.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        // Replaced pages and lists go once their click has finished.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString detailName() const { return view->detailPane()->objectName(); }

    std::unique_ptr<vl::test::FakeSettingsRootModel> rootModel;
    std::unique_ptr<SettingsRootView> view;
};

// ---- clicking through the window ----------------------------------------------------------------

TEST_F(SettingsRootViewTest, ClickingThroughTheSidebarShowsPagesAndRecordsHistory)
{
    makeView();
    open();
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.account"));
    EXPECT_FALSE(view->backButton()->isEnabled());
    EXPECT_FALSE(view->forwardButton()->isEnabled());

    click(QStringLiteral("settings.sidebar.setup"));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.setup"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Setup"));
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("settings.placeholder.setup")), nullptr);

    click(QStringLiteral("settings.sidebar.dictation"));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.dictation"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Dictation"));
    auto* page = qobject_cast<vl::settings::PluginSettingsPage*>(view->detailPage());
    ASSERT_NE(page, nullptr) << "the module's page";
    EXPECT_EQ(page->capability(), Capability::dictation);
    EXPECT_EQ(rootViewTokens(view->navigation().backStack), (QStringList{"account", "setup"}));

    click(QStringLiteral("settings.toolbar.back"));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.setup"));
    EXPECT_TRUE(view->forwardButton()->isEnabled());
    click(QStringLiteral("settings.toolbar.forward"));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.dictation"));
    EXPECT_FALSE(view->forwardButton()->isEnabled());
    EXPECT_EQ(shell->lastSettingsPage()->launchToken, QStringLiteral("dictation"));

    click(QStringLiteral("settings.sidebar.account"));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.account"));
    EXPECT_EQ(shell->lastSettingsPage()->launchToken, QStringLiteral("account"));
}

TEST_F(SettingsRootViewTest, APluginsListRowOpensThatPluginsPage)
{
    makeView();
    open();
    click(QStringLiteral("settings.sidebar.plugins"));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.plugins"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Plugins"));
    auto* list = qobject_cast<vl::settings::PluginsSettingsView*>(view->detailPage());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->query().isEmpty());

    click(QStringLiteral("plugins.row.snippets"));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.snippets"));
    EXPECT_EQ(rootViewTokens(view->navigation().backStack), (QStringList{"account", "plugins"}));
    auto* entry = view->findChild<vl::settings::SettingsSidebarRow*>(QStringLiteral("settings.sidebar.snippets"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isSelected()) << "the sidebar follows the list's choice";

    // Back to the list: a fresh list with an empty search.
    click(QStringLiteral("settings.toolbar.back"));
    list = qobject_cast<vl::settings::PluginsSettingsView*>(view->detailPage());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->query().isEmpty());
}

TEST_F(SettingsRootViewTest, TheSidebarSearchFiltersTheEntries)
{
    makeView();
    open();
    view->searchField()->lineEdit()->setFocus();
    QTest::keyClicks(view->searchField()->lineEdit(), QStringLiteral("paste"));
    EXPECT_EQ(view->query(), QStringLiteral("paste"));
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("settings.sidebar.clipboardHistory")), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("settings.sidebar.setup")), nullptr);
    click(QStringLiteral("settings.sidebar.clipboardHistory"));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.clipboardHistory"));
    EXPECT_EQ(view->query(), QStringLiteral("paste")) << "the search stays";
}

TEST_F(SettingsRootViewTest, ControlFFocusesTheSidebarSearch)
{
    makeView();
    open();
    click(QStringLiteral("settings.sidebar.plugins"));
    view->findChild<QWidget*>(QStringLiteral("plugins.search"))->findChild<QLineEdit*>()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), view->searchField()->lineEdit());
}

TEST_F(SettingsRootViewTest, KeyboardBackAndForward)
{
    makeView();
    open();
    QTest::keyClick(view.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.account")) << "nothing to go back to";

    view->select(SettingsSection::permissions());
    QTest::keyClick(view.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.account"));
    QTest::keyClick(view.get(), Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.permissions"));
}

TEST_F(SettingsRootViewTest, TheToolbarSwitchBelongsToPluginsThatCanBeTurnedOff)
{
    makeView();
    open();
    view->select(SettingsSection(QStringLiteral("search")));
    EXPECT_EQ(view->capabilityToggle(), nullptr) << "Quick Search is always on";
    view->select(SettingsSection(QStringLiteral("snippets")));
    auto* toggle = qobject_cast<vl::settings::CapabilityToggle*>(view->capabilityToggle());
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->objectName(), QStringLiteral("capability.toggle.snippets"));
    toggle->click();
    EXPECT_FALSE(model->isEnabled(Capability::snippets));
    view->select(SettingsSection::setup());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->capabilityToggle(), nullptr);
}

// ---- pages --------------------------------------------------------------------------------------

TEST_F(SettingsRootViewTest, BuiltInPagesComeFromTheirFactoriesOrAPlaceholder)
{
    QStringList made;
    SettingsRootView::PageFactories pages;
    pages.insert(SettingsSection::permissions(), [&made](const SettingsSection& section) {
        made << section.launchToken;
        auto* page = new QLabel(QStringLiteral("the permissions page"));
        page->setObjectName(QStringLiteral("permissions.page"));
        return page;
    });
    pages.insert(SettingsSection::account(), [&made](const SettingsSection& section) {
        made << section.launchToken;
        auto* page = new QLabel(QStringLiteral("the account page"));
        page->setObjectName(QStringLiteral("account.page"));
        return page;
    });
    makeView(pages);
    open();
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("account.page")), nullptr);
    view->select(SettingsSection::permissions());
    EXPECT_EQ(view->detailPage()->objectName(), QStringLiteral("permissions.page"));
    view->select(SettingsSection::changelog());
    EXPECT_EQ(view->detailPage()->objectName(), QStringLiteral("settings.placeholder.changelog"));
    EXPECT_EQ(view->detailPage()->findChild<QLabel*>()->text(), QStringLiteral("Changelog"));
    EXPECT_EQ(made, (QStringList{"account", "permissions"}));
}

TEST_F(SettingsRootViewTest, APluginWithoutAModuleShowsTheAccountPage)
{
    rootModel->withoutModule = {Capability::keystrokes};
    makeView();
    open();
    view->select(SettingsSection(QStringLiteral("keystrokes")));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.keystrokes"));
    EXPECT_EQ(view->detailPage()->objectName(), QStringLiteral("settings.placeholder.account"));
}

TEST_F(SettingsRootViewTest, UpdateAvailableShowsTheChangelogAndResolvesWhenTheUpdateGoes)
{
    rootModel->setUpdateInView(true);
    makeView();
    open();
    click(QStringLiteral("settings.sidebar.updateAvailable"));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.changelog"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Changelog"));
    EXPECT_EQ(view->navigation().selection.launchToken, QStringLiteral("updateAvailable"));
    EXPECT_EQ(shell->lastSettingsPage()->launchToken, QStringLiteral("changelog")) << "never remembered as the update";

    view->select(SettingsSection::setup());
    rootModel->setUpdateInView(false);
    EXPECT_EQ(rootViewTokens(view->navigation().backStack), (QStringList{"account", "changelog"}));
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("settings.sidebar.updateAvailable")), nullptr);
    view->goBack();
    EXPECT_EQ(view->navigation().selection.launchToken, QStringLiteral("changelog"));
}

// ---- opening the window -------------------------------------------------------------------------

TEST_F(SettingsRootViewTest, MissingPermissionsOpenThePermissionsPageWhateverTheLastPage)
{
    shell->setLastSettingsPage(SettingsSection(QStringLiteral("snippets")));
    permissions.setState(MacPermission::accessibility, PermissionAuthorizationState::denied);
    makeView();
    open();
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.permissions"));
    EXPECT_EQ(shell->lastSettingsPage()->launchToken, QStringLiteral("snippets")) << "opening chooses nothing";
}

struct OpeningRow {
    const char* name;
    std::optional<QString> lastPage;
    const char* expected;
};

class OpeningPageTest : public SettingsRootViewTest, public ::testing::WithParamInterface<OpeningRow> {};

TEST_P(OpeningPageTest, TheLastPageUnlessItIsPermissions)
{
    const OpeningRow& row = GetParam();
    if (row.lastPage)
        defaults->set(QStringLiteral("lastSettingsPage"), vl::platform::DefaultsValue(*row.lastPage));
    // Read the stored page as a launch does.
    rootModel.reset();
    model.reset();
    const auto enabled = shell->storedEnabledCapabilities();
    shell = std::make_unique<vl::foundation::ShellPreferences>(*defaults, enabled,
                                                               vl::core::PluginCompatibility{15});
    shell->setDidCompleteOnboarding(true);
    model = std::make_unique<vl::settings::SimulatedSettingsAppModel>(*store, *shell, permissions, scheduler);
    rootModel = std::make_unique<vl::test::FakeSettingsRootModel>(*model, *shell, permissions);
    makeView();
    open();
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.") + QString::fromLatin1(row.expected));
    EXPECT_FALSE(view->backButton()->isEnabled());
    EXPECT_FALSE(view->forwardButton()->isEnabled());
    EXPECT_FALSE(view->navigation().chosenPage);
    EXPECT_EQ(defaults->string(QStringLiteral("lastSettingsPage")), row.lastPage) << "not rewritten by opening";
}

INSTANTIATE_TEST_SUITE_P(
    LastPages, OpeningPageTest,
    ::testing::Values(OpeningRow{"none", std::nullopt, "account"},
                      OpeningRow{"pluginPage", QStringLiteral("dictation"), "dictation"},
                      OpeningRow{"permissionsGivesAccount", QStringLiteral("permissions"), "account"},
                      OpeningRow{"unknownTokenGivesAccount", QStringLiteral("nothingHere"), "account"}),
    [](const ::testing::TestParamInfo<OpeningRow>& info) { return std::string(info.param.name); });

TEST_F(SettingsRootViewTest, AnOpeningSectionHandedInIsShownAndRemembered)
{
    rootModel->setOpeningSection(SettingsSection(QStringLiteral("emojiPicker")));
    makeView();
    open();
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.emojiPicker"));
    ASSERT_TRUE(shell->lastSettingsPage());
    EXPECT_EQ(shell->lastSettingsPage()->launchToken, QStringLiteral("emojiPicker"));
}

TEST_F(SettingsRootViewTest, ARequestWhileClosedIsShownOnTopOfTheOpeningPage)
{
    makeView();
    rootModel->requestSection(SettingsSection(QStringLiteral("dictation")));
    EXPECT_TRUE(rootModel->hasPendingRequest()) << "the appearance takes it";
    open();
    EXPECT_FALSE(rootModel->hasPendingRequest());
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.dictation"));
    EXPECT_TRUE(view->backButton()->isEnabled());
    EXPECT_EQ(shell->lastSettingsPage()->launchToken, QStringLiteral("dictation"));
    view->goBack();
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.account"));
}

TEST_F(SettingsRootViewTest, ARequestWhileShownIsLikeASidebarClick)
{
    makeView();
    open();
    rootModel->requestSection(SettingsSection(QStringLiteral("snippets")));
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.snippets"));
    EXPECT_EQ(rootViewTokens(view->navigation().backStack), (QStringList{"account"}));
    rootModel->requestSection(SettingsSection(QStringLiteral("snippets")));
    EXPECT_EQ(rootViewTokens(view->navigation().backStack), (QStringList{"account"})) << "the shown page pushes nothing";
}

TEST_F(SettingsRootViewTest, ClosingAndReopeningEmptiesTheHistoryAndEndsASetupRerun)
{
    makeView();
    open();
    view->select(SettingsSection::setup());
    view->select(SettingsSection(QStringLiteral("snippets")));
    rootModel->setRunningSetupAgain(true);
    const int before = rootModel->endSetupRerunCalls;
    close();
    EXPECT_EQ(rootModel->endSetupRerunCalls, before + 1);
    EXPECT_FALSE(rootModel->isRunningSetupAgain());

    open();
    EXPECT_EQ(detailName(), QStringLiteral("settings.detail.snippets")) << "the last page";
    EXPECT_TRUE(view->navigation().backStack.empty());
    EXPECT_TRUE(view->navigation().forwardStack.empty());
}

TEST_F(SettingsRootViewTest, TheOnboardingSheetCoversTheWindowUntilOnboardingEnds)
{
    shell->setDidCompleteOnboarding(false);
    makeView();
    int made = 0;
    view->setOnboardingSheetFactory([&made] {
        ++made;
        auto* content = new QLabel(QStringLiteral("Welcome"));
        content->setObjectName(QStringLiteral("onboarding.content"));
        return content;
    });
    EXPECT_EQ(view->onboardingSheet(), nullptr) << "not before the window is shown";
    view->show();
    ASSERT_NE(view->onboardingSheet(), nullptr);
    QDialog* sheet = view->onboardingSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(made, 1);

    // Escape does not dismiss it.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());

    // Closing it never refuses (quitting closes every window and stops at one that refuses); it
    // takes the window under it along, and comes back with it.
    EXPECT_TRUE(sheet->close());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    view->show();
    EXPECT_EQ(view->onboardingSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(made, 1);

    shell->setDidCompleteOnboarding(true);
    EXPECT_EQ(view->onboardingSheet(), nullptr);
    EXPECT_FALSE(sheet->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Running set-up again brings it back; its end closes it.
    rootModel->setRunningSetupAgain(true);
    ASSERT_NE(view->onboardingSheet(), nullptr);
    EXPECT_EQ(made, 2);
    rootModel->endSetupRerun();
    EXPECT_EQ(view->onboardingSheet(), nullptr);
}

TEST_F(SettingsRootViewTest, TheWindowHasTheSettingsSizes)
{
    makeView();
    EXPECT_EQ(view->minimumSize(), QSize(960, 440));
    EXPECT_EQ(view->sizeHint(), QSize(1240, 944));
    auto* sidebar = view->sidebar();
    open();
    EXPECT_GE(sidebar->width(), 220);
    EXPECT_LE(sidebar->width(), 280);
}

// ---- a look at it -------------------------------------------------------------------------------

TEST_F(SettingsRootViewTest, ScreenshotOfThePluginsList)
{
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(vl::settings::SettingsPalette::standardPalette(false));
    rootModel->setUpdateInView(true);
    rootModel->setBadge(Capability::dictation, 1);
    permissions.setState(MacPermission::microphone, PermissionAuthorizationState::denied);
    shell->setEnabled(Capability::dictation, true);
    makeView();
    view->resize(1240, 820);
    open();
    click(QStringLiteral("settings.sidebar.plugins"));
    ASSERT_EQ(detailName(), QStringLiteral("settings.detail.plugins"));
    QCoreApplication::processEvents();

    const QImage image = view->grab().toImage();
    const QString path = vl::test::screenshotPath(QStringLiteral("settings_plugins"));
    ASSERT_TRUE(image.save(path));
    EXPECT_FALSE(QImage(path).isNull());

    // The sidebar is drawn in its grey, the page in the page grey.
    const QPalette palette = view->palette();
    EXPECT_EQ(image.pixelColor(4, image.height() - 4).rgb(),
              vl::settings::SettingsSidebarColumn::backgroundColor(palette).rgb());
    EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() - 4).rgb(),
              vl::settings::SettingsPalette::pageBackground(palette).rgb());
    QApplication::setPalette(saved);
}

} // namespace
