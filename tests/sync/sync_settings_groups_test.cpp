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
#include <QPushButton>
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
        parts.now = [this] { return scheduler.now(); };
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
            if (auto gate = std::exchange(signInGate, nullptr))
                co_await gate();
            co_return QString(signInAnswer); // a copy: co_return moves from a member
        };
        if (unavailableNote)
            options.unavailableNote = *unavailableNote;
        options.passphraseMismatch = [this] { return mismatch; };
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

    // Draws the groups at the width of the Account page into <build>/screenshots, and checks that
    // no text they show speaks of a Mac.
    void screenshot(const QString& name) { screenshotOf(*groups, name); }
    void screenshotOf(QWidget& widget, const QString& name)
    {
        QApplication::processEvents();
        QApplication::processEvents();
        if (&widget == groups.get())
            groups->resize(560, groups->heightForWidth(560) > 0 ? groups->heightForWidth(560) : groups->sizeHint().height());
        const QString path = vl::test::screenshotPath(QStringLiteral("sync_settings_") + name);
        ASSERT_TRUE(widget.grab().save(path));
        EXPECT_FALSE(QImage(path).isNull());
        for (const QString& text : vl::test::userTexts(widget))
            EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
    }

    QString textOf(const QString& name) const
    {
        QWidget* widget = named(name);
        return widget ? widget->property("text").toString() : QStringLiteral("<none>");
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
    // Awaited inside the next sign-in, to hold it open.
    std::function<QCoro::Task<void>()> signInGate;
    std::optional<QString> unavailableNote;
    bool mismatch = false;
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
    screenshot(QStringLiteral("unavailable_build"));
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
    screenshot(QStringLiteral("signed_out"));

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
    screenshot(QStringLiteral("off_purged_storage_full"));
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
    screenshot(QStringLiteral("off_join"));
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
    screenshot(QStringLiteral("on_synced"));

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

TEST_F(SyncSettingsGroupsTest, WithoutAKeyringTheNoteSaysSo)
{
    cloud->available = false;
    unavailableNote = QStringLiteral("Sync needs the desktop's keyring.");
    makeGroups();
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.note")), QStringLiteral("Sync needs the desktop's keyring."));
    EXPECT_FALSE(texts().contains(QStringLiteral("Sync isn't available in this build.")));
    EXPECT_EQ(named(QStringLiteral("settings.sync.address")), nullptr);
    EXPECT_EQ(named(QStringLiteral("settings.sync.turnOn")), nullptr);
    screenshot(QStringLiteral("unavailable_keyring"));
}

TEST_F(SyncSettingsGroupsTest, SignInWhileUnderWayAndItsFailures)
{
    cloud->accountAnswer = SyncAccount::signedOut();
    makeGroups();
    EXPECT_EQ(named(QStringLiteral("settings.sync.passphraseMismatch")), nullptr);
    const QStringList labels = texts();
    for (const char* label : {"Server address", "User name", "Password", "Sync passphrase", "Sign In"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;

    // While the server is asked, the button waits.
    signInGate = [this]() -> QCoro::Task<void> { co_await scheduler.sleep(std::chrono::seconds(1)); };
    signInAnswer = QStringLiteral("The user name or password is not right.");
    named<QLineEdit>(QStringLiteral("settings.sync.password"))->setText(QStringLiteral("wrong"));
    named<QAbstractButton>(QStringLiteral("settings.sync.signIn"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(named<QAbstractButton>(QStringLiteral("settings.sync.signIn"))->isEnabled());
    screenshot(QStringLiteral("signed_out_signing_in"));
    scheduler.advance(std::chrono::seconds(1));
    QApplication::processEvents();
    EXPECT_TRUE(named<QAbstractButton>(QStringLiteral("settings.sync.signIn"))->isEnabled());
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.signInFailed")), signInAnswer);
    // What was typed in the open fields stays for the next try.
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("settings.sync.user"))->text(), QStringLiteral("alice"));
    screenshot(QStringLiteral("signed_out_wrong_password"));

    // Signed in, then a pass finds data made with another passphrase: the account reads signed
    // out, and the form names the passphrase above its fields.
    signInAnswer.clear();
    cloud->accountAnswer = SyncAccount::available(QStringLiteral("user-1"));
    named<QAbstractButton>(QStringLiteral("settings.sync.signIn"))->click();
    QApplication::processEvents();
    ASSERT_EQ(service->availability(), SyncService::Availability::off);
    mismatch = true;
    cloud->accountAnswer = SyncAccount::signedOut();
    QCoro::waitFor(service->refreshAccount());
    QApplication::processEvents();
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.passphraseMismatch")),
              QStringLiteral("The sync passphrase does not match the data on your sync server."));
    EXPECT_EQ(named(QStringLiteral("settings.sync.signInFailed")), nullptr);
    screenshot(QStringLiteral("signed_out_passphrase_mismatch"));
}

TEST_F(SyncSettingsGroupsTest, OffNotesForEveryStopAndTurnOnFailure)
{
    struct Case {
        const char* stored;
        const char* stoppedText;
    };
    const Case stops[] = {
        {"deleted", "Sync turned off because its data was deleted on another computer."},
        {"purged", "Sync turned off because its data was removed from your sync server."},
        {"account", "Sync turned off because this computer now uses a different account on your sync server."},
    };
    for (const Case& stop : stops) {
        SCOPED_TRACE(stop.stored);
        defaults->set(SyncStore::kStopped, vl::platform::DefaultsValue(QString::fromUtf8(stop.stored)));
        service->loadInitialValues();
        makeGroups();
        EXPECT_EQ(textOf(QStringLiteral("settings.sync.stopped")), QString::fromUtf8(stop.stoppedText));
        EXPECT_EQ(named(QStringLiteral("settings.sync.turnOnFailed")), nullptr);
    }
    // A server that cannot be reached leaves sync off with its note under the stop reason.
    cloud->zoneFailures = {SyncFailure::unreachable()};
    named<QAbstractButton>(QStringLiteral("settings.sync.turnOn"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(service->isOn());
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.turnOnFailed")),
              QStringLiteral("Couldn't reach your sync server, so Sync is still off. Try again in a moment."));
    screenshot(QStringLiteral("off_other_account_unreachable"));
}

TEST_F(SyncSettingsGroupsTest, FreshOffForm)
{
    makeGroups();
    EXPECT_EQ(named(QStringLiteral("settings.sync.stopped")), nullptr);
    EXPECT_EQ(named(QStringLiteral("settings.sync.turnOnFailed")), nullptr);
    EXPECT_EQ(named<QAbstractButton>(QStringLiteral("settings.sync.turnOn"))->text(), QStringLiteral("Turn On Sync"));
    screenshot(QStringLiteral("off"));
}

TEST_F(SyncSettingsGroupsTest, TheConfirmationsAsTheyShow)
{
    cloud->zoneExists = true;
    makeGroups();
    named<QAbstractButton>(QStringLiteral("settings.sync.turnOn"))->click();
    QApplication::processEvents();
    named<QAbstractButton>(QStringLiteral("settings.sync.turnOn"))->click();
    QMessageBox* join = groups->joinConfirmation();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->text(), QStringLiteral("Turn On Sync?"));
    EXPECT_EQ(join->informativeText(), QStringLiteral("Your sync server already holds synced settings. This computer's settings and "
                                           "shortcuts will be replaced by them. Its snippets are kept and added to yours."));
    QStringList choices;
    for (QAbstractButton* choice : join->buttons())
        choices << choice->text();
    EXPECT_EQ(choices, (QStringList{QStringLiteral("Turn On Sync"), QStringLiteral("Cancel")}));
    screenshotOf(*join, QStringLiteral("join_confirmation"));
    for (QAbstractButton* choice : join->buttons())
        if (choice->text() == QStringLiteral("Turn On Sync"))
            choice->click();
    QApplication::processEvents();
    ASSERT_TRUE(service->isOn());

    named<QAbstractButton>(QStringLiteral("settings.sync.delete"))->click();
    QMessageBox* remove = groups->deleteConfirmation();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Delete synced data?"));
    EXPECT_EQ(remove->defaultButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(remove->informativeText(), QStringLiteral("This removes your synced data from your sync server. Every computer keeps its "
                                             "own copy and stops syncing."));
    screenshotOf(*remove, QStringLiteral("delete_confirmation"));
    for (QAbstractButton* choice : remove->buttons())
        if (choice->text() == QStringLiteral("Cancel"))
            choice->click();
    QApplication::processEvents();
    EXPECT_TRUE(service->isOn());
    EXPECT_TRUE(cloud->zoneExists);
}

TEST_F(SyncSettingsGroupsTest, OnWhileTheFirstPassRunsTheActionsWait)
{
    cloud->fetchGate = [this]() -> QCoro::Task<void> { co_await scheduler.sleep(std::chrono::seconds(1)); };
    makeGroups();
    named<QAbstractButton>(QStringLiteral("settings.sync.turnOn"))->click();
    QApplication::processEvents();
    ASSERT_TRUE(service->isOn());
    ASSERT_TRUE(service->isBusy());
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.status")), QStringLiteral("Syncing…"));
    EXPECT_FALSE(named(QStringLiteral("settings.sync.turnOff"))->isEnabled());
    EXPECT_FALSE(named(QStringLiteral("settings.sync.delete"))->isEnabled());
    EXPECT_TRUE(named(QStringLiteral("settings.sync.kind.settings"))->isEnabled());
    screenshot(QStringLiteral("on_syncing"));
    scheduler.advance(std::chrono::seconds(1));
    QApplication::processEvents();
    EXPECT_FALSE(service->isBusy());
    EXPECT_TRUE(named(QStringLiteral("settings.sync.turnOff"))->isEnabled());
}

TEST_F(SyncSettingsGroupsTest, OnWithHeldBackAndNotAppliedItems)
{
    turnOn();
    // Three values over what the server takes, and received settings that cannot be applied.
    for (const char* key : {"a", "b", "c"})
        snippets.values[QString::fromUtf8(key)] = SyncValue::string(QString(1000000, QChar(u'x')));
    settings.failsApply = true;
    cloud->put(QStringLiteral("settings"), QStringLiteral("k"), SyncValue::number(1));
    QCoro::waitFor(service->runPass(false));
    // Unreachable, and again at the pass the page runs when it is shown.
    cloud->fetchFailures = {SyncFailure::unreachable(), SyncFailure::unreachable()};
    QCoro::waitFor(service->runPass(false));
    makeGroups();
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.status")), QStringLiteral("Can't reach your sync server. Will try again."));
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.heldBack")),
              QStringLiteral("3 items are too large to sync, so they stay on this computer."));
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.notApplied")), QStringLiteral("Some settings couldn't be applied on this computer."));
    screenshot(QStringLiteral("on_unreachable_held_back_not_applied"));

    // Back in reach: the settings apply at their retry, and two of the three shrink and go.
    settings.failsApply = false;
    snippets.values[QStringLiteral("b")] = SyncValue::string(QStringLiteral("small"));
    snippets.values[QStringLiteral("c")] = SyncValue::string(QStringLiteral("small"));
    scheduler.advance(std::chrono::minutes(2));
    QCoro::waitFor(service->runPass(false));
    EXPECT_EQ(service->status(), SyncService::Status::synced);
    // Then the server's storage fills up.
    cloud->sendFailures = {SyncFailure::storageFull()};
    snippets.values[QStringLiteral("d")] = SyncValue::string(QStringLiteral("small"));
    QCoro::waitFor(service->runPass(false));
    QApplication::processEvents();
    EXPECT_EQ(service->status(), SyncService::Status::storageFull);
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.status")),
              QStringLiteral("Your sync server's storage is full. Sync starts again once there's room."));
    EXPECT_EQ(textOf(QStringLiteral("settings.sync.heldBack")),
              QStringLiteral("One item is too large to sync, so it stays on this computer."));
    EXPECT_EQ(named(QStringLiteral("settings.sync.notApplied")), nullptr);
    screenshot(QStringLiteral("on_storage_full"));
}
