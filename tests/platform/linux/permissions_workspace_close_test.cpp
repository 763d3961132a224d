// Asking another application to quit politely, as the conflict detector does: a _NET_CLOSE_WINDOW
// request through a real window manager (openbox, started here) reaches the application as a
// close of its window, and it ends on its own, without a signal.
#include "platform/workspace/linux/x11_workspace.h"

#include "common/test_support.h"
#include "platform/linux/helper_window_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdlib>

using vl::platform::ProcessId;
using vl::platform::X11Workspace;

namespace {

constexpr int kCloseTimeoutMs = 15000;
const char* const kCloseHelperVariable = "VL_CLOSE_REQUEST_HELPER";

// This binary started again with the helper variable: one window, and the exit code 7 once the
// window was closed (the application quits when its last window closes).
const auto* const closeHelperEnvironment = ::testing::AddGlobalTestEnvironment(
    new vl::test::HelperWindowEnvironment(kCloseHelperVariable, QSize(240, 160), 7, QStringLiteral("close request helper")));

TEST(X11WorkspaceCloseRequestTest, TheApplicationClosesItsWindowAndEndsByItself)
{
    VL_REQUIRE_X11();
    auto workspace = X11Workspace::connect();
    ASSERT_NE(workspace, nullptr);
    ASSERT_FALSE(workspace->hasWindowManager()) << "another window manager already runs";

    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString ready = scratch.filePath(QStringLiteral("openbox-ready"));
    QProcess windowManager;
    windowManager.setProgram(QStringLiteral("openbox"));
    windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                QStringLiteral("touch '%1'").arg(ready)});
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.start();
    ASSERT_TRUE(windowManager.waitForStarted(kCloseTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready) && workspace->hasWindowManager(); }, kCloseTimeoutMs));

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCloseHelperVariable), QStringLiteral("1"));
    helper.setProcessEnvironment(environment);
    helper.setProgram(QCoreApplication::applicationFilePath());
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start();
    ASSERT_TRUE(helper.waitForStarted(kCloseTimeoutMs));
    const ProcessId pid = helper.processId();

    EXPECT_FALSE(workspace->requestClose(pid + 100000)); // no window of that process
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->runningApplication(pid).has_value(); }, kCloseTimeoutMs))
        << "the helper's window never showed";
    EXPECT_TRUE(workspace->requestClose(pid));

    const bool ended = QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, kCloseTimeoutMs);
    EXPECT_TRUE(ended) << "the helper did not close";
    if (ended) {
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 7);
    }
    for (QProcess* process : {&helper, &windowManager}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->kill();
        process->waitForFinished(5000);
    }
}

} // namespace
