// The update controller over a scripted engine: the status table, the coordinator holding an
// installation back during critical operations, the telemetry lines, the configuration rules.
#include "maintenance/updater_controller.h"

#include "core/capability_fixture.h"
#include "core/capability_catalog.h"
#include "platform/bundle_info.h"

#include <gtest/gtest.h>

namespace vl::test {
namespace {

using maintenance::UpdateEngineError;
using maintenance::UpdateItem;
using maintenance::UpdateSnapshot;
using maintenance::UpdateStatus;
using Kind = maintenance::UpdateStatus::Kind;
using Stage = maintenance::UpdateTelemetryStage;

class ScriptedEngine final : public maintenance::UpdateEngine {
public:
    void start() override { ++starts; }
    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool on) override { automatic = on; }
    void setAutomaticallyDownloads(bool on) override { downloads = on; }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkInBackground() override { ++backgroundChecks; }
    void checkForUpdates() override { ++userChecks; }

    bool automatic = true;
    bool downloads = false;
    bool canCheck = true;
    int starts = 0;
    int backgroundChecks = 0;
    int userChecks = 0;
};

class RecordingRecorder final : public maintenance::UpdateEventRecording {
public:
    void record(const maintenance::UpdateTelemetryEvent& event) override { events.push_back(event); }
    std::vector<maintenance::UpdateTelemetryEvent> events;
};

class UpdaterControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFixtureCatalog();
        recorder = std::make_shared<RecordingRecorder>();
        auto telemetry = std::make_unique<maintenance::UpdateTelemetry>(recorder, QStringLiteral("42"),
                                                                        [this] { return clock; }, 10.0);
        controller = std::make_unique<maintenance::UpdaterController>(
            maintenance::UpdaterConfiguration{QUrl(QStringLiteral("https://example.invalid/feed")), QStringLiteral("k")},
            policy, std::move(telemetry), [this](maintenance::UpdateEngineDelegate&) {
                auto made = std::make_unique<ScriptedEngine>();
                made->automatic = automaticAtStart;
                engine = made.get();
                return made;
            });
        controller->changeHandler = [this](const UpdateSnapshot& snapshot) { published.push_back(snapshot); };
    }

    std::vector<Stage> stages() const
    {
        std::vector<Stage> result;
        for (const auto& event : recorder->events)
            result.push_back(event.stage);
        return result;
    }

    UpdateItem item(const QString& version) const { return UpdateItem{version, {}, {}, {}, {}, {}, 0, {}}; }

    maintenance::UpdateInstallationSafetyPolicy policy;
    std::shared_ptr<RecordingRecorder> recorder;
    std::unique_ptr<maintenance::UpdaterController> controller;
    ScriptedEngine* engine = nullptr;
    std::vector<UpdateSnapshot> published;
    double clock = 10.0;
    bool automaticAtStart = true;
};

TEST_F(UpdaterControllerTest, StartingChecksOnceAndRecordsStartedThenChecking)
{
    controller->checkForUpdates();
    EXPECT_TRUE(published.empty()) << "a check before start does nothing";
    EXPECT_TRUE(recorder->events.empty());
    clock = 10.25;
    controller->start();
    controller->start();
    EXPECT_EQ(engine->starts, 1);
    EXPECT_TRUE(engine->downloads);
    EXPECT_EQ(engine->backgroundChecks, 1);
    EXPECT_EQ(controller->snapshot().status.line(), QStringLiteral("Checking…"));
    EXPECT_EQ(stages(), (std::vector{Stage::started, Stage::checking}));
    EXPECT_EQ(recorder->events.front().elapsedMilliseconds, 250);
    EXPECT_EQ(maintenance::LogUpdateEventRecorder::line(recorder->events.front()),
              QStringLiteral("stage=started version=none build=42 elapsed_ms=250 failure=none"));
}

TEST_F(UpdaterControllerTest, WithoutAutomaticChecksStartOnlyRecordsStarted)
{
    automaticAtStart = false;
    controller->start();
    EXPECT_EQ(controller->snapshot().status, UpdateStatus{});
    EXPECT_EQ(controller->snapshot().status.line(), QStringLiteral("Ready"));
    EXPECT_EQ(stages(), (std::vector{Stage::started}));
    clock = 9.0;
    controller->checkForUpdates();
    EXPECT_EQ(recorder->events.back().elapsedMilliseconds, 0) << "a clock that goes back records 0";
}

