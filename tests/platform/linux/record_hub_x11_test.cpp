// Several monitors of one X11 backend share one recording: each sees every event, and the keys
// the program injected are marked synthetic for all of them.
#include "platform/input/key_translation.h"
#include "platform/input/linux/x11_connection.h"
#include "platform/input/linux/x11_input_backend.h"
#include "platform/input/linux/x11_keyboard_layout.h"
#include "platform/input/linux/x11_keymap.h"
#include "platform/input/linux/x11_record_hub.h"
#include "platform/input/linux/x11_server_timeline.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"

#include "support/clock.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>

#include <unistd.h>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

// xcb/xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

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

// The reading thread sleeps until the server sends something: a recording with nothing to record
// costs no wake-ups (it used to look at its stop flag five times a second).
TEST_F(X11RecordHubTest, TheReaderSleepsWhileNothingHappens)
{
    struct Keys final : X11RecordHub::Subscriber {
        std::vector<KeyEvent> keys;
        void recordedKey(const KeyEvent& event) override { keys.push_back(event); }
        void recordedPointer(const PointerEvent&) override {}
        void recordingLost() override {}
    } subscriber;
    SyntheticEventLedger ledger(m_clock);
    X11RecordHub hub(QString(), m_clock, ledger);
    ASSERT_TRUE(hub.subscribe(&subscriber));
    vl::test::xdotool({QStringLiteral("key"), QStringLiteral("q")});
    // The key's release is the last thing xdotool sends: once it is here, the reader has read all
    // there is. Then watch a quiet second.
    ASSERT_TRUE(vl::test::waitUntil(
        [&] {
            return std::any_of(subscriber.keys.begin(), subscriber.keys.end(),
                               [](const KeyEvent& key) { return key.kind == KeyEventKind::up; });
        },
        std::chrono::milliseconds(20000)));
    const quint64 before = hub.readerWakeUps();
    vl::test::waitUntil([] { return false; }, std::chrono::milliseconds(1000));
    EXPECT_LE(hub.readerWakeUps() - before, 1u);
    hub.unsubscribe(&subscriber);
    EXPECT_FALSE(hub.isRecording());
}

// A click read long after it happened (a reader held back by a busy processor) keeps the time the
// server gave it, also as the recording's first event: before the recording asked the server for
// its time, such a click took the moment it was read.
TEST_F(X11RecordHubTest, AClickReadLateKeepsTheTimeItHappened)
{
    struct Pointers final : X11RecordHub::Subscriber {
        std::vector<PointerEvent> events;
        void recordedKey(const KeyEvent&) override {}
        void recordedPointer(const PointerEvent& event) override { events.push_back(event); }
        void recordingLost() override {}
    } subscriber;
    SyntheticEventLedger ledger(m_clock);
    X11RecordHub hub(QString(), m_clock, ledger);
    ASSERT_TRUE(hub.subscribe(&subscriber));
    const std::chrono::milliseconds before = m_clock.elapsed();
    // Another program stops this whole process, clicks, and lets it go on two seconds later. The
    // pause is the fault's set-up (the reader cannot read while the click waits), not a wait for
    // something to happen.
    ASSERT_TRUE(QProcess::startDetached(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("kill -STOP %1; xdotool click 1; sleep 2; kill -CONT %1").arg(::getpid())}));
    ASSERT_TRUE(vl::test::waitUntil([&] { return !subscriber.events.empty(); }, std::chrono::milliseconds(30000)));
    const std::chrono::milliseconds read = m_clock.elapsed();
    ASSERT_GE(read - before, std::chrono::milliseconds(2000)) << "the process was never stopped";
    const PointerEvent& click = subscriber.events.front();
    ASSERT_TRUE(click.timestamp.has_value());
    EXPECT_GE(*click.timestamp, before);
    // Read about two seconds after it happened.
    EXPECT_LE(*click.timestamp, read - std::chrono::milliseconds(1500))
        << "clicked at " << click.timestamp->count() - before.count() << " ms, read at " << (read - before).count() << " ms";
    hub.unsubscribe(&subscriber);
}

