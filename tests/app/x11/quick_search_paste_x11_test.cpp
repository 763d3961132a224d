// Quick Search's paste and its outside events on a real X server with a real window manager
// (openbox, started here) and another application (a text-field window of its own process):
// - a chosen text goes through the paste flow, the shortcuts layer's text paster and XTest into
//   the other application's text field, with the clipboard served by this process;
// - a press on the other application's window, and its activation, are heard through XRecord and
//   the window manager's _NET_ACTIVE_WINDOW, while a press on this program's own window is not.
#include "quicksearch/quick_search_wiring.h"

#include "app/composition/capability_table.h"
#include "app/x11/desktop_test.h"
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

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace vl::app {
namespace {

using test::kTimeoutMs;
using test::xdotoolOutput;

class QuickSearchPasteX11Test : public test::DesktopTest {
protected:
    void prepare() override
    {
        workspace = platform::X11Workspace::connect();
        ASSERT_NE(workspace, nullptr);

        ASSERT_NO_FATAL_FAILURE(startTarget(QStringLiteral("Paste target")));
        const qint64 targetPid = target.processId();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto front = workspace->frontmostApplication();
                return front && front->pid == targetPid;
            },
            kTimeoutMs))
            << "the workspace never saw the text field window in front";
    }

    bool catalogRegistered = [] {
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(builtInCapabilityDescriptors());
        return true;
    }();
    std::unique_ptr<platform::X11Workspace> workspace;
    support::SystemClock clock;
    platform::X11InputBackend input{QString(), clock, nullptr};
};

TEST_F(QuickSearchPasteX11Test, AChosenTextLandsInTheOtherApplicationsTextField)
{
    platform::UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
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
    ASSERT_TRUE(targetPrinted(QStringLiteral("text: quokka räumt auf\n")))
        << "the text field shows: " << targetOutput.toStdString();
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
    const QPoint ownCentre = own.geometry().center();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(ownCentre.x()), QString::number(ownCentre.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Paste target$"),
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
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.isEmpty(); }, kTimeoutMs));
    EXPECT_EQ(clicks.count(), heard);
}

} // namespace
} // namespace vl::app
