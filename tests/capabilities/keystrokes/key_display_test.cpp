// The key display engine over the simulated desktop's monitors, a table layout and a presenter
// that records what it is asked to draw, on the manual scheduler.
#include "capabilities/keystrokes/engine/key_display.h"
#include "capabilities/keystrokes/engine/key_display_shortcuts.h"

#include "foundation/global_shortcut_coordinator.h"

#include "foundation/keyboard_monitor.h"
#include "platform/input/key_translation.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "support/manual_scheduler.h"

#include "capabilities/keystrokes/recording_key_display_presenter.h"
#include "table_keyboard_layout.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vl::keystrokes::KeyDisplay;
using vl::keystrokes::KeyDisplayConfiguration;
using vl::keystrokes::KeyDisplayContent;
using vl::keystrokes::KeyDisplayOwner;
using vl::test::RecordingKeyDisplayPresenter;
using vl::platform::InputModifier;
using vl::platform::InputModifiers;
using vl::platform::PointerButton;
using vl::platform::SimulatedInput;
namespace K = vl::platform::MacKeyCode;

namespace {

KeyDisplayConfiguration engineConfig(KeyDisplayConfiguration::Keys keys, bool showsClicks = false, double linger = 1.5)
{
    KeyDisplayConfiguration configuration;
    configuration.keys = keys;
    configuration.showsClicks = showsClicks;
    configuration.linger = linger;
    return configuration;
}

constexpr auto allKeys = KeyDisplayConfiguration::Keys::allKeys;
constexpr auto shortcutsOnly = KeyDisplayConfiguration::Keys::shortcutsOnly;

class KeyDisplayEngine : public ::testing::Test {
protected:
    KeyDisplayEngine()
        : input(scheduler, &secure)
        , keys(input, scheduler)
        , pointer(input)
        , ticker(scheduler, scheduler)
        , display(KeyDisplay::Seams{&keys, &pointer, &presenter, &layout, &scheduler, &ticker,
                                    [this] { return secure.isEnabled(); }})
    {
        display.pointerDisplay = [] { return std::optional<vl::keystrokes::DisplayID>(1); };
        display.onShowingChange = [this] { ++showingChanges; };
    }

    void holdKeystrokes(KeyDisplayConfiguration configuration)
    {
        if (display.holds().hold(KeyDisplayOwner::keystrokes(), configuration, false))
            display.applyHolds();
    }
    void holdRecording(KeyDisplayConfiguration configuration)
    {
        if (display.holds().hold(KeyDisplayOwner::screencast(), configuration, true))
            display.applyHolds();
    }
    void press(quint16 keyCode, InputModifiers modifiers = {}) { input.typeKey(SimulatedInput::usKey(keyCode, modifiers)); }

    vl::support::ManualScheduler scheduler;
    vl::platform::SecureInputState secure;
    SimulatedInput input;
    vl::foundation::KeyTypingMonitor keys;
    vl::platform::PointerEventMonitor pointer;
    RecordingKeyDisplayPresenter presenter;
    vl::test::TableKeyboardLayout layout;
    vl::platform::MonotonicTickScheduler ticker;
    KeyDisplay display;
    int showingChanges = 0;
};

const InputModifiers ctrl = InputModifier::control;

} // namespace

TEST_F(KeyDisplayEngine, ShowsAShortcutWithItsNameAndLetsItLapse)
{
    holdKeystrokes(engineConfig(shortcutsOnly));
    EXPECT_TRUE(display.isListening());
    EXPECT_EQ(showingChanges, 1);
    press(K::c, ctrl);
    ASSERT_FALSE(presenter.shown.empty());
    EXPECT_EQ(presenter.lastTexts(), QStringList{QStringLiteral("Ctrl+C")});
    EXPECT_EQ(presenter.last().entries.front().name, QStringLiteral("Copy"));
    EXPECT_EQ(presenter.last().pointerDisplay, 1u);
    EXPECT_TRUE(presenter.animations.back());
    scheduler.advance(1499ms);
    EXPECT_EQ(presenter.lastTexts().size(), 1);
    scheduler.advance(1ms);
    EXPECT_TRUE(presenter.last().entries.empty());
    ASSERT_TRUE(display.fadesUntil());
    EXPECT_FALSE(display.hasPendingLapse());
}

