// What the coach finds at a press on an open menu's item, in a real Qt and a real GTK 3 program
// under openbox with the accessibility switch on: the X server's window stack gives the probe's
// process (the popup is a window of its own that EWMH does not list), the accessibility bus the
// element under the pointer, and that element is the item itself with its shortcut (the popup
// is no top-level accessible, and a hit test of the window beneath would give the widget under
// the menu). The detector turns it into the menu-item event; an item without a shortcut gives none.
#include "capabilities/coach/x11/menu_probe_desktop.h"

#include "capabilities/coach/detection/click_target_probe.h"
#include "capabilities/coach/detection/detection_pipeline.h"
#include "capabilities/coach/detection/manual_action_detector.h"

#include "foundation/accessibility_client.h"
#include "foundation/accessibility_snapshotter.h"
#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/windowing/linux/x11_window_hit_testing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include <csignal>

namespace vl::coach {
namespace {

using test::MenuProbeDesktop;
using Toolkit = MenuProbeDesktop::Toolkit;

class CoachProbeX11Test : public ::testing::TestWithParam<Toolkit> {
protected:
    static void SetUpTestSuite()
    {
        // One bus for the process: libatspi keeps its connection for the process's life.
        if (!MenuProbeDesktop::unavailable(Toolkit::qt).isEmpty())
            return;
        desktop = new MenuProbeDesktop();
        if (!desktop->start())
            startFailure = desktop->failure();
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }

    void SetUp() override
    {
        const QString unavailable = MenuProbeDesktop::unavailable(GetParam());
        if (!unavailable.isEmpty()) {
            // Under the x11 label a missing piece is a failure, never a skip.
            if (qEnvironmentVariableIsSet("VL_TEST_X11"))
                FAIL() << unavailable.toStdString();
            GTEST_SKIP() << unavailable.toStdString();
        }
        ASSERT_TRUE(desktop && startFailure.isEmpty()) << startFailure.toStdString();
        ASSERT_TRUE(desktop->startProbe(GetParam(), QStringLiteral("Coach probe"))) << desktop->failure().toStdString();
    }
    void TearDown() override
    {
        if (desktop)
            desktop->stopProbe();
    }

    // What the detection queue observes at a press there, the way the coach builds it: asked on
    // another thread while this one turns its event loop, as the program's main thread does (GTK's
    // direct connections were read there and the answers got lost).
    // `whileAsked` runs on this thread as the event loop turns, with the time since the press was
    // handed to the queue, until it returns true.
    DetectionObservation pressAt(QPoint point, const std::function<bool(qint64)>& whileAsked = {})
    {
        shortcuts::PointerSample press;
        press.phase = shortcuts::PointerSample::Phase::down;
        press.location = QPointF(point);
        struct Asked {
            std::atomic<bool> started = false;
            std::atomic<bool> done = false;
            QElapsedTimer since;
            DetectionObservation observation;
        };
        auto asked = std::make_shared<Asked>();
        std::thread([asked, pipeline = pipeline, press] {
            asked->since.start();
            asked->started = true;
            asked->observation = pipeline->observe(press, {}, false);
            asked->done = true;
        }).detach();
        bool waiting = bool(whileAsked);
        if (!QTest::qWaitFor(
                [&] {
                    if (waiting && asked->started)
                        waiting = !whileAsked(asked->since.elapsed());
                    return asked->done.load();
                },
                20000)) {
            ADD_FAILURE() << "the press was still being looked at after 20 s";
            return {};
        }
        if (waiting)
            whileAsked(std::numeric_limits<qint64>::max());
        return asked->observation;
    }

    // The probe joins the bus a moment after its window shows; the menu is asked about once the
    // application is there, as a user's press would only come then.
    bool applicationOnTheBus()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            if (client.attributeValue(platform::axAttribute::role, client.applicationElement(qint32(desktop->probePid()))))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    static inline MenuProbeDesktop* desktop = nullptr;
    static inline QString startFailure;

