// The two shell settings pages over the application's own objects: the change-log page over the
// update model with a recording updater, the account page over the app switcher (on a Dock kept
// in memory), the shell preferences, crash reporting and the product folder. Buttons are pressed
// on the real pages, so each test shows an action reaching the object that carries it out.
#include "app/pages/shell_page_models.h"

#include "app/composition/app_switcher.h"
#include "app/composition/capability_table.h"
#include "app/problem_reports/crash_reporting.h"
#include "framework/menu_bar_attention.h"
#include "app/updates/update_snapshot_publisher.h"
#include "core/capability_catalog.h"
#include "foundation/dock_settings.h"
#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using vl::app::AppAccountPageModel;
using vl::app::AppChangelogUpdatesModel;
using vl::app::AppSwitcherDisplays;
using vl::app::AppUpdates;
using vl::app::UpdateSnapshot;
using vl::app::UpdateStatus;
using vl::core::Capability;
using Kind = vl::app::UpdateStatus::Kind;

namespace {

// An updater that writes every call it gets into a list.
class RecordingUpdater final : public vl::app::UpdateControlling {
public:
    UpdateSnapshot snapshot() const override { return current; }
    void start() override { calls << QStringLiteral("start"); }
    void checkForUpdates() override { calls << QStringLiteral("check"); }
    void restartToUpdate() override { calls << QStringLiteral("restart"); }
    // Publishes the changed snapshot, as an updater does.
    void setAutomaticallyChecks(bool on) override
    {
        calls << QStringLiteral("automatic %1").arg(on);
        current.automaticallyChecks = on;
        if (changeHandler)
            changeHandler(current);
    }
    void criticalOperationsChanged() override {}

    QStringList calls;
    UpdateSnapshot current;
};

// The Dock's preferences in memory; writes and restarts are counted.
class MemoryDock final : public vl::foundation::DockSettings {
public:
    std::optional<bool> readValue(const QString& key) override
    {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    void writeBool(std::optional<bool> value, const QString& key) override
    {
        if (value)
            values[key] = *value;
        else
            values.erase(key);
        ++writes;
    }
    void restartDock() override { ++restarts; }

    std::map<QString, bool> values;
    int writes = 0;
    int restarts = 0;
};

// A reporter with a destination that keeps what it was told.
class DestinedCrashReporting final : public vl::app::CrashReporting {
public:
    void start(const std::optional<QString>&, bool sends) override { sendsCrashReports = sends; }
    void updateTags(const std::set<Capability>& enabled) override
    {
        tags.clear();
        for (const Capability capability : enabled)
            tags.append(vl::core::toString(capability));
        tags.sort();
    }
    void setSendsCrashReports(bool on) override { sendsCrashReports = on; }
    bool hasDestination() const override { return true; }
    bool sendProblemReport(const vl::app::CrashReportEvent&, const std::set<Capability>&) override { return true; }

    bool sendsCrashReports = false;
    QStringList tags;
};

void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QApplication::processEvents();
}

template <class T = QWidget>
T* named(const QWidget& page, const QString& name)
{
    return page.findChild<T*>(name);
}

class ShellPageModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        vl::core::CapabilityCatalog::resetForTesting();
        vl::core::CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
        defaults = std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("defaults.json")),
                                                                QStringLiteral("app.vellumet"));
        shell = std::make_unique<vl::foundation::ShellPreferences>(
            *defaults, std::set<Capability>{Capability::quickSearch, Capability::snippets, Capability::dictation},
            vl::core::PluginCompatibility{15});
    }

    std::unique_ptr<AppUpdates> makeUpdates(vl::app::UpdateReminderHooks reminder, UpdateSnapshot snapshot)
    {
        updater->current = snapshot;
        auto updates = std::make_unique<AppUpdates>(std::move(reminder), updater,
                                                    std::make_shared<vl::app::InertWhatsNewPresenter>(), attention,
                                                    *shell, [] {}, std::move(snapshot));
        updater->changeHandler = [target = updates.get()](const UpdateSnapshot& published) {
            target->setSnapshot(published);
        };
        return updates;
    }

    static std::unique_ptr<vl::app::ChangelogSettingsView> makeChangelogPage(vl::app::ChangelogUpdatesModel& model)
    {
        vl::app::ChangelogPageContent content{{}, std::nullopt, QStringLiteral("Vellumet 2.0 (20)"),
                                              QUrl(QStringLiteral("https://vellumet.app/changelog"))};
        auto page = std::make_unique<vl::app::ChangelogSettingsView>(model, [](const QUrl&) {}, std::move(content));
        page->resize(760, 900);
        page->show();
        QApplication::processEvents();
        return page;
    }

    QTemporaryDir folder;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::unique_ptr<vl::foundation::ShellPreferences> shell;
    vl::app::MenuBarAttention attention;
    std::shared_ptr<RecordingUpdater> updater = std::make_shared<RecordingUpdater>();
};

// ---- change log -----------------------------------------------------------------------------------