TEST_F(KeyDisplayEngine, ARepeatedShortcutLapsesAfterItsLastPressWithOneTimer)
{
    holdKeystrokes(engineConfig(shortcutsOnly));
    press(K::v, ctrl);
    scheduler.advance(100ms);
    press(K::v, ctrl);
    EXPECT_EQ(presenter.last().entries.front().count, 2);
    EXPECT_TRUE(display.hasPendingLapse());
    scheduler.advance(1499ms);
    EXPECT_EQ(presenter.last().entries.size(), 1u);
    scheduler.advance(1ms);
    EXPECT_TRUE(presenter.last().entries.empty());
}

TEST_F(KeyDisplayEngine, TypingShowsOnlyWhenEveryHolderAllowsIt)
{
    holdKeystrokes(engineConfig(allKeys));
    press(K::h);
    press(K::e);
    EXPECT_EQ(presenter.lastTexts(), QStringList{QStringLiteral("he")});
    // A recording that shows shortcuts only takes the typing off the screen at once.
    holdRecording(engineConfig(shortcutsOnly));
    EXPECT_TRUE(presenter.last().entries.empty());
    EXPECT_FALSE(presenter.animations.back());
    press(K::a);
    EXPECT_TRUE(presenter.last().entries.empty());
}

TEST_F(KeyDisplayEngine, ARecordingsHoldKeepsTheOverlayOnWhileTheCapabilityIsOff)
{
    holdKeystrokes(engineConfig(shortcutsOnly));
    holdRecording(engineConfig(shortcutsOnly, true));
    EXPECT_TRUE(display.holds().release(QStringLiteral("keystrokes")));
    display.applyHolds();
    EXPECT_TRUE(display.isShowing());
    EXPECT_TRUE(presenter.isShown);
    EXPECT_TRUE(presenter.last().keepsWindowsOnScreen);
    EXPECT_EQ(input.runningMonitorCount(), 2);
    press(K::c, ctrl);
    EXPECT_EQ(presenter.lastTexts(), QStringList{QStringLiteral("Ctrl+C")});
    input.click(PointerButton::left, QPoint(40, 50));
    ASSERT_EQ(presenter.last().clicks.size(), 1u);
    EXPECT_EQ(presenter.last().clicks.front().location, QPointF(40, 50));
}

TEST_F(KeyDisplayEngine, ReleasingTheLastHolderStopsEverythingAndReportsOnce)
{
    holdKeystrokes(engineConfig(allKeys, true));
    press(K::a);
    input.click(PointerButton::left, QPoint(1, 1));
    EXPECT_EQ(input.runningMonitorCount(), 2);
    const int before = showingChanges;
    display.holds().release(QStringLiteral("keystrokes"));
    display.applyHolds();
    EXPECT_EQ(showingChanges, before + 1);
    EXPECT_EQ(input.runningMonitorCount(), 0);
    EXPECT_FALSE(display.isListening());
    EXPECT_TRUE(display.timeline().entries.empty());
    EXPECT_TRUE(display.timeline().clicks.empty());
    EXPECT_FALSE(presenter.isShown);
    EXPECT_FALSE(display.hasPendingLapse());
}

TEST_F(KeyDisplayEngine, HidingEveryHolderIsLikeReleasingThemButKeepsThemListed)
{
    holdKeystrokes(engineConfig(allKeys));
    press(K::a);
    EXPECT_TRUE(display.holds().setHidden(true));
    display.applyHolds();
    EXPECT_FALSE(display.isShowing());
    EXPECT_EQ(input.runningMonitorCount(), 0);
    EXPECT_FALSE(presenter.isShown);
    EXPECT_EQ(display.holds().holders.size(), 1u);
    EXPECT_FALSE(display.clear());
}

