// The status item and the notice panel on a real X server (the tray icon embedded in a system
// tray that trayer hosts), and screenshots of the status item, the notice view and the
// problem-report window for a person to look at (written under the build folder).
#include "app/composition/capability_table.h"
#include "app/windows/main_window_router.h"
#include "framework/notices/notch_notices.h"
#include "app/problem_reports/problem_report.h"
#include "core/permission_model.h"
#include "app/problem_reports/problem_report_window_controller.h"
#include "app/menubar/status_item_controller.h"
#include "app/x11/desktop_tools.h"
#include "common/test_support.h"
#include "core/capability_catalog.h"
#include "platform/ui/accessibility_announcer.h"
#include "platform/ui/system_color.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace std::chrono_literals;
using vl::app::NotchNotices;
using vl::app::NotchNoticeView;
using vl::core::Capability;
using vl::core::CapabilityCatalog;

namespace {

using vl::test::countPixels;

bool isBlack(const QColor& color)
{
    return color.red() < 16 && color.green() < 16 && color.blue() < 16;
}

bool isLight(const QColor& color)
{
    return color.lightness() > 160;
}

// Near the notice green, which the symbol is drawn in.
bool isGreenish(const QColor& color)
{
    return color.green() > 100 && color.green() > color.red() + 40 && color.green() > color.blue() + 40;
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

    // Shows a green "Copied to Clipboard" notice and waits for its panel on the screen; `number`
    // is the notice's.
    static void showCopiedNotice(NotchNotices& notices, QWidget*& panel, std::optional<qint64>* number = nullptr)
    {
        const auto shown = notices.notify(QStringLiteral("Copied to Clipboard"), QStringLiteral("doc.on.clipboard"),
                                          NotchNotices::noticeGreen());
        ASSERT_TRUE(shown.has_value());
        if (number)
            *number = shown;
        panel = notices.panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    }
    static void expectAtTheTopCentre(const QWidget& panel)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(panel.frameGeometry().top(), screen.top());
        EXPECT_NEAR(panel.frameGeometry().center().x(), screen.center().x(), 1);
    }

    vl::platform::SimulatedAccessibilityAnnouncer announcer;
};

TEST_F(ShellX11Test, TheStatusItemPictureStaysTheIconWithItsDot)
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
    // The title is in the tool tip; a tray slot shows one icon.
    EXPECT_EQ(picture.width(), picture.height());
    EXPECT_TRUE(picture.save(vl::test::screenshotPath(QStringLiteral("status_item"))));
}

