// A recording's hold on the key display: the engine over the simulated desktop's monitors and a
// presenter that keeps what it is asked to draw and the panels it says it shows.
#include "capabilities/keystrokes/engine/key_display_recording_hold.h"

#include "foundation/keyboard_monitor.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "support/manual_scheduler.h"

#include "capabilities/keystrokes/recording_key_display_presenter.h"
#include "table_keyboard_layout.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using vl::keystrokes::DisplayID;
using vl::keystrokes::KeyDisplay;
using vl::keystrokes::KeyDisplayConfiguration;
using vl::keystrokes::KeyDisplayOwner;
using vl::keystrokes::KeyDisplayRecordingHold;
using vl::keystrokes::KeyDisplayScreen;
using vl::platform::InputModifier;
using vl::platform::SimulatedInput;
namespace K = vl::platform::MacKeyCode;

namespace {

// Two screens side by side, the second one taller.
std::vector<KeyDisplayScreen> holdTestScreens()
{
    return {{11, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040)},
            {22, QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024)}};
}

class KeyDisplayRecordingHoldTest : public ::testing::Test {
protected:
    KeyDisplayRecordingHoldTest()
        : input(scheduler, &secure)
        , keys(input, scheduler)
        , pointer(input)
        , ticker(scheduler, scheduler)
        , display(KeyDisplay::Seams{&keys, &pointer, &presenter, &layout, &scheduler, &ticker,
                                    [this] { return secure.isEnabled(); }})
    {
        display.pointerDisplay = [] { return std::optional<DisplayID>(11); };
    }

    std::unique_ptr<KeyDisplayRecordingHold> makeHold(std::optional<KeyDisplayConfiguration> keystrokes = std::nullopt)
    {
        KeyDisplayRecordingHold::Sources sources;
        sources.keystrokesConfiguration = [keystrokes] { return keystrokes; };
        sources.screens = &holdTestScreens;
        auto hold = std::make_unique<KeyDisplayRecordingHold>(&display, std::move(sources));
        hold->onWindowsChange = [this] { ++windowChanges; };
        return hold;
    }
    const vl::keystrokes::KeyDisplayHolds::Holder* screencastHolder() const
    {
        for (const auto& holder : display.holds().holders)
            if (holder.owner == KeyDisplayOwner::screencast())
                return &holder;
        return nullptr;
    }
    // The presenter's panels change to `windows`.
    void showPanels(QList<QWidget*> windows)
    {
        presenter.windows = std::move(windows);
        if (presenter.changed)
            presenter.changed();
    }

    vl::support::ManualScheduler scheduler;
    vl::platform::SecureInputState secure;
    SimulatedInput input;
    vl::foundation::KeyTypingMonitor keys;
    vl::platform::PointerEventMonitor pointer;
    vl::test::RecordingKeyDisplayPresenter presenter;
    vl::test::TableKeyboardLayout layout;
    vl::platform::MonotonicTickScheduler ticker;
    KeyDisplay display;
    int windowChanges = 0;
};

} // namespace

TEST(KeyDisplayRecordingConfiguration, OnlyShortcutsNeverClicksOnTheTakesScreens)
{
    using C = KeyDisplayConfiguration;
    C user;
    user.style = C::Style::bezel;
    user.position = C::Position::bottomRight;
    user.keys = C::Keys::allKeys;
    user.namesActions = false;
    user.size = C::Size::large;
    user.linger = 3;
    user.showsClicks = true;
    user.displays = std::set<DisplayID>{99};
    struct Case {
        const char* name;
        std::optional<C> given;
        std::optional<QRectF> anchor;
        C::Style style;
        C::Position position;
        bool namesActions;
        C::Size size;
        double linger;
    };
    const Case cases[] = {
        {"Keystrokes off, a screen", std::nullopt, std::nullopt, C::Style::keycaps, C::Position::bottomCenter, true,
         C::Size::medium, 1.5},
        {"Keystrokes off, an area", std::nullopt, QRectF(100, 80, 640, 360), C::Style::keycaps,
         C::Position::bottomCenter, true, C::Size::medium, 1.5},
        {"Keystrokes on", user, QRectF(5, 6, 70, 80), C::Style::bezel, C::Position::bottomRight, false, C::Size::large,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const C made = KeyDisplayRecordingHold::recordingConfiguration(c.given, {11, 22}, c.anchor);
        EXPECT_EQ(made.style, c.style);
        EXPECT_EQ(made.position, c.position);
        EXPECT_EQ(made.namesActions, c.namesActions);
        EXPECT_EQ(made.size, c.size);
        EXPECT_DOUBLE_EQ(made.linger, c.linger);
        EXPECT_EQ(made.keys, C::Keys::shortcutsOnly);
        EXPECT_FALSE(made.showsClicks);
        EXPECT_EQ(made.displays, (std::optional<std::set<DisplayID>>(std::set<DisplayID>{11, 22})));
        EXPECT_EQ(made.anchor, c.anchor);
    }
}

TEST(KeyDisplayRecordingConfiguration, ScreensAreFoundByTheirFrameOrTheirCentre)
{
    struct Case {
        const char* name;
        QList<QRect> frames;
        std::set<DisplayID> displays;
    };
    const Case cases[] = {
        {"the first screen", {QRect(0, 0, 1920, 1080)}, {11}},
        {"both screens", {QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)}, {11, 22}},
        {"a monitor inside the second screen", {QRect(1920, 0, 640, 512)}, {22}},
        {"a frame on no screen", {QRect(-4000, 0, 800, 600)}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyDisplayRecordingHold::displaysOf(c.frames, holdTestScreens()), c.displays);
    }
}

