#include "app/install/move_to_applications.h"
#include "app/install/move_to_applications_plan.h"
#include "app/install/move_to_applications_steps.h"
#include "platform/installation/linux/linux_application_installation.h"
#include "platform/installation/simulated_application_installation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using vl::app::ApplicationsInstaller;
using vl::app::ApplicationsMoveOutcome;
using vl::app::ApplicationsMovePlan;
using vl::app::ApplicationsMovePrompt;
using vl::app::ApplicationsMoveRelaunchPlan;
using vl::app::ApplicationsMoveSteps;
using vl::app::DiskImage;
using vl::platform::ApplicationInstallation;
using vl::platform::SimulatedApplicationInstallation;
using Action = ApplicationsMovePlan::Action;

namespace {

// ---- the plan's functions ---------------------------------------------------------------------

TEST(ApplicationsMovePlanTest, InsideApplicationsNeedsTheFolderItselfFollowedByASlash)
{
    struct Row {
        const char* path;
        bool inside;
    };
    const Row rows[] = {
        {"/Applications/Vellumet.app", true},
        {"/Applications/Utilities/Vellumet.app", true},
        {"/Applications/../Applications/Vellumet.app", true},
        {"/ApplicationsOld/Vellumet.app", false},
        {"/Applications", false},
        {"/Users/ann/Applications/Vellumet.app", true},
        {"/Users/ann/Applications Old/Vellumet.app", false},
        {"/Users/ann/Downloads/../Applications/Vellumet.app", true},
        {"/Users/ann/Downloads/Vellumet.app", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(ApplicationsMovePlan::isInsideApplications(QString::fromUtf8(row.path), QStringLiteral("/Users/ann")),
                  row.inside);
    }
}

TEST(ApplicationsMovePlanTest, VersionComponentsAndOrder)
{
    using V = std::vector<qint64>;
    EXPECT_EQ(ApplicationsMovePlan::versionComponents(u"1.2.0"), (V{1, 2, 0}));
    EXPECT_EQ(ApplicationsMovePlan::versionComponents(u"1..+3.-4"), (V{1, 3, -4}));
    EXPECT_EQ(ApplicationsMovePlan::versionComponents(u"1.2a.99999999999999999999"), (V{1, 0, 0}));
    EXPECT_EQ(ApplicationsMovePlan::versionComponents(u""), V{});

    struct Row {
        const char* a;
        const char* b;
        bool older;
    };
    const Row rows[] = {
        {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false}, {"1.9", "1.10", true}, {"1.10", "1.9", false},
        {"", "0.0.1", true},     {"", "0", false},        {"2", "10", true},     {"1.2.3", "1.2.3", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(ApplicationsMovePlan::isOlder(QString::fromUtf8(row.a), QString::fromUtf8(row.b)), row.older);
    }
}

TEST(ApplicationsMovePlanTest, BundleVersionIsTheStringOrNothing)
{
    EXPECT_EQ(ApplicationsMovePlan::bundleVersion(QVariantMap{{QStringLiteral("CFBundleVersion"), QStringLiteral("42")}}),
              QStringLiteral("42"));
    EXPECT_EQ(ApplicationsMovePlan::bundleVersion(QVariantMap{{QStringLiteral("CFBundleVersion"), 42}}), QString());
    EXPECT_EQ(ApplicationsMovePlan::bundleVersion(QVariant(QStringLiteral("42"))), QString());
    EXPECT_EQ(ApplicationsMovePlan::bundleVersion(std::nullopt), QString());
}

TEST(ApplicationsMovePlanTest, AttachedImageIsFoundByItsMountPointAndSkipsIncompleteEntries)
{
    const QVariantMap listing{
        {QStringLiteral("images"),
         QVariantList{
             QVariantMap{{QStringLiteral("image-path"), QStringLiteral("/tmp/other.dmg")}},
             QVariantMap{{QStringLiteral("image-path"), QStringLiteral("/Users/ann/Downloads/Vellumet-2.3.DMG")},
                         {QStringLiteral("system-entities"),
                          QVariantList{QVariantMap{},
                                       QVariantMap{{QStringLiteral("mount-point"), QStringLiteral("/Volumes/Vellumet/")}}}}},
         }}};
    EXPECT_EQ(DiskImage::attached(listing, QStringLiteral("/Volumes/Vellumet")),
              (DiskImage{QStringLiteral("/Volumes/Vellumet"), QStringLiteral("/Users/ann/Downloads/Vellumet-2.3.DMG")}));
    EXPECT_EQ(DiskImage::attached(listing, QStringLiteral("/Volumes/Other")), std::nullopt);
    EXPECT_EQ(DiskImage::attached(QVariantMap{{QStringLiteral("images"), QStringLiteral("none")}},
                                  QStringLiteral("/Volumes/Vellumet")),
              std::nullopt);
    EXPECT_EQ(DiskImage::attached(QVariant(), QStringLiteral("/Volumes/Vellumet")), std::nullopt);
}

// ---- deciding, on real folders ------------------------------------------------------------------

// Public members: the table rows arrange the fixture from lambdas.
class MoveToApplicationsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir->isValid());
        system = std::make_unique<SimulatedApplicationInstallation>(dir->path());
        QDir().mkpath(system->systemApplicationsFolder());
        QDir().mkpath(downloads());
        running = QDir(downloads()).filePath(QStringLiteral("Vellumet.app"));
        system->makeBundle(running, QStringLiteral("1.10"));
        system->runningBundle = running;
    }

