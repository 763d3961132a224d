#include "recording/engine/input/recording_input_capture.h"
#include "recording/engine/input/system_recording_input.h"

#include "platform/input/keyboard_layout_translating.h"
#include "platform/input/simulated_input.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

namespace {

using vl::foundation::KeyModifiers;
using vl::foundation::KeyPress;
using vl::recording::RecordingInputCapture;
using vl::recording::RecordingInputRegion;
using vl::recording::RecordingInputRegions;
using vl::recording::RecordingInputTrack;
using vl::recording::RecordingTimeline;
using Button = RecordingInputTrack::Button;
using Phase = RecordingInputTrack::Phase;

// A US layout's few letters by macOS key code.
class InputCaptureLayout final : public vl::platform::KeyboardLayoutTranslating {
public:
    std::optional<QString> characters(quint16 keyCode, vl::platform::InputModifiers) const override
    {
        switch (keyCode) {
        case 0: return QStringLiteral("a");
        case 7: return QStringLiteral("x");
        case 8: return QStringLiteral("c");
        case 12: return QStringLiteral("q");
        case 14: return QStringLiteral("e");
        default: return std::nullopt;
        }
    }
};

TEST(RecordingInputCapture, PlacesPositionsInEachDisplaysPixels)
{
    struct Case {
        RecordingInputRegion region;
        QPointF global;
        QPointF expected;
    };
    const Case cases[] = {
        {{QRectF(0, 0, 1440, 900), 2880, 1800, false}, {720, 450}, {1440, 900}},
        {{QRectF(100, 50, 800, 600), 1920, 1080, true}, {100, 50}, {240, 0}},
        {{QRectF(100, 50, 800, 600), 1920, 1080, true}, {900, 650}, {1680, 1080}},
        {{QRectF(1440, 0, 1920, 1080), 1920, 1080, false}, {720, 450}, {-720, 450}},
    };
    for (const Case& c : cases) {
        const auto placed = c.region.place(c.global);
        ASSERT_TRUE(placed);
        EXPECT_DOUBLE_EQ(placed->x(), c.expected.x());
        EXPECT_DOUBLE_EQ(placed->y(), c.expected.y());
    }
    EXPECT_FALSE((RecordingInputRegion{QRectF(0, 0, 0, 900), 100, 100, false}.place({1, 1})));
    EXPECT_FALSE((RecordingInputRegion{QRectF(0, 0, 10, 10), 100, 100, false}.place({qQNaN(), 1})));
}

TEST(RecordingInputCapture, AClickOnOneDisplayIsInEveryDisplaysList)
{
    RecordingInputCapture capture;
    const RecordingInputRegions regions{{0, {QRectF(0, 0, 1280, 720), 1280, 720, false}},
                                        {1, {QRectF(1280, 0, 1280, 720), 1280, 720, false}}};
    capture.addClick(Button::left, Phase::down, regions, {1300, 10}, 5);
    ASSERT_EQ(capture.clicks.value(0).size(), 1);
    ASSERT_EQ(capture.clicks.value(1).size(), 1);
    EXPECT_DOUBLE_EQ(capture.clicks.value(0)[0].x, 1300);
    EXPECT_DOUBLE_EQ(capture.clicks.value(1)[0].x, 20);
}

// Each click's time is worked back from the age its event reports; a release whose age puts it a
// moment before its press (0.806 s against 0.808 s) is kept at its press's time, never before it.
TEST(RecordingInputCapture, AReleaseNeverLandsBeforeItsPress)
{
    RecordingInputCapture capture;
    const RecordingInputRegions regions{{0, {QRectF(0, 0, 1280, 720), 1280, 720, false}}};
    capture.addClick(Button::left, Phase::down, regions, {100, 100}, 10.808);
    capture.addClick(Button::left, Phase::up, regions, {100, 100}, 10.806);
    // Another button's press keeps the time it reports, even one before the last click.
    capture.addClick(Button::right, Phase::down, regions, {200, 100}, 10.5);
    capture.addClick(Button::right, Phase::up, regions, {200, 100}, 11.5);
    const QList<RecordingInputTrack::Click>& clicks = capture.clicks.value(0);
    ASSERT_EQ(clicks.size(), 4);
    EXPECT_EQ(clicks[0].phase, Phase::down);
    EXPECT_EQ(clicks[1].phase, Phase::up);
    EXPECT_DOUBLE_EQ(clicks[1].time, 10.808);
    EXPECT_DOUBLE_EQ(clicks[2].time, 10.5);
    EXPECT_DOUBLE_EQ(clicks[3].time, 11.5);
}

TEST(RecordingInputCapture, ShortcutKeysTable)
{
    const InputCaptureLayout layout;
    const qint64 control = KeyModifiers::control, option = KeyModifiers::option, shift = KeyModifiers::shift,
                 command = KeyModifiers::command;
    struct Case {
        const char* name;
        KeyPress press;
        bool secure;
        std::optional<QStringList> keys;
        std::optional<QString> shortcutName;
    };
    const Case cases[] = {
        {"Ctrl+C", {8, KeyModifiers::of({control})}, false, QStringList{"⌃", "C"}, QStringLiteral("Copy")},
        {"Super+X", {7, KeyModifiers::of({command})}, false, QStringList{"⌘", "X"}, std::nullopt},
        {"Ctrl+X", {7, KeyModifiers::of({control})}, false, QStringList{"⌃", "X"}, QStringLiteral("Cut")},
        {"Alt+E", {14, KeyModifiers::of({option})}, false, QStringList{"⌥", "E"}, std::nullopt},
        {"Alt+Shift+Q", {12, KeyModifiers::of({option, shift})}, false, QStringList{"⌥", "⇧", "Q"}, std::nullopt},
        {"Alt and a key without a cap", {50, KeyModifiers::of({option})}, false, std::nullopt, std::nullopt},
        {"Shift+A types", {0, KeyModifiers::of({shift})}, false, std::nullopt, std::nullopt},
        {"plain A types", {0, {}}, false, std::nullopt, std::nullopt},
        {"Alt+Left", {123, KeyModifiers::of({option})}, false, QStringList{"⌥", "←"}, std::nullopt},
        {"Alt+F4", {118, KeyModifiers::of({option})}, false, QStringList{"⌥", "F4"}, QStringLiteral("Close Window")},
        {"all four with Q", {12, KeyModifiers::of({command, shift, option, control})}, false,
         QStringList{"⌃", "⌥", "⇧", "⌘", "Q"}, std::nullopt},
        {"repeat", {8, KeyModifiers::of({control}), true, false}, false, std::nullopt, std::nullopt},
        {"own synthetic paste", {9, KeyModifiers::of({control}), false, true}, false, std::nullopt, std::nullopt},
        {"secure input", {8, KeyModifiers::of({control})}, true, std::nullopt, std::nullopt},
        {"key without a cap", {50, KeyModifiers::of({control})}, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto keys = RecordingInputCapture::shortcutKeys(c.press, c.secure, layout);
        ASSERT_EQ(keys.has_value(), c.keys.has_value()) << c.name;
        if (!keys)
            continue;
        EXPECT_EQ(keys->keys, *c.keys) << c.name;
        EXPECT_EQ(keys->name, c.shortcutName) << c.name;
    }
}

TEST(RecordingInputCapture, TrackMovesHostTimesOntoTheMoviesClock)
{
    RecordingInputCapture capture;
    capture.clicksSaved = true;
    const RecordingInputRegions regions{{0, {QRectF(0, 0, 100, 100), 200, 200, false}}};
    for (double t : {-1.0, 0.0, 5.0, 12.0, 20.0, 24.0, 26.0})
        capture.addClick(Button::left, Phase::down, regions, {10.02, 10.04}, t);
    capture.addPointer(regions, {1.23, 4.56}, 20.0001);
    capture.shortcuts.append({20.0004, {"⌃", "C"}, "Copy"});
    RecordingTimeline timeline;
    timeline.origin = 0;
    timeline.pauses.open(10);
    timeline.pauses.close(15);
    const RecordingInputTrack track = capture.track(0, "/takes/T/video-1.mov", 200, 200, 240, timeline, 20);
    QList<double> times;
    for (const auto& click : track.clicks)
        times.append(click.time);
    // 12 s lies in the pause; -1 s is before the movie; 24 s and 26 s after its 20 s (at 19 and 21).
    EXPECT_EQ(times, (QList<double>{0, 5, 15, 19}));
    EXPECT_DOUBLE_EQ(track.clicks[0].x, 20);
    EXPECT_DOUBLE_EQ(track.clicks[0].y, 20.1);
    ASSERT_EQ(track.pointer.size(), 1);
    EXPECT_DOUBLE_EQ(track.pointer[0].time, 15);
    EXPECT_DOUBLE_EQ(track.pointer[0].x, 2.5);
    ASSERT_EQ(track.shortcuts.size(), 1);
    EXPECT_DOUBLE_EQ(track.shortcuts[0].time, 15);
    EXPECT_EQ(track.video, "video-1.mov");
    EXPECT_EQ(track.framesPerSecond, 120);
    EXPECT_TRUE(track.clicksSaved);
    EXPECT_FALSE(track.shortcutsSaved);
    EXPECT_EQ(capture.track(0, "video-1.mov", 200, 200, 0, timeline, 20).framesPerSecond, 1);
    EXPECT_TRUE(capture.track(3, "video-4.mov", 200, 200, 30, timeline, 20).clicks.isEmpty());

    RecordingTimeline open;
    open.origin = 0;
    open.pauses.open(10);
    const RecordingInputTrack stillPaused = capture.track(0, "video-1.mov", 200, 200, 30, open, 100);
    EXPECT_EQ(stillPaused.clicks.size(), 2);
    EXPECT_TRUE(capture.track(0, "video-1.mov", 200, 200, 30, RecordingTimeline{}, 100).clicks.isEmpty());
}

TEST(SystemRecordingInput, ButtonsOfThePointerMonitorTable)
{
    using vl::platform::PointerEvent;
    using vl::platform::PointerEventKind;
    struct Case {
        int number;
        PointerEventKind kind;
        std::optional<Button> button;
    };
    const Case cases[] = {
        {1, PointerEventKind::down, Button::left},   {1, PointerEventKind::up, Button::left},
        {3, PointerEventKind::down, Button::right},  {2, PointerEventKind::down, Button::other},
        {8, PointerEventKind::up, Button::other},    {9, PointerEventKind::down, Button::other},
        {4, PointerEventKind::down, std::nullopt},   {5, PointerEventKind::down, std::nullopt},
        {6, PointerEventKind::up, std::nullopt},     {7, PointerEventKind::up, std::nullopt},
        {1, PointerEventKind::dragged, std::nullopt}, {0, PointerEventKind::down, std::nullopt},
    };
    for (const Case& c : cases) {
        PointerEvent event;
        event.kind = c.kind;
        event.buttonNumber = c.number;
        event.position = QPoint(640, 360);
        const auto click = vl::recording::SystemRecordingInput::click(event);
        ASSERT_EQ(click.has_value(), c.button.has_value()) << c.number;
        if (!click)
            continue;
        EXPECT_EQ(click->button, *c.button);
        EXPECT_EQ(click->phase, c.kind == PointerEventKind::down ? Phase::down : Phase::up);
        EXPECT_EQ(click->location, QPointF(640, 360));
    }
}

TEST(SystemRecordingInput, AClicksAgeIsTheTimeFromItsStampToItsDelivery)
{
    using namespace std::chrono_literals;
    using ms = std::chrono::milliseconds;
    struct Case {
        std::optional<ms> stamp;
        std::optional<ms> now;
        ms age;
    };
    const Case cases[] = {
        {ms(1000), ms(1250), ms(250)},
        {ms(1000), ms(1000), ms(0)},
        // Stamped after it was handed over: no younger than on time.
        {ms(1300), ms(1250), ms(0)},
        // Without a stamp or a clock the click is taken as it comes.
        {std::nullopt, ms(1250), ms(0)},
        {ms(1000), std::nullopt, ms(0)},
    };
    for (const Case& c : cases) {
        vl::platform::PointerEvent event;
        event.timestamp = c.stamp;
        const auto click = vl::recording::SystemRecordingInput::click(event, c.now);
        ASSERT_TRUE(click);
        EXPECT_EQ(click->age, c.age) << (c.stamp ? c.stamp->count() : -1) << " " << (c.now ? c.now->count() : -1);
    }
}

TEST(SystemRecordingInput, AClickHandedOverLateKeepsItsAgeOnTheInputBackendsClock)
{
    using namespace std::chrono_literals;
    // The backend's clock is far from any clock made now: an age read on another clock is wrong.
    vl::support::ManualScheduler clock;
    clock.advance(std::chrono::hours(3));
    vl::platform::SimulatedInput backend(clock);
    const auto input = vl::recording::makeRecordingInput(backend, [] { return true; });
    QList<vl::recording::RecordingInputClick> clicks;
    input->onClick() = [&](const vl::recording::RecordingInputClick& click) { clicks.append(click); };
    ASSERT_TRUE(input->start(false).clicks);
    // Pressed 400 ms before it reached the main thread, released as it came.
    backend.pointerDown(vl::platform::PointerButton::left, QPoint(30, 40), clock.elapsed() - 400ms);
    backend.pointerUp(vl::platform::PointerButton::left, QPoint(30, 40));
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0].phase, Phase::down);
    EXPECT_EQ(clicks[0].age, 400ms);
    EXPECT_EQ(clicks[1].phase, Phase::up);
    EXPECT_EQ(clicks[1].age, 0ms);
    input->stop();
}