    foundation::AccessibilityClient client = foundation::AccessibilityClient::forShortcutCoach(
        std::make_shared<platform::AtspiAccessibility>(), QStringLiteral("app.vellumet.test"));
    std::shared_ptr<DetectionPipeline> pipeline = std::make_shared<DetectionPipeline>(
        client, nullptr,
        std::make_shared<WindowListClickTargetProbe>(qint32(QCoreApplication::applicationPid()),
                                                     std::make_shared<platform::X11WindowHitTesting>(),
                                                     [] { return std::nullopt; }),
        std::make_shared<foundation::AccessibilitySnapshotter>(client), nullptr);
};

TEST_P(CoachProbeX11Test, TheElementAtAnOpenMenuItemIsThatItemWithItsShortcut)
{
    ASSERT_TRUE(applicationOnTheBus()) << "the probe never joined the accessibility bus";
    ASSERT_TRUE(desktop->openMenu()) << desktop->failure().toStdString();

    const auto newWindow = desktop->pointAt(QStringLiteral("New Window"));
    ASSERT_TRUE(newWindow);
    // Every press finds it, not only the first.
    for (int press = 0; press < 5; ++press) {
        const DetectionObservation again = pressAt(*newWindow);
        ASSERT_TRUE(again.snapshot) << "press " << press;
        EXPECT_EQ(again.snapshot->hit.title, QStringLiteral("New Window")) << "press " << press;
    }
    const DetectionObservation pressed = pressAt(*newWindow);
    ASSERT_TRUE(pressed.snapshot) << "nothing was found under the pointer";
    const foundation::AccessibilitySnapshot& snapshot = *pressed.snapshot;
    EXPECT_EQ(snapshot.pid, qint32(desktop->probePid()));
    EXPECT_EQ(snapshot.hit.role, platform::axRole::menuItem);
    EXPECT_EQ(snapshot.hit.title, QStringLiteral("New Window"));
    ASSERT_TRUE(snapshot.hit.menuShortcutEvidence);
    EXPECT_EQ(snapshot.hit.menuShortcutEvidence->commandCharacter, QStringLiteral("N"));
    EXPECT_EQ(snapshot.hit.menuShortcutEvidence->modifiers.value_or(-1), 0);
    EXPECT_EQ(snapshot.hit.menuShortcut, QStringLiteral("⌘N"));

    const auto event = ManualActionDetector::menuItemEvent(snapshot, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->actionTitle, QStringLiteral("New Window"));
    EXPECT_EQ(event->shortcut, QStringLiteral("⌘N"));
    EXPECT_EQ(event->rawShortcutEvidence, snapshot.hit.menuShortcutEvidence);
    EXPECT_TRUE(std::holds_alternative<shortcuts::LiveAXProvenance>(event->shortcutProvenance));

    // The item without a shortcut is found just the same, and makes no event.
    const auto recent = desktop->pointAt(QStringLiteral("Recent"));
    ASSERT_TRUE(recent);
    const DetectionObservation other = pressAt(*recent);
    ASSERT_TRUE(other.snapshot);
    EXPECT_EQ(other.snapshot->hit.title, QStringLiteral("Recent"));
    EXPECT_FALSE(other.snapshot->hit.menuShortcut);
    EXPECT_FALSE(ManualActionDetector::menuItemEvent(*other.snapshot, QDateTime::currentDateTimeUtc()));
    desktop->closeMenu();
}

// An application that answers late, as a loaded desktop's do: the probe is held (SIGSTOP) as the
// press is read, and let go well after the quarter second. Its answers come and the item is read,
// the probe counted as slow; held all through the second look as well, it reads as unresponsive
// and the press finds nothing, and the next press asks it again.
TEST_P(CoachProbeX11Test, AnItemWhoseApplicationAnswersLateIsStillRead)
{
    ASSERT_TRUE(applicationOnTheBus()) << "the probe never joined the accessibility bus";
    ASSERT_TRUE(desktop->openMenu()) << desktop->failure().toStdString();
    const auto newWindow = desktop->pointAt(QStringLiteral("New Window"));
    ASSERT_TRUE(newWindow);
    const pid_t probe = pid_t(desktop->probePid());

    // Well past the first look's quarter second, well within the second look's two seconds.
    ASSERT_EQ(::kill(probe, SIGSTOP), 0);
    const DetectionObservation late = pressAt(*newWindow, [probe](qint64 elapsed) {
        if (elapsed < 1500)
            return false;
        ::kill(probe, SIGCONT);
        return true;
    });
    ASSERT_TRUE(late.snapshot) << "nothing was read of the late application";
    EXPECT_EQ(late.snapshot->hit.title, QStringLiteral("New Window"));
    EXPECT_EQ(late.snapshot->hit.menuShortcut, QStringLiteral("⌘N"));
    EXPECT_TRUE(client.isSlow(qint32(probe)));
    EXPECT_FALSE(client.isUnresponsive(qint32(probe)));

    // Held until the press is over: nothing, and the probe is left alone for the rest of it.
    ASSERT_EQ(::kill(probe, SIGSTOP), 0);
    const DetectionObservation none = pressAt(*newWindow);
    ASSERT_EQ(::kill(probe, SIGCONT), 0);
    EXPECT_FALSE(none.snapshot && none.snapshot->hit.title);
    EXPECT_TRUE(client.isUnresponsive(qint32(probe)));

    // The next press asks it again, with the quarter second first.
    const DetectionObservation again = pressAt(*newWindow);
    ASSERT_TRUE(again.snapshot);
    EXPECT_EQ(again.snapshot->hit.title, QStringLiteral("New Window"));
    EXPECT_FALSE(client.isUnresponsive(qint32(probe)));
    desktop->closeMenu();
}

INSTANTIATE_TEST_SUITE_P(Toolkits, CoachProbeX11Test, ::testing::Values(Toolkit::qt, Toolkit::gtk),
                         [](const ::testing::TestParamInfo<Toolkit>& info) {
                             return info.param == Toolkit::qt ? "Qt" : "Gtk";
                         });

} // namespace
} // namespace vl::coach
