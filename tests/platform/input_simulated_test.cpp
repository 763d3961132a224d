// The simulated desktop's input, the synthetic-event ledger and the inert backend.
#include "platform/input/inert_input_backend.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/input/synthetic_event_ledger.h"

#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

namespace vl::platform {
namespace {

namespace K = MacKeyCode;
using namespace std::chrono_literals;

TEST(SyntheticEventLedgerTest, MatchesEachPostedEventOnceByKeyAndDirection)
{
    support::ManualScheduler clock;
    SyntheticEventLedger ledger(clock);
    ledger.notePosted(38, KeyEventKind::down);
    ledger.notePosted(38, KeyEventKind::up);

    EXPECT_TRUE(ledger.takeMatching(38, KeyEventKind::up));
    EXPECT_FALSE(ledger.takeMatching(38, KeyEventKind::up)) << "posted once, matched once";
    EXPECT_FALSE(ledger.takeMatching(39, KeyEventKind::down)) << "another key";
    EXPECT_TRUE(ledger.takeMatching(38, KeyEventKind::down));
    EXPECT_FALSE(ledger.takeMatching(38, KeyEventKind::down)) << "consumed";
    EXPECT_EQ(ledger.pendingCount(), 0u);
}

TEST(SyntheticEventLedgerTest, EntriesExpireSoAUserKeyIsNeverMistakenLater)
{
    support::ManualScheduler clock;
    SyntheticEventLedger ledger(clock, 500ms);
    ledger.notePosted(38, KeyEventKind::down);
    clock.advance(500ms);
    EXPECT_EQ(ledger.pendingCount(), 1u) << "alive up to its lifetime";
    clock.advance(1ms);
    EXPECT_FALSE(ledger.takeMatching(38, KeyEventKind::down));
    EXPECT_EQ(ledger.pendingCount(), 0u);
}

struct Recorder {
    std::vector<KeyEvent> keys;
    std::vector<PointerEvent> pointers;
    int interruptions = 0;

    void attach(InputMonitor& monitor)
    {
        monitor.setKeyHandler([this](const KeyEvent& event) { keys.push_back(event); });
        monitor.setPointerHandler([this](const PointerEvent& event) { pointers.push_back(event); });
        monitor.setInterruptionHandler([this] { ++interruptions; });
    }
};

struct HotKeyRecorder {
    std::vector<quint32> pressed;
    std::vector<quint32> released;

