// The runner with builds scripted by the test: each build waits until the test lets it end, with a
// document, a failure, or by giving up on its cancellation.
#include "agentdocs/agent_document_folder.h"
#include "agentdocs/agent_document_jobs.h"
#include "agentdocs/agent_document_status.h"
#include "common/await_task.h"
#include "common/test_support.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace vl::agentdocs {
namespace {

using Reason = AgentDocumentStopReason;

struct ScriptedBuild {
    enum class Outcome { waiting, document, failure, giveUpWhenCancelled, cancelItself };
    Outcome outcome = Outcome::giveUpWhenCancelled;
    AgentDocumentFailure failure = AgentDocumentFailure::failed;
    bool started = false;
    AgentDocumentJob::Progress progress;
};

class AgentDocumentJobsTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString folderA;
    QString folderB;
    std::shared_ptr<ScriptedBuild> script = std::make_shared<ScriptedBuild>();
    AgentDocumentJobs jobs{AgentDocumentTools{}};
    QList<std::pair<QString, AgentDocumentEnd>> told;

    void SetUp() override
    {
        folderA = root.filePath(QStringLiteral("1700000000"));
        folderB = root.filePath(QStringLiteral("1700000001"));
        for (const QString& folder : {folderA, folderB}) {
            QDir().mkpath(folder);
            QFile meta(folder + QStringLiteral("/meta.json"));
            ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        }
        jobs.onEnd = [this](const QString& folder, const AgentDocumentEnd& end) { told.append({folder, end}); };
        jobs.build = [this](QString folder, AgentDocumentJob::Progress progress, support::CancellationToken cancel)
            -> QCoro::Task<QString> {
            std::shared_ptr<ScriptedBuild> build = script;
            build->started = true;
            build->progress = progress;
            for (;;) {
                if (build->outcome == ScriptedBuild::Outcome::document)
                    co_return folder + QStringLiteral("/agent/recording.md");
                if (build->outcome == ScriptedBuild::Outcome::failure)
                    throw AgentDocumentFailureError(build->failure);
                if ((build->outcome == ScriptedBuild::Outcome::giveUpWhenCancelled && cancel.isCancelled())
                    || build->outcome == ScriptedBuild::Outcome::cancelItself)
                    throw AgentDocumentCancelled();
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            }
        };
    }

    void putPreparingPage(const QString& folder)
    {
        swapInAgentDocument(writeAgentDocumentNote(AgentDocumentStatus::preparing(AgentDocumentStep::frames), folder), folder);
    }
    bool ended() { return test::waitUntil([this] { return !jobs.running(); }, std::chrono::seconds(10)); }
    std::optional<AgentDocumentEnd> endOf(const QString& folder) const
    {
        const auto it = jobs.ends().constFind(AgentDocumentJobs::standardized(folder));
        return it == jobs.ends().constEnd() ? std::nullopt : std::optional<AgentDocumentEnd>(*it);
    }
};

TEST_F(AgentDocumentJobsTest, OneBuildAtATimeAndRefusalsInTheirOrder)
{
    script->outcome = ScriptedBuild::Outcome::waiting;
    jobs.start(folderA + QStringLiteral("/../1700000000/"));
    ASSERT_TRUE(jobs.running());
    EXPECT_EQ(jobs.running()->folder, QDir::cleanPath(folderA));
    EXPECT_EQ(jobs.running()->step, AgentDocumentStep::reading);
    EXPECT_EQ(jobs.refusal(folderB), AgentDocumentRefusal::anotherIsRunning);
    try {
        jobs.start(folderB);
        FAIL() << "a second build started";
    } catch (const AgentDocumentRefusalError& refused) {
        EXPECT_EQ(refused.refusal(), AgentDocumentRefusal::anotherIsRunning);
    }
    jobs.unavailable = [] { return AgentDocumentRefusal::screenGrabsOff; };
    EXPECT_EQ(jobs.refusal(folderB), AgentDocumentRefusal::screenGrabsOff);
    jobs.unavailable = [] { return std::nullopt; };

    script->outcome = ScriptedBuild::Outcome::document;
    ASSERT_TRUE(ended());
    EXPECT_EQ(endOf(folderA), AgentDocumentEnd::ready(QDir::cleanPath(folderA) + QStringLiteral("/agent/recording.md")));
    EXPECT_EQ(jobs.refusal(folderB), std::nullopt);
    jobs.isRecording = [] { return true; };
    EXPECT_EQ(jobs.refusal(folderB), AgentDocumentRefusal::recordingUnderWay);
    jobs.isRecording = [] { return false; };
    jobs.isUnderReview = [this](const QString& folder) { return folder == folderB; };
    EXPECT_EQ(jobs.refusal(folderB), AgentDocumentRefusal::underReview);
    EXPECT_EQ(jobs.refusal(folderA), std::nullopt);
}

