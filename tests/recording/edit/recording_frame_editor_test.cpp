#include "common/test_support.h"
#include "recording/edit/recording_frame_editor.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using vl::recording::RecordingEditPlan;
using vl::recording::RecordingEditPlanError;
using vl::recording::RecordingEdits;
using vl::recording::RecordingFrameEditor;

namespace {

// Stripes and a gradient, so that pixelation shows; BGRA in memory.
QImage frameEditorSource(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, ((x / 7 + y / 5) % 2) * 200, (y * 255) / height));
    return image;
}

// The rule written out plainly: the box-blurred colour at the block's centre, edges repeated.
QRgb ruleColour(const QImage& region, int blockX, int blockY, int block)
{
    const int radius = std::max(1, block / 2);
    const int cx = blockX * block + block / 2, cy = blockY * block + block / 2;
    quint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const QRgb p = region.pixel(std::clamp(x, 0, region.width() - 1), std::clamp(y, 0, region.height() - 1));
            r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
        }
    return qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
}

void expectGolden(const QImage& image, const QString& name)
{
    const QString fixture = vl::test::fixturePath(QStringLiteral("recording/%1.png").arg(name));
    image.save(vl::test::screenshotPath(QStringLiteral("recording-edit-%1").arg(name)));
    if (qEnvironmentVariableIsSet("VL_UPDATE_GOLDENS")) {
        QDir().mkpath(QFileInfo(fixture).path());
        image.save(fixture);
    }
    const QImage expected = QImage(fixture).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << fixture.toStdString();
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected) << name.toStdString();
}

} // namespace

TEST(RecordingFrameEditorTest, BlocksFollowTheRuleOnTheRegionGrid)
{
    const QImage source = frameEditorSource(320, 180);
    const RecordingFrameEditor editor{QSize(320, 180), QRect(0, 0, 320, 180), {{QRect(37, 21, 90, 50), 20, {2, 5}}}};
    const QImage result = editor.apply(source, 2.0);
    ASSERT_EQ(result.size(), QSize(320, 180));
    const QImage region = source.copy(37, 21, 90, 50);
    // Grid anchored at the region's top-left; partial blocks at the right and bottom.
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 5; ++bx) {
            const QRgb expected = ruleColour(region, bx, by, 20);
            const int x = 37 + bx * 20, y = 21 + by * 20;
            EXPECT_EQ(result.pixel(x, y), expected) << bx << "," << by;
            EXPECT_EQ(result.pixel(std::min(x + 19, 126), std::min(y + 19, 70)), expected) << bx << "," << by;
        }
    EXPECT_EQ(result.pixel(36, 21), source.pixel(36, 21));
    EXPECT_EQ(result.pixel(127, 70), source.pixel(127, 70));
    // The end of a blur's time is excluded.
    EXPECT_EQ(editor.apply(source, 5.0), source);
    EXPECT_EQ(editor.apply(source, 1.999), source);
    expectGolden(result, QStringLiteral("frame-editor-grid"));
}

TEST(RecordingFrameEditorTest, OverlapPixelatesThePixelatedImageThenCrops)
{
    const QImage source = frameEditorSource(320, 180);
    const RecordingFrameEditor::Blur first{QRect(20, 20, 120, 80), 20, {0, 10}};
    const RecordingFrameEditor::Blur second{QRect(100, 60, 120, 80), 28, {0, 10}};
    const RecordingFrameEditor both{QSize(320, 180), QRect(0, 0, 320, 180), {first, second}};
    const RecordingFrameEditor firstOnly{QSize(320, 180), QRect(0, 0, 320, 180), {first}};
    const QImage afterFirst = firstOnly.apply(source, 1);
    const QImage result = both.apply(source, 1);
    const QImage secondRegion = afterFirst.copy(second.rect);
    EXPECT_EQ(result.pixel(100, 60), ruleColour(secondRegion, 0, 0, 28));
    EXPECT_NE(ruleColour(secondRegion, 0, 0, 28), ruleColour(source.copy(second.rect), 0, 0, 28));
    expectGolden(result, QStringLiteral("frame-editor-overlap"));

    const RecordingFrameEditor cropped{QSize(320, 180), QRect(100, 50, 160, 90), {first, second}};
    const QImage out = cropped.apply(source, 1);
    EXPECT_EQ(out.size(), QSize(160, 90));
    EXPECT_EQ(out, result.copy(100, 50, 160, 90));
    expectGolden(out, QStringLiteral("frame-editor-crop"));

    // No blurs and the whole frame: the source itself.
    EXPECT_EQ((RecordingFrameEditor{QSize(320, 180), QRect(0, 0, 320, 180), {}}.apply(source, 0)), source);
}

