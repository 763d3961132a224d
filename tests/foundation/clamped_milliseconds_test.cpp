#include "foundation/clamped_milliseconds.h"

#include <gtest/gtest.h>

#include <limits>

using vl::foundation::clampedMilliseconds;

namespace {

struct Case {
    double seconds;
    int expected;
};

class ClampedMillisecondsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ClampedMillisecondsTest, RoundsHalvesAwayFromZeroAndClamps)
{
    EXPECT_EQ(clampedMilliseconds(GetParam().seconds), GetParam().expected) << "seconds " << GetParam().seconds;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kMax = 2147483647;

INSTANTIATE_TEST_SUITE_P(Values, ClampedMillisecondsTest,
                         ::testing::Values(Case{0.0025, 3}, Case{0.0014, 1}, Case{0.0015, 2}, Case{1.2344, 1234},
                                           Case{0.0004, 0}, Case{0.0, 0}, Case{-3.0, 0}, Case{-0.0006, 0},
                                           Case{2147483.647, kMax}, Case{2147483.646, 2147483646},
                                           Case{2147483.6475, kMax}, Case{3000000.0, kMax}, Case{1e300, kMax},
                                           Case{kNaN, 0}, Case{kInfinity, 0}, Case{-kInfinity, 0}));

} // namespace