TEST_F(AgentDocumentJobsTest, StopsEndWithTheFirstReasonAndLeaveTheirPage)
{
    struct Case {
        std::vector<Reason> stops;
        ScriptedBuild::Outcome outcome;
        AgentDocumentEnd end;
        QString page;
    };
    using Cause = AgentDocumentStatus::StopCause;
    const QString preparing = AgentDocumentStatus::preparing(AgentDocumentStep::frames).pageText();
    const std::vector<Case> cases = {
        {{Reason::recordingStarting, Reason::screengrabsStopped}, ScriptedBuild::Outcome::giveUpWhenCancelled,
         AgentDocumentEnd::stopped(Reason::recordingStarting), AgentDocumentStatus::stopped(Cause::newRecordingStarted).pageText()},
        {{Reason::screengrabsStopped}, ScriptedBuild::Outcome::giveUpWhenCancelled, AgentDocumentEnd::stopped(Reason::screengrabsStopped),
         AgentDocumentStatus::stopped(Cause::interrupted).pageText()},
        {{Reason::cancelled}, ScriptedBuild::Outcome::document, AgentDocumentEnd::ready(QString()), preparing},
        {{Reason::exported}, ScriptedBuild::Outcome::document, AgentDocumentEnd::stopped(Reason::exported),
         AgentDocumentStatus::stopped(Cause::recordingEdited).pageText()},
        {{Reason::movedToTrash}, ScriptedBuild::Outcome::giveUpWhenCancelled, AgentDocumentEnd::stopped(Reason::movedToTrash), preparing},
        {{}, ScriptedBuild::Outcome::failure, AgentDocumentEnd::failed(AgentDocumentFailure::failed),
         AgentDocumentStatus::failed(AgentDocumentFailure::failed).pageText()},
    };
    for (const Case& c : cases) {
        putPreparingPage(folderA);
        script = std::make_shared<ScriptedBuild>();
        script->outcome = ScriptedBuild::Outcome::waiting;
        jobs.start(folderA);
        ASSERT_TRUE(test::waitUntil([this] { return script->started; }));
        for (const Reason reason : c.stops)
            jobs.stop(reason);
        script->outcome = c.outcome;
        ASSERT_TRUE(ended());
        AgentDocumentEnd expected = c.end;
        if (expected.isReady())
            expected = AgentDocumentEnd::ready(QDir::cleanPath(folderA) + QStringLiteral("/agent/recording.md"));
        EXPECT_EQ(endOf(folderA), expected);
        EXPECT_EQ(told.last().second, expected);
        QFile page(folderA + QStringLiteral("/agent/recording.md"));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(page.readAll()), c.page);
    }
}

TEST_F(AgentDocumentJobsTest, ACancellationNobodyAskedForIsCancelled)
{
    script->outcome = ScriptedBuild::Outcome::waiting;
    jobs.start(folderA);
    ASSERT_TRUE(test::waitUntil([this] { return script->started; }));
    jobs.stopMatching(folderB, Reason::exported);
    script->outcome = ScriptedBuild::Outcome::cancelItself;
    ASSERT_TRUE(ended());
    EXPECT_EQ(endOf(folderA), AgentDocumentEnd::stopped(Reason::cancelled)) << "the stop for another folder changed nothing";
}

TEST_F(AgentDocumentJobsTest, AFailedTrashMoveTakesTheStopBack)
{
    // While the build is still stopping.
    putPreparingPage(folderA);
    script->outcome = ScriptedBuild::Outcome::waiting;
    jobs.start(folderA);
    ASSERT_TRUE(test::waitUntil([this] { return script->started; }));
    jobs.stopMatching(folderA, Reason::movedToTrash);
    jobs.stopFolder(folderA);
    script->outcome = ScriptedBuild::Outcome::giveUpWhenCancelled;
    ASSERT_TRUE(ended());
    EXPECT_EQ(endOf(folderA), AgentDocumentEnd::stopped(Reason::cancelled));
    EXPECT_EQ(readAgentDocumentHead(folderA),
              AgentDocumentStatus::stopped(AgentDocumentStatus::StopCause::cancelled).pageText());

    // After it ended.
    putPreparingPage(folderA);
    script = std::make_shared<ScriptedBuild>();
    jobs.start(folderA);
    ASSERT_TRUE(test::waitUntil([this] { return script->started; }));
    jobs.stop(Reason::movedToTrash);
    ASSERT_TRUE(ended());
    const qsizetype tellings = told.size();
    EXPECT_EQ(endOf(folderA), AgentDocumentEnd::stopped(Reason::movedToTrash));
    jobs.stopFolder(folderA);
    EXPECT_EQ(endOf(folderA), AgentDocumentEnd::stopped(Reason::cancelled));
    EXPECT_EQ(told.size(), tellings) << "onEnd is told once";
    EXPECT_EQ(readAgentDocumentHead(folderA),
              AgentDocumentStatus::stopped(AgentDocumentStatus::StopCause::cancelled).pageText());
}

