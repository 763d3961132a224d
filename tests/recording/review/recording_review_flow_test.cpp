#include "common/await_task.h"
#include "common/test_support.h"
#include "recording/review/recording_review_flow.h"
#include "support/log.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>

namespace vl::recording {
namespace {

using Kind = RecordingReviewOutcome::Kind;

// A flow whose agent-document, share and history closures write what they are asked into a log.
class ReviewFlowHarness : public ::testing::Test {
protected:
    std::unique_ptr<RecordingReviewFlow> make(bool agentDocuments = true)
    {
        RecordingEditExport exporter;
        exporter.run = [this](RecordingCapture capture, RecordingEdits, std::shared_ptr<RecordingExportCancellation>,
                              std::function<void(double)>) -> QCoro::Task<RecordingCapture> {
            calls.append(QStringLiteral("export ") + capture.folder);
            if (exportFails)
                throw RecordingExportError(RecordingExportFailure::failed);
            co_return capture;
        };
        foundation::AppTrash trash([this](const QString& folder, foundation::OwnTrashPlacement) {
            calls.append(QStringLiteral("trash ") + folder);
            if (trashFails)
                throw foundation::TrashUnavailable();
        });
        RecordingReviewFlowHooks hooks;
        hooks.hasAgentDocuments = agentDocuments;
        hooks.stopBuildAndWait = [this](const QString& folder) -> QCoro::Task<> {
            calls.append(QStringLiteral("stop exported ") + folder);
            co_return;
        };
        hooks.stopMatchingBuild = [this](const QString& folder) { calls.append(QStringLiteral("stop trashed ") + folder); };
        hooks.takeBackStop = [this](const QString& folder) { calls.append(QStringLiteral("take back ") + folder); };
        hooks.forget = [this](const QString& folder) { calls.append(QStringLiteral("forget ") + folder); };
        hooks.repairAgentDocuments = [this](const QString& folder, const QDateTime&) -> qint64 {
            std::lock_guard lock(sweepMutex);
            sweep.append(QStringLiteral("repair ") + folder);
            return repaired;
        };
        hooks.shareLocal = [this](const RecordingReviewOutcome&, const RecordingAgentRequest&) {
            calls.append(QStringLiteral("share local"));
            return std::optional(RecordingReviewNotice{QStringLiteral("Preparing"), false});
        };
        hooks.share = [this](const QString& folder, bool downloads) -> QCoro::Task<> {
            calls.append(QStringLiteral("share %1 %2").arg(folder).arg(downloads));
            co_return;
        };
        hooks.announceReviewOutcome = [this](const RecordingReviewOutcome& outcome, bool,
                                             const std::function<std::optional<RecordingReviewNotice>(const RecordingReviewOutcome&)>& notice) {
            const auto given = notice(outcome);
            calls.append(QStringLiteral("notice ") + (given ? given->text : QStringLiteral("ordinary")));
        };
        auto recover = [this](const QString& folder) {
            sweepHeld.wait(false);
            std::lock_guard lock(sweepMutex);
            sweep.append(QStringLiteral("recover ") + folder);
            return recovered;
        };
        return std::make_unique<RecordingReviewFlow>(exporter, trash, recover, hooks);
    }

    RecordingCapture takeIn(const QString& folder)
    {
        RecordingCapture capture;
        capture.folder = folder;
        return capture;
    }

