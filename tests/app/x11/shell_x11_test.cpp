// The status item and the notice panel on a real X server, and screenshots of the notice view and
// the problem-report window for a person to look at (written under the build folder).
#include "app/capability_descriptors.h"
#include "app/main_window_router.h"
#include "app/notch_notices.h"
#include "app/problem_report.h"
#include "app/problem_report_window_controller.h"
#include "app/status_item_controller.h"
#include "core/capability_catalog.h"
#include "platform/ui/accessibility_announcer.h"
#include "platform/ui/system_color.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

using namespace std::chrono_literals;
using vl::app::NotchNotices;
using vl::app::NotchNoticeView;
using vl::core::Capability;
using vl::core::CapabilityCatalog;

namespace {

QString screenshotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

class ShellX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
        vl::platform::AccessibilityAnnouncer::setSharedForTesting(&announcer);
    }
    void TearDown() override
    {
        vl::platform::AccessibilityAnnouncer::setSharedForTesting(nullptr);
        CapabilityCatalog::resetForTesting();
    }

    vl::platform::SimulatedAccessibilityAnnouncer announcer;
};

TEST_F(ShellX11Test, TheStatusItemPictureCarriesTitleAndDot)
{
    vl::app::MainWindowRouter router([] {});
    vl::app::StatusItemController controller(router);
    vl::app::MenuBarStatus status;
    vl::app::MenuBarAttention attention;
    controller.status = &status;
    controller.attention = &attention;
    status.onChange = [&] { controller.refresh(); };
    attention.onChange = [&] { controller.refresh(); };
    status.update(QStringLiteral("1:05"), QStringLiteral("Recording, 1:05"), {}, true, Capability::screenshotTools);
    attention.set(vl::app::MenuBarAttentionReason::update(), QStringLiteral("update ready"));

    const QImage picture = controller.iconImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), picture.height());
    EXPECT_TRUE(picture.save(screenshotFolder() + QStringLiteral("/status_item.png")));
}

TEST_F(ShellX11Test, TheTrayIconShows)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this X server has no system tray (no _NET_SYSTEM_TRAY_S0 owner and no "
                        "StatusNotifierWatcher); the picture is checked by TheStatusItemPictureCarriesTitleAndDot";
    vl::app::MainWindowRouter router([] {});
    vl::app::StatusItemController controller(router);
    controller.install();
    ASSERT_NE(controller.statusItem(), nullptr);
    EXPECT_TRUE(controller.statusItem()->isVisible());
    EXPECT_EQ(controller.statusItem()->contextMenu(), controller.menu());
}

TEST_F(ShellX11Test, ANoticePanelShowsAtTheTopCentreWithoutTakingTheFocus)
{
    vl::support::ManualScheduler scheduler;
    NotchNotices::Environment environment;
    environment.scheduler = &scheduler;
    environment.clock = &scheduler;
    environment.reduceMotion = [] { return true; };
    NotchNotices notices(environment);

    QWidget other;
    other.setWindowTitle(QStringLiteral("Focused"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    const auto number = notices.notify(QStringLiteral("Copied to Clipboard"), QStringLiteral("doc.on.clipboard"),
                                       NotchNotices::noticeGreen());
    ASSERT_TRUE(number.has_value());
    QWidget* panel = notices.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_TRUE(panel->isVisible());
    ASSERT_NE(panel->windowHandle(), nullptr);
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(panel->frameGeometry().top(), screen.top());
    EXPECT_NEAR(panel->frameGeometry().center().x(), screen.center().x(), 1);
    QTest::qWait(50); // let the window manager settle, if any
    EXPECT_EQ(QApplication::activeWindow(), &other) << "the notice must not take the focus";
    EXPECT_EQ(announcer.announcements().size(), 1);

    scheduler.advance(1600ms + 300ms);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ShellX11Test, WritesScreenshotsOfTheNoticeViewAndTheProblemReport)
{
    const QString folder = screenshotFolder();
    NotchNoticeView::Content symbol;
    symbol.message = QStringLiteral("Copied to Clipboard");
    symbol.systemImage = QStringLiteral("doc.on.clipboard");
    symbol.tint = NotchNotices::noticeGreen();
    symbol.wingWidth = NotchNotices::wingWidth(NotchNoticeView::messageWidth(symbol.message), 0);
    symbol.height = 32;
    symbol.reduceMotion = true;
    NotchNoticeView symbolView(symbol, nullptr);
    symbolView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&symbolView));
    EXPECT_TRUE(symbolView.grab().save(folder + QStringLiteral("/notch_notice_symbol.png")));

    NotchNoticeView::Content keys = symbol;
    keys.message = QStringLiteral("Paste as Plain Text");
    keys.keys = {QStringLiteral("\u2325"), QStringLiteral("\u21E7"), QStringLiteral("\u2318"), QStringLiteral("V")};
    keys.wingWidth = NotchNotices::wingWidth(NotchNoticeView::messageWidth(keys.message), 4);
    NotchNoticeView keysView(keys, nullptr);
    keysView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keysView));
    EXPECT_TRUE(keysView.grab().save(folder + QStringLiteral("/notch_notice_keys.png")));

    NotchNoticeView::Content notched = symbol;
    notched.notchWidth = 200;
    notched.height = 38;
    NotchNoticeView notchedView(notched, nullptr);
    notchedView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notchedView));
    EXPECT_TRUE(notchedView.grab().save(folder + QStringLiteral("/notch_notice_notched.png")));

    vl::app::ProblemReportDiagnostics diagnostics;
    diagnostics.appVersion = QStringLiteral("Vellumet 2.4.1 (812)");
    diagnostics.systemVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    diagnostics.machineModel = QStringLiteral("Dell Inc. XPS 13 9310");
    diagnostics.chip = QStringLiteral("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    diagnostics.memoryGB = 16;
    diagnostics.pluginsOn = {CapabilityCatalog::title(Capability::quickSearch),
                             CapabilityCatalog::title(Capability::clipboardHistory)};
    for (const auto permission : vl::support::allCases<vl::core::MacPermission>())
        diagnostics.permissions.emplace_back(vl::app::problemReportPermissionName(permission), QStringLiteral("Granted"));
    vl::app::ProblemReportWindowController controller([] { return true; });
    controller.present(diagnostics, [](const vl::app::ProblemReport&) { return true; });
    QDialog* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::keyClicks(window->findChild<QWidget*>(QStringLiteral("problemReport.description")),
                     QStringLiteral("The panel stayed open after I pressed \"Escape\" -- twice."));
    EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/problem_report.png")));
    window->close();
}

} // namespace
