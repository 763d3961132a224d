#include "recording/control/recording_area_memory.h"

#include "platform/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace vl::recording {
namespace {

using platform::DefaultsValue;

class RecordingAreaMemoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    RecordingAreaMemory memory{defaults};
};

// Two screens side by side (y-up): display 1 at the origin, display 2 to its right.
RecordingScreenLayout areaMemoryTwoScreens()
{
    RecordingScreenLayout layout;
    layout.screens = {{1, QRectF(0, 0, 1000, 800), 1, QStringLiteral("one"), std::nullopt},
                      {2, QRectF(1000, 0, 1000, 800), 1, QStringLiteral("two"), std::nullopt}};
    return layout;
}

TEST_F(RecordingAreaMemoryTest, SaveStoresTheTrueCornerAndAPositiveSize)
{
    memory.save(QRectF(500, 400, -300, -200));
    const auto stored = defaults.dictionary(RecordingAreaMemory::key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (DefaultsValue::Dictionary{{QStringLiteral("x"), DefaultsValue(200.0)},
                                                  {QStringLiteral("y"), DefaultsValue(200.0)},
                                                  {QStringLiteral("width"), DefaultsValue(300.0)},
                                                  {QStringLiteral("height"), DefaultsValue(200.0)}}));
}

TEST_F(RecordingAreaMemoryTest, LoadFitsTheAreaToTheScreensConnectedNow)
{
    RecordingScreenLayout onlyFirst;
    onlyFirst.screens = {areaMemoryTwoScreens().screens.front()};
    const struct {
        const char* name;
        QRectF saved;
        RecordingScreenLayout layout;
        std::optional<RecordingPickedArea> loaded;
    } cases[] = {
        {"on one screen", QRectF(100, 100, 300, 200), areaMemoryTwoScreens(), RecordingPickedArea{1, QRectF(100, 100, 300, 200)}},
        {"larger part on the second", QRectF(900, 100, 300, 200), areaMemoryTwoScreens(),
         RecordingPickedArea{2, QRectF(1000, 100, 200, 200)}},
        {"equal parts: the first listed", QRectF(900, 100, 200, 200), areaMemoryTwoScreens(),
         RecordingPickedArea{1, QRectF(900, 100, 100, 200)}},
        {"half on a display since disconnected", QRectF(900, 100, 200, 200), onlyFirst,
         RecordingPickedArea{1, QRectF(900, 100, 100, 200)}},
        {"wholly on a display since disconnected", QRectF(1200, 100, 200, 200), onlyFirst, std::nullopt},
        {"24 x 24 loads", QRectF(10, 10, 24, 24), areaMemoryTwoScreens(), RecordingPickedArea{1, QRectF(10, 10, 24, 24)}},
        {"30 x 20 is too low", QRectF(10, 10, 30, 20), areaMemoryTwoScreens(), std::nullopt},
        {"too narrow once clipped", QRectF(990, 100, 20, 200), onlyFirst, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory.save(c.saved);
        EXPECT_EQ(memory.load(c.layout), c.loaded);
    }
}

TEST_F(RecordingAreaMemoryTest, AStoredValueThatIsNoAreaLoadsAsNoneAndStays)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const DefaultsValue::Dictionary whole{{QStringLiteral("x"), DefaultsValue(10.0)},
                                          {QStringLiteral("y"), DefaultsValue(10)},
                                          {QStringLiteral("width"), DefaultsValue(100.0)},
                                          {QStringLiteral("height"), DefaultsValue(100.0)}};
    EXPECT_EQ(memory.load(areaMemoryTwoScreens()), std::nullopt) << "nothing stored";
    defaults.set(RecordingAreaMemory::key, DefaultsValue(whole));
    EXPECT_EQ(memory.load(areaMemoryTwoScreens()), (RecordingPickedArea{1, QRectF(10, 10, 100, 100)})) << "whole numbers count";
    const auto with = [&whole](const QString& name, std::optional<DefaultsValue> value) {
        DefaultsValue::Dictionary changed = whole;
        if (value)
            changed.insert(name, *value);
        else
            changed.remove(name);
        return DefaultsValue(changed);
    };
    const struct {
        const char* name;
        DefaultsValue stored;
    } cases[] = {
        {"not a dictionary", DefaultsValue(QStringLiteral("10,10,100,100"))},
        {"missing height", with(QStringLiteral("height"), std::nullopt)},
        {"a string that spells a number", with(QStringLiteral("width"), DefaultsValue(QStringLiteral("100")))},
        {"not finite", with(QStringLiteral("x"), DefaultsValue(infinity))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.set(RecordingAreaMemory::key, c.stored);
        EXPECT_EQ(memory.load(areaMemoryTwoScreens()), std::nullopt);
        EXPECT_EQ(defaults.object(RecordingAreaMemory::key), std::optional(c.stored));
    }
}

} // namespace
} // namespace vl::recording
