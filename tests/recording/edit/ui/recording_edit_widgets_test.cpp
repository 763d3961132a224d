#include "common/test_support.h"
#include "recording/edit/ui/recording_edit_tool.h"
#include "recording/edit/ui/recording_export_progress.h"

#include <QPushButton>

#include <gtest/gtest.h>

using vl::recording::RecordingEditTool;
using vl::recording::RecordingExportFailure;
using vl::recording::RecordingExportFailureBanner;
using vl::recording::RecordingExportProgress;

TEST(RecordingEditToolTest, KeysAndNames)
{
    struct Case {
        const char* key;
        std::optional<RecordingEditTool> tool;
    };
    for (const auto& c : {Case{"t", RecordingEditTool::trim}, Case{"T", RecordingEditTool::trim}, Case{"1", RecordingEditTool::trim},
                          Case{"C", RecordingEditTool::crop}, Case{"2", RecordingEditTool::crop}, Case{"b", RecordingEditTool::blur},
                          Case{"3", RecordingEditTool::blur}, Case{"4", std::nullopt}, Case{"x", std::nullopt},
                          Case{"tt", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(vl::recording::editToolForKey(QString::fromLatin1(c.key)), c.tool) << c.key;
    EXPECT_FALSE(vl::recording::editToolFromString(u"Trim").has_value());
    EXPECT_EQ(vl::recording::editToolFromString(u"blur"), RecordingEditTool::blur);
    EXPECT_EQ(vl::recording::accessibilityIdentifier(RecordingEditTool::crop), QStringLiteral("screencast.review.tool.crop"));
    EXPECT_EQ(vl::recording::number(RecordingEditTool::blur), 3);
}

TEST(RecordingExportProgressTest, PercentAndBar)
{
    RecordingExportProgress card;
    struct Case {
        double progress;
        const char* text;
        int bar;
    };
    for (const auto& c : {Case{0, "0%", 0}, Case{0.426, "42%", 426}, Case{0.29, "28%", 290}, Case{1, "100%", 1000},
                          Case{1.2, "120%", 1000}, Case{-0.1, "-10%", 0}}) {
        card.setProgress(c.progress);
        EXPECT_EQ(card.percentShown(), QString::fromLatin1(c.text)) << c.progress;
        EXPECT_EQ(card.barValue(), c.bar) << c.progress;
    }
    card.setProgress(0.426);
    card.adjustSize();
    card.grab().save(vl::test::screenshotPath(QStringLiteral("recording-edit-export-progress")));
}

TEST(RecordingExportProgressTest, FailureBanners)
{
    EXPECT_EQ(RecordingExportFailureBanner::texts(RecordingExportFailure::cancelled).detail,
              RecordingExportFailureBanner::texts(RecordingExportFailure::failed).detail);
    EXPECT_EQ(RecordingExportFailureBanner::texts(RecordingExportFailure::recordingMissing).detail,
              QStringLiteral("Nothing was changed."));
    for (auto failure : {RecordingExportFailure::diskFull, RecordingExportFailure::recordingMissing,
                         RecordingExportFailure::failed, RecordingExportFailure::cancelled}) {
        int saved = 0, tried = 0;
        RecordingExportFailureBanner banner(failure, [&] { ++saved; }, [&] { ++tried; });
        banner.adjustSize();
        auto* save = banner.findChild<QPushButton*>(QStringLiteral("screencast.review.saveOriginal"));
        auto* again = banner.findChild<QPushButton*>(QStringLiteral("screencast.review.tryAgain"));
        ASSERT_TRUE(save && again);
        save->click();
        again->click();
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(tried, 1);
        banner.grab().save(vl::test::screenshotPath(QStringLiteral("recording-edit-failure-%1").arg(vl::recording::toString(failure))));
    }
}
