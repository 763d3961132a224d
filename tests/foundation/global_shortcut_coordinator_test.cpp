// Global hot keys by name: identifiers, re-registration, failures, suspension and resume order,
// transient owners, the way a press reaches its owner, and bindings made from recorded keys.
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/system_global_hot_key_backend.h"

#include "platform/input/key_translation.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/simulated_input.h"
#include "support/manual_scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vl::foundation {
namespace {

using core::ShortcutBinding;
using platform::InputModifier;
using platform::InputModifiers;
namespace K = platform::MacKeyCode;
using namespace std::chrono_literals;

const ShortcutBinding commandSpace{49, 0x100, QStringLiteral("⌘ Space")};
const ShortcutBinding shiftCommandSpace{49, 0x300, QStringLiteral("⇧⌘ Space")};
const ShortcutBinding optionSpace{49, 0x800, QStringLiteral("⌥ Space")};

// A backend that grants each key code and mask to one identifier at a time, refuses what the test
// says, and logs every call in order.
class FakeBackend final : public GlobalHotKeyRegistering {
public:
    struct State {
        std::vector<QString> calls;
        std::map<quint32, std::pair<quint32, quint32>> registered;
        std::set<std::pair<quint32, quint32>> refused;
        Handler handler;
    };

    explicit FakeBackend(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler handler) override { m_state->handler = std::move(handler); }
    bool registerHotKey(quint32 identifier, const ShortcutBinding& binding) override
    {
        m_state->calls.push_back(QStringLiteral("register %1").arg(identifier));
        const std::pair combination{binding.keyCode, binding.modifiers};
        if (m_state->refused.contains(combination))
            return false;
        for (const auto& [other, held] : m_state->registered) {
            if (held == combination)
                return false;
        }
        m_state->registered[identifier] = combination;
        return true;
    }
    void unregisterHotKey(quint32 identifier) override
    {
        m_state->calls.push_back(QStringLiteral("unregister %1").arg(identifier));
        m_state->registered.erase(identifier);
    }

private:
    std::shared_ptr<State> m_state;
};

class CoordinatorTest : public ::testing::Test {
protected:
    void press(quint32 identifier) const
    {
        if (m_backend->handler)
            m_backend->handler(identifier);
    }
    std::function<void()> counting(const QString& name)
    {
        return [this, name] { m_fired.push_back(name); };
    }