    void attach(GlobalHotKeys& hotKeys)
    {
        hotKeys.setPressedHandler([this](quint32 id) { pressed.push_back(id); });
        hotKeys.setReleasedHandler([this](quint32 id) { released.push_back(id); });
    }
};

class SimulatedInputTest : public ::testing::Test {
protected:
    support::ManualScheduler m_clock;
    SecureInputState m_secureInput;
    SimulatedInput m_desktop{m_clock, &m_secureInput};
};

TEST_F(SimulatedInputTest, UsKeysTypeTheirBaseSymbol)
{
    EXPECT_EQ(SimulatedInput::usKey(K::a).characters, QStringLiteral("a"));
    EXPECT_EQ(SimulatedInput::usKey(K::a, InputModifier::shift).characters, QStringLiteral("A"));
    EXPECT_EQ(SimulatedInput::usKey(K::a, InputModifier::capsLock).characters, QStringLiteral("A"));
    EXPECT_EQ(SimulatedInput::usKey(K::a, InputModifier::shift).charactersIgnoringModifiers, QStringLiteral("a"));
    EXPECT_EQ(SimulatedInput::usKey(K::digit2).characters, QStringLiteral("2"));
    EXPECT_EQ(SimulatedInput::usKey(K::returnKey).characters, QStringLiteral("\r"));
    EXPECT_TRUE(SimulatedInput::usKey(K::upArrow).characters.isEmpty());
}

TEST_F(SimulatedInputTest, GrabbedCombinationFiresOnlyWithItsExactModifiers)
{
    auto hotKeys = m_desktop.createHotKeys();
    HotKeyRecorder recorder;
    recorder.attach(*hotKeys);
    ASSERT_TRUE(hotKeys->registerHotKey(4, K::space, 0x100));
    EXPECT_EQ(m_desktop.grabs(), (std::vector<SimulatedInput::Grab>{{4, K::space, 0x100}}));

    m_desktop.typeKey(SimulatedInput::usKey(K::space));
    m_desktop.typeKey(SimulatedInput::usKey(K::space, InputModifier::command | InputModifier::shift));
    EXPECT_TRUE(recorder.pressed.empty());

    m_desktop.typeKey(SimulatedInput::usKey(K::space, InputModifier::command | InputModifier::capsLock));
    EXPECT_EQ(recorder.pressed, std::vector<quint32>{4}) << "caps lock does not count";
    EXPECT_EQ(recorder.released, std::vector<quint32>{4});
}

TEST_F(SimulatedInputTest, ACombinationIsHeldByOneOwnerAtATime)
{
    auto first = m_desktop.createHotKeys();
    auto second = m_desktop.createHotKeys();
    ASSERT_TRUE(first->registerHotKey(1, K::k, 0x900));
    EXPECT_FALSE(second->registerHotKey(1, K::k, 0x900));
    first.reset();
    EXPECT_TRUE(m_desktop.grabs().empty()) << "a destroyed owner gives its grabs back";
    EXPECT_TRUE(second->registerHotKey(1, K::k, 0x900));

    m_desktop.refuseCombination(K::j, 0x100);
    EXPECT_FALSE(second->registerHotKey(2, K::j, 0x100));
    second->unregisterHotKey(1);
    EXPECT_TRUE(m_desktop.grabs().empty());
}

TEST_F(SimulatedInputTest, MonitorsSeeEveryEventWhileRunning)
{
    auto monitor = m_desktop.createMonitor();
    Recorder recorder;
    recorder.attach(*monitor);
    m_desktop.typeKey(SimulatedInput::usKey(K::a));
    EXPECT_TRUE(recorder.keys.empty()) << "not started";

    ASSERT_TRUE(monitor->start());
    m_clock.advance(5ms);
    m_desktop.typeKey(SimulatedInput::usKey(K::a, InputModifier::shift));
    m_desktop.click(PointerButton::right, QPoint(3, 4));
    m_desktop.interruptMonitors();

    ASSERT_EQ(recorder.keys.size(), 2u);
    EXPECT_EQ(recorder.keys[0].kind, KeyEventKind::down);
    EXPECT_EQ(recorder.keys[0].characters, QStringLiteral("A"));
    EXPECT_EQ(recorder.keys[0].timestamp, std::optional(5ms));
    EXPECT_FALSE(recorder.keys[0].isSynthetic);
    EXPECT_EQ(recorder.keys[1].kind, KeyEventKind::up);
    ASSERT_EQ(recorder.pointers.size(), 2u);
    EXPECT_EQ(recorder.pointers[0].button, PointerButton::right);
    EXPECT_EQ(recorder.pointers[0].buttonNumber, 3);
    EXPECT_EQ(recorder.pointers[0].position, QPoint(3, 4));
    EXPECT_EQ(recorder.interruptions, 1);
    EXPECT_EQ(monitor->systemInputTimes(), (SystemInputTimes{5ms, std::nullopt, 5ms}));

    monitor->stop();
    m_desktop.typeKey(SimulatedInput::usKey(K::b));
    EXPECT_EQ(recorder.keys.size(), 2u);
    EXPECT_EQ(m_desktop.runningMonitorCount(), 0);
}

TEST_F(SimulatedInputTest, PostedChordsComeBackSyntheticWithTheirModifierKeys)
{
    auto monitor = m_desktop.createMonitor();
    Recorder recorder;
    recorder.attach(*monitor);
    ASSERT_TRUE(monitor->start());
    auto poster = m_desktop.createKeyPoster();

    ASSERT_TRUE(poster->postKeyChord(K::v, InputModifier::command));
    m_desktop.typeKey(SimulatedInput::usKey(K::v, InputModifier::command));

    EXPECT_EQ(m_desktop.postedChords(), (std::vector<SimulatedInput::PostedChord>{{K::v, InputModifier::command}}));
    ASSERT_EQ(recorder.keys.size(), 6u);
    const std::vector<std::pair<quint16, KeyEventKind>> expected{{K::command, KeyEventKind::down},
                                                                 {K::v, KeyEventKind::down},
                                                                 {K::v, KeyEventKind::up},
                                                                 {K::command, KeyEventKind::up}};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(recorder.keys[index].keyCode, expected[index].first) << index;
        EXPECT_EQ(recorder.keys[index].kind, expected[index].second) << index;
        EXPECT_TRUE(recorder.keys[index].isSynthetic) << index;
    }
    EXPECT_EQ(recorder.keys[1].modifiers, InputModifiers(InputModifier::command));
    EXPECT_FALSE(recorder.keys[4].isSynthetic) << "the user's own Command-V";
    EXPECT_EQ(m_desktop.ledger().pendingCount(), 0u);
}

TEST_F(SimulatedInputTest, SecureInputRedactsTypingButNotOtherKeys)
{
    auto monitor = m_desktop.createMonitor();
    Recorder recorder;
    recorder.attach(*monitor);
    ASSERT_TRUE(monitor->start());
    m_secureInput.setEnabled(true);

    m_desktop.keyDown(SimulatedInput::usKey(K::s, InputModifier::shift));
    m_desktop.keyDown(SimulatedInput::usKey(K::tab));
    m_secureInput.setEnabled(false);
    m_desktop.keyDown(SimulatedInput::usKey(K::s));

    ASSERT_EQ(recorder.keys.size(), 3u);
    EXPECT_TRUE(recorder.keys[0].redacted);
    EXPECT_EQ(recorder.keys[0].keyCode, KeyEvent::unknownKeyCode);
    EXPECT_TRUE(recorder.keys[0].characters.isEmpty());
    EXPECT_TRUE(recorder.keys[1].duringSecureInput);
    EXPECT_FALSE(recorder.keys[1].redacted);
    EXPECT_EQ(recorder.keys[1].keyCode, K::tab);
    EXPECT_FALSE(recorder.keys[2].duringSecureInput);
    EXPECT_EQ(recorder.keys[2].characters, QStringLiteral("s"));
}

TEST_F(SimulatedInputTest, RefusedMonitoringDoesNotStart)
{
    m_desktop.setMonitoringRefused(true);
    auto monitor = m_desktop.createMonitor();
    EXPECT_FALSE(monitor->start());
    EXPECT_FALSE(monitor->isRunning());
    EXPECT_EQ(m_desktop.runningMonitorCount(), 0);
}

TEST_F(SimulatedInputTest, AHandlerMayStopAnotherMonitorMidDelivery)
{
    auto first = m_desktop.createMonitor();
    auto second = m_desktop.createMonitor();
    Recorder recorder;
    recorder.attach(*second);
    first->setKeyHandler([&](const KeyEvent&) { second->stop(); });
    ASSERT_TRUE(first->start());
    ASSERT_TRUE(second->start());
    m_desktop.keyDown(SimulatedInput::usKey(K::a));
    EXPECT_TRUE(recorder.keys.empty());
}

TEST(InertInputBackendTest, RefusesEverything)
{
    InertInputBackend backend;
    EXPECT_EQ(backend.kind(), InputBackendKind::inert);
    EXPECT_FALSE(backend.createHotKeys()->registerHotKey(1, K::space, 0x100));
    auto monitor = backend.createMonitor();
    EXPECT_FALSE(monitor->start());
    EXPECT_FALSE(monitor->isRunning());
    EXPECT_FALSE(backend.createKeyPoster()->postKeyChord(K::v, InputModifier::command));
}

} // namespace
} // namespace vl::platform
