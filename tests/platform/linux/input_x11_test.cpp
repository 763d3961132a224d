// The X11 input backend against a real X server (xvfb-run): hot keys sent by another client,
// the RECORD monitor with keys typed by xdotool and keys posted through our XTest path.
#include "platform/input/linux/input_backend_factory.h"
#include "platform/input/linux/x11_input_backend.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"

#include "support/clock.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <functional>
#include <vector>

namespace vl::platform {
namespace {

namespace K = MacKeyCode;
using namespace std::chrono_literals;

using vl::test::waitUntil;

using vl::test::xdotool;

class X11InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    }
    void TearDown() override
    {
        if (m_capsLockOn)
            xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
    }
    void turnCapsLockOn()
    {
        xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
        m_capsLockOn = true;
    }

    support::SystemClock m_clock;
    SecureInputState m_secureInput;
    X11InputBackend m_backend{QString(), m_clock, &m_secureInput};

private:
    bool m_capsLockOn = false;
};

struct HotKeyLog {
    std::vector<quint32> pressed;
    std::vector<quint32> released;

    void attach(GlobalHotKeys& hotKeys)
    {
        hotKeys.setPressedHandler([this](quint32 id) { pressed.push_back(id); });
        hotKeys.setReleasedHandler([this](quint32 id) { released.push_back(id); });
    }
};

TEST_F(X11InputTest, FactoryPicksX11WithADisplay)
{
    EXPECT_EQ(makeInputBackend(m_clock, nullptr)->kind(), InputBackendKind::x11);
}

TEST_F(X11InputTest, HotKeyFiresWhenAnotherClientSendsIt)
{
    auto hotKeys = m_backend.createHotKeys();
    HotKeyLog log;
    log.attach(*hotKeys);
    ASSERT_TRUE(hotKeys->registerHotKey(7, K::space, 0x100));

    xdotool({QStringLiteral("key"), QStringLiteral("super+space")});

    ASSERT_TRUE(waitUntil([&] { return !log.released.empty(); }));
    EXPECT_EQ(log.pressed, std::vector<quint32>{7});
    EXPECT_EQ(log.released, std::vector<quint32>{7});
}

TEST_F(X11InputTest, HotKeyFiresWithCapsLockOnAndOnlyForItsModifiers)
{
    auto hotKeys = m_backend.createHotKeys();
    HotKeyLog log;
    log.attach(*hotKeys);
    ASSERT_TRUE(hotKeys->registerHotKey(1, K::space, 0x100 | 0x200)); // ⇧⌘ Space
    ASSERT_TRUE(hotKeys->registerHotKey(2, K::k, 0x800));            // ⌥K
    turnCapsLockOn();

    // Super+Space without Shift is not the registered combination; the ⌥K press that follows
    // shows that everything before it has been read.
    xdotool({QStringLiteral("key"), QStringLiteral("super+space"), QStringLiteral("super+shift+space"),
             QStringLiteral("alt+k")});

    ASSERT_TRUE(waitUntil([&] { return log.pressed.size() >= 2; }));
    EXPECT_EQ(log.pressed, (std::vector<quint32>{1, 2}));
}

TEST_F(X11InputTest, UnregisteredHotKeyNoLongerFires)
{
    auto hotKeys = m_backend.createHotKeys();
    HotKeyLog log;
    log.attach(*hotKeys);
    ASSERT_TRUE(hotKeys->registerHotKey(1, K::space, 0x100));
    ASSERT_TRUE(hotKeys->registerHotKey(2, K::x, 0x100));
    hotKeys->unregisterHotKey(1);

    xdotool({QStringLiteral("key"), QStringLiteral("super+space"), QStringLiteral("super+x")});

    ASSERT_TRUE(waitUntil([&] { return !log.pressed.empty(); }));
    EXPECT_EQ(log.pressed, std::vector<quint32>{2});
}

TEST_F(X11InputTest, CombinationHeldByAnotherClientIsRefusedUntilReleased)
{
    auto owner = m_backend.createHotKeys();
    auto other = m_backend.createHotKeys();
    ASSERT_TRUE(owner->registerHotKey(1, K::f5, 0x1000));

    EXPECT_FALSE(other->registerHotKey(9, K::f5, 0x1000));
    owner->unregisterHotKey(1);
    EXPECT_TRUE(other->registerHotKey(9, K::f5, 0x1000));
}

TEST_F(X11InputTest, KeyWithoutAnX11KeyIsRefused)
{
    auto hotKeys = m_backend.createHotKeys();
    EXPECT_FALSE(hotKeys->registerHotKey(1, 52, 0x100)); // 52 names no key
}

struct MonitorLog {
    std::vector<KeyEvent> keys;
    std::vector<PointerEvent> pointers;

    void attach(InputMonitor& monitor)
    {
        monitor.setKeyHandler([this](const KeyEvent& event) { keys.push_back(event); });
        monitor.setPointerHandler([this](const PointerEvent& event) { pointers.push_back(event); });
    }
    const KeyEvent* firstDown(quint16 keyCode) const
    {
        for (const KeyEvent& event : keys) {
            if (event.kind == KeyEventKind::down && event.keyCode == keyCode)
                return &event;
        }
        return nullptr;
    }
};