    std::shared_ptr<FakeBackend::State> m_backend = std::make_shared<FakeBackend::State>();
    GlobalShortcutCoordinator m_coordinator{std::make_unique<FakeBackend>(m_backend)};
    std::vector<QString> m_fired;
};

TEST_F(CoordinatorTest, IdentifiersCountUpFromOneAndAreNeverReused)
{
    ASSERT_TRUE(m_coordinator.registerShortcut(QStringLiteral("a"), commandSpace, counting("a")));
    m_coordinator.unregisterShortcut(QStringLiteral("a"));
    ASSERT_TRUE(m_coordinator.registerShortcut(QStringLiteral("b"), optionSpace, counting("b")));
    ASSERT_TRUE(m_coordinator.registerShortcut(QStringLiteral("a"), commandSpace, counting("a")));

    EXPECT_EQ(m_coordinator.activeIdentifiers(),
              (std::map<QString, quint32>{{QStringLiteral("a"), 3}, {QStringLiteral("b"), 2}}));
    EXPECT_EQ(m_coordinator.identifiers(),
              (std::map<quint32, QString>{{2, QStringLiteral("b")}, {3, QStringLiteral("a")}}));
    EXPECT_EQ(m_coordinator.nextIdentifier(), 4u);
}

TEST_F(CoordinatorTest, RegisteringANameAgainWithOtherKeysLeavesOneHotKeyUnderANewIdentifier)
{
    ASSERT_TRUE(m_coordinator.registerShortcut(QStringLiteral("quickSearch"), commandSpace, counting("first")));
    ASSERT_TRUE(m_coordinator.registerShortcut(QStringLiteral("quickSearch"), shiftCommandSpace, counting("second")));

    EXPECT_EQ(m_backend->registered.size(), 1u);
    EXPECT_TRUE(m_backend->registered.contains(2));
    press(1);
    EXPECT_TRUE(m_fired.empty()) << "the first identifier no longer dispatches";
    press(2);
    EXPECT_EQ(m_fired, std::vector<QString>{"second"});
    EXPECT_EQ(m_coordinator.desiredRegistrations().at(QStringLiteral("quickSearch")).identifier, 2u);
}

TEST_F(CoordinatorTest, RegisteringANameInForceAgainWithItsKeysKeepsItsHotKeyAndTakesTheNewHandler)
{
    ASSERT_TRUE(m_coordinator.registerShortcut(QStringLiteral("quickSearch"), commandSpace, counting("first")));
    m_backend->calls.clear();
    QSignalSpy active(&m_coordinator, &GlobalShortcutCoordinator::activeIdentifiersChanged);

    ASSERT_TRUE(m_coordinator.registerShortcut(QStringLiteral("quickSearch"), commandSpace, counting("second")));

    EXPECT_TRUE(m_backend->calls.empty()) << "the hot key is neither given up nor taken again";
    EXPECT_EQ(m_coordinator.activeIdentifiers(), (std::map<QString, quint32>{{QStringLiteral("quickSearch"), 1}}));
    EXPECT_EQ(m_coordinator.nextIdentifier(), 2u);
    EXPECT_EQ(active.count(), 0);
    press(1);
    EXPECT_EQ(m_fired, std::vector<QString>{"second"});
}

TEST_F(CoordinatorTest, ANameThatFailedOrWaitsForTheResumeIsRegisteredAfresh)
{
    m_backend->refused.insert({49, 0x800});
    EXPECT_FALSE(m_coordinator.registerShortcut(QStringLiteral("dictation"), optionSpace, counting("d")));
    m_backend->refused.clear();
    EXPECT_TRUE(m_coordinator.registerShortcut(QStringLiteral("dictation"), optionSpace, counting("d")));
    EXPECT_EQ(m_coordinator.activeIdentifiers(), (std::map<QString, quint32>{{QStringLiteral("dictation"), 2}}));
    EXPECT_TRUE(m_coordinator.failures().empty());

    m_coordinator.suspendForRecording();
    ASSERT_TRUE(m_coordinator.registerShortcut(QStringLiteral("dictation"), optionSpace, counting("d")));
    EXPECT_FALSE(m_coordinator.isActive(QStringLiteral("dictation")));
    m_coordinator.resumeAfterRecording();
    EXPECT_EQ(m_coordinator.activeIdentifiers(), (std::map<QString, quint32>{{QStringLiteral("dictation"), 3}}));
}

TEST_F(CoordinatorTest, ActivationUnregistersTheIdentifierBeforeRegistering)
{
    ASSERT_TRUE(m_coordinator.registerShortcut(QStringLiteral("a"), commandSpace, counting("a")));
    EXPECT_EQ(m_backend->calls, (std::vector<QString>{"unregister 1", "register 1"}));
}

TEST_F(CoordinatorTest, RefusedCombinationStaysDesiredWithItsFailureAndIsRetriedOnResume)
{
    m_backend->refused.insert({49, 0x800});
    QSignalSpy failures(&m_coordinator, &GlobalShortcutCoordinator::failuresChanged);

    EXPECT_FALSE(m_coordinator.registerShortcut(QStringLiteral("dictation"), optionSpace, counting("d")));
    EXPECT_EQ(m_coordinator.failures().at(QStringLiteral("dictation")),
              QStringLiteral("Could not register Alt+Space. Another app or the desktop may already own it."));
    EXPECT_FALSE(m_coordinator.isActive(QStringLiteral("dictation")));
    EXPECT_TRUE(m_coordinator.desiredRegistrations().contains(QStringLiteral("dictation")));
    EXPECT_EQ(failures.count(), 1);

    m_coordinator.suspendForRecording();
    m_coordinator.resumeAfterRecording();
    EXPECT_EQ(std::count(m_backend->calls.begin(), m_backend->calls.end(), QStringLiteral("register 1")), 2)
        << "tried again on resume";
    EXPECT_EQ(failures.count(), 1) << "the same failure again is no change";

    m_backend->refused.clear();
    m_coordinator.suspendForRecording();
    m_coordinator.resumeAfterRecording();
    EXPECT_TRUE(m_coordinator.isActive(QStringLiteral("dictation")));
    EXPECT_TRUE(m_coordinator.failures().empty());
    EXPECT_EQ(failures.count(), 2);
}

TEST_F(CoordinatorTest, FailureGoesWhenTheNameIsUnregisteredOrRegisteredAgain)
{
    m_backend->refused.insert({49, 0x800});
    m_coordinator.registerShortcut(QStringLiteral("a"), optionSpace, counting("a"));
    m_coordinator.registerShortcut(QStringLiteral("b"), optionSpace, counting("b"));
    ASSERT_EQ(m_coordinator.failures().size(), 2u);

    m_coordinator.unregisterShortcut(QStringLiteral("a"));
    EXPECT_FALSE(m_coordinator.failures().contains(QStringLiteral("a")));
    EXPECT_FALSE(m_coordinator.desiredRegistrations().contains(QStringLiteral("a")));

    EXPECT_TRUE(m_coordinator.registerShortcut(QStringLiteral("b"), commandSpace, counting("b")));
    EXPECT_TRUE(m_coordinator.failures().empty());
}

TEST_F(CoordinatorTest, RegistrationWhileSuspendedWaitsForTheResume)
{
    m_backend->refused.insert({49, 0x800});
    m_coordinator.registerShortcut(QStringLiteral("refused"), optionSpace, counting("refused"));
    m_coordinator.suspendForRecording();
    m_backend->calls.clear();

    EXPECT_TRUE(m_coordinator.registerShortcut(QStringLiteral("quickSearch"), commandSpace, counting("q")));
    EXPECT_TRUE(m_coordinator.registerShortcut(QStringLiteral("refused"), optionSpace, counting("refused")));
    EXPECT_TRUE(m_backend->registered.empty());
    EXPECT_TRUE(m_backend->calls.empty()) << "nothing reaches the desktop while suspended";
    EXPECT_FALSE(m_coordinator.isActive(QStringLiteral("quickSearch")));
    EXPECT_TRUE(m_coordinator.failures().empty()) << "registering again cleared the failure";

    m_coordinator.resumeAfterRecording();
    EXPECT_TRUE(m_coordinator.isActive(QStringLiteral("quickSearch")));
    EXPECT_FALSE(m_coordinator.isActive(QStringLiteral("refused")));
    EXPECT_TRUE(m_coordinator.failures().contains(QStringLiteral("refused")));
}

TEST_F(CoordinatorTest, SuspendingTwiceThenResumingOnceRestoresEveryHotKey)
{
    QSignalSpy suspended(&m_coordinator, &GlobalShortcutCoordinator::isSuspendedForRecordingChanged);
    m_coordinator.registerShortcut(QStringLiteral("a"), commandSpace, counting("a"));
    m_coordinator.registerShortcut(QStringLiteral("b"), optionSpace, counting("b"));

    m_coordinator.suspendForRecording();
    m_coordinator.suspendForRecording();
    EXPECT_TRUE(m_backend->registered.empty());
    EXPECT_TRUE(m_coordinator.activeIdentifiers().empty());
    EXPECT_TRUE(m_coordinator.identifiers().empty());
    EXPECT_EQ(m_coordinator.desiredRegistrations().size(), 2u);
    press(1);
    EXPECT_TRUE(m_fired.empty()) << "a press after suspension runs nothing";

    m_coordinator.resumeAfterRecording();
    EXPECT_EQ(m_backend->registered.size(), 2u);
    EXPECT_EQ(m_coordinator.activeIdentifiers(),
              (std::map<QString, quint32>{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}))
        << "identifiers survive a suspension";
    EXPECT_EQ(suspended.count(), 2);

    m_backend->calls.clear();
    m_coordinator.resumeAfterRecording();
    EXPECT_TRUE(m_backend->calls.empty()) << "resuming while running does nothing";
}

TEST_F(CoordinatorTest, ResumeActivatesNamesInAscendingOrder)
{
    m_coordinator.suspendForRecording();
    // Registered in the opposite order; the desktop grants the combination only once.
    m_coordinator.registerShortcut(QStringLiteral("zeta"), commandSpace, counting("zeta"));
    m_coordinator.registerShortcut(QStringLiteral("alpha"), commandSpace, counting("alpha"));
    m_coordinator.registerShortcut(QStringLiteral("mid"), optionSpace, counting("mid"));

    m_coordinator.resumeAfterRecording();

    EXPECT_EQ(m_backend->calls, (std::vector<QString>{"unregister 2", "register 2", "unregister 3", "register 3",
                                                      "unregister 1", "register 1"}));
    EXPECT_TRUE(m_coordinator.isActive(QStringLiteral("alpha")));
    EXPECT_FALSE(m_coordinator.isActive(QStringLiteral("zeta")));
    EXPECT_TRUE(m_coordinator.failures().contains(QStringLiteral("zeta")));
}

TEST_F(CoordinatorTest, ReleasingTransientShortcutsUnregistersTheOwnersNames)
{
    using core::Capability;
    m_coordinator.registerShortcut(QStringLiteral("dictation"), optionSpace, counting("dictation"));
    m_coordinator.insertTransientName(Capability::dictation, QStringLiteral("dictation.cancel"));
    m_coordinator.registerShortcut(QStringLiteral("dictation.cancel"), {53, 0, QStringLiteral("Escape")},
                                   counting("cancel"));
    m_coordinator.insertTransientName(Capability::screenshotTools, QStringLiteral("screencast.stop"));

    m_coordinator.releaseTransientShortcuts(Capability::keystrokes);
    EXPECT_EQ(m_coordinator.transientOwners().size(), 2u) << "an owner without names changes nothing";

    m_coordinator.releaseTransientShortcuts(Capability::dictation);
    EXPECT_FALSE(m_coordinator.desiredRegistrations().contains(QStringLiteral("dictation.cancel")));
    EXPECT_TRUE(m_coordinator.isActive(QStringLiteral("dictation")));
    EXPECT_FALSE(m_coordinator.transientOwners().contains(Capability::dictation));
    EXPECT_TRUE(m_coordinator.transientOwners().contains(Capability::screenshotTools));

    m_coordinator.removeTransientName(Capability::screenshotTools, QStringLiteral("screencast.stop"));
    EXPECT_TRUE(m_coordinator.transientOwners().empty());
}

TEST_F(CoordinatorTest, AHandlerMayUnregisterItsOwnName)
{
    m_coordinator.registerShortcut(QStringLiteral("once"), commandSpace, [this] {
        m_fired.push_back(QStringLiteral("once"));
        m_coordinator.unregisterShortcut(QStringLiteral("once"));
    });
    press(1);
    press(1);
    EXPECT_EQ(m_fired, std::vector<QString>{"once"});
    EXPECT_TRUE(m_backend->registered.empty());
}

TEST_F(CoordinatorTest, UnknownIdentifiersAndUnregisteredNamesDoNothing)
{
    m_coordinator.unregisterShortcut(QStringLiteral("never"));
    EXPECT_TRUE(m_backend->calls.empty());
    press(42);
    EXPECT_TRUE(m_fired.empty());
}

TEST(CoordinatorDeathTest, NeedsABackend)
{
    EXPECT_DEATH(GlobalShortcutCoordinator(nullptr), "hot-key backend");
}

// The production path: the simulated desktop's hot keys behind the system backend.
class CoordinatorOnDesktopTest : public ::testing::Test {
protected:
    support::ManualScheduler m_scheduler;
    platform::SimulatedInput m_desktop{m_scheduler};
};

TEST_F(CoordinatorOnDesktopTest, APressRunsTheOwnersHandlerOnALaterTurn)
{
    GlobalShortcutCoordinator coordinator(
        std::make_unique<SystemGlobalHotKeyBackend>(m_desktop.createHotKeys(), m_scheduler));
    int fired = 0;
    ASSERT_TRUE(coordinator.registerShortcut(QStringLiteral("quickSearch"), commandSpace, [&] { ++fired; }));
    EXPECT_EQ(m_desktop.grabs(), (std::vector<platform::SimulatedInput::Grab>{{1, 49, 0x100}}));

    m_desktop.typeKey(platform::SimulatedInput::usKey(K::space, InputModifier::command));
    EXPECT_EQ(fired, 0) << "never inside the desktop's callback";
    m_scheduler.advance(0ms);
    EXPECT_EQ(fired, 1);
}

// The composition applies every capability again after each synced change, which registers each
// hot key again with its keys: a press on its way meanwhile still runs the owner's handler.
TEST_F(CoordinatorOnDesktopTest, APressOnItsWayWhileTheNameIsRegisteredAgainWithItsKeysRunsTheNewHandler)
{
    GlobalShortcutCoordinator coordinator(
        std::make_unique<SystemGlobalHotKeyBackend>(m_desktop.createHotKeys(), m_scheduler));
    std::vector<QString> fired;
    ASSERT_TRUE(coordinator.registerShortcut(QStringLiteral("quickSearch"), commandSpace, [&] { fired.push_back("first"); }));

    m_desktop.typeKey(platform::SimulatedInput::usKey(K::space, InputModifier::command));
    ASSERT_TRUE(coordinator.registerShortcut(QStringLiteral("quickSearch"), commandSpace, [&] { fired.push_back("second"); }));
    EXPECT_EQ(m_desktop.grabs(), (std::vector<platform::SimulatedInput::Grab>{{1, 49, 0x100}}));
    m_scheduler.advance(0ms);
    EXPECT_EQ(fired, std::vector<QString>{"second"});
}

TEST_F(CoordinatorOnDesktopTest, APressAfterSuspensionOrDestructionRunsNothing)
{
    auto coordinator = std::make_unique<GlobalShortcutCoordinator>(
        std::make_unique<SystemGlobalHotKeyBackend>(m_desktop.createHotKeys(), m_scheduler));
    int fired = 0;
    coordinator->registerShortcut(QStringLiteral("quickSearch"), commandSpace, [&] { ++fired; });

    m_desktop.typeKey(platform::SimulatedInput::usKey(K::space, InputModifier::command));
    coordinator->suspendForRecording();
    m_scheduler.advance(0ms);
    EXPECT_EQ(fired, 0) << "suspended before the press was handled";

    coordinator->resumeAfterRecording();
    m_desktop.typeKey(platform::SimulatedInput::usKey(K::space, InputModifier::command));
    coordinator.reset();
    EXPECT_TRUE(m_desktop.grabs().empty()) << "the backend gave its hot keys back";
    m_scheduler.advance(0ms);
    EXPECT_EQ(fired, 0);
}

TEST_F(CoordinatorOnDesktopTest, ACombinationAnotherClientHoldsFails)
{
    m_desktop.refuseCombination(49, 0x300);
    GlobalShortcutCoordinator coordinator(
        std::make_unique<SystemGlobalHotKeyBackend>(m_desktop.createHotKeys(), m_scheduler));
    EXPECT_FALSE(coordinator.registerShortcut(QStringLiteral("clipboardHistory"), shiftCommandSpace, [] {}));
    EXPECT_EQ(coordinator.failures().at(QStringLiteral("clipboardHistory")),
              QStringLiteral("Could not register Super+Shift+Space. Another app or the desktop may already own it."));
}

TEST(ModifierSymbolsTest, ControlOptionShiftCommandInThatOrder)
{
    EXPECT_EQ(modifierSymbols(InputModifier::command | InputModifier::shift | InputModifier::control),
              QStringLiteral("⌃⇧⌘"));
    EXPECT_EQ(modifierSymbols(InputModifier::command | InputModifier::option | InputModifier::control
                              | InputModifier::shift | InputModifier::capsLock),
              QStringLiteral("⌃⌥⇧⌘"));
    EXPECT_EQ(modifierSymbols(InputModifier::capsLock), QString());
}

struct KeyDownCase {
    const char* label;
    quint16 keyCode;
    InputModifiers modifiers;
    QString charactersIgnoringModifiers;
    std::optional<ShortcutBinding> expected;
};

void PrintTo(const KeyDownCase& value, std::ostream* out)
{
    *out << value.label;
}

class BindingFromKeyDownTest : public ::testing::TestWithParam<KeyDownCase> {};

TEST_P(BindingFromKeyDownTest, MakesTheRecordedBinding)
{
    platform::KeyEvent event;
    event.keyCode = GetParam().keyCode;
    event.modifiers = GetParam().modifiers;
    event.charactersIgnoringModifiers = GetParam().charactersIgnoringModifiers;
    event.characters = GetParam().charactersIgnoringModifiers;
    EXPECT_EQ(bindingFromKeyDown(event), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BindingFromKeyDownTest,
    ::testing::Values(
        KeyDownCase{"command space", K::space, InputModifier::command, " ",
                    ShortcutBinding{49, 0x100, QStringLiteral("⌘Space")}},
        KeyDownCase{"option page down", K::pageDown, InputModifier::option, QString(QChar(0xF72D)),
                    ShortcutBinding{121, 0x800, QStringLiteral("⌥⇟")}},
        KeyDownCase{"letter upper-cased", K::k, InputModifier::shift | InputModifier::command, "k",
                    ShortcutBinding{40, 0x300, QStringLiteral("⇧⌘K")}},
        KeyDownCase{"caps lock does not count", K::k, InputModifier::capsLock | InputModifier::control, "k",
                    ShortcutBinding{40, 0x1000, QStringLiteral("⌃K")}},
        KeyDownCase{"all four", K::digit2,
                    InputModifier::command | InputModifier::shift | InputModifier::option | InputModifier::control, "2",
                    ShortcutBinding{19, 0x1B00, QStringLiteral("⌃⌥⇧⌘2")}},
        KeyDownCase{"escape by symbol", K::escape, InputModifier::command, "\x1b",
                    ShortcutBinding{53, 0x100, QStringLiteral("⌘⎋")}},
        KeyDownCase{"function key by name", K::f5, InputModifier::control, QString(QChar(0xF708)),
                    ShortcutBinding{96, 0x1000, QStringLiteral("⌃F5")}},
        KeyDownCase{"keypad enter", K::keypadEnter, InputModifier::option, "\x03",
                    ShortcutBinding{76, 0x800, QStringLiteral("⌥⌤")}},
        KeyDownCase{"return from the table", K::returnKey, InputModifier::command, "\r",
                    ShortcutBinding{36, 0x100, QStringLiteral("⌘↩")}},
        KeyDownCase{"no modifier", K::a, {}, "a", std::nullopt},
        KeyDownCase{"only caps lock", K::a, InputModifier::capsLock, "a", std::nullopt},
        KeyDownCase{"no name", K::a, InputModifier::command, "", std::nullopt},
        KeyDownCase{"only a control character", K::isoSection, InputModifier::command, "\x1c", std::nullopt},
        KeyDownCase{"unknown key", platform::KeyEvent::unknownKeyCode, InputModifier::command, "a", std::nullopt},
        // ö on a German keyboard: the key has only a local code, which is never stored.
        KeyDownCase{"key with a local code", *platform::KeyTranslation::localKeyCode(47), InputModifier::command,
                    "ö", std::nullopt}));

TEST(BindingFromKeyDownTest, RedactedKeysMakeNoBinding)
{
    platform::KeyEvent event;
    event.keyCode = K::a;
    event.modifiers = InputModifier::shift | InputModifier::option;
    event.charactersIgnoringModifiers = QStringLiteral("a");
    event.redacted = true;
    EXPECT_EQ(bindingFromKeyDown(event), std::nullopt);
}

} // namespace
} // namespace vl::foundation
