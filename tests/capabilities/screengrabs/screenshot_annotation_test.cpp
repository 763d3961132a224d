#include "capabilities/screengrabs/editor/screenshot_annotation_renderer.h"
#include "capabilities/screengrabs/editor/screenshot_editor_model.h"

#include "common/test_support.h"
#include "platform/imaging/image_decoding.h"
#include "platform/imaging/pixelate.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using AnnotationTestMark = ScreenshotAnnotation;

AnnotationTestMark annotationTestMark(AnnotationTestMark::Kind kind, ScreenshotAnnotationColor color = ScreenshotAnnotationColor::red)
{
    return AnnotationTestMark::make(std::move(kind), color);
}

TEST(ScreenshotAnnotationTest, WhatIsWorthKeeping)
{
    const std::vector<std::pair<AnnotationTestMark, bool>> cases = {
        {annotationTestMark(AnnotationTestMark::Pixelate{QRectF(0, 0, 2.9, 50)}), false},
        {annotationTestMark(AnnotationTestMark::Pixelate{QRectF(0, 0, 3, 3)}), true},
        {annotationTestMark(AnnotationTestMark::Redact{QRectF(10, 10, -4, -4)}), true},
        {annotationTestMark(AnnotationTestMark::Arrow{QPointF(0, 0), QPointF(5.99, 0)}), false},
        {annotationTestMark(AnnotationTestMark::Arrow{QPointF(0, 0), QPointF(6, 0)}), true},
        {annotationTestMark(AnnotationTestMark::Freehand{{QPointF(1, 1)}}), false},
        {annotationTestMark(AnnotationTestMark::Freehand{{QPointF(1, 1), QPointF(2, 2)}}), true},
        {annotationTestMark(AnnotationTestMark::Text{QPointF(), " \n "}), false},
        {annotationTestMark(AnnotationTestMark::Text{QPointF(), " x "}), true},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first.isWorthKeeping(), cases[i].second) << i;
}

TEST(ScreenshotAnnotationTest, ToolKeys)
{
    EXPECT_EQ(toolForKey("4"), ScreenshotEditorTool::pixelate);
    EXPECT_EQ(toolForKey("b"), ScreenshotEditorTool::pixelate);
    EXPECT_EQ(toolForKey("B"), ScreenshotEditorTool::pixelate);
    EXPECT_EQ(toolForKey("R"), ScreenshotEditorTool::redact);
    EXPECT_EQ(toolForKey("x"), std::nullopt);
    EXPECT_EQ(toolForKey(""), std::nullopt);
    EXPECT_EQ(toolForKey("12"), std::nullopt);
}

TEST(ScreenshotAnnotationTest, UndoAfterAHundredAndOneMarks)
{
    ScreenshotEditorModel model;
    for (int i = 0; i < 101; ++i)
        model.add(annotationTestMark(AnnotationTestMark::Arrow{QPointF(0, 0), QPointF(10 + i, 0)}));
    EXPECT_EQ(model.history().annotations.size(), 101u);
    EXPECT_EQ(model.history().undoStack.size(), 100u);
    for (int i = 0; i < 100; ++i)
        model.undo();
    EXPECT_EQ(model.history().annotations.size(), 1u);
    model.undo();
    EXPECT_EQ(model.history().annotations.size(), 1u) << "nothing further back";
    model.redo();
    EXPECT_EQ(model.history().annotations.size(), 2u);
    model.add(annotationTestMark(AnnotationTestMark::Arrow{QPointF(0, 0), QPointF(1, 0)}));
    EXPECT_FALSE(model.history().redoStack.empty()) << "a dropped mark leaves the stacks";
    model.add(annotationTestMark(AnnotationTestMark::Arrow{QPointF(0, 0), QPointF(50, 0)}));
    EXPECT_TRUE(model.history().redoStack.empty());
}

TEST(ScreenshotAnnotationTest, AssigningTheSameToolStillRedraws)
{
    ScreenshotEditorModel model;
    QSignalSpy redraws(&model, &ScreenshotEditorModel::changed);
    QSignalSpy observed(&model, &ScreenshotEditorModel::observedChanged);
    model.setTool(ScreenshotEditorTool::arrow);
    model.setTool(ScreenshotEditorTool::arrow);
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_EQ(observed.count(), 0);
    model.setEditingText(true);
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_EQ(observed.count(), 1);
}

