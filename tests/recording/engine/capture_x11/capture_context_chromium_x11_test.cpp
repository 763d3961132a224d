// The capture context against a real Chromium on the X server, over a private session bus and its
// accessibility bus: a local page's address is read through AT-SPI (the window's document says
// nothing; the web document below it names the address) and kept as its development host.
#include "recording/engine/context/recording_capture_context_reader.h"
#include "recording/engine/context/recording_page_address.h"

#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/workspace/simulated_workspace.h"

#include "common/await_task.h"
#include "common/test_support.h"
#include "local_page_chromium.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vl::recording {
namespace {

class CaptureContextChromiumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        VL_REQUIRE_PACKAGE(vl::test::LocalPageChromium::isInstalled(), "chromium", "Chromium and dbus-daemon");
        const QString failure = chromium.start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    QString address() const { return chromium.address(); }

    vl::test::LocalPageChromium chromium;
};

TEST_F(CaptureContextChromiumTest, TheLocalPageGivesItsDevelopmentHost)
{
    auto accessibility = std::make_shared<platform::AtspiAccessibility>();
    const auto pid = chromium.processId();
    std::optional<QString> read;
    // The page loads and its tree reaches the bus a moment after the window shows.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            read = RecordingPageAddress::read(*accessibility, pid);
            return read == address();
        },
        vl::test::LocalPageChromium::kTimeoutMs))
        << "read " << read.value_or(QStringLiteral("nothing")).toStdString() << "; " << chromium.output().toStdString();

    platform::SimulatedWorkspace workspace;
    workspace.launch({pid, QStringLiteral("Chromium"), QStringLiteral("chromium"), QStringLiteral("chromium")});
    workspace.openWindow({1, pid, {}, {}, QStringLiteral("Local page - Chromium")});
    RecordingCaptureContextReader::SystemParts parts;
    parts.workspace = &workspace;
    parts.ownProcessID = ::getpid();
    parts.webBrowsers = [] { return QSet<QString>{QStringLiteral("chromium")}; };
    parts.isTrusted = [] { return true; };
    parts.accessibility = accessibility;
    // The reader gives the browser a second at most; on a loaded machine Chromium may answer later
    // than that, and that read names no page: read again until one gets the answer in time.
    const auto reader = RecordingCaptureContextReader::system(parts);
    RecordingCaptureContext context;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            context = vl::test::awaitTask(reader.read());
            return context.devHost.has_value();
        },
        vl::test::LocalPageChromium::kTimeoutMs))
        << "no read named the page's development host";
    EXPECT_EQ(context, (RecordingCaptureContext{QStringLiteral("chromium"), QStringLiteral("Chromium"), std::nullopt,
                                                QStringLiteral("127.0.0.1:%1").arg(chromium.port())}));
}

} // namespace
} // namespace vl::recording
