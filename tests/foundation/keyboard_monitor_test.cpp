// The keyboard monitor over the simulated desktop: what each key-down typed, key presses, stale
// keys, missing keys, synthetic keys and secure input.
#include "foundation/inert_key_typing_monitor.h"
#include "foundation/keyboard_monitor.h"

#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

namespace vl::foundation {
namespace {

using platform::InputModifier;
using platform::InputModifiers;
using platform::SimulatedInput;
using platform::SimulatedKey;
namespace K = platform::MacKeyCode;
using namespace std::chrono_literals;

class KeyboardMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_monitor.onKey() = [this](const TypedKey& key) { m_typed.push_back(key); };
        m_monitor.onPress() = [this](const KeyPress& press) { m_presses.push_back(press); };
        ASSERT_TRUE(m_monitor.start());
        // Time well past zero, so that "200 ms ago" is a real moment.
        m_clock.advance(10s);
    }

    support::ManualScheduler m_clock;
    platform::SecureInputState m_secureInput;
    SimulatedInput m_desktop{m_clock, &m_secureInput};
    KeyTypingMonitor m_monitor{m_desktop, m_clock};
    std::vector<TypedKey> m_typed;
    std::vector<KeyPress> m_presses;
};

struct TypedCase {
    const char* label;
    SimulatedKey key;
    TypedKey expected;
};

void PrintTo(const TypedCase& value, std::ostream* out)
{
    *out << value.label;
}

SimulatedKey withCharacters(quint16 keyCode, InputModifiers modifiers, const QString& characters)
{
    SimulatedKey key = SimulatedInput::usKey(keyCode, modifiers);
    key.characters = characters;
    return key;
}

