// Quick Search's paste and its outside events on a real X server with a real window manager
// (openbox, started here) and another application (a text-field window of its own process):
// - a chosen text goes through the paste flow, the shortcuts layer's text paster and XTest into
//   the other application's text field, with the clipboard served by this process;
// - a press on the other application's window, and its activation, are heard through XRecord and
//   the window manager's _NET_ACTIVE_WINDOW, while a press on this program's own window is not.
#include "app/quicksearch/quick_search_wiring.h"

#include "app/capabilities/capability_descriptors.h"
#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "platform/input/linux/x11_input_backend.h"
#include "platform/panel/panel_outside_events.h"
#include "platform/pasteboard/qt_pasteboard.h"
#include "platform/user_defaults.h"
#include "platform/workspace/linux/x11_workspace.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "support/clock.h"
#include "support/qt_scheduler.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace vl::app {
namespace {

constexpr int kTimeoutMs = 20000;

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class QuickSearchPasteX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb") {
            if (qEnvironmentVariableIsSet("VL_TEST_X11"))
                FAIL() << "X11 tests run on the " << QGuiApplication::platformName().toStdString() << " platform";
            GTEST_SKIP() << "needs an X server (run under xvfb-run with VL_TEST_X11=1)";
        }
        ASSERT_TRUE(folder.isValid());
        const QString ready = folder.filePath(QStringLiteral("openbox-ready"));
        windowManager.setProgram(QStringLiteral("openbox"));
        windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                    QStringLiteral("touch '%1'").arg(ready)});
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.start();
        ASSERT_TRUE(windowManager.waitForStarted(kTimeoutMs)) << "openbox did not start";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, kTimeoutMs)) << "openbox did not become ready";

        workspace = platform::X11Workspace::connect();
        ASSERT_NE(workspace, nullptr);

        target.setProgram(QStringLiteral(VL_TEXT_FIELD_WINDOW));
        target.setArguments({QStringLiteral("Paste target")});
        target.start();
        ASSERT_TRUE(target.waitForStarted(kTimeoutMs));
        ASSERT_TRUE(waitForOutput("ready ")) << "the text field window did not show";
        const qint64 targetPid = target.processId();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto front = workspace->frontmostApplication();
                return front && front->pid == targetPid;
            },
            kTimeoutMs))
            << "the text field window did not take the keyboard";
    }

    void TearDown() override
    {
        for (QProcess* process : {&target, &windowManager}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Waits until the target has printed `line`.
    bool waitForOutput(const QString& line)
    {
        return QTest::qWaitFor(
            [&] {
                output += QString::fromUtf8(target.readAllStandardOutput());
                return output.contains(line);
            },
            kTimeoutMs);
    }

    bool catalogRegistered = [] {
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(builtInCapabilityDescriptors());
        return true;
    }();
    QTemporaryDir folder;
    QProcess windowManager;
    QProcess target;
    QString output;
    std::unique_ptr<platform::X11Workspace> workspace;
    support::SystemClock clock;
    platform::X11InputBackend input{QString(), clock, nullptr};
};

TEST_F(QuickSearchPasteX11Test, AChosenTextLandsInTheOtherApplicationsTextField)
{
    platform::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    foundation::ShellPreferences shell(defaults, {core::Capability::quickSearch}, core::PluginCompatibility{15});
    support::QtScheduler scheduler;
    QuickSearchBackends backends = QuickSearchBackends::simulated();
    backends.pasteboard = std::make_unique<platform::QtPasteboard>();
    backends.takeInput(&input);
    QuickSearchWiring wiring(std::move(backends), shell, scheduler, workspace.get(), false);
    wiring.setCanPaste([] { return true; });

    // The panel does not take the keyboard here (no window system of its own), so the text field
    // stays the front application throughout.
    wiring.controller().open(core::QuickSearchTab::search());
    ASSERT_TRUE(wiring.paste().target.has_value());
    EXPECT_EQ(wiring.paste().target->processIdentifier, target.processId());
    EXPECT_FALSE(wiring.paste().target->isVellumet);

    quicksearch::QuickSearchText text;
    text.text = QStringLiteral("quokka räumt auf");
    bool used = false;
    text.used = [&used] { used = true; };
    wiring.paste().pasteText(text, core::Capability::quickSearch);
    EXPECT_TRUE(used);
    EXPECT_FALSE(wiring.controller().isPanelVisible());
    ASSERT_TRUE(waitForOutput(QStringLiteral("text: quokka räumt auf\n")))
        << "the text field shows: " << output.toStdString();
}

TEST_F(QuickSearchPasteX11Test, PressesOnAnotherApplicationAndItsActivationAreHeard)
{
    std::unique_ptr<platform::InputMonitor> monitor = input.createMonitor();
    QSignalSpy fronts(workspace.get(), &platform::Workspace::frontmostApplicationChanged);
    QWidget own;
    own.setWindowTitle(QStringLiteral("Own window"));
    own.setGeometry(1200, 600, 300, 200);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own, kTimeoutMs));
    // The workspace has seen this program come to the front, so the other one's return is a change.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto front = workspace->frontmostApplication();
            return !fronts.isEmpty() && front && front->pid == QCoreApplication::applicationPid();
        },
        kTimeoutMs));

    platform::PanelOutsideEvents events(monitor.get(), workspace.get(), QCoreApplication::applicationPid());
    QSignalSpy clicks(&events, &platform::PanelOutsideEvents::clickInAnotherApplication);
    QSignalSpy activations(&events, &platform::PanelOutsideEvents::applicationActivated);
    events.start();

    // A press on this program's own window first: the press on the other one after it is the
    // only one heard.
    const QPoint ownCentre = own.frameGeometry().center();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(ownCentre.x()), QString::number(ownCentre.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Paste target$"),
                         QStringLiteral("windowactivate"), QStringLiteral("--sync"), QStringLiteral("mousemove"),
                         QStringLiteral("--window"), QStringLiteral("%1"), QStringLiteral("20"), QStringLiteral("20"),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.count() >= 1; }, kTimeoutMs)) << "the press was not heard";
    EXPECT_EQ(clicks.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !activations.isEmpty(); }, kTimeoutMs)) << "the activation was not heard";
    EXPECT_EQ(activations.first().at(0).toLongLong(), target.processId());

    // Stopped: nothing more. A second watcher hears the next press, so the first one had its
    // chance to hear it too.
    events.stop();
    const qsizetype heard = clicks.count();
    std::unique_ptr<platform::InputMonitor> probeMonitor = input.createMonitor();
    platform::PanelOutsideEvents probe(probeMonitor.get(), nullptr, QCoreApplication::applicationPid());
    QSignalSpy probed(&probe, &platform::PanelOutsideEvents::clickInAnotherApplication);
    probe.start();
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kTimeoutMs));
    EXPECT_EQ(clicks.count(), heard);
}

} // namespace
} // namespace vl::app