TEST_F(UpdaterControllerTest, NoUpdateReasonsGiveTheirStatusAndClearTheKnownUpdateOnlyForOneToFive)
{
    struct Case {
        std::optional<int> reason;
        UpdateStatus status;
        bool keepsKnown;
    };
    const QString unverifiable = QStringLiteral("The update check completed without a verifiable result. Try again.");
    const Case cases[] = {
        {1, UpdateStatus{Kind::current, {}, {}}, false},
        {2, UpdateStatus{Kind::current, {}, {}}, false},
        {3, UpdateStatus::failed(QStringLiteral("This update requires a newer version of your system")), false},
        {4, UpdateStatus::failed(QStringLiteral("This update does not support this version of your system")), false},
        {5, UpdateStatus::failed(QStringLiteral("This update requires a computer with an aarch64 processor")), false},
        {0, UpdateStatus::failed(unverifiable), true},
        {std::nullopt, UpdateStatus::failed(unverifiable), true},
    };
    controller->start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.value_or(-1));
        controller->didFindValidUpdate(item(QStringLiteral("3.0")));
        controller->didAbortWithError(
            UpdateEngineError{UpdateEngineError::noUpdateCode, c.reason, QStringLiteral("aarch64"), {}});
        EXPECT_EQ(controller->snapshot().status, c.status);
        EXPECT_EQ(controller->snapshot().knownUpdate.has_value(), c.keepsKnown);
        EXPECT_EQ(controller->snapshot().statusText(),
                  c.keepsKnown ? QStringLiteral("Version 3.0 is available") : c.status.line());
    }
    controller->didAbortWithError(UpdateEngineError{7, std::nullopt, {}, {}});
    EXPECT_EQ(controller->snapshot().status, UpdateStatus::failed(QStringLiteral("The update check failed. Try again.")));
    EXPECT_EQ(recorder->events.back().failureCategory, QStringLiteral("update-cycle"));
}

TEST_F(UpdaterControllerTest, AnInstallationWaitsForCriticalOperationsAndNamesWhatHoldsIt)
{
    controller->start();
    const auto& descriptors = core::CapabilityCatalog::all();
    const auto holder = std::find_if(descriptors.begin(), descriptors.end(),
                                     [](const auto& d) { return !d.criticalOperations.empty(); });
    ASSERT_NE(holder, descriptors.end());
    policy.activeCriticalOperations.insert(holder->criticalOperations.front());

    int installs = 0;
    controller->didDownloadUpdate(item(QStringLiteral("2.0")));
    EXPECT_EQ(controller->snapshot().status.line(), QStringLiteral("Version 2.0 is downloaded and being prepared"));
    EXPECT_TRUE(controller->willInstallUpdateOnQuit(item(QStringLiteral("2.0")), [&] { ++installs; }));
    EXPECT_EQ(controller->snapshot().status.line(), QStringLiteral("Version 2.0 will install when %1 is idle").arg(holder->title));
    EXPECT_TRUE(controller->snapshot().canRestart);
    controller->restartToUpdate();
    EXPECT_EQ(installs, 0);

    int relaunches = 0;
    EXPECT_TRUE(controller->shouldPostponeRelaunch(item(QStringLiteral("2.0")), [&] { ++relaunches; }));
    policy.activeCriticalOperations.clear();
    controller->criticalOperationsChanged();
    controller->criticalOperationsChanged();
    EXPECT_EQ(relaunches, 1) << "a postponed relaunch runs once";
    EXPECT_EQ(controller->snapshot().status.line(), QStringLiteral("Version 2.0 is ready to install"));
    controller->restartToUpdate();
    EXPECT_EQ(installs, 1);

    controller->userMadeChoice(maintenance::skipVersionChoice, item(QStringLiteral("2.0")));
    EXPECT_FALSE(controller->snapshot().canRestart);
    EXPECT_EQ(controller->snapshot().status, UpdateStatus{});
    controller->restartToUpdate();
    EXPECT_EQ(controller->snapshot().status, UpdateStatus::failed(QStringLiteral("The update is not ready to restart yet")));
}