// A bare X server has no system tray: the test starts trayer, a small panel that hosts the
// freedesktop system tray, on the test's display, and looks at the embedded icon on the screen.
class TrayX11Test : public ShellX11Test {
protected:
    void SetUp() override
    {
        ShellX11Test::SetUp();
        if (HasFatalFailure())
            return;
        // A tray that is already there (a status-notifier host on the session bus, say) would
        // take the icon instead of trayer.
        // The tray of an earlier test is gone once its window is (the news takes a moment).
        ASSERT_TRUE(vl::test::waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }))
            << "another tray is running on this display";
        if (startsTrayFirst)
            startTray();
    }

    void startTray()
    {
        tray.setProgram(QStringLiteral("trayer"));
        // A strip at the top right, 32 high, as wide as its icons need.
        tray.setArguments({QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                           QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                           QStringLiteral("--height"), QStringLiteral("32")});
        tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray.start();
        VL_REQUIRE_PACKAGE(tray.waitForStarted(5000), "trayer",
                           "trayer (" << tray.errorString().toStdString() << ")");
        ASSERT_TRUE(vl::test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
            << "trayer started but never took the system-tray selection";
    }
    void TearDown() override
    {
        if (tray.state() != QProcess::NotRunning) {
            tray.kill();
            tray.waitForFinished(5000);
        }
        ShellX11Test::TearDown();
    }

    // What the screen shows where the tray icon lies.
    static QImage shownPicture(const QRect& geometry)
    {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }

    // How well the screen shows the picture where the icon lies. The picture is painted into the
    // slot as a tray icon paints its icon, over the tray's background (the slot's corner); the
    // share of its pixels shown in their colour is taken for its light and its dark pixels apart
    // and the smaller one returned, so that a plain background never passes for the icon.
    static double matchingShare(const QImage& shown, const QImage& picture)
    {
        QImage expected(shown.size(), QImage::Format_ARGB32);
        expected.fill(shown.pixelColor(0, 0));
        {
            QPainter painter(&expected);
            QIcon(QPixmap::fromImage(picture)).paint(&painter, expected.rect());
        }
        int pixels[2] = {0, 0};
        int matching[2] = {0, 0};
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QColor want = expected.pixelColor(x, y);
                const QColor got = shown.pixelColor(x, y);
                const int light = want.lightness() >= 128 ? 1 : 0;
                ++pixels[light];
                if (std::abs(got.red() - want.red()) <= 48 && std::abs(got.green() - want.green()) <= 48
                    && std::abs(got.blue() - want.blue()) <= 48)
                    ++matching[light];
            }
        }
        if (pixels[0] == 0 || pixels[1] == 0)
            return 0.0;
        return std::min(double(matching[0]) / pixels[0], double(matching[1]) / pixels[1]);
    }

    // Whether the screen shows the controller's picture at the place the tray icon reports.
    static bool showsPicture(const vl::app::StatusItemController& controller, QImage& shown)
    {
        const QRect geometry = controller.statusItem()->geometry();
        if (geometry.isEmpty() || !QGuiApplication::primaryScreen()->geometry().contains(geometry))
            return false;
        shown = shownPicture(geometry);
        return matchingShare(shown, controller.iconImage()) > 0.9
            && (redPixels(shown) > 0) == controller.showsAttentionDot();
    }

    static int redPixels(const QImage& image)
    {
        return countPixels(image, [](const QColor& c) { return c.red() > 180 && c.green() < 110 && c.blue() < 110; });
    }

    // The status item configured, installed and refreshed as the application's launch does it,
    // following its two menu-bar models.
    void installController()
    {
        controller.status = &status;
        controller.attention = &attention;
        controller.install();
        status.onChange = [this] { controller.refresh(); };
        attention.onChange = [this] { controller.refresh(); };
        controller.refresh();
    }

    QProcess tray;
    bool startsTrayFirst = true;
    vl::app::MainWindowRouter router{[] {}};
    vl::app::StatusItemController controller{router};
    vl::app::MenuBarStatus status;
    vl::app::MenuBarAttention attention;
};

TEST_F(TrayX11Test, TheTrayIconShows)
{
    installController();
    ASSERT_NE(controller.statusItem(), nullptr);
    EXPECT_TRUE(controller.statusItem()->isVisible());
    EXPECT_EQ(controller.statusItem()->contextMenu(), controller.menu());

    // Embedded: the tray gave the icon a place on the screen, in trayer's strip along the top,
    // and the picture is there.
    QImage shown;
    ASSERT_TRUE(vl::test::waitUntil([&] { return showsPicture(controller, shown); }))
        << "the icon was never embedded; it reports " << controller.statusItem()->geometry().x() << ","
        << controller.statusItem()->geometry().y();
    EXPECT_LT(controller.statusItem()->geometry().top(), 32);

    // The attention dot arrives through the model's change callback and is drawn on the screen.
    attention.set(vl::app::MenuBarAttentionReason::update(), QStringLiteral("update ready"));
    ASSERT_TRUE(controller.showsAttentionDot());
    EXPECT_TRUE(vl::test::waitUntil([&] { return showsPicture(controller, shown); }))
        << "red pixels " << redPixels(shown) << ", matching share " << matchingShare(shown, controller.iconImage());
    EXPECT_TRUE(shown.save(vl::test::screenshotPath(QStringLiteral("status_item_tray"))));

    // A running timer's title: the tray keeps showing the readable icon with its dot, and the
    // time left is in the tool tip.
    const QImage withDot = controller.iconImage();
    status.update(QStringLiteral("0:58"), QStringLiteral("Timer, 58 seconds left"), {}, false, Capability::timer);
    ASSERT_EQ(controller.shownTitle(), QStringLiteral("0:58"));
    ASSERT_EQ(controller.iconImage(), withDot);
    EXPECT_TRUE(controller.statusItem()->toolTip().contains(QStringLiteral("0:58")));
    EXPECT_TRUE(vl::test::waitUntil([&] { return showsPicture(controller, shown); }))
        << "red pixels " << redPixels(shown) << ", matching share " << matchingShare(shown, controller.iconImage());
    EXPECT_TRUE(shown.save(vl::test::screenshotPath(QStringLiteral("status_item_tray_title"))));

    // Attention cleared and the title gone: the dot leaves the screen.
    attention.clear(vl::app::MenuBarAttentionReason::update());
    status.update(std::nullopt, std::nullopt, {}, false, Capability::timer);
    ASSERT_FALSE(controller.showsAttentionDot());
    EXPECT_TRUE(vl::test::waitUntil([&] { return showsPicture(controller, shown); }))
        << "red pixels " << redPixels(shown) << ", matching share " << matchingShare(shown, controller.iconImage());
}

