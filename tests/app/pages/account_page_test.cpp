#include "app/pages/account_page.h"

#include "app/composition/capability_table.h"
#include "core/capability_catalog.h"

#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "settings/widgets/product_folder_row.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QImage>
#include <QTest>

using vl::app::AccountIdentity;
using vl::app::AccountPageModel;
using vl::app::AccountView;
using vl::core::Capability;

namespace {

class FakeAccountModel final : public AccountPageModel {
public:
    explicit FakeAccountModel(vl::foundation::ShellPreferences& shell)
        : m_shell(shell)
    {
    }

    bool showsOnEveryDisplay() const override { return everyDisplay; }
    void setShowsOnEveryDisplay(bool on) override
    {
        calls << QStringLiteral("app switcher %1").arg(on);
        everyDisplay = on;
        Q_EMIT showsOnEveryDisplayChanged();
    }
    vl::foundation::ShellPreferences& shellPreferences() override { return m_shell; }
    void setSendsCrashReports(bool on) override
    {
        // Stored before crash reporting is switched.
        calls << QStringLiteral("crash reports %1 (stored %2)").arg(on).arg(m_shell.sendsCrashReports());
    }
    void updateCrashReportTags(const std::set<Capability>& enabled) override
    {
        calls << QStringLiteral("tags %1").arg(enabled.size());
    }
    QString crashReportingServiceName() const override { return QStringLiteral("Sentry"); }
    QWidget* makeSyncSettingsGroups() override
    {
        auto* sync = new QLabel(QStringLiteral("Sync groups"));
        sync->setObjectName(QStringLiteral("test.sync"));
        return sync;
    }
    QString productFolder() const override { return QDir::home().filePath(QStringLiteral(".local/share/Vellumet")); }
    void showInFinder(const QString& folder) override { calls << QStringLiteral("show ") + folder; }
    void reportProblem() override { calls << QStringLiteral("report"); }

    bool everyDisplay = false;
    QStringList calls;

private:
    vl::foundation::ShellPreferences& m_shell;
};

class AccountPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        vl::core::CapabilityCatalog::resetForTesting();
        vl::core::CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
        defaults = std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("d.json")),
                                                                QStringLiteral("app.vellumet"));
        shell = std::make_unique<vl::foundation::ShellPreferences>(
            *defaults, std::set<Capability>{}, vl::core::PluginCompatibility{15});
        shell->setStoredEnabledCapabilities({Capability::clipboardHistory, Capability::dictation});
        model = std::make_unique<FakeAccountModel>(*shell);
        page = std::make_unique<AccountView>(*model, AccountIdentity{QStringLiteral("Ada King Lovelace")});
        page->resize(760, 1100);
        page->show();
        QApplication::processEvents();
    }

    template <class T = QWidget>
    T* named(const QString& name) const
    {
        return page->findChild<T*>(name);
    }
    void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }

    QTemporaryDir folder;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::unique_ptr<vl::foundation::ShellPreferences> shell;
    std::unique_ptr<FakeAccountModel> model;
    std::unique_ptr<AccountView> page;
};

TEST(AccountIdentityTest, Initials)
{
    struct Row {
        const char* name;
        const char* initials;
    };
    const Row rows[] = {
        {"Ada King Lovelace", "AK"}, {"grace", "G"}, {"  ada   lovelace ", "AL"}, {"", ""}, {"émile zola", "ÉZ"},
        {"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80S"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AccountIdentity::initials(QString::fromUtf8(row.name)), QString::fromUtf8(row.initials));
    }
    EXPECT_EQ(AccountIdentity::displayName(QString(), QStringLiteral("ada")), QStringLiteral("ada"));
    EXPECT_EQ(AccountIdentity::displayName(QStringLiteral("Ada Lovelace"), QStringLiteral("ada")),
              QStringLiteral("Ada Lovelace"));
    EXPECT_FALSE(AccountIdentity::current().name.isEmpty());
}

