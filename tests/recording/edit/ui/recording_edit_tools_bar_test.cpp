#include "common/test_support.h"
#include "framework/widgets/screengrabs_editor_bar.h"
#include "recording/edit/ui/recording_edit_tools_bar.h"
#include "simple_review_model.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using vl::recording::RecordingBlurStrength;
using vl::recording::RecordingCropAspect;
using vl::recording::RecordingEditTool;
using vl::recording::RecordingEditToolsBar;
using vl::recording::RecordingEdits;
using vl::recording::testing::SimpleReviewModel;

namespace {
QPushButton* toolsBarButton(QWidget* row, const char* identifier)
{
    return row ? row->findChild<QPushButton*>(QString::fromLatin1(identifier)) : nullptr;
}
} // namespace

TEST(RecordingEditToolsBarTest, ToolsAndTrimOptions)
{
    SimpleReviewModel model(RecordingEdits(3600, 1));
    RecordingEditToolsBar bar(model);
    bar.resize(1000, 60);
    bar.show();
    EXPECT_EQ(bar.shownOptions(), nullptr);
    EXPECT_EQ(bar.toolButton(0)->toolTip(), QStringLiteral("Trim (1 or T)"));
    bar.toolButton(0)->click();
    ASSERT_EQ(model.tool(), RecordingEditTool::trim);
    EXPECT_TRUE(bar.toolButton(0)->isSelected());
    ASSERT_NE(bar.shownOptions(), nullptr);
    EXPECT_TRUE(bar.showsWideOptions());
    EXPECT_FALSE(toolsBarButton(bar.shownOptions(), "screencast.review.cutSection")->isEnabled());
    EXPECT_FALSE(toolsBarButton(bar.shownOptions(), "screencast.review.resetTrim")->isEnabled());
    RecordingEdits kept = model.edits();
    ASSERT_TRUE(kept.setTrim(0, 65.9));
    model.setEditsInPlace(kept);
    EXPECT_EQ(bar.lengthText(), QStringLiteral("Length 1:05 of 1:00:00"));
    EXPECT_TRUE(toolsBarButton(bar.shownOptions(), "screencast.review.resetTrim")->isEnabled());
    model.selection = vl::recording::RecordingTimeRange{10, 20};
    Q_EMIT model.changed();
    toolsBarButton(bar.shownOptions(), "screencast.review.cutSection")->click();
    EXPECT_EQ(model.edits().cuts.size(), 1);
    bar.grab().save(vl::test::screenshotPath(QStringLiteral("recording-edit-toolbar-wide")));
    toolsBarButton(bar.shownOptions(), "screencast.review.resetTrim")->click();
    EXPECT_FALSE(model.edits().hasTimingEdits());

    // Too narrow: symbols only, the length stays.
    bar.resize(420, 60);
    EXPECT_FALSE(bar.showsWideOptions());
    ASSERT_NE(bar.shownOptions(), nullptr);
    EXPECT_NE(bar.shownOptions()->findChild<QLabel*>(QStringLiteral("screencast.review.length")), nullptr);
    EXPECT_TRUE(toolsBarButton(bar.shownOptions(), "screencast.review.resetTrim")->text().isEmpty());
    bar.grab().save(vl::test::screenshotPath(QStringLiteral("recording-edit-toolbar-narrow")));

    // Not editable: every control disabled.
    model.editable = false;
    Q_EMIT model.changed();
    EXPECT_FALSE(bar.toolButton(1)->isEnabled());
    EXPECT_FALSE(toolsBarButton(bar.shownOptions(), "screencast.review.resetTrim")->isEnabled());
    bar.toolButton(0)->click();
    EXPECT_EQ(model.tool(), RecordingEditTool::trim);
}

TEST(RecordingEditToolsBarTest, CropAndBlurOptions)
{
    SimpleReviewModel model(RecordingEdits(10, 1), std::nullopt);
    RecordingEditToolsBar bar(model);
    bar.resize(1000, 60);
    bar.show();
    bar.toolButton(1)->click();
    // 16:9 without a video keeps the rectangle and still sets the aspect.
    toolsBarButton(bar.shownOptions(), "screencast.review.cropAspect.16:9")->click();
    EXPECT_EQ(model.edits().displays[0].cropAspect, RecordingCropAspect::widescreen);
    EXPECT_FALSE(model.edits().displays[0].crop.has_value());
    EXPECT_FALSE(toolsBarButton(bar.shownOptions(), "screencast.review.resetCrop")->isEnabled());

    SimpleReviewModel video(RecordingEdits(10, 1));
    RecordingEditToolsBar videoBar(video);
    videoBar.resize(1000, 60);
    videoBar.show();
    videoBar.toolButton(1)->click();
    toolsBarButton(videoBar.shownOptions(), "screencast.review.cropAspect.1:1")->click();
    ASSERT_TRUE(video.edits().displays[0].crop.has_value());
    EXPECT_NEAR(video.edits().displays[0].crop->width(), 0.5625, 1e-9);
    toolsBarButton(videoBar.shownOptions(), "screencast.review.resetCrop")->click();
    EXPECT_FALSE(video.edits().displays[0].crop.has_value());

    // Blur: without a selection only the next strength changes; with one, the blur too.
    videoBar.toolButton(2)->click();
    EXPECT_EQ(toolsBarButton(videoBar.shownOptions(), "screencast.review.deleteBlur"), nullptr);
    toolsBarButton(videoBar.shownOptions(), "screencast.review.blurStrength.Low")->click();
    EXPECT_EQ(video.nextBlurStrength(), RecordingBlurStrength::low);
    video.addBlurFromDrag(QRectF(0.1, 0.1, 0.2, 0.2));
    toolsBarButton(videoBar.shownOptions(), "screencast.review.blurStrength.Medium")->click();
    EXPECT_EQ(video.edits().displays[0].blurs[0].strength, RecordingBlurStrength::medium);
    videoBar.grab().save(vl::test::screenshotPath(QStringLiteral("recording-edit-toolbar-blur")));
    toolsBarButton(videoBar.shownOptions(), "screencast.review.deleteBlur")->click();
    EXPECT_TRUE(video.edits().displays[0].blurs.isEmpty());
}