class InputCapturePointerMonitor final : public vl::platform::PointerEventMonitoring {
public:
    explicit InputCapturePointerMonitor(bool starts) : m_starts(starts) {}
    SampleHandler& onSample() override { return m_onSample; }
    bool start() override { return m_running = m_starts; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

private:
    bool m_starts;
    bool m_running = false;
    SampleHandler m_onSample;
};

class InputCaptureKeyMonitor final : public vl::foundation::KeyPressMonitoring {
public:
    explicit InputCaptureKeyMonitor(bool starts) : m_starts(starts) {}
    PressHandler& onPress() override { return m_onPress; }
    bool start() override { return m_starts; }
    void stop() override {}

private:
    bool m_starts;
    PressHandler m_onPress;
};

TEST(SystemRecordingInput, StartAnswersWhatItListensTo)
{
    struct Case {
        bool pointerStarts;
        bool wantsKeys;
        bool granted;
        bool keysStart;
        vl::recording::RecordingInputListening::Listening expected;
    };
    const Case cases[] = {
        {true, true, true, true, {true, true}},    {true, false, true, true, {true, false}},
        {true, true, false, true, {true, false}},  {true, true, true, false, {true, false}},
        {false, true, true, true, {false, true}},
    };
    for (const Case& c : cases) {
        vl::recording::SystemRecordingInput::Dependencies dependencies;
        vl::platform::PointerEventMonitoring* pointer = nullptr;
        vl::foundation::KeyPressMonitoring* keys = nullptr;
        dependencies.makePointerMonitor = [&]() -> std::unique_ptr<vl::platform::PointerEventMonitoring> {
            auto made = std::make_unique<InputCapturePointerMonitor>(c.pointerStarts);
            pointer = made.get();
            return made;
        };
        dependencies.makeKeyMonitor = [&]() -> std::unique_ptr<vl::foundation::KeyPressMonitoring> {
            auto made = std::make_unique<InputCaptureKeyMonitor>(c.keysStart);
            keys = made.get();
            return made;
        };
        dependencies.inputMonitoringGranted = [&] { return c.granted; };
        dependencies.ownWindowAt = [](QPointF p) -> std::optional<quint32> {
            return p.x() < 100 ? std::optional<quint32>(77) : std::nullopt;
        };
        vl::recording::SystemRecordingInput input(dependencies);
        QList<vl::recording::RecordingInputClick> clicks;
        QList<KeyPress> presses;
        input.onClick() = [&](const vl::recording::RecordingInputClick& click) { clicks.append(click); };
        EXPECT_EQ(input.start(c.wantsKeys), c.expected);
        // A handler set after the start is the one used.
        input.onKey() = [&](const KeyPress& press) { presses.append(press); };
        if (c.expected.clicks) {
            vl::platform::PointerEvent event;
            event.position = QPoint(50, 5);
            pointer->onSample()(event);
            event.position = QPoint(500, 5);
            event.kind = vl::platform::PointerEventKind::up;
            pointer->onSample()(event);
            ASSERT_EQ(clicks.size(), 2);
            EXPECT_EQ(clicks[0].ownWindow, std::optional<quint32>(77));
            EXPECT_EQ(clicks[1].ownWindow, std::nullopt);
        }
        if (c.expected.keys) {
            keys->onPress()(KeyPress{8, KeyModifiers::of({KeyModifiers::control})});
            EXPECT_EQ(presses.size(), 1);
        }
        input.stop();
        EXPECT_FALSE(input.listensToClicks());
        EXPECT_FALSE(input.listensToKeys());
    }
}

TEST(SystemRecordingInput, TheInertListeningHearsNothing)
{
    vl::recording::InertRecordingInput input;
    EXPECT_EQ(input.start(true), (vl::recording::RecordingInputListening::Listening{false, false}));
    EXPECT_EQ(input.pointerLocation(), std::nullopt);
}

} // namespace