TEST_F(KeyDisplayEngine, StepsAsideForAScreenshotShortcut)
{
    holdKeystrokes(engineConfig(shortcutsOnly, true));
    press(K::c, ctrl);
    input.click(PointerButton::left, QPoint(3, 3));
    // Shift+Super+4, the area screenshot.
    press(K::digit4, InputModifier::shift | InputModifier::command);
    EXPECT_TRUE(display.isPausedForScreenshot());
    EXPECT_TRUE(presenter.last().entries.empty());
    EXPECT_TRUE(presenter.last().clicks.empty());
    EXPECT_FALSE(presenter.animations.back());
    // Escape and clicks keep the pause; another shortcut ends it and shows.
    press(K::escape);
    input.click(PointerButton::left, QPoint(3, 3));
    EXPECT_TRUE(display.isPausedForScreenshot());
    EXPECT_TRUE(presenter.last().entries.empty());
    press(K::c, ctrl);
    EXPECT_FALSE(display.isPausedForScreenshot());
    EXPECT_EQ(presenter.lastTexts(), QStringList{QStringLiteral("Ctrl+C")});
}

TEST_F(KeyDisplayEngine, TheKeyboardsPrintScreenKeyPausesUnderAnyModifiers)
{
    const quint16 print = *vl::platform::KeyTranslation::localKeyCode(107);
    const InputModifiers chords[] = {{}, InputModifier::option, InputModifier::shift,
                                     InputModifier::control | InputModifier::shift,
                                     InputModifier::command | InputModifier::shift | InputModifier::capsLock};
    // Without such a key in the layout, its code is no screenshot key.
    holdKeystrokes(engineConfig(shortcutsOnly));
    press(print, ctrl);
    EXPECT_FALSE(display.isPausedForScreenshot());

    layout.setPrintScreenKey(print);
    display.forgetSystemScreenshotKeys();
    for (const InputModifiers& chord : chords) {
        press(K::c, ctrl);
        ASSERT_FALSE(display.isPausedForScreenshot());
        press(print, chord);
        EXPECT_TRUE(display.isPausedForScreenshot()) << "modifiers " << chord.toInt();
        EXPECT_TRUE(presenter.last().entries.empty());
    }
}

TEST_F(KeyDisplayEngine, TheProgramsOwnScreenshotBindingAlsoPauses)
{
    display.vellumetScreenshotBindings = [] {
        return std::vector<vl::core::ShortcutBinding>{
            {K::s, vl::core::ShortcutBinding::commandMask | vl::core::ShortcutBinding::shiftMask, QStringLiteral("⇧⌘S")}};
    };
    holdKeystrokes(engineConfig(shortcutsOnly));
    press(K::s, InputModifier::command | InputModifier::shift);
    EXPECT_TRUE(display.isPausedForScreenshot());
    display.pauseForScreenshot();
    EXPECT_TRUE(presenter.last().entries.empty());
}

TEST_F(KeyDisplayEngine, StaysBlindWhileSecureInputIsOn)
{
    holdKeystrokes(engineConfig(allKeys));
    secure.setEnabled(true);
    press(K::c, ctrl);
    press(K::a);
    EXPECT_TRUE(presenter.shown.empty() || presenter.last().entries.empty());
    // The screenshot shortcut still steps aside.
    press(K::digit3, InputModifier::shift | InputModifier::command);
    EXPECT_TRUE(display.isPausedForScreenshot());
    secure.setEnabled(false);
    press(K::c, ctrl);
    EXPECT_EQ(presenter.lastTexts(), QStringList{QStringLiteral("Ctrl+C")});
}

