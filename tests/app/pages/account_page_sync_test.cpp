// The Account page with the real sync groups between its header and its general rows, over a sync
// server in memory: signed out it shows the sign-in form, on it shows the status, the switches and
// the actions. The pictures are kept to look at.
#include "app/pages/account_page.h"

#include "app/composition/capability_table.h"
#include "common/test_support.h"
#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "sync/fixtures/memory_collection.h"
#include "sync/sync_engine.h"
#include "sync/sync_service.h"
#include "sync/sync_settings_groups.h"
#include "sync/sync_store.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace vl::sync;
using vl::core::Capability;

namespace {

// A sync server that holds nothing and takes every change.
class AccountPageSyncCloud final : public SyncCloud {
public:
    SyncAccount answer = SyncAccount::signedOut();
    bool zone = false;

    bool isAvailable() const override { return true; }
    QCoro::Task<SyncAccount> account() override { co_return SyncAccount(answer); }
    QCoro::Task<bool> fetchZone() override { co_return zone; }
    QCoro::Task<void> createZone() override
    {
        zone = true;
        co_return;
    }
    QCoro::Task<void> deleteZone() override
    {
        zone = false;
        co_return;
    }
    QCoro::Task<SyncFetched> fetchChanges(std::optional<QByteArray>) override
    {
        SyncFetched fetched;
        fetched.state = QByteArray("0");
        co_return fetched;
    }
    QCoro::Task<SyncSent> sendChanges(std::vector<SyncOutgoing> outgoing, QString) override
    {
        SyncSent sent;
        for (const SyncOutgoing& item : outgoing)
            sent.results.push_back(SyncPushResult{item.change.collection, item.change.id, SyncPushResult::Status::ok,
                                                  item.change.baseVersion + 1, QByteArray("fields"), std::nullopt});
        co_return sent;
    }
    void stop() override {}
};

class AccountPageSyncModel final : public vl::app::AccountPageModel {
public:
    AccountPageSyncModel(vl::foundation::ShellPreferences& shell, SyncService& service) : m_shell(shell), m_service(service) {}

    bool showsOnEveryDisplay() const override { return false; }
    void setShowsOnEveryDisplay(bool) override {}
    vl::foundation::ShellPreferences& shellPreferences() override { return m_shell; }
    void setSendsCrashReports(bool) override {}
    void updateCrashReportTags(const std::set<Capability>&) override {}
    QString crashReportingServiceName() const override { return QStringLiteral("Sentry"); }
    QWidget* makeSyncSettingsGroups() override
    {
        SyncSettingsGroups::Options options;
        options.address = QStringLiteral("https://sync.example.org");
        options.user = QStringLiteral("ada");
        options.signIn = [](QString, QString, QString, QString) -> QCoro::Task<QString> { co_return QString(); };
        options.signedInTo = [] {
            return std::optional(std::pair(QStringLiteral("https://sync.example.org:6984"), QStringLiteral("ada")));
        };
        return new SyncSettingsGroups(m_service, options);
    }
    QString productFolder() const override { return QDir::home().filePath(QStringLiteral(".local/share/Vellumet")); }
    void showInFinder(const QString&) override {}
    void reportProblem() override {}

private:
    vl::foundation::ShellPreferences& m_shell;
    SyncService& m_service;
};

class AccountPageSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        vl::core::CapabilityCatalog::resetForTesting();
        vl::core::CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
        defaults = std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("d.json")),
                                                                QStringLiteral("app.vellumet"));
        shell = std::make_unique<vl::foundation::ShellPreferences>(*defaults, std::set<Capability>{},
                                                                   vl::core::PluginCompatibility{15});
        SyncEngine::Parts parts;
        parts.cloud = cloud;
        parts.store = std::make_shared<SyncStore>(*defaults);
        parts.build = QStringLiteral("1");
        parts.collections = {&settings, &shortcuts, &snippets};
        service = std::make_unique<SyncService>(std::make_shared<SyncEngine>(std::move(parts)), SyncService::Seams{});
        model = std::make_unique<AccountPageSyncModel>(*shell, *service);
    }

    void showPage()
    {
        page = std::make_unique<vl::app::AccountView>(*model, vl::app::AccountIdentity{QStringLiteral("Ada King Lovelace")});
        page->resize(760, 1300);
        page->show();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // The sync groups sit between the header and the general rows, inside the page's width.
    void checkAndKeep(const QString& name)
    {
        auto* groups = page->findChild<SyncSettingsGroups*>();
        ASSERT_NE(groups, nullptr);
        const QWidget* header = page->findChild<QWidget*>(QStringLiteral("settings.account.name"));
        const QWidget* report = page->findChild<QWidget*>(QStringLiteral("settings.account.reportProblem"));
        ASSERT_NE(header, nullptr);
        ASSERT_NE(report, nullptr);
        const int top = groups->mapTo(page.get(), QPoint(0, 0)).y();
        EXPECT_LT(header->mapTo(page.get(), QPoint(0, 0)).y(), top);
        EXPECT_GT(report->mapTo(page.get(), QPoint(0, 0)).y(), top + groups->height() - 1);
        EXPECT_LE(groups->mapTo(page.get(), QPoint(groups->width(), 0)).x(), page->width());
        for (const QString& text : vl::test::userTexts(*page))
            EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
        const QString path = vl::test::screenshotPath(name);
        ASSERT_TRUE(page->grab().save(path));
        EXPECT_FALSE(QImage(path).isNull());
    }

    QTemporaryDir folder;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::unique_ptr<vl::foundation::ShellPreferences> shell;
    std::shared_ptr<AccountPageSyncCloud> cloud = std::make_shared<AccountPageSyncCloud>();
    vl::test::MemoryCollection settings{QStringLiteral("settings"), QStringLiteral("Settings")};
    vl::test::MemoryCollection shortcuts{QStringLiteral("shortcuts"), QStringLiteral("Shortcuts")};
    vl::test::MemoryCollection snippets{QStringLiteral("snippets"), QStringLiteral("Snippets")};
    std::unique_ptr<SyncService> service;
    std::unique_ptr<AccountPageSyncModel> model;
    std::unique_ptr<vl::app::AccountView> page;
};

TEST_F(AccountPageSyncTest, SignedOutTheSignInFormSitsInThePage)
{
    showPage();
    EXPECT_EQ(service->availability(), SyncService::Availability::signedOut);
    const QStringList texts = vl::test::userTexts(*page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Sign in to your sync server to sync.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Sign In")));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("settings.sync.account")), nullptr) << "not signed in yet";
    EXPECT_TRUE(texts.contains(QStringLiteral("Your user on this computer")));
    checkAndKeep(QStringLiteral("account_page_sync_signed_out"));
}

TEST_F(AccountPageSyncTest, OnTheStatusSwitchesAndActionsSitInThePage)
{
    cloud->answer = SyncAccount::available(QStringLiteral("server:ada"));
    QCoro::waitFor(service->turnOn(false));
    ASSERT_TRUE(service->isOn());
    showPage();
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("settings.sync.status"))->property("text").toString(),
              QStringLiteral("Synced just now"));
    // Which server and user, once signed in.
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("settings.sync.account"))->property("text").toString(),
              QStringLiteral("ada on sync.example.org:6984"));
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("settings.sync.turnOff")), nullptr);
    for (const char* kind : {"settings", "shortcuts", "snippets"})
        EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("settings.sync.kind.") + QString::fromLatin1(kind)), nullptr) << kind;
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("settings.sync.delete")), nullptr);
    checkAndKeep(QStringLiteral("account_page_sync_on"));
}

} // namespace