TEST_F(AgentDocumentJobsTest, StopAndWaitReturnsAfterTheEndIsKnown)
{
    test::awaitTask(jobs.stopAndWait(folderA, Reason::exported));
    EXPECT_TRUE(told.isEmpty());

    script->outcome = ScriptedBuild::Outcome::waiting;
    jobs.start(folderA);
    ASSERT_TRUE(test::waitUntil([this] { return script->started; }));
    // The build finishes its document although asked to stop: an export ends it stopped.
    QTimer::singleShot(20, [this] { script->outcome = ScriptedBuild::Outcome::document; });
    test::awaitTask(jobs.stopAndWait(folderA, Reason::exported));
    EXPECT_FALSE(jobs.running());
    EXPECT_EQ(endOf(folderA), AgentDocumentEnd::stopped(Reason::exported));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last().second, AgentDocumentEnd::stopped(Reason::exported));
}

// The steps before the build (the launch repair) and the build itself are the owner's callbacks:
// a job stopped before it works ends without them, and one whose owner is gone runs none of them.
TEST_F(AgentDocumentJobsTest, AJobStoppedOrLeftBeforeItWorksRunsNoneOfItsOwnersSteps)
{
    struct Calls {
        int before = 0;
        int builds = 0;
        bool repairGoesOn = false;
        bool repairEnded = false;
    };
    enum class Leave { stopAtOnce, ownerGoneAtOnce, ownerGoneDuringTheRepair };
    for (const Leave leave : {Leave::stopAtOnce, Leave::ownerGoneAtOnce, Leave::ownerGoneDuringTheRepair}) {
        SCOPED_TRACE(int(leave));
        auto calls = std::make_shared<Calls>();
        auto owner = std::make_unique<AgentDocumentJobs>(AgentDocumentTools{});
        owner->beforeBuilding = [calls]() -> QCoro::Task<void> {
            ++calls->before;
            while (!calls->repairGoesOn)
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            calls->repairEnded = true;
        };
        owner->build = [calls](QString folder, AgentDocumentJob::Progress, support::CancellationToken) -> QCoro::Task<QString> {
            ++calls->builds;
            co_return folder;
        };
        calls->repairGoesOn = leave != Leave::ownerGoneDuringTheRepair;
        owner->start(folderA);
        switch (leave) {
        case Leave::stopAtOnce:
            owner->stop(Reason::screengrabsStopped);
            ASSERT_TRUE(test::waitUntil([&] { return !owner->running(); }, std::chrono::seconds(10)));
            EXPECT_EQ(owner->ends().value(AgentDocumentJobs::standardized(folderA)),
                      AgentDocumentEnd::stopped(Reason::screengrabsStopped));
            EXPECT_EQ(calls->before, 0);
            break;
        case Leave::ownerGoneAtOnce: {
            owner.reset();
            // The job's first step waits for the event loop, and goes on to the repair and the build in the
            // same call; a timer queued after the job's own fires after it.
            bool passed = false;
            QTimer::singleShot(0, [&passed] { passed = true; });
            ASSERT_TRUE(test::waitUntil([&] { return passed; }));
            EXPECT_EQ(calls->before, 0);
            break;
        }
        case Leave::ownerGoneDuringTheRepair:
            ASSERT_TRUE(test::waitUntil([&] { return calls->before == 1; }));
            owner.reset();
            calls->repairGoesOn = true;
            // The job goes on from the repair's end in the same call, so a build it started has started by then.
            ASSERT_TRUE(test::waitUntil([&] { return calls->repairEnded; }));
            break;
        }
        EXPECT_EQ(calls->builds, 0);
    }
}

TEST_F(AgentDocumentJobsTest, ProgressOfAnEarlierBuildNeverMovesALaterOne)
{
    script->outcome = ScriptedBuild::Outcome::waiting;
    jobs.start(folderA);
    ASSERT_TRUE(test::waitUntil([this] { return script->started; }));
    const std::shared_ptr<ScriptedBuild> first = script;
    first->progress(AgentDocumentStep::screen, 0.25);
    ASSERT_TRUE(test::waitUntil([this] { return jobs.running() && jobs.running()->progress == 0.25; }));
    EXPECT_EQ(jobs.running()->step, AgentDocumentStep::screen);
    first->outcome = ScriptedBuild::Outcome::failure;
    ASSERT_TRUE(ended());

    script = std::make_shared<ScriptedBuild>();
    script->outcome = ScriptedBuild::Outcome::waiting;
    jobs.start(folderA);
    EXPECT_FALSE(endOf(folderA)) << "a new start removes the folder's last end";
    ASSERT_TRUE(test::waitUntil([this] { return script->started; }));
    first->progress(AgentDocumentStep::writing, 0.9);
    script->progress(AgentDocumentStep::transcript, 0.1);
    ASSERT_TRUE(test::waitUntil([this] { return jobs.running()->progress == 0.1; }));
    EXPECT_EQ(jobs.running()->step, AgentDocumentStep::transcript);
    script->outcome = ScriptedBuild::Outcome::document;
    ASSERT_TRUE(ended());
}

} // namespace
} // namespace vl::agentdocs