TEST_F(UpdaterControllerTest, FailedDownloadsAndVerificationsHaveTheirOwnMessages)
{
    controller->start();
    controller->failedToDownloadUpdate(item(QStringLiteral("2.0")), UpdateEngineError{UpdateEngineError::downloadFailedCode, {}, {}, {}});
    EXPECT_EQ(controller->snapshot().status.line(), QStringLiteral("The update could not be downloaded. Try again."));
    EXPECT_EQ(recorder->events.back().version, QStringLiteral("2.0"));
    EXPECT_EQ(recorder->events.back().failureCategory, QStringLiteral("download"));
    controller->failedToDownloadUpdate(item(QStringLiteral("2.0")),
                                       UpdateEngineError{UpdateEngineError::verificationFailedCode, {}, {}, {}});
    EXPECT_EQ(controller->snapshot().status.line(),
              QStringLiteral("The downloaded update failed verification and was not installed"));
}

TEST(UpdaterConfigurationTest, FeedAddressesAndKeysThatDisableUpdates)
{
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    struct Case {
        const char* feed;
        QString key;
        bool usable;
    };
    const Case cases[] = {
        {"https://updates.example/feed.xml", key, true},
        {"HTTPS://updates.example/feed.xml", QStringLiteral("  ") + key + QStringLiteral("\n"), true},
        {"http://updates.example/feed.xml", key, false},
        {"https://user@updates.example/feed.xml", key, false},
        {"https://user:pw@updates.example/feed.xml", key, false},
        {"https://updates.example/feed.xml#top", key, false},
        {"https:///feed.xml", key, false},
        {"https://updates.example/feed.xml", QStringLiteral(" \n "), false},
        {"https://updates.example/feed.xml", QString::fromLatin1(QByteArray(31, 'k').toBase64()), false},
        {"https://updates.example/feed.xml", QStringLiteral("not base64!"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed);
        const auto bundle = platform::BundleInfo::fromValues(
            {{platform::BundleInfo::feedURLKey, QString::fromLatin1(c.feed)}, {platform::BundleInfo::publicEDKeyKey, c.key}});
        const auto configuration = maintenance::UpdaterConfiguration::load(bundle);
        EXPECT_EQ(configuration.has_value(), c.usable);
        if (configuration) {
            EXPECT_EQ(configuration->publicKey, c.key) << "stored as written";
        }
    }
}

TEST(UpdateStatusTest, TextsOfEveryStatus)
{
    const QString v = QStringLiteral("1.2");
    EXPECT_EQ(UpdateStatus::withVersion(Kind::available, v).line(), QStringLiteral("Version 1.2 is available"));
    EXPECT_EQ(UpdateStatus::withVersion(Kind::downloading, v).line(), QStringLiteral("Downloading version 1.2\u2026"));
    EXPECT_EQ(UpdateStatus::deferred(v, QStringLiteral("Vellumet")).line(),
              QStringLiteral("Version 1.2 will install when Vellumet is idle"));
    EXPECT_EQ((UpdateStatus{Kind::checking, {}, {}}).line(), QStringLiteral("Checking\u2026"));
    EXPECT_EQ((UpdateStatus{Kind::current, {}, {}}).line(), QStringLiteral("Vellumet is up to date"));
    const maintenance::DisabledUpdateController disabled(maintenance::DisabledUpdateController::notConfiguredReason);
    EXPECT_EQ(disabled.snapshot().statusText(), QStringLiteral("Update service is not configured"));

    UpdateSnapshot snapshot;
    snapshot.apply(UpdateStatus::withVersion(Kind::available, v));
    snapshot.apply(UpdateStatus{Kind::checking, {}, {}});
    EXPECT_EQ(snapshot.statusText(), QStringLiteral("Version 1.2 is available"));
    snapshot.apply(UpdateStatus::withVersion(Kind::downloading, QStringLiteral("1.3")));
    EXPECT_EQ(snapshot.statusText(), QStringLiteral("Downloading version 1.3\u2026"));
    snapshot.apply(UpdateStatus{Kind::idle, {}, {}});
    EXPECT_EQ(snapshot.statusText(), QStringLiteral("Ready"));
}

TEST(UpdateInstallationSafetyPolicyTest, QuitReasonsFollowTheCatalogueAndKeepDuplicates)
{
    registerFixtureCatalog();
    maintenance::UpdateInstallationSafetyPolicy policy;
    QStringList expected;
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        for (const auto& operation : descriptor.criticalOperations) {
            policy.activeCriticalOperations.insert(operation);
            if (operation.quitReason)
                expected.append(*operation.quitReason);
        }
    }
    policy.activeCriticalOperations.insert({QStringLiteral("undeclared"), QStringLiteral("Not listed")});
    EXPECT_EQ(policy.activeQuitReasons(), expected);
}

} // namespace
} // namespace vl::test