TEST_F(KeyDisplayEngine, NeverShowsTheProgramsOwnKeys)
{
    holdKeystrokes(engineConfig(allKeys));
    auto poster = input.createKeyPoster();
    ASSERT_TRUE(poster->postKeyChord(K::v, InputModifier::control));
    EXPECT_TRUE(presenter.shown.empty() || presenter.last().entries.empty());
}

TEST_F(KeyDisplayEngine, ALoneLetterShowsWithShortcutsOnlyWhenTheProgramNamesIt)
{
    holdKeystrokes(engineConfig(shortcutsOnly));
    press(K::k);
    EXPECT_TRUE(presenter.shown.empty() || presenter.last().entries.empty());
    display.registeredShortcutName = [](const vl::foundation::KeyPress& press) -> std::optional<QString> {
        if (press.keyCode == K::k && press.modifiers.rawValue == 0)
            return QStringLiteral("Show & Hide Keystrokes");
        return std::nullopt;
    };
    press(K::k);
    ASSERT_EQ(presenter.last().entries.size(), 1u);
    EXPECT_EQ(presenter.last().entries.front().keycaps, QStringList{QStringLiteral("K")});
    EXPECT_EQ(presenter.last().entries.front().name, QStringLiteral("Show & Hide Keystrokes"));
}

TEST_F(KeyDisplayEngine, ThePanelsKeyNamesReplaceTheStandardOnes)
{
    holdKeystrokes(engineConfig(shortcutsOnly));
    display.paletteKeyNames = [] {
        return std::optional<QHash<QString, QString>>(
            QHash<QString, QString>{{QStringLiteral("Ctrl+V"), QStringLiteral("Paste Emoji")}});
    };
    press(K::c, ctrl);
    press(K::v, ctrl);
    ASSERT_EQ(presenter.last().entries.size(), 2u);
    EXPECT_FALSE(presenter.last().entries[0].name);
    EXPECT_EQ(presenter.last().entries[1].name, QStringLiteral("Paste Emoji"));
    KeyDisplayConfiguration unnamed = engineConfig(shortcutsOnly);
    unnamed.namesActions = false;
    holdKeystrokes(unnamed);
    press(K::z, ctrl);
    EXPECT_FALSE(presenter.last().entries.back().name);
}

TEST_F(KeyDisplayEngine, ClearTellsWhetherAnythingWasStillVisible)
{
    holdKeystrokes(engineConfig(shortcutsOnly));
    EXPECT_FALSE(display.clear());
    press(K::c, ctrl);
    EXPECT_TRUE(display.clear());
    EXPECT_TRUE(presenter.last().entries.empty());
    press(K::c, ctrl);
    scheduler.advance(1500ms);
    // Within the fade after the lapse.
    scheduler.advance(100ms);
    EXPECT_TRUE(display.clear());
    press(K::c, ctrl);
    scheduler.advance(1500ms);
    scheduler.advance(200ms);
    EXPECT_FALSE(display.clear());
}

TEST_F(KeyDisplayEngine, TurningClicksOffStopsThePointerMonitorAndTakesClicksDown)
{
    holdKeystrokes(engineConfig(shortcutsOnly, true));
    EXPECT_TRUE(display.isWatchingClicks());
    input.click(PointerButton::left, QPoint(10, 10));
    input.click(PointerButton::right, QPoint(20, 20));
    ASSERT_EQ(presenter.last().clicks.size(), 1u);
    holdKeystrokes(engineConfig(shortcutsOnly, false));
    EXPECT_FALSE(display.isWatchingClicks());
    EXPECT_EQ(input.runningMonitorCount(), 1);
    EXPECT_TRUE(presenter.last().clicks.empty());
    scheduler.advance(600ms);
    EXPECT_FALSE(display.hasPendingLapse());
}

