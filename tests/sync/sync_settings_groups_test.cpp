#include "sync/sync_settings_groups.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"
#include "settings/widgets/settings_switch.h"
#include "support/manual_scheduler.h"
#include "sync/fixtures/fake_sync_cloud.h"
#include "sync/fixtures/memory_collection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::sync;
using vl::test::FakeSyncCloud;
using vl::test::MemoryCollection;

namespace {

class SyncSettingsGroupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        defaults = std::make_unique<vl::platform::UserDefaults>(dir.filePath(QStringLiteral("app.json")));
        store = std::make_shared<SyncStore>(*defaults);
        cloud = std::make_shared<FakeSyncCloud>();
        SyncEngine::Parts parts;
        parts.cloud = cloud;
        parts.store = store;
        parts.collections = {&settings, &shortcuts, &snippets};
        engine = std::make_shared<SyncEngine>(std::move(parts));
        service = std::make_unique<SyncService>(engine, SyncService::Seams{&scheduler, &scheduler, nullptr, nullptr});
    }

    void makeGroups()
    {
        SyncSettingsGroups::Options options;
        options.address = QStringLiteral("https://sync.example.org");
        options.user = QStringLiteral("alice");
        options.signIn = [this](QString address, QString user, QString password, QString passphrase) -> QCoro::Task<QString> {
            signIns.append({address, user, password, passphrase});
            co_return QString(signInAnswer); // a copy: co_return moves from a member
        };
        groups = std::make_unique<SyncSettingsGroups>(*service, options);
        groups->resize(560, 600);
        groups->show();
        QApplication::processEvents();
    }

    template <class T = QWidget>
    T* named(const QString& name) const
    {
        QApplication::processEvents();
        const auto all = groups->findChildren<T*>(name);
        for (T* widget : all)
            if (widget->isVisibleTo(groups.get()))
                return widget;
        return nullptr;
    }

    QStringList texts() const
    {
        // A redraw shows its new rows on the next turns of the event loop.
        QApplication::processEvents();
        QApplication::processEvents();
        return vl::test::userTexts(*groups);
    }

    void screenshot(const QString& name)
    {
        QApplication::processEvents();
        groups->resize(560, groups->heightForWidth(560) > 0 ? groups->heightForWidth(560) : groups->sizeHint().height());
        QDir folder(QDir::current().absoluteFilePath(QStringLiteral("screenshots")));
        folder.mkpath(QStringLiteral("."));
        const QString path = folder.filePath(name);
        ASSERT_TRUE(groups->grab().save(path));
        EXPECT_FALSE(QImage(path).isNull());
        for (const QString& text : texts())
            EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
    }

    void turnOn()
    {
        QCoro::waitFor(service->turnOn(false));
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::shared_ptr<SyncStore> store;
    std::shared_ptr<FakeSyncCloud> cloud;
    MemoryCollection settings{QStringLiteral("settings"), QStringLiteral("Settings")};
    MemoryCollection shortcuts{QStringLiteral("shortcuts"), QStringLiteral("Shortcuts")};
    MemoryCollection snippets{QStringLiteral("snippets"), QStringLiteral("Snippets")};
    vl::support::ManualScheduler scheduler;
    std::shared_ptr<SyncEngine> engine;
    std::unique_ptr<SyncService> service;
    std::unique_ptr<SyncSettingsGroups> groups;
    QList<QStringList> signIns;
    QString signInAnswer;
};

} // namespace

TEST_F(SyncSettingsGroupsTest, UnavailableShowsOnlyTheNote)
{
    cloud->available = false;
    defaults->set(SyncStore::kIsOn, vl::platform::DefaultsValue(true));
    service->loadInitialValues();
    makeGroups();
    EXPECT_TRUE(texts().contains(QStringLiteral("Sync isn't available in this build.")));
    EXPECT_EQ(named(QStringLiteral("settings.sync.turnOn")), nullptr);
    EXPECT_EQ(named(QStringLiteral("settings.sync.status")), nullptr);
    screenshot(QStringLiteral("sync_unavailable.png"));
}

TEST_F(SyncSettingsGroupsTest, SignedOutShowsTheSignInForm)
{
    cloud->accountAnswer = SyncAccount::signedOut();
    makeGroups();
    EXPECT_TRUE(texts().contains(QStringLiteral("Sign in to your sync server to sync.")));
    auto* address = named<QLineEdit>(QStringLiteral("settings.sync.address"));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->text(), QStringLiteral("https://sync.example.org"));
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("settings.sync.passphrase"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("settings.sync.password"))->echoMode(), QLineEdit::Password);
    screenshot(QStringLiteral("sync_signed_out.png"));

    named<QLineEdit>(QStringLiteral("settings.sync.password"))->setText(QStringLiteral("pw"));
    named<QLineEdit>(QStringLiteral("settings.sync.passphrase"))->setText(QStringLiteral("phrase"));
    signInAnswer = QStringLiteral("That passphrase does not match your synced data.");
    named<QAbstractButton>(QStringLiteral("settings.sync.signIn"))->click();
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(signIns[0], (QStringList{QStringLiteral("https://sync.example.org"), QStringLiteral("alice"), QStringLiteral("pw"),
                                       QStringLiteral("phrase")}));
    auto* failed = named<QWidget>(QStringLiteral("settings.sync.signInFailed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->property("text").toString(), signInAnswer);
    // Nothing typed secretly survives a redraw.
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("settings.sync.passphrase"))->text(), QString());

    signInAnswer.clear();
    cloud->accountAnswer = SyncAccount::available(QStringLiteral("user-1"));
    named<QAbstractButton>(QStringLiteral("settings.sync.signIn"))->click();
    QApplication::processEvents();
    EXPECT_EQ(service->availability(), SyncService::Availability::off);
    EXPECT_NE(named(QStringLiteral("settings.sync.turnOn")), nullptr);
}

