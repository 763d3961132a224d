// The EWMH workspace against a real X server (xvfb-run) and a real window manager (openbox,
// started here): the front application is read from the window manager's properties, and the
// front-application hand-off moves the focus between this process's window and another
// process's window.
#include "foundation/front_app_handoff.h"
#include "platform/workspace/linux/x11_workspace.h"

#include "common/test_support.h"
#include "platform/linux/helper_window_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <memory>

using vl::foundation::FrontAppHandoff;
using vl::platform::ProcessId;
using vl::platform::RunningApplication;
using vl::platform::X11Workspace;

namespace {

constexpr int kWorkspaceTimeoutMs = 15000;
const char* const kWorkspaceHelperVariable = "VL_WORKSPACE_HELPER_TITLE";
const QString kOwnTitle = QStringLiteral("workspace own window");
const QString kHelperTitle = QStringLiteral("workspace helper window");
const QString kHelperInstance = QStringLiteral("workspace-helper");

// This binary started again with kWorkspaceHelperVariable set is the other application of these tests.
const auto* const helperEnvironment =
    ::testing::AddGlobalTestEnvironment(new vl::test::HelperWindowEnvironment(kWorkspaceHelperVariable, QSize(320, 200)));

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool listsPid(const QList<RunningApplication>& applications, ProcessId pid)
{
    return std::any_of(applications.begin(), applications.end(),
                       [pid](const RunningApplication& application) { return application.pid == pid; });
}

class X11WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        workspace = X11Workspace::connect();
        ASSERT_NE(workspace, nullptr) << "no X server at DISPLAY";
        ASSERT_FALSE(workspace->hasWindowManager()) << "another window manager already runs";

        // Openbox announces itself before it manages new windows; the command it runs on
        // --startup comes after that point, so the marker file says it is ready.
        ASSERT_TRUE(scratch.isValid());
        const QString ready = scratch.filePath(QStringLiteral("openbox-ready"));
        windowManager.setProgram(QStringLiteral("openbox"));
        windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                    QStringLiteral("touch '%1'").arg(ready)});
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager.start();
        ASSERT_TRUE(windowManager.waitForStarted(kWorkspaceTimeoutMs)) << "openbox did not start";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready) && workspace->hasWindowManager(); }, kWorkspaceTimeoutMs))
            << "openbox did not become ready";
    }

    void TearDown() override
    {
        for (QProcess* process : {&helper, &windowManager}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void startHelper()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kWorkspaceHelperVariable), kHelperTitle);
        environment.insert(QStringLiteral("RESOURCE_NAME"), kHelperInstance); // its WM_CLASS instance
        helper.setProcessEnvironment(environment);
        helper.setProgram(QCoreApplication::applicationFilePath());
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start();
        ASSERT_TRUE(helper.waitForStarted(kWorkspaceTimeoutMs));
    }

    ProcessId frontPid() const
    {
        const auto front = workspace->frontmostApplication();
        return front ? front->pid : 0;
    }

    QTemporaryDir scratch;
    std::unique_ptr<X11Workspace> workspace;
    QProcess windowManager;
    QProcess helper;
};

TEST_F(X11WorkspaceTest, ReadsTheFrontApplicationAndHandsTheFocusBack)
{
    const ProcessId ownPid = QCoreApplication::applicationPid();
    const FrontAppHandoff handoff = FrontAppHandoff::live(*workspace, ownPid);

    // This process's window, in front.
    QWidget own;
    own.setWindowTitle(kOwnTitle);
    own.resize(320, 200);
    own.show();
    const auto ownId = static_cast<vl::platform::WindowId>(own.winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->activateWindow(ownId); }, kWorkspaceTimeoutMs))
        << "the window manager never listed our window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return frontPid() == ownPid; }, kWorkspaceTimeoutMs));

    const auto ownFront = workspace->frontmostApplication();
    ASSERT_TRUE(ownFront.has_value());
    EXPECT_EQ(canonical(ownFront->executablePath), canonical(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(ownFront->executableName, QFileInfo(ownFront->executablePath).fileName());
    // Qt names the window class after the application and the instance after argv[0].
    EXPECT_EQ(ownFront->windowClass, QCoreApplication::applicationName());
    EXPECT_EQ(ownFront->windowInstance, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    ASSERT_TRUE(workspace->activeWindow().has_value());
    EXPECT_EQ(workspace->activeWindow()->id, ownId);
    EXPECT_EQ(workspace->activeWindow()->title, kOwnTitle);
    EXPECT_EQ(handoff.otherAppInFront(), std::nullopt);

    // Another process's window comes to the front.
    QSignalSpy frontChanged(workspace.get(), &X11Workspace::frontmostApplicationChanged);
    QSignalSpy runningChanged(workspace.get(), &X11Workspace::runningApplicationsChanged);
    startHelper();
    const auto helperPid = static_cast<ProcessId>(helper.processId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listsPid(workspace->runningApplications(), helperPid); }, kWorkspaceTimeoutMs))
        << "the helper's window was never listed";
    ASSERT_TRUE(workspace->activate(helperPid));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frontPid() == helperPid; }, kWorkspaceTimeoutMs));

    const auto helperFront = workspace->frontmostApplication();
    EXPECT_EQ(helperFront->windowInstance, kHelperInstance);
    EXPECT_EQ(workspace->activeWindow()->title, kHelperTitle);
    EXPECT_EQ(handoff.otherAppInFront(), helperPid);
    EXPECT_TRUE(listsPid(workspace->runningApplications(), ownPid));
    // The change events arrive through the root window's PropertyNotify.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frontChanged.count() >= 1 && runningChanged.count() >= 1; }, kWorkspaceTimeoutMs));

    // The hand-off brings this process's window back...
    handoff.activate(ownPid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->activeWindow() && workspace->activeWindow()->id == ownId; },
                                kWorkspaceTimeoutMs))
        << "the hand-off did not re-activate our window";
    EXPECT_EQ(handoff.otherAppInFront(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return handoff.windowHasKeyboard(&own) && handoff.vellumetIsActive(); },
                                kWorkspaceTimeoutMs))
        << "Qt never saw our window get the keyboard";

    // ...and gives the focus back to the application that was in front.
    handoff.activate(helperPid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handoff.otherAppInFront() == helperPid; }, kWorkspaceTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !handoff.windowHasKeyboard(&own); }, kWorkspaceTimeoutMs));
}

TEST_F(X11WorkspaceTest, RefusesToActivateWhatIsNotListed)
{
    EXPECT_FALSE(workspace->activate(0));
    EXPECT_FALSE(workspace->activate(999999999));
    EXPECT_FALSE(workspace->activateWindow(0));
    EXPECT_FALSE(workspace->activateWindow(0x7fffffff));
}

} // namespace