TEST_F(KeyDisplayRecordingHoldTest, HoldsUntilReleasedAndHandsOnItsPanels)
{
    QWidget first;
    QWidget second;
    presenter.windows = {&first};
    auto hold = makeHold();
    EXPECT_FALSE(display.isListening());

    hold->hold({QRect(1920, 0, 1280, 1024)}, QRectF(2000, 100, 600, 400));
    EXPECT_TRUE(hold->isHolding());
    const auto* holder = screencastHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->keepsWindowsOnScreen);
    EXPECT_FALSE(holder->isHidden);
    EXPECT_EQ(holder->configuration,
              KeyDisplayRecordingHold::recordingConfiguration(std::nullopt, {22}, QRectF(2000, 100, 600, 400)));
    EXPECT_TRUE(display.isListening());
    EXPECT_FALSE(display.isWatchingClicks());
    // The panels shown at the hold, then each change of them.
    EXPECT_EQ(hold->windows(), QSet<quint32>{quint32(first.winId())});
    EXPECT_EQ(windowChanges, 1);
    showPanels({&first, &second});
    EXPECT_EQ(hold->windows(), (QSet<quint32>{quint32(first.winId()), quint32(second.winId())}));
    EXPECT_EQ(windowChanges, 2);

    // Moving the hold (the window went to the other screen) keeps one holder.
    hold->hold({QRect(0, 0, 1920, 1080)}, QRectF(100, 100, 600, 400));
    EXPECT_EQ(display.holds().holders.size(), 1u);
    EXPECT_EQ(screencastHolder()->configuration.displays, (std::optional<std::set<DisplayID>>(std::set<DisplayID>{11})));

    // The user hides the keys (Keystrokes hides every holder): the panels leave the movie at
    // their next change.
    if (display.holds().setHidden(true))
        display.applyHolds();
    showPanels({&first});
    EXPECT_TRUE(hold->windows().isEmpty());
    if (display.holds().setHidden(false))
        display.applyHolds();
    showPanels({&second});
    EXPECT_EQ(hold->windows(), QSet<quint32>{quint32(second.winId())});

    hold->release();
    EXPECT_FALSE(hold->isHolding());
    EXPECT_EQ(screencastHolder(), nullptr);
    EXPECT_FALSE(display.isListening());
    EXPECT_TRUE(hold->windows().isEmpty());
    EXPECT_EQ(display.windowHandlers.count(KeyDisplayOwner::screencast()), 0u);
    const int changes = windowChanges;
    showPanels({&first});
    EXPECT_EQ(windowChanges, changes) << "a released hold hears no more panels";
    hold->release();
    EXPECT_EQ(display.holds().holders.size(), 0u);
}

TEST_F(KeyDisplayRecordingHoldTest, BesideKeystrokesTheTakeShowsOnlyShortcutsAndNoClicks)
{
    KeyDisplayConfiguration user;
    user.keys = KeyDisplayConfiguration::Keys::allKeys;
    user.showsClicks = true;
    user.style = KeyDisplayConfiguration::Style::bezel;
    if (display.holds().hold(KeyDisplayOwner::keystrokes(), user, false))
        display.applyHolds();
    EXPECT_TRUE(display.isWatchingClicks());

    auto hold = makeHold(user);
    hold->hold({QRect(0, 0, 1920, 1080)}, std::nullopt);
    const auto effective = display.holds().effectiveConfiguration();
    ASSERT_TRUE(effective);
    EXPECT_EQ(effective->keys, KeyDisplayConfiguration::Keys::shortcutsOnly);
    EXPECT_FALSE(effective->showsClicks);
    EXPECT_EQ(effective->style, KeyDisplayConfiguration::Style::bezel);
    EXPECT_EQ(effective->displays, (std::optional<std::set<DisplayID>>(std::set<DisplayID>{11})));
    EXPECT_FALSE(display.isWatchingClicks());

    // The take's end leaves Keystrokes' own hold as it was.
    hold.reset();
    EXPECT_EQ(display.holds().holders.size(), 1u);
    EXPECT_EQ(display.holds().effectiveConfiguration(), user);
    EXPECT_TRUE(display.isWatchingClicks());
}

TEST_F(KeyDisplayRecordingHoldTest, ClearSaysWhetherKeysWereShowing)
{
    auto hold = makeHold();
    EXPECT_FALSE(hold->clear()) << "not holding";
    hold->hold({QRect(0, 0, 1920, 1080)}, std::nullopt);
    EXPECT_FALSE(hold->clear()) << "nothing pressed";
    input.typeKey(SimulatedInput::usKey(K::c, InputModifier::control));
    ASSERT_FALSE(presenter.shown.empty());
    EXPECT_FALSE(presenter.last().entries.empty());
    EXPECT_TRUE(hold->clear());
    EXPECT_TRUE(presenter.last().entries.empty());
    hold->release();
    EXPECT_FALSE(hold->clear());
}

TEST(KeyDisplayRecordingHoldWithoutDisplay, DoesNothing)
{
    KeyDisplayRecordingHold hold(nullptr, {});
    hold.hold({QRect(0, 0, 800, 600)}, std::nullopt);
    EXPECT_FALSE(hold.clear());
    EXPECT_TRUE(hold.windows().isEmpty());
    hold.release();
}