// The application installs its status item at launch whether or not a tray runs; a panel that
// starts later takes the icon.
class LateTrayX11Test : public TrayX11Test {
protected:
    void SetUp() override
    {
        startsTrayFirst = false;
        TrayX11Test::SetUp();
    }
};

TEST_F(LateTrayX11Test, TheApplicationsIconDocksInATrayThatStartsAfterIt)
{
    installController();
    ASSERT_NE(controller.statusItem(), nullptr);

    startTray();
    if (HasFatalFailure() || IsSkipped())
        return;
    QImage shown;
    EXPECT_TRUE(vl::test::waitUntil([&] { return showsPicture(controller, shown); }))
        << "the icon never docked; it reports " << controller.statusItem()->geometry().x() << ","
        << controller.statusItem()->geometry().y();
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

    QWidget* panel = nullptr;
    showCopiedNotice(notices, panel);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(panel->isVisible());
    ASSERT_NE(panel->windowHandle(), nullptr);
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    expectAtTheTopCentre(*panel);
    // The focus must never move to the notice: watched for a whole second, long after a window
    // manager would have given it.
    const bool focusMoved = vl::test::waitUntil([&] { return QApplication::activeWindow() != &other; },
                                                std::chrono::milliseconds(1000));
    EXPECT_FALSE(focusMoved) << "the notice must not take the focus";
    EXPECT_EQ(announcer.announcements().size(), 1);

    scheduler.advance(1600ms + 300ms);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ShellX11Test, TheSharedNoticesShowAPanelAndHideItOnTheirOwnClock)
{
    // The instance every caller in the application reaches, on the Qt scheduler and the system
    // clock: the notice appears at the top centre and goes away by itself.
    NotchNotices& notices = NotchNotices::shared();
    QWidget* panel = nullptr;
    std::optional<qint64> number;
    showCopiedNotice(notices, panel, &number);
    if (HasFatalFailure())
        return;
    expectAtTheTopCentre(*panel);
    EXPECT_EQ(notices.shownNotice(), number);
    // 1.6 s for a green notice, then the fade.
    EXPECT_TRUE(vl::test::waitUntil([&] { return !panel->isVisible(); }, 5000ms));
    EXPECT_EQ(notices.shownNotice(), std::nullopt);
}

