#include "foundation/dock_settings.h"
#include "platform/user_defaults.h"
#include "platform/workspace/simulated_workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <system_error>

using vl::foundation::DockProcessControl;
using vl::foundation::DockSettingsError;
using vl::foundation::SystemDockSettings;
using vl::foundation::WorkspaceDockProcessControl;
using vl::platform::DefaultsValue;
using vl::platform::ProcessId;
using vl::platform::UserDefaults;
using ::testing::ElementsAre;
using ::testing::Return;

namespace {

const QString kDomain = QStringLiteral("com.apple.dock");
const QString kKey = QStringLiteral("appswitcher-all-displays");

class DockSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath(kDomain + QStringLiteral(".json")); }

    QTemporaryDir dir;
};

struct StoredCase {
    const char* name;
    std::optional<DefaultsValue> stored;
    std::optional<bool> expected;
};

class DockSettingsReadTest : public DockSettingsTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(DockSettingsReadTest, ReadsOnlyBooleans)
{
    UserDefaults store(path());
    if (GetParam().stored)
        store.set(kKey, *GetParam().stored);
    SystemDockSettings settings(kDomain, store);
    EXPECT_EQ(settings.readValue(kKey), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, DockSettingsReadTest,
                         ::testing::Values(StoredCase{"absent", std::nullopt, std::nullopt},
                                           StoredCase{"true", DefaultsValue(true), true},
                                           StoredCase{"false", DefaultsValue(false), false},
                                           StoredCase{"text", DefaultsValue(QStringLiteral("true")), std::nullopt},
                                           StoredCase{"data", DefaultsValue(QByteArray("1")), std::nullopt},
                                           StoredCase{"zero", DefaultsValue(0), false},
                                           StoredCase{"one", DefaultsValue(1), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DockSettingsTest, WriteBoolPersistsAndNoneRemovesTheKey)
{
    {
        UserDefaults store(path());
        SystemDockSettings settings(kDomain, store);
        settings.writeBool(true, kKey);
        settings.writeBool(false, QStringLiteral("other"));
    }
    {
        UserDefaults reopened(path());
        EXPECT_EQ(reopened.strictBool(kKey), true);
        EXPECT_EQ(reopened.strictBool(QStringLiteral("other")), false);
        SystemDockSettings settings(kDomain, reopened);
        settings.writeBool(std::nullopt, kKey);
        EXPECT_EQ(settings.readValue(kKey), std::nullopt);
    }
    UserDefaults reopened(path());
    EXPECT_FALSE(reopened.contains(kKey));
    EXPECT_TRUE(reopened.contains(QStringLiteral("other")));
}

TEST_F(DockSettingsTest, FailedWriteIsUnsynchronizedAndKeepsTheValueInMemory)
{
    // A file stands where the domain's folder must be.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults store(dir.filePath(QStringLiteral("blocker/com.apple.dock.json")));
    SystemDockSettings settings(kDomain, store);

    try {
        settings.writeBool(true, kKey);
        FAIL() << "writeBool succeeded without a place to write";
    } catch (const DockSettingsError& error) {
        EXPECT_EQ(error.errorCase(), DockSettingsError::Case::unsynchronized);
    }
    EXPECT_EQ(settings.readValue(kKey), true);
}

TEST_F(DockSettingsTest, SharedDomainIsTheDockDomainOfTheUserDefaults)
{
    // Shared instances opened by an earlier test (or repetition) belong to another folder.
    UserDefaults::resetSharedInstances();
    UserDefaults::setConfigFolderOverride(dir.path());
    {
        SystemDockSettings settings(kDomain);
        EXPECT_EQ(settings.domain(), kDomain);
        settings.writeBool(true, kKey);
        EXPECT_EQ(UserDefaults::domain(kDomain).strictBool(kKey), true);
        // Nothing to restart on this desktop.
        EXPECT_NO_THROW(settings.restartDock());
    }
    UserDefaults::resetSharedInstances();
    UserDefaults::setConfigFolderOverride(QString());
    // Held for the session only: nothing of the Dock becomes a file in the user's folder.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

class FakeDockProcesses : public DockProcessControl {
public:
    MOCK_METHOD(QList<ProcessId>, processes, (const QString& bundleIdentifier), (override));
    MOCK_METHOD(std::optional<int>, terminate, (ProcessId pid), (override));
};

class DockRestartTest : public DockSettingsTest {
protected:
    void SetUp() override
    {
        DockSettingsTest::SetUp();
        store = std::make_unique<UserDefaults>(path());
        processes = std::make_shared<::testing::StrictMock<FakeDockProcesses>>();
        settings = std::make_unique<SystemDockSettings>(kDomain, *store, processes);
    }

    std::unique_ptr<UserDefaults> store;
    std::shared_ptr<::testing::StrictMock<FakeDockProcesses>> processes;
    std::unique_ptr<SystemDockSettings> settings;
};

TEST_F(DockRestartTest, SignalsEveryDockProcessInOrder)
{
    ::testing::InSequence order;
    EXPECT_CALL(*processes, processes(kDomain)).WillOnce(Return(QList<ProcessId>{41, 42}));
    EXPECT_CALL(*processes, terminate(41)).WillOnce(Return(std::nullopt));
    EXPECT_CALL(*processes, terminate(42)).WillOnce(Return(std::nullopt));
    EXPECT_NO_THROW(settings->restartDock());
}

TEST_F(DockRestartTest, NoDockProcessIsDockNotRunning)
{
    EXPECT_CALL(*processes, processes(kDomain)).WillOnce(Return(QList<ProcessId>{}));
    try {
        settings->restartDock();
        FAIL() << "restartDock succeeded without a Dock";
    } catch (const DockSettingsError& error) {
        EXPECT_EQ(error.errorCase(), DockSettingsError::Case::dockNotRunning);
    }
}

struct RefusalCase {
    int errnoValue;
    int reported;
};

class DockRestartRefusalTest : public DockRestartTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DockRestartRefusalTest, FirstRefusalStopsAndReportsThePosixError)
{
    EXPECT_CALL(*processes, processes(kDomain)).WillOnce(Return(QList<ProcessId>{41, 42}));
    EXPECT_CALL(*processes, terminate(41)).WillOnce(Return(GetParam().errnoValue));
    // StrictMock: a signal to 42 would fail the test.
    try {
        settings->restartDock();
        FAIL() << "restartDock succeeded although the signal was refused";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::error_code(GetParam().reported, std::generic_category()));
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, DockRestartRefusalTest,
                         ::testing::Values(RefusalCase{EACCES, EACCES}, RefusalCase{ESRCH, ESRCH},
                                           RefusalCase{0, EPERM}, RefusalCase{-1, EPERM}));

TEST(DockSettingsErrorNames, CasesInOrder)
{
    QStringList names;
    for (const auto errorCase : allCasesOf(DockSettingsError::Case{}))
        names.append(toString(errorCase));
    EXPECT_THAT(names, ElementsAre(QStringLiteral("unsynchronized"), QStringLiteral("dockNotRunning")));
}

TEST_F(DockSettingsTest, WorkspaceControlTerminatesTheRunningDockProcess)
{
    // A real child process stands in for the Dock: it must receive SIGTERM.
    QProcess dock;
    dock.start(QStringLiteral("/bin/cat"), {});
    ASSERT_TRUE(dock.waitForStarted(5000));

    vl::platform::SimulatedWorkspace workspace;
    vl::platform::RunningApplication application;
    application.pid = dock.processId();
    application.bundleIdentifier = kDomain;
    application.executableName = QStringLiteral("cat");
    workspace.launch(application);
    vl::platform::RunningApplication unrelated;
    unrelated.pid = 999999;
    unrelated.bundleIdentifier = QStringLiteral("org.example.Other");
    workspace.launch(unrelated);

    auto control = std::make_shared<WorkspaceDockProcessControl>(workspace);
    EXPECT_THAT(control->processes(kDomain), ElementsAre(dock.processId()));

    UserDefaults store(path());
    SystemDockSettings settings(kDomain, store, control);
    EXPECT_NO_THROW(settings.restartDock());

    ASSERT_TRUE(dock.waitForFinished(5000));
    EXPECT_EQ(dock.exitStatus(), QProcess::CrashExit);
}

TEST(WorkspaceDockProcessControl, RefusesToSignalProcessZeroOrGroups)
{
    vl::platform::SimulatedWorkspace workspace;
    WorkspaceDockProcessControl control(workspace);
    EXPECT_EQ(control.terminate(0), EINVAL);
    EXPECT_EQ(control.terminate(-1), EINVAL);
}

} // namespace
