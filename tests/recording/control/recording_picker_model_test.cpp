#include "recording/control/recording_picker_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using Target = RecordingPickerTarget;
using Window = platform::RecordingContent::Window;

RecordingScreen pickerScreen(quint32 id, QRectF frame, std::optional<QString> uuid = {})
{
    return RecordingScreen{id, frame, 1, {}, std::move(uuid)};
}

// Two 1920x1080 screens side by side; the capture's windows are top-left, y down.
const RecordingScreenLayout pickerTwoScreens{
    {pickerScreen(1, {0, 0, 1920, 1080}, QStringLiteral("U1")), pickerScreen(2, {1920, 0, 1920, 1080}, QStringLiteral("U2"))}};
const RecordingScreenLayout pickerOneScreen{{pickerScreen(1, {0, 0, 1920, 1080}, QStringLiteral("U1"))}};

std::unique_ptr<RecordingPickerModel> makePicker(const RecordingScreenLayout& layout, Target target = Target::screen,
                                                 std::optional<RecordingPickerChoices::Screen> remembered = {},
                                                 std::optional<RecordingPickedArea> area = {},
                                                 std::optional<quint32> pointer = {}, bool microphone = true,
                                                 RecordingOwnWindows own = {true, true})
{
    RecordingPreferences preferences;
    return std::make_unique<RecordingPickerModel>(layout, preferences, microphone, target, remembered, own, area, pointer);
}

Window pickerWindow(quint32 id, QRectF frame)
{
    Window w;
    w.id = id;
    w.frame = frame;
    w.processID = 100;
    return w;
}

TEST(RecordingPickerModelTest, RememberedScreenSelection)
{
    using S = RecordingPickerChoices::Screen;
    struct Case {
        const char* name;
        const RecordingScreenLayout& layout;
        std::optional<S> remembered;
        std::optional<quint32> pointer;
        std::optional<quint32> selected;
    } cases[] = {
        {"none: the pointer's", pickerTwoScreens, std::nullopt, 2, 2},
        {"none without pointer: the first", pickerTwoScreens, std::nullopt, std::nullopt, 1},
        {"all with two", pickerTwoScreens, S::all(), 2, std::nullopt},
        {"all with one", pickerOneScreen, S::all(), std::nullopt, 1},
        {"known uuid", pickerTwoScreens, S::display(QStringLiteral("U2")), 1, 2},
        {"unknown uuid", pickerTwoScreens, S::display(QStringLiteral("gone")), 1, 1},
        {"no screens", RecordingScreenLayout{}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto model = makePicker(c.layout, Target::screen, c.remembered, {}, c.pointer);
        EXPECT_EQ(model->selectedScreen(), c.selected) << c.name;
    }
    auto none = makePicker(RecordingScreenLayout{});
    EXPECT_FALSE(none->pointerScreen());
    EXPECT_FALSE(none->canConfirm());
}

TEST(RecordingPickerModelTest, ScreenChoices)
{
    auto one = makePicker(pickerOneScreen, Target::screen, RecordingPickerChoices::Screen::all());
    EXPECT_EQ(one->choice()->target, RecordingTarget::forDisplay(1));

    auto two = makePicker(pickerTwoScreens, Target::screen, RecordingPickerChoices::Screen::all(), {}, 2);
    auto choice = *two->choice();
    EXPECT_EQ(choice.target, RecordingTarget::forEveryDisplay());
    ASSERT_EQ(choice.regions.size(), 2);
    EXPECT_EQ(choice.regions[0].display, 1u);
    EXPECT_EQ(choice.barScreen->display, 2u);
    EXPECT_EQ(choice.countdownFrames().size(), 2);
    EXPECT_EQ(two->hint(), QStringLiteral("Records all screens, one file each."));
    EXPECT_EQ(two->choices().screen, RecordingPickerChoices::Screen::all());

    two->selectScreen(1);
    choice = *two->choice();
    EXPECT_EQ(choice.target, RecordingTarget::forDisplay(1));
    // The bar's screen is not recorded: the countdown also shows there.
    EXPECT_EQ(choice.countdownFrames(), (QList<QRectF>{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1920, 1080)}));
    EXPECT_EQ(two->hint(), QStringLiteral("Records all of Screen 1."));
    EXPECT_EQ(two->choices().screen, RecordingPickerChoices::Screen::display(QStringLiteral("U1")));

    one->selectAllScreens();
    EXPECT_EQ(one->selectedScreen(), 1u);
}