TEST_F(ShellX11Test, WritesScreenshotsOfTheNoticeViewAndTheProblemReport)
{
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
    const QImage symbolPicture = symbolView.grab().toImage();
    EXPECT_TRUE(symbolPicture.save(vl::test::screenshotPath(QStringLiteral("notch_notice_symbol"))));
    // A black tab, square at the top: the message in white on the left, the symbol in green on
    // the right, nothing of either in the other half.
    const int half = symbolPicture.width() / 2;
    const QRect left(0, 0, half, symbolPicture.height());
    const QRect right(half, 0, symbolPicture.width() - half, symbolPicture.height());
    EXPECT_TRUE(isBlack(symbolPicture.pixelColor(0, 0)));
    EXPECT_TRUE(isBlack(symbolPicture.pixelColor(symbolPicture.width() - 1, 0)));
    EXPECT_GT(countPixels(symbolPicture, isLight, left), 20) << "no message text";
    EXPECT_GT(countPixels(symbolPicture, isGreenish, right), 10) << "no green symbol";
    EXPECT_EQ(countPixels(symbolPicture, isGreenish, left), 0);

    NotchNoticeView::Content keys = symbol;
    keys.message = QStringLiteral("Paste as Plain Text");
    keys.keys = {QStringLiteral("\u2325"), QStringLiteral("\u21E7"), QStringLiteral("\u2318"), QStringLiteral("V")};
    keys.wingWidth = NotchNotices::wingWidth(NotchNoticeView::messageWidth(keys.message), 4);
    NotchNoticeView keysView(keys, nullptr);
    keysView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keysView));
    const QImage keysPicture = keysView.grab().toImage();
    EXPECT_TRUE(keysPicture.save(vl::test::screenshotPath(QStringLiteral("notch_notice_keys"))));
    // Keycaps instead of the symbol: light caps on the right, no green anywhere.
    const QRect keysRight(keysPicture.width() / 2, 0, keysPicture.width() - keysPicture.width() / 2, keysPicture.height());
    EXPECT_GT(countPixels(keysPicture, isLight, keysRight), 50) << "no keycaps";
    EXPECT_EQ(countPixels(keysPicture, isGreenish), 0);
    EXPECT_GT(keysPicture.width(), symbolPicture.width()) << "four keycaps take more room than one symbol";

    NotchNoticeView::Content notched = symbol;
    notched.notchWidth = 200;
    notched.height = 38;
    NotchNoticeView notchedView(notched, nullptr);
    notchedView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notchedView));
    const QImage notchedPicture = notchedView.grab().toImage();
    EXPECT_TRUE(notchedPicture.save(vl::test::screenshotPath(QStringLiteral("notch_notice_notched"))));
    // Two wings around the housing: the housing's width is plain black between them.
    const int wing = int(std::ceil(notched.wingWidth));
    EXPECT_EQ(notchedPicture.width(), int(std::ceil(2 * notched.wingWidth + 200)));
    const QRect housing(wing + 1, 0, 198, notchedPicture.height() - 1);
    EXPECT_EQ(countPixels(notchedPicture, [](const QColor& c) { return !isBlack(c); }, housing), 0);
    EXPECT_GT(countPixels(notchedPicture, isLight, QRect(0, 0, wing, notchedPicture.height())), 20);
    EXPECT_GT(countPixels(notchedPicture, isGreenish, QRect(wing + 200, 0, wing, notchedPicture.height())), 10);

    vl::app::ProblemReportDiagnostics diagnostics;
    diagnostics.appVersion = QStringLiteral("Vellumet 2.4.1 (812)");
    diagnostics.systemVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    diagnostics.machineModel = QStringLiteral("Dell Inc. XPS 13 9310");
    diagnostics.chip = QStringLiteral("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    diagnostics.memoryGB = 16;
    diagnostics.pluginsOn = {CapabilityCatalog::title(Capability::quickSearch),
                             CapabilityCatalog::title(Capability::clipboardHistory)};
    for (const auto permission : vl::support::allCases<vl::core::MacPermission>())
        diagnostics.permissions.emplace_back(vl::core::title(permission), QStringLiteral("Granted"));
    vl::app::ProblemReportWindowController controller([] { return true; });
    controller.present(diagnostics, [](const vl::app::ProblemReport&) { return true; });
    QDialog* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QWidget* description = window->findChild<QWidget*>(QStringLiteral("problemReport.description"));
    ASSERT_NE(description, nullptr);
    const QString typed = QStringLiteral("The panel stayed open after I pressed \"Escape\" -- twice.");
    QTest::keyClicks(description, typed);
    // What the user typed on the real keyboard path is what the report will carry.
    const QVariant text = description->property("plainText").isValid() ? description->property("plainText")
                                                                        : description->property("text");
    EXPECT_EQ(text.toString(), typed);
    EXPECT_TRUE(window->grab().save(vl::test::screenshotPath(QStringLiteral("problem_report"))));
    window->close();
}

} // namespace