// The server's times on the program's clock (times in milliseconds; no X server needed).
TEST(X11ServerTimelineTest, EventsKeepTheirServerTimesWhenReadLate)
{
    using std::chrono::milliseconds;
    {
        // Asked once (server 10,000 at clock 1,000): a press stamped 300 ms later but read at
        // 1,600 happened at 1,300; a quicker reading does not move it.
        X11ServerTimeline timeline;
        timeline.seed(10000, milliseconds(1000));
        EXPECT_EQ(timeline.toClock(10300, milliseconds(1600)), milliseconds(1300));
        EXPECT_EQ(timeline.toClock(10400, milliseconds(1401)), milliseconds(1400));
    }
    {
        // Never asked: the first event can only take the time it was read; the next one read
        // quickly teaches the true difference.
        X11ServerTimeline timeline;
        EXPECT_EQ(timeline.toClock(10300, milliseconds(1600)), milliseconds(1600));
        EXPECT_EQ(timeline.toClock(10400, milliseconds(1400)), milliseconds(1400));
        EXPECT_EQ(timeline.toClock(10500, milliseconds(1900)), milliseconds(1500));
    }
    {
        // The 32-bit counter wraps between the reading and the event.
        X11ServerTimeline timeline;
        timeline.seed(0xFFFFFF00u, milliseconds(5000));
        EXPECT_EQ(timeline.toClock(0x100u, milliseconds(9000)), milliseconds(5000 + 0x200));
    }
    {
        // Time 0 is the server's "current time", no time at all.
        X11ServerTimeline timeline;
        timeline.seed(0, milliseconds(1000));
        EXPECT_EQ(timeline.toClock(0, milliseconds(1000)), std::nullopt);
        EXPECT_EQ(timeline.toClock(700, milliseconds(1000)), milliseconds(1000));
    }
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

    // Locks the keyboard's layout group from a client of its own, as a layout switcher does (no
    // key press), and waits until the server reports it.
    static void lockServerGroup(quint8 group)
    {
        X11Connection other{QString()};
        ASSERT_TRUE(other.isUsable());
        ASSERT_TRUE(xkb_x11_setup_xkb_extension(other.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                                XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                                nullptr, nullptr, nullptr, nullptr));
        xcb_generic_error_t* error = xcb_request_check(
            other.get(), xcb_xkb_latch_lock_state_checked(other.get(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0));
        ASSERT_EQ(error, nullptr);
        X11KeyboardLayout layout;
        ASSERT_TRUE(vl::test::waitUntil([&] { return layout.activeGroup() == quint32(group); },
                                        std::chrono::milliseconds(20000)))
            << "group " << layout.activeGroup().value_or(99);
    }

    // Presses and releases the key at a position of the keyboard ("AC10": the key right of L)
    // with XTest, by its X keycode, whatever the layout puts on it.
    static void tapKeyAt(const char* position) { sendKeyAt(position, {XCB_KEY_PRESS, XCB_KEY_RELEASE}); }

    static void sendKeyAt(const char* position, std::initializer_list<uint8_t> types)
    {
        X11Connection other{QString()};
        ASSERT_TRUE(other.isUsable());
        ASSERT_TRUE(xkb_x11_setup_xkb_extension(other.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                                XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                                nullptr, nullptr, nullptr, nullptr));
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        ASSERT_NE(context, nullptr);
        xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, other.get(),
                                                            xkb_x11_get_core_keyboard_device_id(other.get()),
                                                            XKB_KEYMAP_COMPILE_NO_FLAGS);
        const xkb_keycode_t keycode = keymap ? xkb_keymap_key_by_name(keymap, position) : XKB_KEYCODE_INVALID;
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        ASSERT_NE(keycode, XKB_KEYCODE_INVALID) << position;
        for (const uint8_t type : types) {
            xcb_generic_error_t* error = xcb_request_check(
                other.get(), xcb_test_fake_input_checked(other.get(), type, xcb_keycode_t(keycode), XCB_CURRENT_TIME,
                                                         XCB_NONE, 0, 0, 0));
            ASSERT_EQ(error, nullptr);
        }
    }

    // The first key press the first monitor saw, once it came.
    const KeyEvent* waitForFirstDown() const
    {
        if (!vl::test::waitUntil([&] { return !firstLog.downs.empty(); }, std::chrono::milliseconds(20000)))
            return nullptr;
        return &firstLog.downs.front();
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

TEST_F(X11RecordHubLayoutTest, ALayoutSwitchWithoutAKeyPressNamesTheNextKeyInTheNewLayout)
{
    ASSERT_NO_FATAL_FAILURE(setLayout(QStringLiteral("us,de")));
    ASSERT_NO_FATAL_FAILURE(startTwoMonitors());
    X11KeyboardLayout layout;

    // A layout switcher locks the German group; the recording sees no key for it.
    ASSERT_NO_FATAL_FAILURE(lockServerGroup(1));
    ASSERT_TRUE(vl::test::waitUntil([&] { return layout.activeGroup() == 1u; }, std::chrono::milliseconds(20000)));
    ASSERT_NO_FATAL_FAILURE(tapKeyAt("AC10"));
    const KeyEvent* umlaut = waitForFirstDown();
    ASSERT_NE(umlaut, nullptr);
    EXPECT_EQ(umlaut->characters, QStringLiteral("ö"));
    EXPECT_EQ(layout.characters(umlaut->keyCode, {}), QStringLiteral("ö")) << "code " << umlaut->keyCode;

    // And back: the same key is the semicolon key again.
    ASSERT_NO_FATAL_FAILURE(lockServerGroup(0));
    ASSERT_TRUE(vl::test::waitUntil([&] { return layout.activeGroup() == 0u; }, std::chrono::milliseconds(20000)));
    firstLog.downs.clear();
    ASSERT_NO_FATAL_FAILURE(tapKeyAt("AC10"));
    const KeyEvent* semicolon = waitForFirstDown();
    ASSERT_NE(semicolon, nullptr);
    EXPECT_EQ(semicolon->characters, QStringLiteral(";"));
    EXPECT_EQ(semicolon->keyCode, K::semicolon);
    EXPECT_EQ(layout.characters(semicolon->keyCode, {}), QStringLiteral(";"));
}

TEST_F(X11RecordHubLayoutTest, AKeymapReplacedWhileRecordingNamesTheNextKeyInTheNewKeymap)
{
    ASSERT_NO_FATAL_FAILURE(setLayout(QStringLiteral("us")));
    ASSERT_NO_FATAL_FAILURE(startTwoMonitors());

    ASSERT_NO_FATAL_FAILURE(setLayout(QStringLiteral("de")));
    ASSERT_NO_FATAL_FAILURE(tapKeyAt("AC10"));
    const KeyEvent* umlaut = waitForFirstDown();
    ASSERT_NE(umlaut, nullptr);
    EXPECT_EQ(umlaut->characters, QStringLiteral("ö"));
    X11KeyboardLayout layout;
    EXPECT_EQ(layout.characters(umlaut->keyCode, {}), QStringLiteral("ö")) << "code " << umlaut->keyCode;
    EXPECT_EQ(layout.characters(umlaut->keyCode, InputModifier::shift), QStringLiteral("Ö"));
    // Both monitors see the key alike.
    ASSERT_TRUE(vl::test::waitUntil([&] { return !secondLog.downs.empty(); }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(secondLog.downs.front().keyCode, umlaut->keyCode);
}

TEST_F(X11RecordHubLayoutTest, AModifierHeldWhileTheKeymapIsReplacedIsLetGoWithItsKey)
{
    ASSERT_NO_FATAL_FAILURE(setLayout(QStringLiteral("us")));
    ASSERT_NO_FATAL_FAILURE(startTwoMonitors());

    ASSERT_NO_FATAL_FAILURE(sendKeyAt("LFSH", {XCB_KEY_PRESS}));
    // Shift must not stay down on the server for the tests after this one, whatever fails here.
    struct ShiftRelease {
        bool held = true;
        ~ShiftRelease()
        {
            if (held)
                sendKeyAt("LFSH", {XCB_KEY_RELEASE});
        }
    } shift;
    ASSERT_NO_FATAL_FAILURE(setLayout(QStringLiteral("de")));
    ASSERT_NO_FATAL_FAILURE(tapKeyAt("AC10"));
    shift.held = false;
    ASSERT_NO_FATAL_FAILURE(sendKeyAt("LFSH", {XCB_KEY_RELEASE}));
    ASSERT_NO_FATAL_FAILURE(tapKeyAt("AC10"));

    // What each press typed, with Shift when it was held (the Shift press itself types nothing).
    auto typed = [&] {
        QStringList texts;
        for (const KeyEvent& event : firstLog.downs) {
            if (!event.characters.isEmpty())
                texts << (event.modifiers.testFlag(InputModifier::shift) ? QStringLiteral("Shift+") : QString())
                                 + event.characters;
        }
        return texts;
    };
    ASSERT_TRUE(vl::test::waitUntil([&] { return firstLog.downs.size() >= 3; }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(typed().join(QLatin1Char(' ')).toStdString(), "Shift+Ö ö");
}

// Alt is reported as held (the option modifier, which makes a press a shortcut) for either Alt
// key, never for AltGr or Mode_switch: those choose what a key types. The German layout puts AltGr
// on the right Alt key (AltGr+Q types "@").
TEST_F(X11RecordHubLayoutTest, AltIsHeldForTheAltKeysAndNeverForAltGr)
{
    struct Case {
        const char* name;
        const char* layout;
        const char* modifierKey;
        const char* key;
        quint16 keyCode;
        bool alt;
        const char* typed;
    };
    const Case cases[] = {
        {"left Alt and F", "de", "LALT", "AC04", K::f, true, "f"},
        {"AltGr and Q", "de", "RALT", "AD01", K::q, false, "@"},
        {"Mode_switch and Q", "de", "MDSW", "AD01", K::q, false, nullptr},
        {"right Alt of a layout without AltGr, and F", "us", "RALT", "AC04", K::f, true, "f"},
    };
    ASSERT_NO_FATAL_FAILURE(setLayout(QStringLiteral("us")));
    ASSERT_NO_FATAL_FAILURE(startTwoMonitors());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(setLayout(QString::fromLatin1(c.layout)));
        firstLog.downs.clear();
        ASSERT_NO_FATAL_FAILURE(sendKeyAt(c.modifierKey, {XCB_KEY_PRESS}));
        // The modifier must not stay down on the server for the cases and tests after this one.
        struct Release {
            const char* position;
            ~Release() { sendKeyAt(position, {XCB_KEY_RELEASE}); }
        } release{c.modifierKey};
        ASSERT_NO_FATAL_FAILURE(tapKeyAt(c.key));
        ASSERT_TRUE(vl::test::waitUntil([&] { return firstLog.firstDown(c.keyCode) != nullptr; },
                                        std::chrono::milliseconds(20000)));
        const KeyEvent& press = *firstLog.firstDown(c.keyCode);
        EXPECT_EQ(press.modifiers.testFlag(InputModifier::option), c.alt);
        if (c.typed) {
            EXPECT_EQ(press.characters, QString::fromUtf8(c.typed));
        }
    }
}

// A caller that must know every key an application got up to now (keyword expansion, about to
// hold the keyboard) asks the recording to catch up: its call comes after every key the server
// handled before the request, with those presses at hand, and never after the recording stopped.
TEST_F(X11RecordHubTest, CaughtUpComesAfterEveryKeyTheServerHandledBefore)
{
    struct Downs final : X11RecordHub::Subscriber {
        int count = 0;
        void recordedKey(const KeyEvent& event) override { count += event.kind == KeyEventKind::down; }
        void recordedPointer(const PointerEvent&) override {}
        void recordingLost() override {}
    } downs;
    SyntheticEventLedger ledger(m_clock);
    X11RecordHub hub(QString(), m_clock, ledger);
    std::optional<bool> withoutRecording;
    hub.whenCaughtUp([&](bool caughtUp) { withoutRecording = caughtUp; });
    EXPECT_EQ(withoutRecording, false) << "no recording: at once, and not caught up";
    ASSERT_TRUE(hub.subscribe(&downs));

    // Five taps another client types as fast as the server takes them, and the request right after.
    X11Connection typist{QString()};
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(typist.get()),
                                                                               &xcb_key_symbols_free);
    std::vector<xcb_keycode_t> typed;
    for (quint32 keysym : {XKB_KEY_a, XKB_KEY_s, XKB_KEY_d, XKB_KEY_f, XKB_KEY_g}) {
        const auto keycodes = keycodesForBaseKeysym(symbols.get(), keysym);
        ASSERT_FALSE(keycodes.empty());
        typed.push_back(keycodes.front());
        for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)})
            free(xcb_request_check(typist.get(), xcb_test_fake_input_checked(typist.get(), type, keycodes.front(),
                                                                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0)));
    }
    int seenAtCatchUp = -1;
    std::vector<xcb_keycode_t> pressesAtCatchUp;
    hub.whenCaughtUp([&](bool caughtUp) {
        EXPECT_TRUE(caughtUp);
        seenAtCatchUp = downs.count;
        for (const X11RecordHub::RecordedPress& press : hub.pressesBeforeCaughtUp(5))
            pressesAtCatchUp.push_back(press.keycode);
    });
    ASSERT_TRUE(vl::test::waitUntil([&] { return seenAtCatchUp >= 0; }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(seenAtCatchUp, 5);
    EXPECT_EQ(pressesAtCatchUp, typed);

    std::vector<bool> atStop;
    hub.whenCaughtUp([&](bool caughtUp) { atStop.push_back(caughtUp); });
    hub.unsubscribe(&downs);
    EXPECT_FALSE(hub.isRecording());
    EXPECT_EQ(atStop, std::vector<bool>{false}) << "a call still waiting when the recording stops runs then";
}

} // namespace
} // namespace vl::platform