QString screenshotFile(const QString& name)
{
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    folder.mkpath(QStringLiteral("."));
    return folder.filePath(name + QStringLiteral(".png"));
}

TEST_F(ShellPageModelsTest, TheChangelogNoteFollowsWhyUpdatesAreUnavailable)
{
    struct Case {
        QString reason;
        const char16_t* note;
        const char* screenshot;
    };
    const Case cases[] = {
        {vl::app::DisabledUpdateController::packageManagerReason,
         u"This copy of Vellumet was installed by a package: the package manager updates it.", "changelog_package"},
        {vl::app::DisabledUpdateController::notConfiguredReason,
         u"This build does not contain a configured update feed.", "changelog_not_configured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        auto updates = makeUpdates({}, {UpdateStatus::unavailable(c.reason), false, false, std::nullopt});
        AppChangelogUpdatesModel model(*updates);
        auto page = makeChangelogPage(model);
        auto* note = named<QLabel>(*page, QStringLiteral("settings.changelog.unavailable"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->text().startsWith(QString::fromUtf16(c.note)));
        bool found = false;
        for (auto* label : page->findChildren<QLabel*>())
            found = found || label->text().endsWith(QStringLiteral(" · ") + c.reason);
        EXPECT_TRUE(found) << "the status after the version is the reason itself";
        EXPECT_TRUE(page->grab().save(screenshotFile(QString::fromLatin1(c.screenshot))));
    }
}

TEST_F(ShellPageModelsTest, TheChangelogPageFollowsTheUpdateSnapshot)
{
    auto updates = makeUpdates({}, {UpdateStatus::unavailable(QStringLiteral("Update service is not configured")),
                                    false, false, std::nullopt});
    AppChangelogUpdatesModel model(*updates);
    auto page = makeChangelogPage(model);
    auto* check = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.checkNow"));
    auto* restart = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.restartToUpdate"));
    auto* automatic = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.automaticallyChecks"));
    auto* unavailable = named(*page, QStringLiteral("settings.changelog.unavailable"));
    ASSERT_TRUE(check && restart && automatic && unavailable);

    EXPECT_TRUE(unavailable->isVisible());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(automatic->isEnabled());
    EXPECT_FALSE(restart->isVisible());
    EXPECT_EQ(model.snapshot().statusText, QStringLiteral("Update service is not configured"));

    // The updater downloaded 2.1: the page hears of it through the update model alone.
    QSignalSpy changed(&model, &vl::app::ChangelogUpdatesModel::snapshotChanged);
    updates->setSnapshot({UpdateStatus::withVersion(Kind::downloaded, QStringLiteral("2.1")), true, true,
                          QStringLiteral("2.1")});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(unavailable->isVisible());
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(automatic->isEnabled());
    EXPECT_TRUE(restart->isVisible());
    // The status's own line, not the status menu's "is available" for the known update.
    EXPECT_EQ(model.snapshot().statusText, QStringLiteral("Version 2.1 is downloaded and being prepared"));
    bool found = false;
    for (auto* label : page->findChildren<QLabel*>())
        found = found || label->text() == u"Vellumet 2.0 (20) · Version 2.1 is downloaded and being prepared";
    EXPECT_TRUE(found) << "the updates row's subtitle names the build and the status";
}

TEST_F(ShellPageModelsTest, TheChangelogButtonsReachTheUpdaterAndTheReminder)
{
    int restartRequests = 0;
    auto updates = makeUpdates({{}, {}, [&] { ++restartRequests; }},
                               {UpdateStatus{Kind::current, {}}, true, false, std::nullopt});
    AppChangelogUpdatesModel model(*updates);
    auto page = makeChangelogPage(model);

    click(named(*page, QStringLiteral("settings.changelog.checkNow")));
    EXPECT_EQ(updater->calls, QStringList{QStringLiteral("check")});

    auto* automatic = named<QAbstractButton>(*page, QStringLiteral("settings.changelog.automaticallyChecks"));
    ASSERT_FALSE(automatic->isChecked());
    click(automatic);
    EXPECT_TRUE(model.snapshot().automaticallyChecks);
    EXPECT_TRUE(automatic->isChecked());
    click(automatic);
    EXPECT_FALSE(automatic->isChecked());

    // An update is ready: "Check now" asks the reminder for the restart instead of checking.
    updates->setSnapshot({UpdateStatus::withVersion(Kind::readyToRestart, QStringLiteral("2.1")), true, true,
                          std::nullopt});
    click(named(*page, QStringLiteral("settings.changelog.checkNow")));
    EXPECT_EQ(restartRequests, 1);
    click(named(*page, QStringLiteral("settings.changelog.restartToUpdate")));
    EXPECT_EQ(updater->calls, (QStringList{QStringLiteral("check"), QStringLiteral("automatic 1"),
                                           QStringLiteral("automatic 0"), QStringLiteral("restart")}));
}

TEST_F(ShellPageModelsTest, WithoutAReminderCheckNowOnAReadyUpdateRestartsThroughTheUpdater)
{
    auto updates = makeUpdates({}, {UpdateStatus::withVersion(Kind::downloaded, QStringLiteral("2.1")), true, true,
                                    std::nullopt});
    AppChangelogUpdatesModel model(*updates);
    auto page = makeChangelogPage(model);
    click(named(*page, QStringLiteral("settings.changelog.checkNow")));
    EXPECT_EQ(updater->calls, QStringList{QStringLiteral("restart")});
}

// ---- account --------------------------------------------------------------------------------------

class AccountPageModelTest : public ShellPageModelsTest {
protected:
    void SetUp() override
    {
        ShellPageModelsTest::SetUp();
        switcher = std::make_unique<AppSwitcherDisplays>(dock, *shell, [](const QString&, const std::exception&) {});
        productFolder = folder.filePath(QStringLiteral("data/Vellumet"));
        model = std::make_unique<AppAccountPageModel>(
            *switcher, *shell, crashReporting, [this](const QUrl& file) { revealed << file; }, productFolder,
            [this] { ++reports; });
        page = std::make_unique<vl::app::AccountView>(*model, vl::app::AccountIdentity{QStringLiteral("Ada Lovelace")});
        page->resize(760, 1100);
        page->show();
        QApplication::processEvents();
    }

    MemoryDock dock;
    DestinedCrashReporting crashReporting;
    std::unique_ptr<AppSwitcherDisplays> switcher;
    QString productFolder;
    std::unique_ptr<AppAccountPageModel> model;
    std::unique_ptr<vl::app::AccountView> page;
    QList<QUrl> revealed;
    int reports = 0;
};

TEST_F(AccountPageModelTest, WithoutADestinationTheSwitchIsDisabledAndSaysSo)
{
    vl::app::InertCrashReporting none;
    AppAccountPageModel noDestination(*switcher, *shell, none, [](const QUrl&) {}, productFolder, [] {});
    vl::app::AccountView view(noDestination, vl::app::AccountIdentity{QStringLiteral("Ada Lovelace")});
    auto* toggle = named<QAbstractButton>(view, QStringLiteral("settings.account.sendsCrashReports"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked()) << "off, since nothing is recorded";
    EXPECT_EQ(named<QLabel>(view, QStringLiteral("settings.account.crashReportNote"))->text(),
              QStringLiteral("This build has no report destination: crashes are not recorded and nothing is sent."));
    view.resize(760, 1100);
    view.show();
    QApplication::processEvents();
    EXPECT_TRUE(view.grab().save(screenshotFile(QStringLiteral("account_no_destination"))));
}

TEST_F(AccountPageModelTest, ThePageOffersNoAppSwitcherToggleAndNeverTouchesTheDock)
{
    EXPECT_EQ(named<QAbstractButton>(*page, QStringLiteral("settings.account.appSwitcherOnEveryDisplay")), nullptr);
    EXPECT_EQ(dock.restarts, 0);
    EXPECT_FALSE(dock.values.contains(AppSwitcherDisplays::preferenceKey));
}

TEST_F(AccountPageModelTest, TheCrashReportSwitchStoresSwitchesAndTagsTheReporter)
{
    auto* toggle = named<QAbstractButton>(*page, QStringLiteral("settings.account.sendsCrashReports"));
    ASSERT_NE(toggle, nullptr);
    crashReporting.start(QStringLiteral("https://reports.example/1"), true);
    ASSERT_TRUE(toggle->isChecked());

    click(toggle);
    EXPECT_FALSE(vl::foundation::ShellPreferences::readSendsCrashReports(*defaults)) << "stored in the defaults";
    EXPECT_FALSE(crashReporting.sendsCrashReports);

    shell->setStoredEnabledCapabilities({Capability::timer, Capability::clipboardHistory});
    click(toggle);
    EXPECT_TRUE(vl::foundation::ShellPreferences::readSendsCrashReports(*defaults));
    EXPECT_TRUE(crashReporting.sendsCrashReports);
    EXPECT_EQ(crashReporting.tags, (QStringList{QStringLiteral("clipboardHistory"), QStringLiteral("timer")}));
    EXPECT_TRUE(named<QLabel>(*page, QStringLiteral("settings.account.crashReportNote"))
                    ->text()
                    .contains(u"through Sentry: the Vellumet and Linux versions, your computer's model"));
}

TEST_F(AccountPageModelTest, ReportAProblemAndShowInFinderReachTheirActions)
{
    click(named(*page, QStringLiteral("settings.account.reportProblem")));
    EXPECT_EQ(reports, 1);

    ASSERT_FALSE(QFileInfo::exists(productFolder));
    click(named(*page, QStringLiteral("settings.account.showVellumetFolder")));
    EXPECT_TRUE(QFileInfo(productFolder).isDir()) << "a fresh install's folder is made before it is revealed";
    EXPECT_EQ(revealed, QList<QUrl>{QUrl::fromLocalFile(productFolder)});
    EXPECT_EQ(model->makeSyncSettingsGroups(), nullptr);
}

} // namespace