    QString home() const { return system->homeFolder(); }
    QString downloads() const { return QDir(home()).filePath(QStringLiteral("Downloads")); }
    QString homeApplications() const { return QDir(home()).filePath(QStringLiteral("Applications")); }
    QString systemDestination() const { return QDir(system->systemApplicationsFolder()).filePath(QStringLiteral("Vellumet.app")); }
    QString homeDestination() const { return QDir(homeApplications()).filePath(QStringLiteral("Vellumet.app")); }

    QString versionAt(const QString& bundle) const
    {
        return ApplicationsMovePlan::bundleVersion(system->bundleInformation(bundle));
    }

    std::optional<ApplicationsMovePlan> decide() { return ApplicationsMovePlan::decide(*system, &runningVersion); }

    void attachImage(const QString& imageFile, const QString& mountPoint)
    {
        system->mountPoints << mountPoint;
        system->diskImages = QVariantMap{
            {QStringLiteral("images"),
             QVariantList{QVariantMap{{QStringLiteral("image-path"), imageFile},
                                      {QStringLiteral("system-entities"),
                                       QVariantList{QVariantMap{{QStringLiteral("mount-point"), mountPoint}}}}}}}};
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SimulatedApplicationInstallation> system;
    QString running;
    QString runningVersion;
};

TEST_F(MoveToApplicationsTest, ThePlanTable)
{
    struct Row {
        const char* name;
        std::function<void(MoveToApplicationsTest&)> arrange;
        bool systemDestination; // else the home folder's
        Action action;
    };
    const Row rows[] = {
        {"nothing installed, /Applications writable", [](auto&) {}, true, Action::install(false)},
        {"/Applications not writable: the home folder's Applications",
         [](auto& t) { t.system->unwritable << t.system->systemApplicationsFolder(); }, false, Action::install(false)},
        {"a copy only in the home folder's Applications is the destination",
         [](auto& t) { t.system->makeBundle(t.homeDestination(), QStringLiteral("1.0")); }, false,
         Action::install(true)},
        {"installed 1.10.0 equals running 1.10: open it",
         [](auto& t) { t.system->makeBundle(t.systemDestination(), QStringLiteral("1.10.0")); }, true,
         Action::openInstalled()},
        {"installed 1.9, running 1.10: replace it",
         [](auto& t) { t.system->makeBundle(t.systemDestination(), QStringLiteral("1.9")); }, true, Action::install(true)},
        {"installed without a readable version is older",
         [](auto& t) { t.system->makeBundle(t.systemDestination(), std::nullopt); }, true, Action::install(true)},
        {"older copy, neither it nor its folder writable",
         [](auto& t) {
             t.system->makeBundle(t.systemDestination(), QStringLiteral("1.0"));
             t.system->unwritable << t.systemDestination() << t.system->systemApplicationsFolder();
         },
         true, Action::cannotInstall()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.arrange(*this);
        const auto plan = decide();
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->source, running);
        EXPECT_EQ(plan->destination, row.systemDestination ? systemDestination() : homeDestination());
        EXPECT_EQ(plan->action, row.action);
        EXPECT_EQ(runningVersion, QStringLiteral("1.10"));
    }
}

TEST_F(MoveToApplicationsTest, NoWritablePlaceMeansNoDestinationAndAManualInstall)
{
    system->unwritable << system->systemApplicationsFolder() << home();
    const auto plan = decide();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->destination, std::nullopt);
    EXPECT_EQ(plan->action, Action::cannotInstall());
    EXPECT_EQ(ApplicationsMovePrompt::alert(*plan).buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(MoveToApplicationsTest, NothingIsOfferedInsideApplicationsOrWhenThePlatformKeepsItInPlace)
{
    system->runningBundle = QDir(system->systemApplicationsFolder()).filePath(QStringLiteral("Tools/Vellumet.app"));
    EXPECT_EQ(decide(), std::nullopt);

    // Translocated, but really inside the home folder's Applications.
    const QString translocated = QDir(dir->path()).filePath(QStringLiteral("private/AppTranslocation/X/d/Vellumet.app"));
    system->runningBundle = translocated;
    system->translocations.insert(translocated, homeDestination());
    EXPECT_EQ(decide(), std::nullopt);

    system->translocations.insert(translocated, running);
    const auto plan = decide();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->source, running);

    system->inPlace = true;
    EXPECT_EQ(decide(), std::nullopt);
}

TEST_F(MoveToApplicationsTest, TheLinuxInstallationIsAlwaysInPlace)
{
    vl::platform::LinuxApplicationInstallation installed;
    EXPECT_TRUE(installed.isApplicationInPlace());
    EXPECT_EQ(ApplicationsMovePlan::decide(installed), std::nullopt);
}

TEST_F(MoveToApplicationsTest, DiskImagesAndTrashingTheSource)
{
    // From Downloads with a writable folder: the source goes to the Trash, and the text says so.
    auto plan = decide();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->trashesSource);
    EXPECT_EQ(plan->diskImage, std::nullopt);
    auto alert = ApplicationsMovePrompt::alert(*plan);
    EXPECT_TRUE(alert.informativeText.endsWith(u" The copy in Downloads goes to the Trash."));
    EXPECT_EQ(alert.checkBox, std::nullopt);