TEST(PixelateTest, BlocksTakeTheBoxBlurAtTheirCentreWithEdgesExtended)
{
    QImage image(5, 3, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, x < 2 ? qRgb(200, 0, 0) : qRgb(0, 0, 100));
    const QImage blocks = platform::pixelate(image, 2);
    // Block 0's centre is x = 1: its 3-pixel window (radius 1) reaches one blue column.
    EXPECT_EQ(blocks.pixel(0, 0), qRgb(133, 0, 33));
    EXPECT_EQ(blocks.pixel(1, 2), qRgb(133, 0, 33));
    EXPECT_EQ(blocks.pixel(2, 0), qRgb(0, 0, 100));
    EXPECT_EQ(blocks.pixel(4, 2), qRgb(0, 0, 100)) << "the last block's window repeats the edge";
    QImage transparent(4, 4, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    EXPECT_EQ(platform::averageColor(transparent), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
}

// A picture with enough detail that pixelation shows: stripes and a gradient.
QImage annotationTestSource(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, ((x / 6 + y / 6) % 2) * 200, (y * 255) / height));
    return image;
}

// The largest difference of one channel, and the share of pixels differing by more than 24.
std::pair<int, double> annotationTestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    qint64 off = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            largest = std::max(largest, d);
            off += d > 24 ? 1 : 0;
        }
    return {largest, double(off) / double(a.width() * a.height())};
}

struct GoldenCase {
    const char* name;
    std::vector<AnnotationTestMark> marks;
    // Text depends on the fonts installed: allowed share of pixels off by more than 24.
    double allowedShare;
};

class AnnotationRendererGoldenTest : public ::testing::TestWithParam<int> {};

std::vector<GoldenCase> annotationGoldenCases()
{
    using C = ScreenshotAnnotationColor;
    return {
        {"arrow", {annotationTestMark(AnnotationTestMark::Arrow{QPointF(20, 100), QPointF(180, 30)}, C::red)}, 0.002},
        {"text",
         {annotationTestMark(AnnotationTestMark::Text{QPointF(20, 20), "Label"}, C::yellow),
          annotationTestMark(AnnotationTestMark::Text{QPointF(20, 70), "Note"}, C::blue)},
         0.03},
        {"draw",
         {annotationTestMark(AnnotationTestMark::Freehand{{QPointF(10, 10), QPointF(60, 80), QPointF(120, 20), QPointF(190, 110)}}, C::green)},
         0.002},
        {"pixelate", {annotationTestMark(AnnotationTestMark::Pixelate{QRectF(150, 80, -120, -60)})}, 0.0},
        {"redact", {annotationTestMark(AnnotationTestMark::Redact{QRectF(180, 110, -100, -50)}), annotationTestMark(AnnotationTestMark::Redact{QRectF(-20, -20, 40, 40)})}, 0.0},
    };
}

TEST_P(AnnotationRendererGoldenTest, MatchesTheGoldenImage)
{
    const GoldenCase golden = annotationGoldenCases()[size_t(GetParam())];
    // Density 2: a 200 x 120 point image of 400 x 240 pixels.
    const auto source = ScreenshotRenderSource::fromImage(annotationTestSource(400, 240), 2);
    ASSERT_EQ(source.pointSize, QSizeF(200, 120));
    ScreenshotAnnotationRenderer renderer;
    const auto flat = renderer.render(source.image, golden.marks, source.pointSize, source.density);
    ASSERT_TRUE(flat);
    const QString name = QStringLiteral("screengrabs/golden-%1.png").arg(QLatin1String(golden.name));
    flat->save(test::screenshotPath(QStringLiteral("screengrabs-render-%1").arg(QLatin1String(golden.name))));
    if (qEnvironmentVariableIsSet("VL_UPDATE_GOLDENS"))
        flat->save(test::fixturePath(name));
    const QImage expected(test::fixturePath(name));
    ASSERT_FALSE(expected.isNull()) << name.toStdString();
    ASSERT_EQ(expected.size(), flat->size());
    const auto [largest, share] =
        annotationTestDifference(expected.convertToFormat(QImage::Format_ARGB32), flat->convertToFormat(QImage::Format_ARGB32));
    if (golden.allowedShare == 0)
        EXPECT_LE(largest, 2) << golden.name;
    else
        EXPECT_LE(share, golden.allowedShare) << golden.name;
}

INSTANTIATE_TEST_SUITE_P(Marks, AnnotationRendererGoldenTest, ::testing::Range(0, 5));