TEST_F(AccountPageTest, HeaderShowsTheAvatarAndTheName)
{
    EXPECT_EQ(page->navigationTitle(), QStringLiteral("Account"));
    ASSERT_NE(page->avatar(), nullptr);
    EXPECT_EQ(page->avatar()->initials(), QStringLiteral("AK"));
    EXPECT_EQ(page->avatar()->size(), QSize(88, 88));
    EXPECT_DOUBLE_EQ(page->avatar()->initialsPointSize(), 33.44);
    EXPECT_EQ(named<QLabel>(QStringLiteral("settings.account.name"))->text(), QStringLiteral("Ada King Lovelace"));
    EXPECT_NE(named(QStringLiteral("test.sync")), nullptr);
}

TEST_F(AccountPageTest, CrashReportSwitchStoresThenSwitchesThenTags)
{
    auto* toggle = named<QAbstractButton>(QStringLiteral("settings.account.sendsCrashReports"));
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isChecked()) << "on unless switched off";
    click(toggle);
    EXPECT_FALSE(shell->sendsCrashReports());
    EXPECT_FALSE(toggle->isChecked());
    click(toggle);
    EXPECT_TRUE(shell->sendsCrashReports());
    EXPECT_EQ(model->calls, (QStringList{QStringLiteral("crash reports 0 (stored 0)"), QStringLiteral("tags 2"),
                                         QStringLiteral("crash reports 1 (stored 1)"), QStringLiteral("tags 2")}));
    EXPECT_TRUE(named<QLabel>(QStringLiteral("settings.account.crashReportNote"))
                    ->text()
                    .startsWith(u"When Vellumet crashes or freezes, it sends a report to its developers through Sentry: "));
}

TEST_F(AccountPageTest, NoAppSwitcherControlThatChangesNothingOnLinux)
{
    EXPECT_EQ(named<QAbstractButton>(QStringLiteral("settings.account.appSwitcherOnEveryDisplay")), nullptr);
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(u"Dock")) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(u"⌘")) << label->text().toStdString();
    }
    model->everyDisplay = true;
    Q_EMIT model->showsOnEveryDisplayChanged();
    // Switched elsewhere (a settings sync): the page follows the stored value.
    shell->setSendsCrashReports(false);
    EXPECT_FALSE(named<QAbstractButton>(QStringLiteral("settings.account.sendsCrashReports"))->isChecked());
}

TEST_F(AccountPageTest, TheAccountPageSpeaksOfTheComputerAndItsFiles)
{
    EXPECT_NE(named<QAbstractButton>(QStringLiteral("settings.account.showVellumetFolder")), nullptr);
    const QStringList texts = vl::test::userTexts(*page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Your user on this computer")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Show in Files")));
    for (const QString& text : texts)
        EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
    const QString path = vl::test::screenshotPath(QStringLiteral("account_page"));
    ASSERT_TRUE(page->grab().save(path));
    EXPECT_FALSE(QImage(path).isNull());
}

TEST_F(AccountPageTest, ProblemsAndFiles)
{
    click(named(QStringLiteral("settings.account.reportProblem")));
    EXPECT_EQ(model->calls, QStringList{QStringLiteral("report")});
    auto* row = page->findChild<vl::settings::VellumetFolderRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->folder(), model->productFolder());
}

// The whole page as a person sees it: its controls there and visible, every one inside the page's
// width, no word of a Mac. The picture is kept to look at.
TEST_F(AccountPageTest, Screenshot)
{
    for (const char* control : {"settings.account.showVellumetFolder", "settings.account.reportProblem",
                                "settings.account.sendsCrashReports"}) {
        const QWidget* widget = named(QString::fromLatin1(control));
        ASSERT_NE(widget, nullptr) << control;
        EXPECT_TRUE(widget->isVisibleTo(page.get())) << control;
    }
    for (const QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page.get()) || widget->width() == 0)
            continue;
        const QRect shown(widget->mapTo(page.get(), QPoint(0, 0)), widget->size());
        EXPECT_LE(shown.right(), page->width()) << widget->objectName().toStdString() << " runs past the page";
    }
    for (const QString& text : vl::test::userTexts(*page))
        EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
    const QString path = vl::test::screenshotPath(QStringLiteral("account_page"));
    ASSERT_TRUE(page->grab().save(path));
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
