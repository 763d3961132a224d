// The X11 input backend against a real X server (xvfb-run): hot keys sent by another client,
// the RECORD monitor with keys typed by xdotool and keys posted through our XTest path.
#include "platform/input/linux/input_backend_factory.h"
#include "platform/input/linux/x11_connection.h"
#include "platform/input/linux/x11_global_hot_keys.h"
#include "platform/input/linux/x11_key_poster.h"
#include "platform/input/linux/x11_input_monitor.h"
#include "platform/input/linux/x11_keymap.h"
#include "platform/input/linux/x11_input_backend.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"

#include "support/clock.h"
#include "support/log.h"

#include "platform/input/hot_key_press_time.h"
#include "platform/panel/linux/x11_panel_window_system.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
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
        // Under the x11 label (VL_TEST_X11=1) a missing server or extension is a failure, not a
        // skip: the code under test saying "unavailable" must not turn the suite green.
        VL_REQUIRE_X_DISPLAY();
        X11Connection probe{QString()};
        ASSERT_TRUE(probe.isUsable()) << "the X server at DISPLAY cannot be reached";
        ASSERT_TRUE(probe.hasExtension(&xcb_test_id)) << "the X server has no XTest extension";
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

// A raw client of its own, standing for another program on the desktop.
class OtherClient {
public:
    OtherClient()
        : m_symbols(xcb_key_symbols_alloc(m_connection.get()), &xcb_key_symbols_free)
    {
    }
    xcb_keycode_t keycode(quint32 keysym) const
    {
        const auto found = keycodesForBaseKeysym(m_symbols.get(), keysym);
        return found.empty() ? 0 : found.front();
    }
    // Whether the server grants this client the key grab.
    bool grab(xcb_keycode_t keycode, quint16 state)
    {
        xcb_generic_error_t* error = xcb_request_check(
            m_connection.get(), xcb_grab_key_checked(m_connection.get(), 1, m_connection.root(), state, keycode,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        return error == nullptr;
    }
    void ungrabAll()
    {
        xcb_ungrab_key(m_connection.get(), XCB_GRAB_ANY, m_connection.root(), XCB_MOD_MASK_ANY);
        free(xcb_get_input_focus_reply(m_connection.get(), xcb_get_input_focus(m_connection.get()), nullptr));
    }
    // Injects one device event through XTest and waits until the server has taken it.
    void fake(uint8_t type, uint8_t detail)
    {
        free(xcb_request_check(m_connection.get(), xcb_test_fake_input_checked(m_connection.get(), type, detail,
                                                                               XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0)));
    }
    // Whether the server has the key down now.
    bool isDown(xcb_keycode_t keycode)
    {
        std::unique_ptr<xcb_query_keymap_reply_t, decltype(&free)> keymap(
            xcb_query_keymap_reply(m_connection.get(), xcb_query_keymap(m_connection.get()), nullptr), &free);
        return keymap && (keymap->keys[keycode / 8] & (1u << (keycode % 8)));
    }

private:
    X11Connection m_connection{QString()};
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> m_symbols;
};

constexpr quint32 keysymShiftL = 0xffe1;
constexpr quint32 keysymF6 = 0xffc3;
constexpr quint16 xControl = 0x04;
constexpr quint16 xLock = 0x02;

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

TEST_F(X11InputTest, APressLeavesItsServerTimeForTheWindowItOpens)
{
    const auto panelSystem = X11PanelWindowSystem::connect();
    ASSERT_NE(panelSystem, nullptr);
    auto hotKeys = m_backend.createHotKeys();
    std::optional<quint32> seen;
    bool pressed = false;
    hotKeys->setPressedHandler([&](quint32) {
        pressed = true;
        seen = HotKeyPressTime::recent();
    });
    ASSERT_TRUE(hotKeys->registerHotKey(7, K::space, 0x100));
    HotKeyPressTime::reset();

    const quint32 before = panelSystem->serverTime();
    xdotool({QStringLiteral("key"), QStringLiteral("super+space")});
    ASSERT_TRUE(waitUntil([&] { return pressed; }));
    const quint32 after = panelSystem->serverTime();
    ASSERT_TRUE(seen.has_value());
    EXPECT_GE(*seen, before);
    EXPECT_LE(*seen, after);
    HotKeyPressTime::reset();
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

// The hot keys read the mapping once: every key it finds is the one a lookup of its own finds.
TEST_F(X11InputTest, TheKeysymIndexFindsWhatEachLookupFinds)
{
    X11Connection connection{QString()};
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection.get()),
                                                                                  &xcb_key_symbols_free);
    const KeysymIndex index(connection.get(), symbols.get());
    std::vector<quint32> keysyms;
    for (quint32 keysym = 0x20; keysym <= 0xff; ++keysym) // Latin-1: letters (both cases), digits, signs
        keysyms.push_back(keysym);
    for (quint32 keysym = 0xff00; keysym <= 0xffff; ++keysym) // function, cursor, keypad and modifier keys
        keysyms.push_back(keysym);
    keysyms.push_back(0x100263a); // on no key
    int onKeys = 0;
    for (const quint32 keysym : keysyms) {
        SCOPED_TRACE(keysym);
        const std::vector<xcb_keycode_t> expected = keycodesForBaseKeysym(symbols.get(), keysym);
        EXPECT_EQ(index.keycodesForBaseKeysym(keysym), expected);
        onKeys += expected.empty() ? 0 : 1;
    }
    EXPECT_GT(onKeys, 100) << "the server's keyboard lacks the common keys";
    EXPECT_TRUE(KeysymIndex(nullptr, symbols.get()).keycodesForBaseKeysym(0x61).empty());
}

TEST_F(X11InputTest, KeyWithoutAnX11KeyIsRefused)
{
    auto hotKeys = m_backend.createHotKeys();
    EXPECT_FALSE(hotKeys->registerHotKey(1, 52, 0x100)); // 52 names no key
}

TEST_F(X11InputTest, HotKeyFiresWhileAMouseButtonIsHeld)
{
    auto hotKeys = m_backend.createHotKeys();
    HotKeyLog log;
    log.attach(*hotKeys);
    ASSERT_TRUE(hotKeys->registerHotKey(3, K::space, 0x100));

    // A held button may add its bit to the key event's state; it names no binding. One client holds the
    // button and types the chord, as a hand on the mouse and one on the keyboard would.
    OtherClient other;
    const xcb_keycode_t super = other.keycode(0xffeb); // Super_L
    const xcb_keycode_t space = other.keycode(0x20);
    ASSERT_NE(super, 0);
    ASSERT_NE(space, 0);
    other.fake(XCB_BUTTON_PRESS, 1);
    other.fake(XCB_KEY_PRESS, super);
    other.fake(XCB_KEY_PRESS, space);
    other.fake(XCB_KEY_RELEASE, space);
    other.fake(XCB_KEY_RELEASE, super);
    other.fake(XCB_BUTTON_RELEASE, 1);

    ASSERT_TRUE(waitUntil([&] { return !log.released.empty(); })) << "the grabbed press matched no registration";
    EXPECT_EQ(log.pressed, std::vector<quint32>{3});
}

// The virtual server leaves held pointer buttons out of a key event's state, so the events here
// are handed to the hot keys where the server's events arrive, each with a state a real desktop
// sends.
TEST_F(X11InputTest, AGrabbedPressMatchesWhateverStateNoBindingUses)
{
    X11GlobalHotKeys hotKeys{QString()};
    HotKeyLog log;
    log.attach(hotKeys);
    ASSERT_TRUE(hotKeys.registerHotKey(3, K::space, 0x100)); // Super+Space
    OtherClient other;
    const xcb_keycode_t space = other.keycode(0x20);
    ASSERT_NE(space, 0);

    constexpr quint16 xMod4 = 0x40;
    struct Case {
        const char* name;
        quint16 extraState;
        bool fires;
    };
    const Case cases[] = {
        {"pointer button 1 held", 0x100, true},
        {"pointer buttons 2 and 3 held", 0x200 | 0x400, true},
        {"Mod3 on", 0x20, true},
        {"Mod5 (AltGr) on", 0x80, true},
        {"Caps Lock and Num Lock on", xLock | 0x10, true},
        {"Shift held too", 0x01, false},
        {"Ctrl held too, with a button", xControl | 0x100, false},
    };
    for (const Case& c : cases) {
        log.pressed.clear();
        log.released.clear();
        xcb_key_press_event_t press{};
        press.response_type = XCB_KEY_PRESS;
        press.detail = space;
        press.state = quint16(xMod4 | c.extraState);
        hotKeys.handleEvent(reinterpret_cast<const xcb_generic_event_t&>(press));
        xcb_key_release_event_t release = press;
        release.response_type = XCB_KEY_RELEASE;
        hotKeys.handleEvent(reinterpret_cast<const xcb_generic_event_t&>(release));

        const std::vector<quint32> expected = c.fires ? std::vector<quint32>{3} : std::vector<quint32>{};
        EXPECT_EQ(log.pressed, expected) << c.name;
        EXPECT_EQ(log.released, expected) << c.name;
    }
}

TEST_F(X11InputTest, DetectableAutoRepeatIsClaimedOnlyWhenTheServerGrantsIt)
{
    {
        support::ScopedLogCapture capture;
        X11GlobalHotKeys hotKeys{QString()};
        EXPECT_TRUE(hotKeys.hasDetectableAutoRepeat());
        EXPECT_FALSE(capture.messages(QStringLiteral("hotkeys")).contains(QStringLiteral("detectable-auto-repeat unavailable")));
    }
    // An XKB version the server does not offer: it answers that it does not support it, and every
    // later XKB request of the connection is refused.
    X11GlobalHotKeys::setXkbVersionForTesting(200);
    support::ScopedLogCapture capture;
    X11GlobalHotKeys refused{QString()};
    X11GlobalHotKeys::setXkbVersionForTesting(0);
    EXPECT_FALSE(refused.hasDetectableAutoRepeat());
    EXPECT_EQ(capture.messages(QStringLiteral("hotkeys")), QStringList{QStringLiteral("detectable-auto-repeat unavailable")});
}

TEST_F(X11InputTest, AHeldHotKeyRepeatsItsPressWithoutReleases)
{
    auto hotKeys = m_backend.createHotKeys();
    HotKeyLog log;
    log.attach(*hotKeys);
    ASSERT_TRUE(hotKeys->registerHotKey(8, K::f7, 0x1000)); // Ctrl+F7
    OtherClient other;
    const xcb_keycode_t control = other.keycode(0xffe3); // Control_L
    const xcb_keycode_t f7 = other.keycode(0xffc4);
    ASSERT_NE(control, 0);
    ASSERT_NE(f7, 0);

    other.fake(XCB_KEY_PRESS, control);
    other.fake(XCB_KEY_PRESS, f7);
    // The server repeats a held key; with detectable auto-repeat no release comes between.
    const bool repeated = waitUntil([&] { return log.pressed.size() >= 3; }, 15000ms);
    const std::vector<quint32> releasedWhileHeld = log.released;
    other.fake(XCB_KEY_RELEASE, f7);
    other.fake(XCB_KEY_RELEASE, control);

    ASSERT_TRUE(repeated) << "the held key was not repeated";
    EXPECT_TRUE(releasedWhileHeld.empty()) << "a release came between the repeated presses";
    ASSERT_TRUE(waitUntil([&] { return !log.released.empty(); }));
    EXPECT_EQ(log.released, std::vector<quint32>{8}) << "one release, when the key is let go";
}

TEST_F(X11InputTest, AChordTheServerRefusesIsReportedAsNotPosted)
{
    // No server has a keycode below 8: it refuses to fake such a key.
    X11KeyPoster refused(QString(), m_backend.ledger(),
                         [](xcb_key_symbols_t*, quint32) { return std::vector<xcb_keycode_t>{3}; });
    ASSERT_TRUE(refused.offersXTest());
    support::ScopedLogCapture capture;
    EXPECT_FALSE(refused.postKeyChord(K::v, InputModifier::command));
    ASSERT_EQ(capture.messages(QStringLiteral("key-poster")).size(), 1);
    EXPECT_TRUE(capture.messages(QStringLiteral("key-poster")).front().startsWith(QStringLiteral("key-chord refused")));
}

TEST_F(X11InputTest, ARefusedNewCombinationLeavesTheOldOneWorking)
{
    auto hotKeys = m_backend.createHotKeys();
    HotKeyLog log;
    log.attach(*hotKeys);
    OtherClient other;
    const xcb_keycode_t f6 = other.keycode(keysymF6);
    ASSERT_NE(f6, 0);
    ASSERT_TRUE(other.grab(f6, xControl)); // another program holds Ctrl+F6

    ASSERT_TRUE(hotKeys->registerHotKey(4, K::space, 0x100));
    EXPECT_FALSE(hotKeys->registerHotKey(4, K::f6, 0x1000));
    ASSERT_TRUE(hotKeys->registerHotKey(5, K::x, 0x100));
    EXPECT_FALSE(hotKeys->registerHotKey(5, K::space, 0x100)) << "our own combination of another identifier";
    EXPECT_FALSE(hotKeys->registerHotKey(5, 52, 0x100)) << "a key without an X11 key";

    xdotool({QStringLiteral("key"), QStringLiteral("super+space"), QStringLiteral("super+x")});
    ASSERT_TRUE(waitUntil([&] { return log.pressed.size() >= 2; }));
    EXPECT_EQ(log.pressed, (std::vector<quint32>{4, 5}));

    // A combination that is free moves the binding: the old one no longer fires.
    other.ungrabAll();
    ASSERT_TRUE(hotKeys->registerHotKey(4, K::f6, 0x1000));
    log.pressed.clear();
    xdotool({QStringLiteral("key"), QStringLiteral("super+space"), QStringLiteral("ctrl+F6")});
    ASSERT_TRUE(waitUntil([&] { return !log.pressed.empty(); }));
    EXPECT_EQ(log.pressed, std::vector<quint32>{4});
    EXPECT_FALSE(other.grab(f6, xControl)) << "the moved binding holds its new combination";
}

TEST_F(X11InputTest, APartlyGrantedCombinationGivesBackWhatItWasGranted)
{
    auto hotKeys = m_backend.createHotKeys();
    OtherClient other;
    const xcb_keycode_t f6 = other.keycode(keysymF6);
    ASSERT_NE(f6, 0);
    // Another program holds only Ctrl+F6 with Caps Lock on; ours is granted the other variants.
    ASSERT_TRUE(other.grab(f6, xControl | xLock));
    EXPECT_FALSE(hotKeys->registerHotKey(6, K::f6, 0x1000));

    OtherClient third;
    EXPECT_TRUE(third.grab(f6, xControl)) << "the refused registration still holds Ctrl+F6";
    third.ungrabAll();
    other.ungrabAll();
}

TEST_F(X11InputTest, PostingAChordGivesBackTheModifiersTheUserHolds)
{
    OtherClient other;
    const xcb_keycode_t shift = other.keycode(keysymShiftL);
    ASSERT_NE(shift, 0);
    auto poster = m_backend.createKeyPoster();

    xdotool({QStringLiteral("keydown"), QStringLiteral("Shift_L")});
    ASSERT_TRUE(other.isDown(shift));
    const bool posted = poster->postKeyChord(K::v, InputModifier::command);
    const bool stillDown = other.isDown(shift);
    xdotool({QStringLiteral("keyup"), QStringLiteral("Shift_L")});

    EXPECT_TRUE(posted);
    EXPECT_TRUE(stillDown) << "the key the user holds reads as released after the chord";
    EXPECT_FALSE(other.isDown(shift));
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

TEST_F(X11InputTest, StopEndsTheRecordingEvenWhenTheWakeUpCannotBeWritten)
{
    auto monitor = m_backend.createMonitor();
    ASSERT_TRUE(monitor->start());
    X11InputMonitor::setWakeWriteForTesting([](int, const void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    });
    // Without its own end to the wait the reader would sit in poll for ever, and so would
    // this stop (the test's time limit then fails it).
    monitor->stop();
    X11InputMonitor::setWakeWriteForTesting(nullptr);
    EXPECT_FALSE(monitor->isRunning());
    ASSERT_TRUE(monitor->start()) << "and it starts again";
}

} // namespace
} // namespace vl::platform
