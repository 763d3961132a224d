// The review bar's rows from the model's state: the share button at 20 minutes and just past,
// tools hiding the agent rows, working and finished disabling, the prepare variant after edits
// and with a refusal, and the rows of the questions.
#include "review_take_fixture.h"

#include "recording/review/recording_review_model.h"
#include "recording/review/recording_window_bar.h"

#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using app::ScreengrabsEditorAction;

class ReviewWindowBarTest : public ::testing::Test {
protected:
    std::unique_ptr<RecordingReviewModel> make(double duration, RecordingReviewMode mode = RecordingReviewMode::afterRecording)
    {
        const RecordingCapture take = reviewtesting::makeReviewTake(dir.path(), {duration}, false, QString::number(1797400300 + made++));
        RecordingReviewModelServices services;
        services.mode = mode;
        services.repositories = std::make_shared<RecordingRepositoryMemory>(dir.filePath("repositories.json"));
        RecordingAgentDocument agent = RecordingAgentDocument::inert();
        agent.isOffered = true;
        agent.isReady = [this](const QString&) { return ready; };
        agent.refusal = [this](const QString&) { return refusal; };
        // The share links' own rule: too long past 1,200,000 ms.
        agent.shareRow = [](const QString&, double kept) {
            return std::optional<RecordingShareRow>(
                RecordingShareRow{kept * 1000 > 1200000 ? RecordingShareRow::Kind::tooLong : RecordingShareRow::Kind::share, 0, {}});
        };
        services.agentDocument = agent;
        return std::make_unique<RecordingReviewModel>(RecordingReviewInput{take}, services);
    }
    // A copy: the rows are asked for anew in the middle of expressions, and die with them.
    static std::optional<ScreengrabsEditorAction> find(const std::vector<ScreengrabsEditorAction>& row,
                                                       const QString& identifier)
    {
        for (const ScreengrabsEditorAction& action : row) {
            if (action.identifier == identifier)
                return action;
        }
        return std::nullopt;
    }
    static QStringList titles(const std::vector<ScreengrabsEditorAction>& row)
    {
        QStringList list;
        for (const ScreengrabsEditorAction& action : row)
            list.append(action.title);
        return list;
    }

    QTemporaryDir dir;
    int made = 0;
    bool ready = false;
    std::optional<QString> refusal;
};

TEST_F(ReviewWindowBarTest, ShareLinkUpToTwentyMinutesKept)
{
    auto exactly = make(1200.000);
    auto longer = make(1200.001);
    std::optional<ScreengrabsEditorAction> share = find(RecordingWindowBar::actions(*exactly), "screencast.review.shareLink");
    ASSERT_TRUE(share);
    EXPECT_EQ(share->title, "Share Link");
    EXPECT_TRUE(share->isEnabled);
    const auto longRow = RecordingWindowBar::actions(*longer);
    share = find(longRow, "screencast.review.shareLink");
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->isEnabled);
    EXPECT_EQ(share->help, "Recordings over 20 minutes can’t be shared yet.");
    // Trimmed to 19 minutes it can be shared again (the trim tool hides the row meanwhile).
    longer->toggleTool(RecordingEditTool::trim);
    EXPECT_FALSE(find(RecordingWindowBar::actions(*longer), "screencast.review.shareLink"));
    longer->nudgeTrimEdge(RecordingTrimEdge::end, -60);
    longer->leaveTool();
    share = find(RecordingWindowBar::actions(*longer), "screencast.review.shareLink");
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->isEnabled);
}

TEST_F(ReviewWindowBarTest, RowsOfEachState)
{
    auto model = make(10);
    EXPECT_EQ(titles(RecordingWindowBar::actions(*model)), (QStringList{"Discard", "Share Local", "Share Link", "Copy", "Save"}));
    const auto row = RecordingWindowBar::actions(*model);
    EXPECT_EQ(find(row, "screencast.review.save")->key, "Return");
    EXPECT_TRUE(find(row, "screencast.review.save")->isDefault);
    EXPECT_EQ(find(row, "screencast.review.copy")->key, "Ctrl+C");
    EXPECT_EQ(find(row, "screencast.review.copy")->help, "Save, and copy the recording’s file (Ctrl+C)");

    // A refusal disables the prepare variant and says why; a ready document copies its path
    // until the recording is edited.
    refusal = "Turn on ScreenGrabs first.";
    const std::optional<ScreengrabsEditorAction> prepare = find(RecordingWindowBar::actions(*model), "screencast.review.prepareForAgent");
    ASSERT_TRUE(prepare);
    EXPECT_FALSE(prepare->isEnabled);
    EXPECT_EQ(prepare->help, "Turn on ScreenGrabs first.");
    refusal.reset();
    ready = true;
    EXPECT_TRUE(find(RecordingWindowBar::actions(*model), "screencast.review.copyForAgent"));
    model->toggleTool(RecordingEditTool::trim);
    model->cutSection({2, 3});
    model->leaveTool();
    EXPECT_TRUE(find(RecordingWindowBar::actions(*model), "screencast.review.prepareForAgent"));

    model->askToDiscard();
    EXPECT_EQ(titles(RecordingWindowBar::actions(*model)), (QStringList{"Keep", "Discard"}));
    EXPECT_EQ(RecordingWindowBar::question(*model), "Discard this recording?");
    model->setConfirmingDiscard(false);
    model->askToSaveEdits();
    EXPECT_EQ(titles(RecordingWindowBar::actions(*model)), (QStringList{"Keep Original", "Save Edited"}));

    auto saved = make(10, RecordingReviewMode::saved);
    EXPECT_EQ(titles(RecordingWindowBar::actions(*saved)), (QStringList{"Move to Trash", "Share Local", "Share Link", "Copy", "Done"}));
    saved->askToDiscard();
    EXPECT_EQ(RecordingWindowBar::question(*saved), "Move this recording to the Trash?");
    EXPECT_EQ(titles(RecordingWindowBar::actions(*saved)), (QStringList{"Keep", "Move to Trash"}));
}

} // namespace
} // namespace vl::recording