TEST_F(X11InputTest, KeyTypedByAnotherClientIsNotSyntheticAndOursIs)
{
    auto monitor = m_backend.createMonitor();
    MonitorLog log;
    log.attach(*monitor);
    ASSERT_TRUE(monitor->start());
    auto poster = m_backend.createKeyPoster();

    xdotool({QStringLiteral("key"), QStringLiteral("a")});
    ASSERT_TRUE(waitUntil([&] { return log.firstDown(K::a) != nullptr; }));
    const KeyEvent typed = *log.firstDown(K::a);
    EXPECT_FALSE(typed.isSynthetic);
    EXPECT_EQ(typed.characters, QStringLiteral("a"));
    EXPECT_EQ(typed.charactersIgnoringModifiers, QStringLiteral("a"));
    EXPECT_FALSE(typed.duringSecureInput);
    ASSERT_TRUE(typed.timestamp.has_value());
    EXPECT_LE(*typed.timestamp, m_clock.elapsed());
    EXPECT_GT(*typed.timestamp, m_clock.elapsed() - 5000ms);

    ASSERT_TRUE(poster->postKeyChord(K::b, {}));
    ASSERT_TRUE(waitUntil([&] { return log.firstDown(K::b) != nullptr; }));
    EXPECT_TRUE(log.firstDown(K::b)->isSynthetic);
    EXPECT_EQ(log.firstDown(K::b)->characters, QStringLiteral("b"));
    // The release may arrive a moment after the press we waited for.
    EXPECT_TRUE(waitUntil([&] { return m_backend.ledger().pendingCount() == 0u; }))
        << "both the press and the release were matched";
}

TEST_F(X11InputTest, PostedCommandVIsTheLinuxPasteChord)
{
    auto monitor = m_backend.createMonitor();
    MonitorLog log;
    log.attach(*monitor);
    ASSERT_TRUE(monitor->start());
    auto poster = m_backend.createKeyPoster();

    ASSERT_TRUE(poster->postKeyChord(K::v, InputModifier::command));

    ASSERT_TRUE(waitUntil([&] { return log.firstDown(K::v) != nullptr; }));
    const KeyEvent paste = *log.firstDown(K::v);
    EXPECT_TRUE(paste.isSynthetic);
    EXPECT_EQ(paste.modifiers, InputModifiers(InputModifier::control));
    ASSERT_NE(log.firstDown(K::control), nullptr);
    EXPECT_TRUE(log.firstDown(K::control)->isSynthetic);
}

TEST_F(X11InputTest, MonitorReportsShiftCapsLockAndClicks)
{
    auto monitor = m_backend.createMonitor();
    MonitorLog log;
    log.attach(*monitor);
    ASSERT_TRUE(monitor->start());

    xdotool({QStringLiteral("key"), QStringLiteral("shift+q")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("click"),
             QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&] { return log.pointers.size() >= 2; }));

    const KeyEvent* q = log.firstDown(K::q);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->characters, QStringLiteral("Q"));
    EXPECT_EQ(q->modifiers, InputModifiers(InputModifier::shift));
    EXPECT_EQ(log.pointers[0].kind, PointerEventKind::down);
    EXPECT_EQ(log.pointers[0].button, PointerButton::right);
    EXPECT_EQ(log.pointers[0].position, QPoint(40, 50));
    EXPECT_EQ(log.pointers[1].kind, PointerEventKind::up);
    ASSERT_TRUE(monitor->systemInputTimes().rightMouseDown.has_value());
    EXPECT_EQ(monitor->systemInputTimes().rightMouseDown, log.pointers[0].timestamp);

    turnCapsLockOn();
    xdotool({QStringLiteral("key"), QStringLiteral("w")});
    ASSERT_TRUE(waitUntil([&] { return log.firstDown(K::w) != nullptr; }));
    EXPECT_EQ(log.firstDown(K::w)->characters, QStringLiteral("W"));
    EXPECT_TRUE(log.firstDown(K::w)->modifiers.testFlag(InputModifier::capsLock));
}

TEST_F(X11InputTest, SecureInputRedactsTypedKeys)
{
    auto monitor = m_backend.createMonitor();
    MonitorLog log;
    log.attach(*monitor);
    ASSERT_TRUE(monitor->start());
    m_secureInput.setEnabled(true);

    xdotool({QStringLiteral("key"), QStringLiteral("p"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return log.firstDown(K::returnKey) != nullptr; }));

    ASSERT_FALSE(log.keys.empty());
    const KeyEvent& first = log.keys.front();
    EXPECT_TRUE(first.redacted);
    EXPECT_EQ(first.keyCode, KeyEvent::unknownKeyCode);
    EXPECT_TRUE(first.characters.isEmpty());
    EXPECT_TRUE(log.firstDown(K::returnKey)->duringSecureInput);
    EXPECT_FALSE(log.firstDown(K::returnKey)->redacted);
    EXPECT_EQ(log.firstDown(K::p), nullptr);
}

TEST_F(X11InputTest, StoppedMonitorDeliversNothingAndRestarts)
{
    auto monitor = m_backend.createMonitor();
    MonitorLog log;
    log.attach(*monitor);
    ASSERT_TRUE(monitor->start());
    ASSERT_TRUE(monitor->start()) << "starting again keeps it running";
    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());

    auto witness = m_backend.createMonitor();
    MonitorLog witnessLog;
    witnessLog.attach(*witness);
    ASSERT_TRUE(witness->start());
    xdotool({QStringLiteral("key"), QStringLiteral("z")});
    ASSERT_TRUE(waitUntil([&] { return witnessLog.firstDown(K::z) != nullptr; }));
    EXPECT_TRUE(log.keys.empty());

    ASSERT_TRUE(monitor->start());
    xdotool({QStringLiteral("key"), QStringLiteral("y")});
    EXPECT_TRUE(waitUntil([&] { return log.firstDown(K::y) != nullptr; }));
}

} // namespace
} // namespace vl::platform
