#include "recording/edit/recording_edits.h"

#include <gtest/gtest.h>

using vl::recording::RecordingBlurEnd;
using vl::recording::RecordingBlurStrength;
using vl::recording::RecordingCropAspect;
using vl::recording::RecordingDisplayEdits;
using vl::recording::RecordingEdits;
using vl::recording::RecordingTimeRange;

namespace {
using Ranges = QList<RecordingTimeRange>;
void expectNear(const QRectF& a, const QRectF& b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
    EXPECT_NEAR(a.width(), b.width(), 1e-9);
    EXPECT_NEAR(a.height(), b.height(), 1e-9);
}
} // namespace

TEST(RecordingEditsTest, NewValueKeepsEverything)
{
    const RecordingEdits edits(10, 2);
    EXPECT_EQ(edits.trim, (RecordingTimeRange{0, 10}));
    EXPECT_TRUE(edits.cuts.isEmpty());
    EXPECT_EQ(edits.displays.size(), 2);
    EXPECT_TRUE(edits.isUnedited());
    EXPECT_FALSE(edits.hasTimingEdits());
    EXPECT_EQ(RecordingEdits(5, 0).displays.size(), 1);
    EXPECT_EQ(RecordingEdits(-3, 1).duration, 0);
}

TEST(RecordingEditsTest, TrimTable)
{
    struct Case {
        double duration, start, end;
        bool accepted;
        RecordingTimeRange trim;
    };
    const Case cases[] = {
        {10, -3, 20, true, {0, 10}}, {10, 5, 2, true, {2, 5}},     {10, 4, 4.4, false, {0, 10}},
        {10, 4, 4.5, true, {4, 4.5}}, {0.3, 0, 0.2, false, {0, 0.3}}, {0.3, 0.3, 0, true, {0, 0.3}},
        {0, 0, 0, true, {0, 0}},
    };
    for (const auto& c : cases) {
        RecordingEdits edits(c.duration, 1);
        EXPECT_EQ(edits.setTrim(c.start, c.end), c.accepted) << c.start << " " << c.end;
        EXPECT_EQ(edits.trim, c.trim) << c.start << " " << c.end;
    }
}

TEST(RecordingEditsTest, CutsMergeRefuseAndKeep)
{
    RecordingEdits edits(10, 1);
    ASSERT_TRUE(edits.addCut(1, 2));
    ASSERT_TRUE(edits.addCut(3, 4));
    ASSERT_TRUE(edits.addCut(2, 3));
    EXPECT_EQ(edits.cuts, (Ranges{{1, 4}}));
    EXPECT_FALSE(edits.addCut(2, 3)); // inside an existing cut
    EXPECT_FALSE(edits.addCut(2, 1)); // not reordered
    EXPECT_TRUE(edits.hasTimingEdits());

    RecordingEdits trimmed(10, 1);
    ASSERT_TRUE(trimmed.setTrim(2, 8));
    EXPECT_FALSE(trimmed.addCut(8.5, 9));
    EXPECT_TRUE(trimmed.cuts.isEmpty());
    EXPECT_FALSE(trimmed.addCut(2.2, 7.8));
    EXPECT_TRUE(trimmed.addCut(7, 9));
    EXPECT_EQ(trimmed.cuts, (Ranges{{7, 9}}));
    EXPECT_EQ(trimmed.keptRanges(), (Ranges{{2, 7}}));

    RecordingEdits tiny(0.3, 1);
    EXPECT_FALSE(tiny.addCut(0.1, 0.2));
    EXPECT_FALSE(tiny.addCut(0, 0.3));
}

TEST(RecordingEditsTest, KeptRangesSourceTimeAndClamping)
{
    EXPECT_EQ(RecordingEdits::keptRanges({{0, 2}}, 2, 5), (Ranges{{2, 5}}));
    EXPECT_EQ(RecordingEdits::keptRanges({{3, 4}}, 2, 5), (Ranges{{2, 3}, {4, 5}}));
    EXPECT_TRUE(RecordingEdits::keptRanges({{3, 4}}, 3, 3).isEmpty());

    const Ranges kept{{0, 2}, {5, 8}};
    const std::pair<double, double> times[] = {{1, 1}, {2, 5}, {4.5, 7.5}, {10, 8}, {-1, 0}};
    for (const auto& [t, expected] : times)
        EXPECT_DOUBLE_EQ(*RecordingEdits::sourceTime(kept, t), expected) << t;
    EXPECT_FALSE(RecordingEdits::sourceTime({}, 1).has_value());

    const RecordingEdits edits(10, 1);
    EXPECT_EQ(edits.clampedKeptRanges(9.5), (Ranges{{0, 9.5}}));
    EXPECT_TRUE(edits.clampedKeptRanges(0).isEmpty());
    EXPECT_TRUE(edits.clampedKeptRanges(-2).isEmpty());
}