TEST(RecordingPickerModelTest, WindowChoices)
{
    auto model = makePicker(pickerTwoScreens, Target::window);
    // Top-left frames: 10 spans both screens (more on the second), 11 lies off every screen.
    model->setWindows({pickerWindow(10, {1800, 100, 400, 300}), pickerWindow(11, {5000, 0, 100, 100})});
    EXPECT_EQ(model->hint(), QStringLiteral("Click a window to choose it."));

    // Double-click on empty desktop does not confirm.
    EXPECT_FALSE(model->press(pickerTwoScreens.screens[0], 2, {100, 100}));
    // y-up 900 is top-left 180: inside window 10.
    EXPECT_FALSE(model->press(pickerTwoScreens.screens[1], 1, {2000, 900}));
    EXPECT_EQ(model->selectedWindow(), 10u);
    const auto choice = *model->choice();
    EXPECT_EQ(choice.target, RecordingTarget::forWindow(10));
    EXPECT_EQ(choice.regions, (QList<RecordingChoice::Region>{{2, QRectF(1920, 680, 280, 300)}}));
    EXPECT_FALSE(choice.ownWindows.showsVellumet);
    EXPECT_TRUE(model->showsVellumet());
    EXPECT_TRUE(model->press(pickerTwoScreens.screens[1], 2, {2000, 900}));

    // A click inside the bar's frame is no pick.
    model->barFrame = QRectF(1950, 850, 100, 100);
    model->setWindows({pickerWindow(11, {5000, 0, 100, 100}), pickerWindow(10, {1800, 100, 400, 300})});
    model->hover({2000, 900});
    EXPECT_FALSE(model->hoveredWindow()); // over the bar nothing is hovered
    model->hover({1900, 900});
    EXPECT_EQ(model->hoveredWindow(), 10u);

    // A list without the selected window clears the selection but not the hover.
    model->setWindows({pickerWindow(11, {5000, 0, 100, 100})});
    EXPECT_FALSE(model->selectedWindow());
    EXPECT_EQ(model->hoveredWindow(), 10u);

    auto offScreen = makePicker(pickerTwoScreens, Target::window);
    offScreen->setWindows({pickerWindow(11, {5000, 0, 100, 100})});
    offScreen->barFrame.reset();
    // 11 is listed but off every screen: it cannot be chosen.
    EXPECT_FALSE(offScreen->press(pickerTwoScreens.screens[0], 1, {5050, 1030}));
    EXPECT_EQ(offScreen->selectedWindow(), 11u);
    EXPECT_FALSE(offScreen->choice());
}

TEST(RecordingPickerModelTest, AreaPicking)
{
    auto model = makePicker(pickerTwoScreens, Target::area);
    int changes = 0;
    model->onChange = [&changes] { ++changes; };
    const auto& first = pickerTwoScreens.screens[0];
    EXPECT_FALSE(model->press(first, 1, {100, 100}));
    model->drag({123, 300});
    EXPECT_FALSE(model->pickedArea()); // being drawn
    EXPECT_EQ(model->hint(), QStringLiteral("Drag to choose an area."));
    model->release();
    EXPECT_FALSE(model->canConfirm()); // 23 wide: dropped

    model->press(first, 1, {100, 100});
    model->drag({124, 300});
    model->release();
    ASSERT_TRUE(model->canConfirm());
    EXPECT_GT(changes, 5);
    const auto choice = *model->choice();
    EXPECT_EQ(choice.target, RecordingTarget::forArea(1, QRectF(100, 780, 24, 200)));
    EXPECT_EQ(choice.area, (RecordingPickedArea{1, QRectF(100, 100, 24, 200)}));
    EXPECT_EQ(model->hint(), QStringLiteral("Drag inside it to move it, or its edges to resize it, or drag elsewhere for a new one."));

    // A double-click inside confirms without a new gesture; outside it starts a new area.
    EXPECT_TRUE(model->press(first, 2, {112, 200}));
    EXPECT_FALSE(model->areaEditor()->gesture);
    EXPECT_FALSE(model->press(first, 2, {500, 500}));
    EXPECT_TRUE(model->areaEditor()->isDrawing());
}

TEST(RecordingPickerModelTest, RememberedAreaSwitchesAndSignals)
{
    auto model = makePicker(pickerTwoScreens, Target::area, {}, RecordingPickedArea{2, {1900, -10, 5000, 200}}, {},
                            /*microphone*/ false);
    EXPECT_EQ(model->pickedArea(), (RecordingPickedArea{2, QRectF(1920, 0, 1920, 200)}));
    EXPECT_FALSE(model->recordsMicrophone());
    // No microphone: the stored setting stays on.
    EXPECT_TRUE(model->switches().recordsMicrophone);
    EXPECT_FALSE(model->choice()->audio.microphone);
    EXPECT_EQ(model->choices().screen, std::nullopt);

    QSignalSpy spy(model.get(), &RecordingPickerModel::changed);
    model->setHighlightsClicks(true);
    model->setHighlightsClicks(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(model->switches().highlightsClicks);
}

TEST(RecordingPickerModelTest, SelectableWindows)
{
    const QList<platform::RecordingContent::Display> displays{{1, {0, 0, 1920, 1080}, 1}};
    Window ok = pickerWindow(1, {10, 10, 100, 100});
    Window hidden = ok, layered = ok, excluded = ok, own = ok, small = ok, away = ok;
    hidden.id = 2, hidden.isOnScreen = false;
    layered.id = 3, layered.layer = 8;
    excluded.id = 4;
    own.id = 5, own.processID = 7;
    small.id = 6, small.frame = {10, 10, 32, 100};
    away.id = 7, away.frame = {1920, 0, 100, 100};
    const auto result = RecordingPickerModel::selectableWindows(displays, {ok, hidden, layered, excluded, own, small, away}, 7, {4});
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0].id, 1u);
}

} // namespace
} // namespace vl::recording