class TypedKeyRulesTest : public KeyboardMonitorTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedKeyRulesTest, KeyDownTypes)
{
    m_desktop.typeKey(GetParam().key);
    ASSERT_EQ(m_typed.size(), 1u) << "key-ups type nothing";
    EXPECT_EQ(m_typed[0], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedKeyRulesTest,
    ::testing::Values(
        TypedCase{"letter", SimulatedInput::usKey(K::a), TypedKey::characters(QStringLiteral("a"))},
        TypedCase{"shift letter", SimulatedInput::usKey(K::a, InputModifier::shift),
                  TypedKey::characters(QStringLiteral("A"))},
        TypedCase{"caps lock letter", SimulatedInput::usKey(K::a, InputModifier::capsLock),
                  TypedKey::characters(QStringLiteral("A"))},
        TypedCase{"option letter", withCharacters(K::a, InputModifier::option, QStringLiteral("å")),
                  TypedKey::characters(QStringLiteral("å"))},
        TypedCase{"command letter", SimulatedInput::usKey(K::a, InputModifier::command), TypedKey::reset()},
        TypedCase{"control letter", withCharacters(K::a, InputModifier::control, QStringLiteral("\x01")),
                  TypedKey::reset()},
        TypedCase{"delete", SimulatedInput::usKey(K::deleteKey), TypedKey::deleteBackward()},
        TypedCase{"shift delete", SimulatedInput::usKey(K::deleteKey, InputModifier::shift),
                  TypedKey::deleteBackward()},
        TypedCase{"option delete", SimulatedInput::usKey(K::deleteKey, InputModifier::option), TypedKey::reset()},
        TypedCase{"command delete", SimulatedInput::usKey(K::deleteKey, InputModifier::command), TypedKey::reset()},
        TypedCase{"arrow", withCharacters(K::leftArrow, {}, QString(QChar(0xF702))), TypedKey::reset()},
        TypedCase{"escape", SimulatedInput::usKey(K::escape), TypedKey::reset()},
        TypedCase{"return", SimulatedInput::usKey(K::returnKey), TypedKey::reset()},
        TypedCase{"no text", withCharacters(K::f5, {}, QString()), TypedKey::reset()},
        TypedCase{"dead key then letter", withCharacters(K::e, {}, QStringLiteral("é")),
                  TypedKey::characters(QStringLiteral("é"))},
        TypedCase{"long text cut at eight", withCharacters(K::a, {}, QStringLiteral("abcdefghij")),
                  TypedKey::characters(QStringLiteral("abcdefgh"))},
        TypedCase{"never half a surrogate pair", withCharacters(K::a, {}, QStringLiteral("abcdefg😀")),
                  TypedKey::characters(QStringLiteral("abcdefg"))}));

TEST_F(KeyboardMonitorTest, EveryKeyDownIsAPress)
{
    SimulatedKey repeated = SimulatedInput::usKey(K::j, InputModifier::command | InputModifier::capsLock);
    repeated.isRepeat = true;
    m_desktop.keyDown(repeated);
    m_desktop.keyUp(repeated);

    ASSERT_EQ(m_presses.size(), 1u);
    EXPECT_EQ(m_presses[0].keyCode, K::j);
    EXPECT_EQ(m_presses[0].modifiers, (KeyModifiers{KeyModifiers::command | KeyModifiers::capsLock}));
    EXPECT_TRUE(m_presses[0].isRepeat);
    EXPECT_FALSE(m_presses[0].isSynthetic);
}

TEST_F(KeyboardMonitorTest, ThePastersOwnKeysArePressesMarkedSyntheticAndResetTyping)
{
    auto poster = m_desktop.createKeyPoster();
    ASSERT_TRUE(poster->postKeyChord(K::deleteKey, {}));
    ASSERT_TRUE(poster->postKeyChord(K::v, InputModifier::command));

    ASSERT_EQ(m_presses.size(), 3u);
    EXPECT_EQ(m_presses[0], (KeyPress{K::deleteKey, {}, false, true}));
    EXPECT_EQ(m_presses[1], (KeyPress{K::command, {KeyModifiers::command}, false, true}));
    EXPECT_EQ(m_presses[2], (KeyPress{K::v, {KeyModifiers::command}, false, true}));
    EXPECT_EQ(m_typed, std::vector<TypedKey>(2, TypedKey::reset()))
        << "a posted backspace is no deletion of the user's";
}

// A modifier key is a key-down of its own here: pressed by itself it is a press, but it types
// nothing and resets nothing, so the Shift pressed for a keyword's capital keeps what came before.
TEST_F(KeyboardMonitorTest, AModifierPressedByItselfChangesNothingForTyping)
{
    for (const quint16 modifier : {K::shift, K::rightShift, K::rightOption, K::capsLock}) {
        m_typed.clear();
        m_desktop.keyDown(SimulatedInput::usKey(K::z));
        m_desktop.keyDown(SimulatedInput::usKey(modifier));
        m_desktop.keyDown(SimulatedInput::usKey(K::w, InputModifier::shift));
        EXPECT_EQ(m_typed, (std::vector{TypedKey::characters(QStringLiteral("z")), TypedKey::characters(QStringLiteral("W"))}))
            << modifier;
        EXPECT_FALSE(m_monitor.isMissingKeys()) << modifier;
    }
    EXPECT_EQ(m_presses.size(), 12u);
}

TEST_F(KeyboardMonitorTest, ClicksResetTypingAndAreNoPresses)
{
    m_desktop.click(platform::PointerButton::left);
    m_desktop.click(platform::PointerButton::other);
    EXPECT_EQ(m_typed, std::vector<TypedKey>(2, TypedKey::reset()));
    EXPECT_TRUE(m_presses.empty());
}

TEST_F(KeyboardMonitorTest, AKeyThatArrivesLateResetsButStillCountsAsTheLastKey)
{
    SimulatedKey late = SimulatedInput::usKey(K::a);
    late.timestamp = m_clock.elapsed() - 200ms;
    m_desktop.keyDown(late);
    SimulatedKey justInTime = SimulatedInput::usKey(K::b);
    justInTime.timestamp = m_clock.elapsed() - 100ms;
    m_desktop.keyDown(justInTime);

    EXPECT_EQ(m_typed, (std::vector<TypedKey>{TypedKey::reset(), TypedKey::characters(QStringLiteral("b"))}));
    EXPECT_EQ(m_monitor.lastKeyUptime(), m_clock.elapsed() - 100ms);
    ASSERT_EQ(m_presses.size(), 2u) << "late keys are still presses";
    // Each keeps how long before its delivery it went down.
    EXPECT_EQ(m_presses[0].age, 200ms);
    EXPECT_EQ(m_presses[1].age, 100ms);
}

// Keys that came late are said once in the log for each run of them (keys typed then are not read
// as typing: a keyword among them is not expanded), not once a key.
TEST_F(KeyboardMonitorTest, ARunOfLateKeysIsLoggedOnce)
{
    support::ScopedLogCapture capture;
    const auto keyAged = [this](quint16 keyCode, std::chrono::milliseconds age) {
        SimulatedKey key = SimulatedInput::usKey(keyCode);
        key.timestamp = m_clock.elapsed() - age;
        m_desktop.keyDown(key);
    };
    keyAged(K::a, 10ms);
    keyAged(K::b, 180ms);
    keyAged(K::c, 150ms);
    keyAged(K::d, 20ms);
    keyAged(K::e, 300ms);

    EXPECT_EQ(capture.messages(QStringLiteral("keyboard-monitor")),
              (QStringList{QStringLiteral("typed keys came late; not read as typing age=180ms"),
                           QStringLiteral("typed keys came late; not read as typing age=300ms")}));
}

TEST_F(KeyboardMonitorTest, MissingKeysAreClicksOrKeysTheDesktopSawAfterTheLastDeliveredKey)
{
    EXPECT_FALSE(m_monitor.isMissingKeys()) << "before the first key-down";
    m_desktop.click(platform::PointerButton::right);
    EXPECT_FALSE(m_monitor.isMissingKeys()) << "still no key-down";

    m_desktop.keyDown(SimulatedInput::usKey(K::a));
    const auto keyTime = m_clock.elapsed();
    m_clock.advance(5ms);
    m_desktop.click(platform::PointerButton::left);
    EXPECT_FALSE(m_monitor.isMissingKeys()) << "5 ms is within the margin";

    m_desktop.pointerDown(platform::PointerButton::other, {}, keyTime + 20ms);
    EXPECT_FALSE(m_monitor.isMissingKeys()) << "a middle click does not count";

    m_desktop.pointerDown(platform::PointerButton::right, {}, keyTime + 20ms);
    EXPECT_TRUE(m_monitor.isMissingKeys());

    m_clock.advance(100ms);
    m_desktop.keyDown(SimulatedInput::usKey(K::b));
    EXPECT_FALSE(m_monitor.isMissingKeys()) << "a newer key-down was delivered";
    m_desktop.noteUndeliveredKeyDown(m_clock.elapsed() + 11ms);
    EXPECT_TRUE(m_monitor.isMissingKeys());
}

TEST_F(KeyboardMonitorTest, SecureInputResetsTypingAndHidesTypedKeysFromPresses)
{
    m_secureInput.setEnabled(true);
    m_desktop.typeKey(SimulatedInput::usKey(K::p));
    m_desktop.typeKey(SimulatedInput::usKey(K::deleteKey));
    m_desktop.typeKey(SimulatedInput::usKey(K::returnKey));

    EXPECT_EQ(m_typed, std::vector<TypedKey>(3, TypedKey::reset()));
    ASSERT_EQ(m_presses.size(), 2u) << "the letter is not reported at all";
    EXPECT_EQ(m_presses[0].keyCode, K::deleteKey);
    EXPECT_EQ(m_presses[1].keyCode, K::returnKey);

    m_secureInput.setEnabled(false);
    m_desktop.typeKey(SimulatedInput::usKey(K::p));
    EXPECT_EQ(m_typed.back(), TypedKey::characters(QStringLiteral("p")));
}

TEST_F(KeyboardMonitorTest, AnInterruptedEventStreamResetsTyping)
{
    m_desktop.interruptMonitors();
    EXPECT_EQ(m_typed, std::vector<TypedKey>{TypedKey::reset()});
}

TEST_F(KeyboardMonitorTest, StartingTwiceLeavesOneMonitorAndStopEndsDelivery)
{
    ASSERT_TRUE(m_monitor.start());
    EXPECT_EQ(m_desktop.runningMonitorCount(), 1);
    m_desktop.keyDown(SimulatedInput::usKey(K::a));
    EXPECT_EQ(m_typed.size(), 1u);

    m_monitor.stop();
    EXPECT_FALSE(m_monitor.isRunning());
    m_desktop.keyDown(SimulatedInput::usKey(K::a));
    EXPECT_EQ(m_typed.size(), 1u);
    EXPECT_EQ(m_desktop.runningMonitorCount(), 0);
}

TEST_F(KeyboardMonitorTest, AListenerMayRestartTheMonitorWhileItRuns)
{
    m_monitor.onKey() = [this](const TypedKey& key) {
        m_typed.push_back(key);
        m_monitor.start();
    };
    m_desktop.keyDown(SimulatedInput::usKey(K::a));
    m_desktop.keyDown(SimulatedInput::usKey(K::b));
    EXPECT_EQ(m_typed.size(), 2u);
    EXPECT_EQ(m_desktop.runningMonitorCount(), 1);
}

TEST_F(KeyboardMonitorTest, ListenersCanBeReplacedAtAnyTime)
{
    std::vector<TypedKey> other;
    m_monitor.onKey() = [&](const TypedKey& key) { other.push_back(key); };
    m_monitor.onPress() = nullptr;
    m_desktop.keyDown(SimulatedInput::usKey(K::a));
    EXPECT_TRUE(m_typed.empty());
    EXPECT_EQ(other, std::vector<TypedKey>{TypedKey::characters(QStringLiteral("a"))});
    EXPECT_TRUE(m_presses.empty());
}

TEST(KeyboardMonitorStartTest, RefusedMonitoringDoesNotStart)
{
    support::ManualScheduler clock;
    SimulatedInput desktop(clock);
    desktop.setMonitoringRefused(true);
    KeyTypingMonitor monitor(desktop, clock);
    EXPECT_FALSE(monitor.start());
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(monitor.isMissingKeys());
}

TEST(InertKeyTypingMonitorTest, KeepsItsListenersAndNeverCallsThem)
{
    InertKeyTypingMonitor monitor;
    bool called = false;
    monitor.onKey() = [&](const TypedKey&) { called = true; };
    EXPECT_TRUE(static_cast<bool>(monitor.onKey()));
    EXPECT_FALSE(monitor.start());
    monitor.stop();
    EXPECT_FALSE(monitor.isMissingKeys());
    EXPECT_FALSE(called);
}

TEST(KeyModifiersTest, CarbonMaskLeavesCapsLockOut)
{
    EXPECT_EQ((KeyModifiers{KeyModifiers::control | KeyModifiers::option | KeyModifiers::shift | KeyModifiers::command
                            | KeyModifiers::capsLock})
                  .carbonMask(),
              0x1B00);
    EXPECT_EQ((KeyModifiers{KeyModifiers::capsLock}).carbonMask(), 0);
    EXPECT_EQ(KeyModifiers::from(InputModifier::option | InputModifier::capsLock),
              (KeyModifiers{KeyModifiers::option | KeyModifiers::capsLock}));
}

} // namespace
} // namespace vl::foundation