TEST_F(SyncSettingsGroupsTest, OffFormsAndTheirNotes)
{
    cloud->createFailures = {SyncFailure::storageFull()};
    defaults->set(SyncStore::kStopped, vl::platform::DefaultsValue(QStringLiteral("purged")));
    service->loadInitialValues();
    makeGroups();
    named<QAbstractButton>(QStringLiteral("settings.sync.turnOn"))->click();
    QApplication::processEvents();
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Sync turned off because its data was removed from your sync server.")));
    EXPECT_TRUE(shown.contains(
        QStringLiteral("Your sync server's storage is full, so Sync is still off. Free up space, then try again.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Turn On Sync")));
    screenshot(QStringLiteral("sync_off.png"));
}

TEST_F(SyncSettingsGroupsTest, ExistingDataAsksBeforeJoining)
{
    cloud->zoneExists = true;
    makeGroups();
    named<QAbstractButton>(QStringLiteral("settings.sync.turnOn"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(service->isOn());
    auto* button = named<QAbstractButton>(QStringLiteral("settings.sync.turnOn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Turn On Sync…"));
    screenshot(QStringLiteral("sync_join.png"));
    button->click();
    ASSERT_NE(groups->joinConfirmation(), nullptr);
    EXPECT_EQ(groups->joinConfirmation()->windowTitle(), QStringLiteral("Turn On Sync?"));
    // Cancel changes nothing.
    groups->joinConfirmation()->buttons().at(1)->click();
    QApplication::processEvents();
    EXPECT_FALSE(service->isOn());
    named<QAbstractButton>(QStringLiteral("settings.sync.turnOn"))->click();
    for (QAbstractButton* choice : groups->joinConfirmation()->buttons())
        if (choice->text() == QStringLiteral("Turn On Sync"))
            choice->click();
    QApplication::processEvents();
    EXPECT_TRUE(service->isOn());
    EXPECT_EQ(cloud->createCount, 0);
}

TEST_F(SyncSettingsGroupsTest, OnShowsStatusSwitchesAndActions)
{
    turnOn();
    makeGroups();
    EXPECT_EQ(named<QWidget>(QStringLiteral("settings.sync.status"))->property("text").toString(), QStringLiteral("Synced just now"));
    auto* snippetsSwitch = named<QAbstractButton>(QStringLiteral("settings.sync.kind.snippets"));
    ASSERT_NE(snippetsSwitch, nullptr);
    EXPECT_TRUE(snippetsSwitch->isChecked());
    snippetsSwitch->click();
    EXPECT_EQ(defaults->stringArray(SyncStore::kCollectionsOff), QStringList{QStringLiteral("snippets")});
    EXPECT_TRUE(service->isOn());
    screenshot(QStringLiteral("sync_on.png"));

    named<QAbstractButton>(QStringLiteral("settings.sync.delete"))->click();
    ASSERT_NE(groups->deleteConfirmation(), nullptr);
    EXPECT_EQ(groups->deleteConfirmation()->windowTitle(), QStringLiteral("Delete synced data?"));
    for (QAbstractButton* choice : groups->deleteConfirmation()->buttons())
        if (choice->text() == QStringLiteral("Delete"))
            choice->click();
    QApplication::processEvents();
    EXPECT_FALSE(service->isOn());
    EXPECT_FALSE(cloud->zoneExists);
    EXPECT_NE(named(QStringLiteral("settings.sync.turnOn")), nullptr);
}

TEST_F(SyncSettingsGroupsTest, StatusAndCountTexts)
{
    EXPECT_EQ(SyncSettingsGroups::statusText(SyncService::Status::idle), QStringLiteral("Syncing…"));
    EXPECT_EQ(SyncSettingsGroups::statusText(SyncService::Status::unreachable),
              QStringLiteral("Can't reach your sync server. Will try again."));
    EXPECT_EQ(SyncSettingsGroups::heldBackText(1), QStringLiteral("One item is too large to sync, so it stays on this computer."));
    EXPECT_EQ(SyncSettingsGroups::heldBackText(3), QStringLiteral("3 items are too large to sync, so they stay on this computer."));
    EXPECT_EQ(SyncSettingsGroups::notAppliedText({QStringLiteral("Snippets"), QStringLiteral("Shortcuts")}),
              QStringLiteral("Some snippets and shortcuts couldn't be applied on this computer."));
}
