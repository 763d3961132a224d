// The update model: the attention phrase follows the snapshot, observers hear only of a real
// change, and the disabled updater says why.
#include "app/fixtures/app_model_fixture.h"

#include "app/updates/update_snapshot_publisher.h"

#include <QSignalSpy>

using vl::app::AppUpdates;
using vl::app::UpdateSnapshot;
using vl::app::UpdateStatus;
using Kind = vl::app::UpdateStatus::Kind;

namespace vl::test {
namespace {

class AppUpdatesTest : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        shell = std::make_unique<foundation::ShellPreferences>(*defaults, std::set<core::Capability>{},
                                                               core::PluginCompatibility{15});
        updates = std::make_unique<AppUpdates>(
            vl::app::UpdateReminderHooks{{}, [this] { ++evaluations; }, {}}, updater, whatsNew, attention, *shell,
            [] {}, updater->snapshot());
        attention.onChange = [this] { ++attentionChanges; };
    }

    std::optional<QString> phrase() const
    {
        const auto found = attention.phrases().find(vl::app::MenuBarAttentionReason::update());
        return found == attention.phrases().end() ? std::nullopt : std::optional<QString>(found->second);
    }

    std::unique_ptr<foundation::ShellPreferences> shell;
    vl::app::MenuBarAttention attention;
    std::unique_ptr<AppUpdates> updates;
    int evaluations = 0;
    int attentionChanges = 0;
};

TEST_F(AppUpdatesTest, ThePhraseFollowsTheSnapshot)
{
    struct Case {
        const char* name;
        UpdateSnapshot snapshot;
        std::optional<QString> phrase;
    };
    const QString v = QStringLiteral("2.0");
    const Case cases[] = {
        {"ready to restart", {UpdateStatus::withVersion(Kind::downloaded, v), true, true, std::nullopt},
         QStringLiteral("update ready")},
        {"available", {UpdateStatus::withVersion(Kind::available, v), true, false, std::nullopt},
         QStringLiteral("update available")},
        {"downloading", {UpdateStatus::withVersion(Kind::downloading, v), false, false, std::nullopt},
         QStringLiteral("update available")},
        {"deferred", {UpdateStatus::withVersion(Kind::deferred, v), false, false, std::nullopt},
         QStringLiteral("update available")},
        {"known while idle", {UpdateStatus{Kind::idle, {}}, true, false, v}, QStringLiteral("update available")},
        {"checking", {UpdateStatus{Kind::checking, {}}, false, false, std::nullopt}, std::nullopt},
        {"current", {UpdateStatus{Kind::current, {}}, true, false, std::nullopt}, std::nullopt},
        {"failed", {UpdateStatus{Kind::failed, QStringLiteral("offline")}, true, false, std::nullopt}, std::nullopt},
        {"unavailable", {UpdateStatus::unavailable(QStringLiteral("x")), false, false, std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updates->setSnapshot(c.snapshot);
        EXPECT_EQ(phrase(), c.phrase);
        EXPECT_EQ(updates->isUpdateInView(), c.phrase.has_value());
    }
}

TEST_F(AppUpdatesTest, AnEqualSnapshotReevaluatesButNotifiesNoObserver)
{
    const UpdateSnapshot available{UpdateStatus::withVersion(Kind::available, QStringLiteral("3.0")), true, false,
                                   std::nullopt};
    QSignalSpy changed(updates.get(), &AppUpdates::snapshotChanged);
    updates->setSnapshot(available);
    updates->setSnapshot(available);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(attentionChanges, 1) << "the attention changes only when its phrase does";
}

TEST_F(AppUpdatesTest, StatusTextsNameTheKnownUpdateFirst)
{
    EXPECT_EQ((UpdateSnapshot{UpdateStatus{Kind::current, {}}, true, false, QStringLiteral("4.1")}).statusText(),
              QStringLiteral("Version 4.1 is available"));
    EXPECT_EQ((UpdateSnapshot{UpdateStatus::withVersion(Kind::downloading, QStringLiteral("4.1")), false, false,
                              std::nullopt})
                  .statusText(),
              QStringLiteral("Downloading version 4.1…"));
    EXPECT_EQ((UpdateSnapshot{UpdateStatus{Kind::current, {}}, true, false, std::nullopt}).statusText(),
              QStringLiteral("Vellumet is up to date"));
}

TEST_F(AppUpdatesTest, LaunchingTheSameVersionTwiceShowsWhatsNewAtMostOnceAndAnEmptyVersionCounts)
{
    shell->setDidCompleteOnboarding(true);
    int reads = 0;
    const auto notes = [&reads]() -> std::optional<QString> {
        ++reads;
        return QStringLiteral("# notes");
    };
    for (const QString& version : {QStringLiteral("5.0"), QStringLiteral("")}) {
        SCOPED_TRACE(version.toStdString());
        whatsNew->shown.clear();
        reads = 0;
        updates->showWhatsNewIfNeeded(version, notes);
        updates->showWhatsNewIfNeeded(version, notes);
        EXPECT_EQ(whatsNew->shown, QStringList{QStringLiteral("# notes")});
        // The notes are read for the version's first launch only.
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(shell->lastLaunchedVersion(), version);
    }
}

} // namespace
} // namespace vl::test