TEST(AnnotationRendererTest, PixelateTilesAreSharedAndDroppedWithTheirMarks)
{
    const auto source = ScreenshotRenderSource::fromImage(annotationTestSource(100, 100), 1);
    ScreenshotAnnotationRenderer renderer;
    const AnnotationTestMark first = annotationTestMark(AnnotationTestMark::Pixelate{QRectF(10, 10, 30, 30)});
    const AnnotationTestMark same = annotationTestMark(AnnotationTestMark::Pixelate{QRectF(10, 10, 30, 30)});
    const AnnotationTestMark outside = annotationTestMark(AnnotationTestMark::Pixelate{QRectF(90, 90, 50, 50)});
    const AnnotationTestMark thin = annotationTestMark(AnnotationTestMark::Pixelate{QRectF(99.9995, 10, 20, 20)});
    int made = 0;
    renderer.pixelateOverride = [&](const QImage& crop) -> std::optional<QImage> {
        ++made;
        return platform::pixelate(crop, 14);
    };
    renderer.render(source.image, {first, same, outside, thin}, source.pointSize, 1);
    EXPECT_EQ(made, 2) << "one tile for the shared rectangle, one for the part inside the image";
    EXPECT_EQ(renderer.tileCount(), 2);
    renderer.render(source.image, {first, same, outside}, source.pointSize, 1);
    EXPECT_EQ(made, 2) << "redrawn from the cache";
    renderer.render(source.image, {first}, source.pointSize, 1);
    EXPECT_EQ(renderer.tileCount(), 1);
    renderer.render(source.image, {}, source.pointSize, 1);
    EXPECT_EQ(renderer.tileCount(), 0);
}

TEST(AnnotationRendererTest, AFailedTileIsGreyAndNotCached)
{
    const auto source = ScreenshotRenderSource::fromImage(annotationTestSource(40, 40), 1);
    ScreenshotAnnotationRenderer renderer;
    renderer.pixelateOverride = [](const QImage&) { return std::optional<QImage>(); };
    const auto flat = renderer.render(source.image, {annotationTestMark(AnnotationTestMark::Pixelate{QRectF(0, 0, 20, 20)})}, source.pointSize, 1);
    EXPECT_EQ(flat->pixel(5, 5), QColor::fromRgbF(0.5f, 0.5f, 0.5f).rgb());
    EXPECT_EQ(renderer.tileCount(), 0);
}

TEST(AnnotationRendererTest, PngKeepsTheDensityAndTheDecoderReadsItBack)
{
    const auto source = ScreenshotRenderSource::fromImage(annotationTestSource(60, 40), 2);
    const auto png = ScreenshotAnnotationRenderer::pngData(source.image, 2);
    ASSERT_TRUE(png);
    EXPECT_NEAR(*platform::QtImageDecoder::pngResolution(*png), 144.0, 0.1);
    const platform::QtImageDecoder decoder;
    const auto decoded = ScreenshotRenderSource::decode(*png, decoder);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->density, 2);
    EXPECT_EQ(decoded->pointSize, QSizeF(30, 20));
    // Without a pHYs chunk the density is 1, whatever Qt says by default.
    QByteArray bare = test::solidPng(10, 8, Qt::red);
    const qsizetype phys = bare.indexOf("pHYs");
    ASSERT_GT(phys, 4);
    bare.remove(phys - 4, 4 + 4 + 9 + 4);
    const auto plain = ScreenshotRenderSource::decode(bare, decoder);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->density, 1);
    EXPECT_EQ(plain->pointSize, QSizeF(10, 8));
    EXPECT_NEAR(ScreenshotRenderSource::decode(test::solidPng(10, 8, Qt::red), decoder)->density, 96.0 / 72, 1e-9);
    EXPECT_FALSE(ScreenshotRenderSource::decode("not an image", decoder));
}

TEST(AnnotationRendererTest, TextShadowsContrastWithTheirColour)
{
    EXPECT_EQ(ScreenshotAnnotationRenderer::textShadowColor(ScreenshotAnnotationColor::yellow).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(ScreenshotAnnotationRenderer::textShadowColor(ScreenshotAnnotationColor::white).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(ScreenshotAnnotationRenderer::textShadowColor(ScreenshotAnnotationColor::red).rgb(), QColor(Qt::white).rgb());
}

} // namespace
} // namespace vl::screengrabs
