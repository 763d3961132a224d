// The panel window under a real window manager (openbox, started here) on a real X server: it
// takes the keyboard from another application's window when it shows, stands on every
// workspace, and gives the keyboard back to that window when it hides.
#include "platform/panel/linux/x11_panel_window_system.h"
#include "platform/panel/panel_window.h"
#include "platform/workspace/linux/x11_workspace.h"

#include "common/test_support.h"
#include "platform/linux/helper_window_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

using vl::platform::PanelWindow;
using vl::platform::ProcessId;
using vl::platform::WindowId;
using vl::platform::X11PanelWindowSystem;
using vl::platform::X11Workspace;

namespace {

constexpr int kPanelTimeoutMs = 15000;
const char* const kFrontVariable = "VL_PANEL_FRONT_WINDOW";

// This binary started again with kFrontVariable set is the other application of these tests.
const auto* const frontEnvironment =
    ::testing::AddGlobalTestEnvironment(new vl::test::HelperWindowEnvironment(kFrontVariable, QSize(320, 200)));

class PanelX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        workspace = X11Workspace::connect();
        ASSERT_NE(workspace, nullptr);
        ASSERT_FALSE(workspace->hasWindowManager()) << "another window manager already runs";
        ASSERT_TRUE(scratch.isValid());
        const QString ready = scratch.filePath(QStringLiteral("openbox-ready"));
        windowManager.setProgram(QStringLiteral("openbox"));
        windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                    QStringLiteral("touch '%1'").arg(ready)});
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.start();
        ASSERT_TRUE(windowManager.waitForStarted(kPanelTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready) && workspace->hasWindowManager(); }, kPanelTimeoutMs));
    }

    void TearDown() override
    {
        for (QProcess* process : {&front, &windowManager}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    std::optional<vl::platform::WorkspaceWindow> active() const { return workspace->activeWindow(); }

    QTemporaryDir scratch;
    std::unique_ptr<X11Workspace> workspace;
    QProcess windowManager;
    QProcess front;
};

TEST_F(PanelX11Test, TakesTheKeyboardAndGivesItBack)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFrontVariable), QStringLiteral("panel front window"));
    front.setProcessEnvironment(environment);
    front.setProgram(QCoreApplication::applicationFilePath());
    front.start();
    ASSERT_TRUE(front.waitForStarted(kPanelTimeoutMs));
    const auto frontPid = ProcessId(front.processId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return active() && active()->pid == frontPid; }, kPanelTimeoutMs))
        << "the other application never had the keyboard";
    const WindowId frontWindow = active()->id;

    auto system = X11PanelWindowSystem::connect();
    ASSERT_NE(system, nullptr);
    const ProcessId ownPid = QCoreApplication::applicationPid();
    PanelWindow panel(*workspace, *system, ownPid);
    QWidget widget;
    auto* field = new QLineEdit(&widget);
    (new QVBoxLayout(&widget))->addWidget(field);
    widget.resize(640, 400);
    panel.setWindow(&widget);

    QElapsedTimer shown;
    shown.start();
    panel.show(system->serverTime());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return active() && active()->id == WindowId(widget.winId()) && QApplication::activeWindow() == &widget; },
        kPanelTimeoutMs))
        << "the panel never took the keyboard";
    std::printf("[ figure ] panel shown with the keyboard after %lld ms\n", static_cast<long long>(shown.elapsed()));
    EXPECT_EQ(panel.front()->pid, frontPid);
    EXPECT_EQ(panel.front()->window, frontWindow);
    EXPECT_FALSE(panel.front()->isOwnApplication);

    // On every workspace: the window manager keeps the "all desktops" number.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(widget.winId()), QStringLiteral("_NET_WM_DESKTOP")});
    ASSERT_TRUE(xprop.waitForFinished(kPanelTimeoutMs));
    EXPECT_TRUE(xprop.readAll().contains("4294967295"));

    // Keys typed at the X server (another client's synthetic keys) reach the panel's field.
    field->setFocus();
    vl::test::xdotool({QStringLiteral("type"), QStringLiteral("abc")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("abc"); }, kPanelTimeoutMs)) << field->text().toStdString();

    panel.hide();
    EXPECT_FALSE(widget.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return active() && active()->id == frontWindow; }, kPanelTimeoutMs))
        << "the keyboard did not go back to the other application";
}

} // namespace