TEST(RecordingEditPlanTest, CropBlursAndRates)
{
    RecordingEdits edits(10, 1);
    ASSERT_TRUE(edits.setTrim(2, 8));
    ASSERT_TRUE(edits.addCut(4, 5));
    edits.setCrop(QRectF(0.1, 0.1, 0.5, 0.5), std::nullopt, 0);
    edits.addBlur(vl::recording::RecordingBlurStrength::medium, 0, QRectF(0.5, 0.5, 0.6, 0.6));
    const auto plan = RecordingEditPlan::make(edits, 0, true, 10, QSizeF(1920, 1080), 1.0 / 60, 59.94);
    EXPECT_EQ(plan.kept, (QList<vl::recording::RecordingTimeRange>{{2, 4}, {5, 8}}));
    EXPECT_DOUBLE_EQ(plan.duration(), 5);
    EXPECT_DOUBLE_EQ(*RecordingEdits::sourceTime(plan.kept, 2.5), 5.5);
    EXPECT_EQ(plan.framesPerSecond, 30);
    EXPECT_EQ(plan.outputSize, QSize(960, 540));
    EXPECT_EQ(plan.editor.crop, QRect(192, 108, 960, 540));
    ASSERT_EQ(plan.editor.blurs.size(), 1);
    EXPECT_EQ(plan.editor.blurs[0].rect, QRect(960, 540, 960, 540));
    EXPECT_EQ(plan.editor.blurs[0].block, 28);
    EXPECT_EQ(RecordingEditPlan::make(edits, 0, false, 10, QSizeF(1920, 1080), 0, 30).outputSize, QSize(1920, 1080));
    EXPECT_EQ(RecordingEditPlan::make(edits, 0, true, 6, QSizeF(1920, 1080), 0, 30).kept,
              (QList<vl::recording::RecordingTimeRange>{{2, 4}, {5, 6}}));

    const auto refusal = [&](double duration, QSizeF size) {
        try {
            RecordingEditPlan::make(edits, 0, true, duration, size, 0, 30);
        } catch (const RecordingEditPlanError& error) {
            return std::optional(error.error());
        }
        return std::optional<RecordingEditPlan::Error>();
    };
    RecordingEdits late(10, 1);
    ASSERT_TRUE(late.setTrim(4, 8));
    EXPECT_EQ(([&] { try { RecordingEditPlan::make(late, 0, true, 3, QSizeF(64, 64), 0, 30); } catch (const RecordingEditPlanError& e) { return int(e.error()); } return -1; })(),
              int(RecordingEditPlan::Error::nothingKept));
    EXPECT_EQ(refusal(2.05, QSizeF(64, 64)), RecordingEditPlan::Error::nothingKept);
    EXPECT_EQ(refusal(10, QSizeF(16385, 64)), RecordingEditPlan::Error::tooLarge);
    EXPECT_FALSE(refusal(10, QSizeF(16384, 64)).has_value());

    struct Rate {
        double minimum, nominal;
        int expected;
    };
    for (const auto& r : {Rate{1.0 / 60, 59.94, 30}, Rate{1.0 / 24, 0, 24}, Rate{0, 0, 30}, Rate{0, 0.5, 30},
                          Rate{std::nan(""), std::nan(""), 30}})
        EXPECT_EQ(RecordingEditPlan::frameRate(r.minimum, r.nominal), r.expected) << r.minimum << " " << r.nominal;
}

TEST(RecordingFrameEditorTest, ACropWithoutBlursSharesTheFramesPixelsAndNeverChangesThem)
{
    QImage source = frameEditorSource(320, 180);
    const QImage original = source.copy();
    const RecordingFrameEditor::Blur later{QRect(10, 10, 40, 40), 20, {5, 10}};
    const RecordingFrameEditor editor{QSize(320, 180), QRect(100, 50, 160, 90), {later}};
    QImage out = editor.apply(source, 1);
    ASSERT_EQ(out.size(), QSize(160, 90));
    EXPECT_EQ(out, original.copy(100, 50, 160, 90));
    EXPECT_EQ(out.format(), QImage::Format_RGB32);
    // Drawing on the edited frame leaves the decoded one as it was; the edited frame outlives it.
    out.fill(Qt::red);
    EXPECT_EQ(source, original);
    QImage kept = editor.apply(source, 1);
    source = QImage();
    EXPECT_EQ(kept, original.copy(100, 50, 160, 90));
    // With the blur active the same crop is a picture of its own.
    const QImage blurred = editor.apply(original, 6);
    EXPECT_EQ(blurred.size(), QSize(160, 90));
    const RecordingFrameEditor uncropped{QSize(320, 180), QRect(0, 0, 320, 180), {later}};
    EXPECT_EQ(blurred, uncropped.apply(original, 6).copy(100, 50, 160, 90));
}