TEST_F(KeyDisplayEngine, AMonitorThatCannotStartGetsAnotherChance)
{
    input.setMonitoringRefused(true);
    holdKeystrokes(engineConfig(shortcutsOnly, true));
    EXPECT_TRUE(display.isShowing());
    EXPECT_FALSE(display.isListening());
    EXPECT_FALSE(display.isWatchingClicks());
    const int before = showingChanges;
    input.setMonitoringRefused(false);
    display.updateShowing();
    EXPECT_TRUE(display.isListening());
    EXPECT_TRUE(display.isWatchingClicks());
    EXPECT_EQ(showingChanges, before + 1);
}

TEST_F(KeyDisplayEngine, OwnersLearnOfTheOverlayWindows)
{
    QWidget window;
    QList<QWidget*> seen;
    display.windowHandlers[KeyDisplayOwner::screencast()] = [&](const QList<QWidget*>& windows) { seen = windows; };
    presenter.windows = {&window};
    ASSERT_TRUE(presenter.changed);
    presenter.changed();
    EXPECT_EQ(seen, QList<QWidget*>{&window});
}

TEST_F(KeyDisplayEngine, ScreenshotKeysAreReReadAtMostEveryTenSeconds)
{
    int reads = 0;
    display.symbolicHotKeys = [&reads]() -> std::optional<vl::keystrokes::KeystrokeFilter::HotKeyDictionary> {
        ++reads;
        return std::nullopt;
    };
    // Read at the first press, not as the display starts.
    holdKeystrokes(engineConfig(shortcutsOnly));
    EXPECT_EQ(reads, 0);
    press(K::c, ctrl);
    EXPECT_EQ(reads, 1);
    scheduler.advance(9s);
    press(K::c, ctrl);
    EXPECT_EQ(reads, 1);
    scheduler.advance(1s);
    press(K::c, ctrl);
    EXPECT_EQ(reads, 2);
    display.forgetSystemScreenshotKeys();
    press(K::c, ctrl);
    EXPECT_EQ(reads, 3);
}

namespace {

class AcceptingHotKeysForDisplay final : public vl::foundation::GlobalHotKeyRegistering {
public:
    vl::foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return vl::foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const vl::core::ShortcutBinding&) override { return true; }
    void unregisterHotKey(quint32) override {}
};

} // namespace

TEST_F(KeyDisplayEngine, NamesPressesByTheShortcutsInForceAndPausesForItsOwnScreenshotKey)
{
    using vl::core::ShortcutBinding;
    auto coordinator = std::make_unique<vl::foundation::GlobalShortcutCoordinator>(
        std::make_unique<AcceptingHotKeysForDisplay>());
    coordinator->registerShortcut(QStringLiteral("window.left"),
                                  ShortcutBinding{K::leftArrow, ShortcutBinding::controlMask | ShortcutBinding::optionMask,
                                                  QStringLiteral("⌃⌥←")},
                                  [] {});
    coordinator->registerShortcut(QStringLiteral("screenshotArea"),
                                  ShortcutBinding{K::digit5, ShortcutBinding::commandMask | ShortcutBinding::controlMask,
                                                  QStringLiteral("⌃⌘5")},
                                  [] {});
    vl::keystrokes::KeyDisplayShortcuts::connect(display, *coordinator,
                                                 {{QStringLiteral("window.left"), QStringLiteral("Left Half")}});
    holdKeystrokes(engineConfig(shortcutsOnly));
    press(K::leftArrow, InputModifier::control | InputModifier::option);
    ASSERT_EQ(presenter.last().entries.size(), 1u);
    EXPECT_EQ(presenter.last().entries.front().text, QStringLiteral("Ctrl+Alt+←"));
    EXPECT_EQ(presenter.last().entries.front().name, QStringLiteral("Left Half"));
    press(K::digit5, InputModifier::control | InputModifier::command);
    EXPECT_TRUE(display.isPausedForScreenshot());
    // Once the coordinator is gone, nothing is named by it.
    coordinator.reset();
    press(K::leftArrow, InputModifier::control | InputModifier::option);
    EXPECT_FALSE(presenter.last().entries.back().name);
}