    QStringList calls;
    std::mutex sweepMutex;
    // While false the sweep's recovery waits.
    std::atomic<bool> sweepHeld{true};
    QStringList sweep;
    RecordingExportRecovery recovered;
    qint64 repaired = 0;
    bool exportFails = false;
    bool trashFails = false;
};

TEST_F(ReviewFlowHarness, TheExportStopsTheBuildFirstAndForgetsTheFolderEvenOnFailure)
{
    auto flow = make();
    const RecordingEditExport exporter = flow->reviewExport();
    test::awaitTask(exporter.run(takeIn(QStringLiteral("/r/1")), RecordingEdits(), nullptr, [](double) {}));
    ASSERT_EQ(calls.size(), 3) << calls.join(u',').toStdString();
    exportFails = true;
    EXPECT_THROW(test::awaitTask(exporter.run(takeIn(QStringLiteral("/r/2")), RecordingEdits(), nullptr, [](double) {})),
                 RecordingExportError);
    EXPECT_EQ(calls, (QStringList{"stop exported /r/1", "export /r/1", "forget /r/1", "stop exported /r/2",
                                  "export /r/2", "forget /r/2"}));

    calls.clear();
    exportFails = false;
    auto plain = make(false);
    test::awaitTask(plain->reviewExport().run(takeIn(QStringLiteral("/r/3")), RecordingEdits(), nullptr, [](double) {}));
    EXPECT_EQ(calls, QStringList{"export /r/3"});
}

TEST_F(ReviewFlowHarness, AnExportWaitsForTheLaunchSweepUnderWay)
{
    for (const bool agentDocuments : {true, false}) {
        calls.clear();
        {
            std::lock_guard lock(sweepMutex);
            sweep.clear();
        }
        sweepHeld = false;
        auto flow = make(agentDocuments);
        flow->start({QStringLiteral("/a")});
        const RecordingEditExport exporter = flow->reviewExport();
        bool exported = false;
        auto exporting = [](RecordingEditExport exporter, RecordingCapture take, bool* done) -> QCoro::Task<> {
            co_await exporter.run(std::move(take), RecordingEdits(), nullptr, [](double) {});
            *done = true;
        }(exporter, takeIn(QStringLiteral("/a/1")), &exported);
        QCoreApplication::processEvents();
        EXPECT_FALSE(test::waitUntil([&] { return !calls.isEmpty(); }, std::chrono::milliseconds(200)))
            << "the export waits while the sweep recovers";
        sweepHeld = true;
        sweepHeld.notify_all();
        ASSERT_TRUE(test::waitUntil([&] { return exported; }));
        const QStringList expected = agentDocuments
                                         ? QStringList{"stop exported /a/1", "export /a/1", "forget /a/1"}
                                         : QStringList{"export /a/1"};
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(ReviewFlowHarness, TheTrashStopsTheBuildAndAFailedMoveTakesTheStopBack)
{
    auto flow = make();
    const foundation::AppTrash trash = flow->agentDocumentActions();
    trash.send(QStringLiteral("/r/1"), foundation::OwnTrashPlacement::renamedToAnID);
    trashFails = true;
    EXPECT_THROW(trash.send(QStringLiteral("/r/2"), foundation::OwnTrashPlacement::renamedToAnID),
                 foundation::TrashUnavailable);
    EXPECT_EQ(calls, (QStringList{"stop trashed /r/1", "trash /r/1", "stop trashed /r/2", "trash /r/2",
                                  "take back /r/2"}));
}

TEST_F(ReviewFlowHarness, ShareLinksFollowOnlyAKeptRecording)
{
    auto flow = make();
    QList<Kind> finished;
    flow->onFinish = [&](const RecordingReviewOutcome& outcome) { finished.append(outcome.kind); };
    const auto request = RecordingAgentRequest::shareLink(true);
    for (const Kind kind : {Kind::copied, Kind::saveFailed, Kind::discarded, Kind::saved, Kind::closed})
        flow->reviewEnded({kind, takeIn(QStringLiteral("/r/%1").arg(int(kind))), std::nullopt}, request, false);
    flow->reviewEnded({Kind::saved, takeIn(QStringLiteral("/r/none")), std::nullopt}, std::nullopt, false);
    EXPECT_EQ(calls.filter(QStringLiteral("share /")),
              (QStringList{QStringLiteral("share /r/%1 1").arg(int(Kind::saved)),
                           QStringLiteral("share /r/%1 1").arg(int(Kind::closed))}));
    EXPECT_EQ(calls.filter(QStringLiteral("notice")).size(), 6);
    EXPECT_EQ(calls.filter(QStringLiteral("notice ordinary")).size(), 1);
    EXPECT_EQ(finished.size(), 6);
}

TEST_F(ReviewFlowHarness, TheLaunchSweepRunsOnceRecoveryBeforeRepairAndLogsOnlyTotals)
{
    support::ScopedLogCapture log;
    recovered = {2, 1};
    repaired = 1;
    auto flow = make();
    flow->start({QStringLiteral("/a"), QStringLiteral("/b")});
    flow->start({QStringLiteral("/c")});
    ASSERT_TRUE(flow->recovery());
    const RecordingExportRecovery totals = test::awaitTask([](QFuture<RecordingExportRecovery> future)
                                                               -> QCoro::Task<RecordingExportRecovery> {
        co_return co_await future;
    }(*flow->recovery()));
    EXPECT_EQ(totals, (RecordingExportRecovery{4, 2}));
    EXPECT_EQ(sweep, (QStringList{"recover /a", "recover /b", "repair /a", "repair /b"}));
    EXPECT_EQ(log.messages(QStringLiteral("screencast")),
              (QStringList{"screencast export recovery removed=4 restored=2", "agent document sweep fixed=2"}));

    support::ScopedLogCapture quiet;
    recovered = {};
    repaired = 0;
    auto second = make();
    second->start({QStringLiteral("/a")});
    test::awaitTask([](QFuture<RecordingExportRecovery> future) -> QCoro::Task<RecordingExportRecovery> {
        co_return co_await future;
    }(*second->recovery()));
    EXPECT_TRUE(quiet.messages(QStringLiteral("screencast")).isEmpty());
}

} // namespace
} // namespace vl::recording