    // Its folder not writable: it stays, and the text has no sentence about the Trash.
    system->unwritable << downloads();
    plan = decide();
    EXPECT_FALSE(plan->trashesSource);
    EXPECT_FALSE(ApplicationsMovePrompt::alert(*plan).informativeText.contains(u"Trash"));
    system->unwritable.clear();

    // Running from the application's own image (case ignored): a disk image and its check box.
    const QString volume = QDir(dir->path()).filePath(QStringLiteral("Volumes/Vellumet"));
    running = QDir(volume).filePath(QStringLiteral("Vellumet.app"));
    system->makeBundle(running, QStringLiteral("1.10"));
    system->runningBundle = running;
    attachImage(QDir(downloads()).filePath(QStringLiteral("Vellumet-2.3.DMG")), volume);
    plan = decide();
    ASSERT_TRUE(plan && plan->diskImage);
    EXPECT_EQ(plan->diskImage->mountPoint, volume);
    EXPECT_FALSE(plan->trashesSource);
    EXPECT_EQ(ApplicationsMovePrompt::alert(*plan).checkBox, ApplicationsMovePrompt::moveDiskImageToTrash);

    // Another image, or a listing that cannot be had: no disk image.
    attachImage(QDir(downloads()).filePath(QStringLiteral("Installer.dmg")), volume);
    EXPECT_EQ(decide()->diskImage, std::nullopt);
    system->diskImages.reset();
    EXPECT_EQ(decide()->diskImage, std::nullopt);
}

