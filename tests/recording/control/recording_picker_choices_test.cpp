#include "recording/control/recording_picker_choices.h"
#include "recording/control/recording_own_windows.h"

#include "platform/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using platform::DefaultsValue;

class RecordingPickerMemoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    RecordingPickerMemory memory{defaults};

    void store(DefaultsValue::Dictionary values) { defaults.set(RecordingPickerMemory::key, DefaultsValue(values)); }
};

TEST_F(RecordingPickerMemoryTest, LoadsFromWhatIsStored)
{
    using S = RecordingPickerChoices::Screen;
    struct Case {
        const char* name;
        std::optional<DefaultsValue::Dictionary> stored;
        RecordingPickerChoices expected;
    } cases[] = {
        {"nothing", std::nullopt, {RecordingPickerTarget::screen, std::nullopt, {false, false}}},
        {"all wins over a display",
         DefaultsValue::Dictionary{{"allScreens", DefaultsValue(true)}, {"display", DefaultsValue(QStringLiteral("U"))},
                                   {"target", DefaultsValue(QStringLiteral("area"))}},
         {RecordingPickerTarget::area, S::all(), {false, false}}},
        {"all false keeps the display",
         DefaultsValue::Dictionary{{"allScreens", DefaultsValue(false)}, {"display", DefaultsValue(QStringLiteral("U"))},
                                   {"showsVellumet", DefaultsValue(true)}},
         {RecordingPickerTarget::screen, S::display(QStringLiteral("U")), {true, false}}},
        {"empty display",
         DefaultsValue::Dictionary{{"display", DefaultsValue(QString())}, {"showsControls", DefaultsValue(true)}},
         {RecordingPickerTarget::screen, std::nullopt, {false, true}}},
        {"wrong case target",
         DefaultsValue::Dictionary{{"target", DefaultsValue(QStringLiteral("Window"))},
                                   {"showsVellumet", DefaultsValue(QStringLiteral("yes"))}},
         {RecordingPickerTarget::screen, std::nullopt, {false, false}}},
    };
    for (const auto& c : cases) {
        if (c.stored)
            store(*c.stored);
        else
            defaults.remove(RecordingPickerMemory::key);
        EXPECT_EQ(memory.load(), c.expected) << c.name;
    }
    // A value that is not a dictionary reads as nothing.
    defaults.set(RecordingPickerMemory::key, DefaultsValue(QStringLiteral("screen")));
    EXPECT_EQ(memory.load(), RecordingPickerChoices{});
}

TEST_F(RecordingPickerMemoryTest, SavingReplacesTheWholeDictionary)
{
    memory.save({RecordingPickerTarget::window, RecordingPickerChoices::Screen::display(QStringLiteral("U")), {true, true}});
    platform::UserDefaults reread{dir.filePath(QStringLiteral("defaults.json"))};
    auto stored = reread.dictionary(RecordingPickerMemory::key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find(QStringLiteral("display"))->asString(), QStringLiteral("U"));
    EXPECT_EQ(stored->find(QStringLiteral("target"))->asString(), QStringLiteral("window"));

    memory.save({RecordingPickerTarget::screen, RecordingPickerChoices::Screen::all(), {false, true}});
    stored = defaults.dictionary(RecordingPickerMemory::key);
    EXPECT_FALSE(stored->contains(QStringLiteral("display")));
    EXPECT_EQ(stored->find(QStringLiteral("allScreens"))->asBool(), true);
    EXPECT_EQ(memory.load(), (RecordingPickerChoices{RecordingPickerTarget::screen, RecordingPickerChoices::Screen::all(),
                                                     {false, true}}));

    memory.save({RecordingPickerTarget::area, std::nullopt, {}});
    stored = defaults.dictionary(RecordingPickerMemory::key);
    EXPECT_EQ(stored->keys(), (QStringList{"showsControls", "showsVellumet", "target"}));
}

// The program's windows sorted by their identifiers; others and out-of-range numbers are left out.
TEST(RecordingInterfaceWindowsTest, SortedByIdentifier)
{
    const auto windows = interfaceWindowsFrom({{QStringLiteral("screencastControlBar"), 5},
                                               {QStringLiteral("screencastPicker"), 6},
                                               {QStringLiteral("screencastCountdown"), 7},
                                               {QStringLiteral("screencastHoverLabel"), 8},
                                               {QStringLiteral("quickSearch"), 9},
                                               {std::nullopt, 10},
                                               {QStringLiteral("screencastDrawingTools"), 0},
                                               {QStringLiteral("screencastDrawingBorder"), 4294967296LL}});
    EXPECT_EQ(windows.controls, (QSet<quint32>{5, 8}));
    EXPECT_EQ(windows.others, (QSet<quint32>{6, 7}));
}

} // namespace
} // namespace vl::recording