TEST(RecordingEditsTest, CropTable)
{
    struct Case {
        std::optional<QRectF> rect;
        std::optional<RecordingCropAspect> aspect;
        std::optional<QRectF> crop;
        RecordingCropAspect storedAspect;
    };
    const Case cases[] = {
        {QRectF(-0.1, 0, 1.2, 1), std::nullopt, std::nullopt, RecordingCropAspect::square},
        {QRectF(0.00005, 0, 0.99995, 1), std::nullopt, std::nullopt, RecordingCropAspect::square},
        {QRectF(0.2, 0.2, 0.5, 0.5), std::nullopt, QRectF(0.2, 0.2, 0.5, 0.5), RecordingCropAspect::square},
        {std::nullopt, std::nullopt, std::nullopt, RecordingCropAspect::free},
        {QRectF(0.1, 0.1, 0.5, 0.5), RecordingCropAspect::widescreen, QRectF(0.1, 0.1, 0.5, 0.5),
         RecordingCropAspect::widescreen},
    };
    for (const auto& c : cases) {
        RecordingEdits edits(10, 2);
        edits.displays[0].cropAspect = RecordingCropAspect::square;
        EXPECT_TRUE(edits.setCrop(c.rect, c.aspect, 0));
        EXPECT_EQ(edits.displays[0].crop, c.crop);
        EXPECT_EQ(edits.displays[0].cropAspect, c.storedAspect);
    }
    RecordingEdits edits(10, 2);
    EXPECT_FALSE(edits.setCrop(QRectF(0.1, 0.1, 0.2, 0.2), RecordingCropAspect::widescreen, 5));
    EXPECT_EQ(edits, RecordingEdits(10, 2));
    edits.displays[1].cropAspect = RecordingCropAspect::square;
    EXPECT_TRUE(edits.isUnedited()); // an aspect alone is no edit
}

TEST(RecordingEditsTest, BlurIdsRectsAndEdges)
{
    RecordingEdits edits(10, 2);
    EXPECT_EQ(edits.addBlur(RecordingBlurStrength::high, 0, QRectF(0.1, 0.1, 0.2, 0.2)), 1);
    EXPECT_EQ(edits.addBlur(RecordingBlurStrength::low, 0, QRectF(0.3, 0.1, 0.2, 0.2)), 2);
    EXPECT_EQ(edits.addBlur(RecordingBlurStrength::low, 1, QRectF(0.3, 0.1, 0.2, 0.2)), 3);
    EXPECT_TRUE(edits.removeBlur(3, 1));
    EXPECT_EQ(edits.addBlur(RecordingBlurStrength::low, 1, QRectF(0.3, 0.1, 0.2, 0.2)), 3);
    EXPECT_FALSE(edits.addBlur(RecordingBlurStrength::low, 1, QRectF(1.5, 1.5, 0.2, 0.2)).has_value());
    EXPECT_FALSE(edits.addBlur(RecordingBlurStrength::low, 2, QRectF(0.1, 0.1, 0.2, 0.2)).has_value());
    const auto half = edits.addBlur(RecordingBlurStrength::medium, 1, QRectF(0.8, 0.5, 0.4, 0.2));
    ASSERT_TRUE(half.has_value());
    expectNear(edits.displays[1].blurs.last().rect, QRectF(0.8, 0.5, 0.2, 0.2));
    EXPECT_EQ(edits.displays[1].blurs.last().time, (RecordingTimeRange{0, 10}));
    EXPECT_FALSE(edits.isUnedited());

    EXPECT_TRUE(edits.setBlurRect(1, 0, QRectF(0.5, 0.5, -0.2, -0.2)));
    expectNear(edits.displays[0].blurs[0].rect, QRectF(0.3, 0.3, 0.2, 0.2));
    EXPECT_FALSE(edits.setBlurRect(1, 1, QRectF(0.1, 0.1, 0.1, 0.1)));
    EXPECT_TRUE(edits.setBlurStrength(2, 0, RecordingBlurStrength::medium));
    EXPECT_FALSE(edits.setBlurStrength(9, 0, RecordingBlurStrength::medium));

    edits.moveBlurEdge(1, 0, RecordingBlurEnd::end, 0.02);
    EXPECT_EQ(edits.displays[0].blurs[0].time, (RecordingTimeRange{0, 0.1}));
    edits.moveBlurEdge(1, 0, RecordingBlurEnd::end, 20);
    edits.moveBlurEdge(1, 0, RecordingBlurEnd::start, 9.99);
    EXPECT_DOUBLE_EQ(edits.displays[0].blurs[0].time.start, 9.9);
    const auto before = edits;
    edits.moveBlurEdge(7, 0, RecordingBlurEnd::start, 3);
    EXPECT_EQ(edits, before);

    RecordingEdits shortTake(0.05, 1);
    const auto id = shortTake.addBlur(RecordingBlurStrength::high, 0, QRectF(0, 0, 0.5, 0.5));
    shortTake.moveBlurEdge(*id, 0, RecordingBlurEnd::end, 0);
    EXPECT_EQ(shortTake.displays[0].blurs[0].time, (RecordingTimeRange{0, 0.05}));
}

TEST(RecordingEditsTest, CropPixelRectTable)
{
    struct Case {
        std::optional<QRectF> crop;
        int width, height;
        QRect expected;
    };
    const Case cases[] = {
        {std::nullopt, 1920, 1080, QRect(0, 0, 1920, 1080)},
        {QRectF(0.1, 0.1, 0.5, 0.5), 1920, 1080, QRect(192, 108, 960, 540)},
        {QRectF(0.999, 0, 0.001, 1), 1920, 1080, QRect(1918, 0, 2, 1080)},
        {QRectF(0.25, 0.25, 0.2505, 0.5), 1001, 1001, QRect(250, 250, 250, 500)},
    };
    for (const auto& c : cases) {
        RecordingDisplayEdits edits;
        edits.crop = c.crop;
        EXPECT_EQ(edits.cropPixelRect(c.width, c.height), c.expected);
    }
}