TEST(ApplicationsMovePromptTest, QuestionTexts)
{
    ApplicationsMovePlan plan;
    plan.destination = QStringLiteral("/Applications/Vellumet.app");
    plan.action = Action::install(true);
    plan.trashesSource = true;
    auto alert = ApplicationsMovePrompt::alert(plan);
    EXPECT_EQ(alert.message, QStringLiteral("Move Vellumet to your Applications folder?"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Vellumet needs to run from Applications to install updates and keep the permissions you "
                             "give it. This replaces the older Vellumet there. The copy in Downloads goes to the Trash."));
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Move to Applications"), QStringLiteral("Not Now")}));

    plan.action = Action::openInstalled();
    alert = ApplicationsMovePrompt::alert(plan);
    EXPECT_EQ(alert.message, QStringLiteral("Vellumet is already in your Applications folder"));
    EXPECT_EQ(alert.buttons.front(), QStringLiteral("Open Vellumet"));
}

// ---- carrying out ---------------------------------------------------------------------------------

class FakePresenter final : public ApplicationsMovePrompt::Presenting {
public:
    void activate() override { ++activations; }
    ApplicationsMovePrompt::Answer ask(const ApplicationsMovePrompt::Alert& alert) override
    {
        alerts.push_back(alert);
        const auto answer = answers.empty() ? ApplicationsMovePrompt::Answer{0, true} : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
    void showMovingPanel() override { events << QStringLiteral("show panel"); }
    void hideMovingPanel() override { events << QStringLiteral("hide panel"); }

    int activations = 0;
    std::vector<ApplicationsMovePrompt::Alert> alerts;
    std::vector<ApplicationsMovePrompt::Answer> answers;
    QStringList events;
};

class CarryingOutTest : public MoveToApplicationsTest {
public:
    ApplicationsMovePrompt::Result offer()
    {
        return ApplicationsMovePrompt::offer(true, *system, presenter,
                                             [this] { return ApplicationsMoveSteps::live(*system); });
    }

