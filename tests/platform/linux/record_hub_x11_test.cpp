// Several monitors of one X11 backend share one recording: each sees every event, and the keys
// the program injected are marked synthetic for all of them.
#include "platform/input/key_translation.h"
#include "platform/input/linux/x11_connection.h"
#include "platform/input/linux/x11_input_backend.h"
#include "platform/input/linux/x11_keyboard_layout.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"

#include "support/clock.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <xcb/xtest.h>

namespace vl::platform {
namespace {

namespace K = MacKeyCode;

struct SharedRecordingLog {
    std::vector<KeyEvent> downs;
    std::vector<PointerEvent> pointers;

    void attach(InputMonitor& monitor)
    {
        monitor.setKeyHandler([this](const KeyEvent& event) {
            if (event.kind == KeyEventKind::down)
                downs.push_back(event);
        });
        monitor.setPointerHandler([this](const PointerEvent& event) { pointers.push_back(event); });
    }
    const KeyEvent* firstDown(quint16 keyCode) const
    {
        for (const KeyEvent& event : downs) {
            if (event.keyCode == keyCode)
                return &event;
        }
        return nullptr;
    }
};

class X11RecordHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X_DISPLAY();
        X11Connection probe{QString()};
        ASSERT_TRUE(probe.isUsable());
        ASSERT_TRUE(probe.hasExtension(&xcb_test_id));
    }

    support::SystemClock m_clock;
    SecureInputState m_secure;
    X11InputBackend m_backend{QString(), m_clock, &m_secure};

    // Two monitors of the one backend, each with its log, both started.
    void startTwoMonitors()
    {
        first = m_backend.createMonitor();
        second = m_backend.createMonitor();
        firstLog.attach(*first);
        secondLog.attach(*second);
        ASSERT_TRUE(first->start());
        ASSERT_TRUE(second->start());
    }

    std::unique_ptr<InputMonitor> first;
    std::unique_ptr<InputMonitor> second;
    SharedRecordingLog firstLog;
    SharedRecordingLog secondLog;
};

TEST_F(X11RecordHubTest, EveryMonitorSeesOurOwnKeysAsSynthetic)
{
    ASSERT_NO_FATAL_FAILURE(startTwoMonitors());

    auto poster = m_backend.createKeyPoster();
    ASSERT_TRUE(poster->postKeyChord(K::v, InputModifier::command));
    vl::test::xdotool({QStringLiteral("key"), QStringLiteral("j")});
    ASSERT_TRUE(vl::test::waitUntil(
        [&] { return firstLog.firstDown(K::j) != nullptr && secondLog.firstDown(K::j) != nullptr; }, std::chrono::milliseconds(20000)));
    for (const SharedRecordingLog* log : {&firstLog, &secondLog}) {
        ASSERT_NE(log->firstDown(K::v), nullptr);
        EXPECT_TRUE(log->firstDown(K::v)->isSynthetic);
        EXPECT_FALSE(log->firstDown(K::j)->isSynthetic);
    }
}

TEST_F(X11RecordHubTest, AStoppedMonitorLeavesTheOthersListening)
{
    ASSERT_NO_FATAL_FAILURE(startTwoMonitors());
    first->stop();
    EXPECT_FALSE(first->isRunning());
    EXPECT_TRUE(second->isRunning());

    vl::test::xdotool({QStringLiteral("mousemove"), QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("click"),
                       QStringLiteral("1")});
    vl::test::xdotool({QStringLiteral("key"), QStringLiteral("k")});
    ASSERT_TRUE(vl::test::waitUntil([&] { return secondLog.firstDown(K::k) != nullptr; }, std::chrono::milliseconds(20000)));
    ASSERT_FALSE(secondLog.pointers.empty());
    EXPECT_EQ(secondLog.pointers.front().position, QPoint(30, 40));
    EXPECT_TRUE(firstLog.downs.empty());
    EXPECT_TRUE(firstLog.pointers.empty());

    // Starting it again joins the running recording.
    ASSERT_TRUE(first->start());
    vl::test::xdotool({QStringLiteral("key"), QStringLiteral("h")});
    EXPECT_TRUE(vl::test::waitUntil([&] { return firstLog.firstDown(K::h) != nullptr; }, std::chrono::milliseconds(20000)));
}

class X11RecordHubLayoutTest : public X11RecordHubTest {
protected:
    void TearDown() override
    {
        if (m_keymapChanged)
            setLayout(QStringLiteral("us"));
    }
    // Loads the layout into the server as a user's layout switch would; setxkbmap returns once the
    // server has it.
    void setLayout(const QString& name)
    {
        m_keymapChanged = true;
        QProcess process;
        process.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), name});
        ASSERT_TRUE(process.waitForFinished(20000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

private:
    bool m_keymapChanged = false;
};

TEST_F(X11RecordHubLayoutTest, AGermanUmlautArrivesWithACodeTheLayoutWritesBack)
{
    ASSERT_NO_FATAL_FAILURE(setLayout(QStringLiteral("de")));
    // The recording reads the keymap when it starts.
    ASSERT_NO_FATAL_FAILURE(startTwoMonitors());

    vl::test::xdotool({QStringLiteral("key"), QStringLiteral("odiaeresis")});
    auto umlaut = [&]() -> const KeyEvent* {
        for (const KeyEvent& event : firstLog.downs) {
            if (event.characters == QStringLiteral("ö"))
                return &event;
        }
        return nullptr;
    };
    ASSERT_TRUE(vl::test::waitUntil([&] { return umlaut() != nullptr; }, std::chrono::milliseconds(20000)));
    const quint16 code = umlaut()->keyCode;
    EXPECT_TRUE(KeyTranslation::isLocalKeyCode(code)) << "code " << code;

    // The key display's layout, read from the same server, writes that code as the key.
    X11KeyboardLayout layout;
    EXPECT_EQ(layout.characters(code, {}), QStringLiteral("ö"));
    EXPECT_EQ(layout.characters(code, InputModifier::shift), QStringLiteral("Ö"));
}

} // namespace
} // namespace vl::platform