    FakePresenter presenter;
};

TEST_F(CarryingOutTest, AnAcceptedInstallMovesTrashesTheSourceAndRelaunches)
{
    const auto result = offer();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(versionAt(systemDestination()), QStringLiteral("1.10"));
    EXPECT_FALSE(QFileInfo::exists(running));
    ASSERT_EQ(system->trash().entries().size(), 1);
    EXPECT_EQ(system->trash().entries().front().originalPath, running);
    EXPECT_EQ(system->quarantineRemovals.size(), 1);
    EXPECT_EQ(presenter.events, (QStringList{QStringLiteral("show panel"), QStringLiteral("hide panel")}));
    EXPECT_EQ(presenter.alerts.size(), 1u) << "no alert after a successful move";
    ASSERT_EQ(system->detachedStarts.size(), 1);
    const auto& helper = system->detachedStarts.front();
    EXPECT_EQ(helper.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(helper.arguments.mid(2), (QStringList{QStringLiteral("vellumet-move"), QStringLiteral("4242"),
                                                    systemDestination(), QString()}));
    // The staging folder is gone.
    EXPECT_TRUE(QDir(QDir(dir->path()).filePath(QStringLiteral("ItemReplacement"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(CarryingOutTest, NotNowMovesNothingAndLaunchingGoesOn)
{
    presenter.answers = {{1, true}};
    EXPECT_EQ(offer().exitStatus, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(systemDestination()));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(system->detachedStarts.isEmpty());
    EXPECT_TRUE(presenter.events.isEmpty());
}

TEST_F(CarryingOutTest, CannotInstallAlertsAndLaunchingGoesOn)
{
    system->makeBundle(systemDestination(), QStringLiteral("1.0"));
    system->unwritable << systemDestination() << system->systemApplicationsFolder();
    EXPECT_EQ(offer().exitStatus, std::nullopt);
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts.front().message, QStringLiteral("Drag Vellumet into your Applications folder"));
    EXPECT_EQ(versionAt(systemDestination()), QStringLiteral("1.0"));
}

TEST_F(CarryingOutTest, AFailedMoveAlertsAndExitsWithANonZeroStatus)
{
    struct Row {
        const char* name;
        std::function<void(CarryingOutTest&)> arrange;
        ApplicationsMoveOutcome outcome;
        const char* message;
    };
    const Row rows[] = {
        {"the copy fails", [](auto& t) { t.system->failingCopies << t.running; }, ApplicationsMoveOutcome::couldNotMove,
         "Vellumet couldn't move itself"},
        {"the installed copy does not quit",
         [](auto& t) {
             t.system->makeBundle(t.systemDestination(), QStringLiteral("1.0"));
             t.system->copies = {{77, t.systemDestination()}};
             t.system->ignoresTermination << 77;
         },
         ApplicationsMoveOutcome::stillOpen, "Quit the open Vellumet first"},
        {"the relaunch process does not start", [](auto& t) { t.system->refusesDetachedStarts = true; },
         ApplicationsMoveOutcome::relaunchFailed, "Vellumet is in your Applications folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        presenter = FakePresenter{};
        row.arrange(*this);
        const auto result = offer();
        EXPECT_EQ(result.exitStatus, int(row.outcome));
        EXPECT_NE(result.exitStatus, 0);
        ASSERT_EQ(presenter.alerts.size(), 2u);
        EXPECT_EQ(presenter.alerts.back().message, QString::fromUtf8(row.message));
        EXPECT_TRUE(QFileInfo::exists(running)) << "the source stays after a failure";
    }
}

TEST_F(CarryingOutTest, QuittingTheInstalledCopyWaitsAndLeavesOtherCopiesAlone)
{
    system->makeBundle(systemDestination(), QStringLiteral("1.0"));
    system->copies = {{77, systemDestination()}, {78, QStringLiteral("/elsewhere/Vellumet.app")}, {4242, running}};
    EXPECT_EQ(offer().exitStatus, 0);
    EXPECT_EQ(system->terminationRequests, QList<qint64>{77});
    EXPECT_EQ(system->pumps, 1);
    EXPECT_EQ(versionAt(systemDestination()), QStringLiteral("1.10"));
    // The old copy went to the Trash as well as the source.
    EXPECT_EQ(system->trash().entries().size(), 2);
}

TEST_F(CarryingOutTest, AStillOpenCopyIsGivenThirtySeconds)
{
    system->makeBundle(systemDestination(), QStringLiteral("1.0"));
    system->copies = {{77, systemDestination()}};
    system->ignoresTermination << 77;
    EXPECT_EQ(offer().exitStatus, int(ApplicationsMoveOutcome::stillOpen));
    EXPECT_EQ(system->elapsed(), ApplicationsMoveSteps::quitTimeout);
    EXPECT_EQ(versionAt(systemDestination()), QStringLiteral("1.0"));
    EXPECT_TRUE(QDir(QDir(dir->path()).filePath(QStringLiteral("ItemReplacement"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << "the staged copy is discarded";
}

TEST_F(CarryingOutTest, AnUpdateThatInstalledANewerBuildMeanwhileIsKept)
{
    system->makeBundle(systemDestination(), QStringLiteral("1.0"));
    // The update job runs for two checks, and then the installed copy is newer.
    system->processResults.insert(QStringLiteral("/bin/launchctl"),
                                  {true, 0, QByteArray("app.vellumet-updater = {\n\tpid = 812\n}\n")});
    ApplicationsMoveSteps steps = ApplicationsMoveSteps::live(*system);
    auto wait = steps.waitForUpdater;
    steps.waitForUpdater = [this, wait] {
        wait();
        system->makeBundle(systemDestination(), QStringLiteral("2.0"));
    };
    auto plan = decide();
    ASSERT_TRUE(plan);
    EXPECT_EQ(ApplicationsMoveSteps::run(*plan, runningVersion, false, steps), ApplicationsMoveOutcome::moved);
    EXPECT_EQ(versionAt(systemDestination()), QStringLiteral("2.0"));
    EXPECT_EQ(system->elapsed(), ApplicationsMoveSteps::updaterTimeout) << "waits at most a minute";
    EXPECT_FALSE(QFileInfo::exists(running)) << "the source is still trashed";
    const auto launchctl = system->runs.back();
    EXPECT_EQ(launchctl.arguments, (QStringList{QStringLiteral("print"), QStringLiteral("gui/501/app.vellumet-updater")}));
}

TEST(ApplicationsMoveStepsTest, RunningJobNeedsSuccessAndATabbedPidLine)
{
    EXPECT_TRUE(ApplicationsMoveSteps::showsRunningJob(true, 0, "job = {\n\n\tpid = 12\n}"));
    EXPECT_FALSE(ApplicationsMoveSteps::showsRunningJob(true, 0, "job = {\n  pid = 12\n}"));
    EXPECT_FALSE(ApplicationsMoveSteps::showsRunningJob(true, 1, "\tpid = 12\n"));
    EXPECT_FALSE(ApplicationsMoveSteps::showsRunningJob(false, 0, "\tpid = 12\n"));
    EXPECT_TRUE(ApplicationsMoveSteps::showsRunningJob(true, 0, "\xff\xfe\n\tpid = 1"));
}

TEST_F(CarryingOutTest, OpenInstalledFromADiskImageWithTheBoxUnticked)
{
    system->makeBundle(systemDestination(), QStringLiteral("1.10"));
    const QString volume = QDir(dir->path()).filePath(QStringLiteral("Volumes/Vellumet"));
    running = QDir(volume).filePath(QStringLiteral("Vellumet.app"));
    system->makeBundle(running, QStringLiteral("1.10"));
    system->runningBundle = running;
    const QString image = QDir(downloads()).filePath(QStringLiteral("vellumet-1.10.dmg"));
    QFile(image).open(QIODevice::WriteOnly);
    attachImage(image, volume);
    presenter.answers = {{0, false}};

    EXPECT_EQ(offer().exitStatus, 0);
    EXPECT_TRUE(presenter.events.isEmpty()) << "no moving panel for opening";
    ASSERT_EQ(system->detachedStarts.size(), 1);
    EXPECT_EQ(system->detachedStarts.front().arguments.mid(4), (QStringList{systemDestination(), volume}));
    EXPECT_TRUE(QFileInfo::exists(image));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(system->trash().entries().isEmpty());
}

TEST_F(CarryingOutTest, ATickedBoxTrashesTheImage)
{
    system->makeBundle(systemDestination(), QStringLiteral("1.10"));
    const QString volume = QDir(dir->path()).filePath(QStringLiteral("Volumes/Vellumet"));
    running = QDir(volume).filePath(QStringLiteral("Vellumet.app"));
    system->makeBundle(running, QStringLiteral("1.10"));
    system->runningBundle = running;
    const QString image = QDir(downloads()).filePath(QStringLiteral("vellumet-1.10.dmg"));
    QFile(image).open(QIODevice::WriteOnly);
    attachImage(image, volume);

    EXPECT_EQ(offer().exitStatus, 0);
    EXPECT_FALSE(QFileInfo::exists(image));
}

// ---- swapping on real folders ---------------------------------------------------------------------

class SwapTest : public MoveToApplicationsTest {
protected:
    void SetUp() override
    {
        MoveToApplicationsTest::SetUp();
        installer = std::make_unique<ApplicationsInstaller>(*system);
    }
    QString stage()
    {
        ApplicationsMovePlan plan;
        plan.source = running;
        return installer->stage(plan, systemDestination());
    }
    QString aside(const QString& name) const { return QDir(system->systemApplicationsFolder()).filePath(name); }

    std::unique_ptr<ApplicationsInstaller> installer;
};

TEST_F(SwapTest, AnOldCopyThatCannotBeTrashedIsSetAside)
{
    system->makeBundle(systemDestination(), QStringLiteral("1.0"));
    system->makeBundle(aside(QStringLiteral("Vellumet (previous).app")), QStringLiteral("0.9"));
    const QString staged = stage();
    const QString previous = QDir(QFileInfo(staged).path()).filePath(QStringLiteral("Previous Vellumet.app"));
    system->failingTrash << previous;
    installer->swap(staged, systemDestination());
    EXPECT_EQ(versionAt(systemDestination()), QStringLiteral("1.10"));
    EXPECT_EQ(versionAt(aside(QStringLiteral("Vellumet (previous 2).app"))), QStringLiteral("1.0"));
    EXPECT_EQ(versionAt(aside(QStringLiteral("Vellumet (previous).app"))), QStringLiteral("0.9"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(staged).path())) << "the staging folder is removed";
}

TEST_F(SwapTest, AFailedSwapPutsTheOldCopyBackOrBesideIt)
{
    system->makeBundle(systemDestination(), QStringLiteral("1.0"));
    QString staged = stage();
    // Moving the new copy in fails: the old copy goes back.
    system->failingMovesFrom << staged;
    EXPECT_THROW(installer->swap(staged, systemDestination()), ApplicationsMoveSteps::Failure);
    EXPECT_EQ(versionAt(systemDestination()), QStringLiteral("1.0"));
    installer->discard(staged);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(staged).path()));

    // When it cannot go back either, it is set aside beside the destination.
    staged = stage();
    system->failingMovesTo << systemDestination();
    EXPECT_THROW(installer->swap(staged, systemDestination()), ApplicationsMoveSteps::Failure);
    EXPECT_FALSE(QFileInfo::exists(systemDestination()));
    EXPECT_EQ(versionAt(aside(QStringLiteral("Vellumet (previous).app"))), QStringLiteral("1.0"));
}

// ---- the relaunch script against real processes -------------------------------------------------

class RelaunchScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Stand-ins for the open and disk-image tools: they append what they were asked to a log.
        openTool = writeTool(QStringLiteral("open"), QStringLiteral("echo \"open $1\" >> '%1'\n").arg(log()));
        detachTool = writeTool(QStringLiteral("hdiutil"),
                               QStringLiteral("echo \"$1 $2 $3\" >> '%1'\nexit \"${DETACH_STATUS:-0}\"\n").arg(log()));
    }

    QString log() const { return dir.filePath(QStringLiteral("log")); }
    QString writeTool(const QString& name, const QString& body)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QStringList logLines() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The identifier of a process that has ended (and been reaped).
    static qint64 endedProcess()
    {
        QProcess process;
        process.start(QStringLiteral("/bin/true"));
        EXPECT_TRUE(process.waitForStarted());
        const qint64 pid = process.processId();
        EXPECT_TRUE(process.waitForFinished());
        EXPECT_GT(pid, 0);
        return pid;
    }

    // Runs the relaunch script for the process and waits for its end; its exit status.
    int runScript(qint64 pid, const std::optional<QString>& mountPoint, const ApplicationsMoveRelaunchPlan::Timing& timing,
                  const std::function<void()>& whileWaiting = {})
    {
        const auto plan = ApplicationsMoveRelaunchPlan::make(pid, QStringLiteral("/Applications/Vellumet's.app"),
                                                             mountPoint, openTool, detachTool, timing);
        QProcess script;
        script.setProcessEnvironment(environment);
        script.start(plan.executable, plan.arguments);
        EXPECT_TRUE(script.waitForStarted());
        if (whileWaiting)
            whileWaiting();
        EXPECT_TRUE(script.waitForFinished(20'000));
        return script.exitCode();
    }

    QTemporaryDir dir;
    QString openTool;
    QString detachTool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(RelaunchScriptTest, WaitsForTheProcessThenOpensAndDetaches)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    ApplicationsMoveRelaunchPlan::Timing timing;
    timing.checkInterval = QStringLiteral("0.05");
    const int status = runScript(sleeper.processId(), QStringLiteral("/Volumes/Vellumet 1"), timing, [&] {
        // The child lives for half a minute: the script can only end through the kill.
        sleeper.kill();
        sleeper.waitForFinished();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("open /Applications/Vellumet's.app"),
                                       QStringLiteral("detach /Volumes/Vellumet 1 -quiet")}));
}

TEST_F(RelaunchScriptTest, WithoutADiskImageItExitsRightAfterOpening)
{
    EXPECT_EQ(runScript(endedProcess(), std::nullopt, {}), 0);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("open /Applications/Vellumet's.app")});
}

TEST_F(RelaunchScriptTest, GivesUpWithoutOpeningWhenTheProcessDoesNotEnd)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    ApplicationsMoveRelaunchPlan::Timing timing;
    timing.processChecks = 3;
    timing.checkInterval = QStringLiteral("0.01");
    EXPECT_EQ(runScript(sleeper.processId(), QStringLiteral("/Volumes/Vellumet"), timing), 1);
    EXPECT_TRUE(logLines().isEmpty());
    sleeper.kill();
    sleeper.waitForFinished();
}

TEST_F(RelaunchScriptTest, DetachIsTriedFiveTimes)
{
    environment.insert(QStringLiteral("DETACH_STATUS"), QStringLiteral("1"));
    ApplicationsMoveRelaunchPlan::Timing timing;
    timing.detachPause = QStringLiteral("0");
    EXPECT_EQ(runScript(endedProcess(), QStringLiteral("/Volumes/Vellumet"), timing), 0);
    EXPECT_EQ(logLines().size(), 6);
}

TEST(RelaunchPlanTest, LivePlanIsShellWithTheScriptAndItsArguments)
{
    const auto plan = ApplicationsMoveRelaunchPlan::make(12, QStringLiteral("/Applications/Vellumet.app"), std::nullopt,
                                                         QStringLiteral("/usr/bin/open"), QStringLiteral("/usr/bin/hdiutil"));
    EXPECT_EQ(plan.executable, QStringLiteral("/bin/sh"));
    ASSERT_EQ(plan.arguments.size(), 6);
    EXPECT_EQ(plan.arguments[0], QStringLiteral("-c"));
    EXPECT_TRUE(plan.arguments[1].contains(u"-ge 150"));
    EXPECT_TRUE(plan.arguments[1].contains(u"sleep 0.1"));
    EXPECT_TRUE(plan.arguments[1].contains(u"'/usr/bin/open' \"$2\""));
    EXPECT_EQ(plan.arguments.mid(2), (QStringList{QStringLiteral("vellumet-move"), QStringLiteral("12"),
                                                  QStringLiteral("/Applications/Vellumet.app"), QString()}));
    ApplicationsMoveRelaunchPlan::Timing unsafe;
    unsafe.checkInterval = QStringLiteral("1; rm -rf /");
    EXPECT_DEATH(ApplicationsMoveRelaunchPlan::script(QStringLiteral("o"), QStringLiteral("h"), unsafe), "plain numbers");
}

} // namespace
