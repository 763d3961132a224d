// The restart reminder in virtual time: snooze per version, a restart asked for while unsafe,
// suppression while Quick Search shows, and the prompt's own texts and close button.
#include "maintenance/update_reminder.h"

#include "support/manual_scheduler.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::test {
namespace {

using maintenance::UpdateSnapshot;
using maintenance::UpdateStatus;
using ReminderKind = maintenance::UpdateStatus::Kind;

class CountingPresenter final : public maintenance::UpdatePromptPresenting {
public:
    bool isShowing() const override { return showing; }
    void show(const std::optional<QString>& version, std::function<void()> restart, std::function<void()> later) override
    {
        showing = true;
        shownVersions.push_back(version);
        this->restart = std::move(restart);
        this->later = std::move(later);
    }
    void close() override { showing = false; }

    bool showing = false;
    std::vector<std::optional<QString>> shownVersions;
    std::function<void()> restart;
    std::function<void()> later;
};

class UpdateReminderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        presenter = std::make_shared<CountingPresenter>();
        reminder = std::make_unique<maintenance::UpdateReminder>(
            [this] { return snapshot; }, [this] { return safe; }, [this] { ++restarts; }, presenter,
            [this] { return now; }, scheduler);
        ready(QStringLiteral("2.0"));
    }
    void ready(const QString& version)
    {
        snapshot = UpdateSnapshot{UpdateStatus::withVersion(ReminderKind::readyToRestart, version), true, true, version, true};
    }
    void advance(int seconds) { now = now.addSecs(seconds); }

    support::ManualScheduler scheduler;
    std::shared_ptr<CountingPresenter> presenter;
    std::unique_ptr<maintenance::UpdateReminder> reminder;
    UpdateSnapshot snapshot;
    bool safe = true;
    int restarts = 0;
    QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
};

TEST_F(UpdateReminderTest, LaterSnoozesAVersionForAnHourButNotTheNextVersion)
{
    reminder->evaluate();
    ASSERT_EQ(presenter->shownVersions.size(), 1u);
    presenter->later();
    advance(3599);
    reminder->evaluate();
    EXPECT_EQ(presenter->shownVersions.size(), 1u);
    advance(1);
    reminder->evaluate();
    EXPECT_EQ(presenter->shownVersions.size(), 2u);
    presenter->later();
    ready(QStringLiteral("2.1"));
    reminder->evaluate();
    EXPECT_EQ(presenter->shownVersions.back(), QStringLiteral("2.1"));
}

TEST_F(UpdateReminderTest, ARestartAskedForWhileUnsafeHappensOnceWithinTwoMinutes)
{
    reminder->evaluate();
    safe = false;
    presenter->restart();
    EXPECT_FALSE(presenter->showing);
    EXPECT_EQ(restarts, 0);
    advance(30);
    reminder->evaluate();
    EXPECT_EQ(restarts, 0);
    safe = true;
    reminder->evaluate();
    reminder->evaluate();
    EXPECT_EQ(restarts, 1);

    // Too late: the request and the snooze are dropped and the prompt comes back.
    presenter->showing = false;
    presenter->shownVersions.clear();
    reminder->requestRestart();
    safe = false;
    presenter->restart();
    advance(300);
    safe = true;
    reminder->evaluate();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(presenter->shownVersions.size(), 2u);
}

TEST_F(UpdateReminderTest, SuppressionWaitsAndRequestRestartShowsAtMostOnePrompt)
{
    bool panelVisible = true;
    reminder->isSuppressed = [&] { return panelVisible; };
    reminder->evaluate();
    EXPECT_TRUE(presenter->shownVersions.empty());
    reminder->requestRestart();
    reminder->requestRestart();
    EXPECT_EQ(presenter->shownVersions.size(), 1u);
    snapshot.canRestart = false;
    reminder->evaluate();
    EXPECT_FALSE(presenter->showing);
}

TEST_F(UpdateReminderTest, TheTimerEvaluatesEveryMinuteAndStartsOnce)
{
    reminder->start();
    reminder->start();
    scheduler.advance(std::chrono::seconds(60));
    EXPECT_EQ(presenter->shownVersions.size(), 1u);
    presenter->later();
    advance(3600);
    scheduler.advance(std::chrono::seconds(60));
    EXPECT_EQ(presenter->shownVersions.size(), 2u);
}

TEST(UpdatePromptWindowTest, ThePanelShowsItsTextsAndItsCloseButtonCountsAsLater)
{
    maintenance::UpdatePromptWindowController controller;
    int laters = 0;
    int restarts = 0;
    controller.show(QStringLiteral("0.2.0"), [&] { ++restarts; }, [&] { ++laters; });
    ASSERT_TRUE(controller.isShowing());
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Vellumet Update"));
    auto* title = controller.window()->findChild<QLabel*>(QStringLiteral("updatePrompt.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Vellumet 0.2.0 is ready"));
    EXPECT_EQ(maintenance::UpdatePromptView::title(std::nullopt), QStringLiteral("A Vellumet update is ready"));
    QTest::mouseClick(controller.window()->findChild<QPushButton*>(QStringLiteral("updatePrompt.restart")), Qt::LeftButton);
    EXPECT_EQ(restarts, 1);
    controller.window()->close();
    EXPECT_EQ(laters, 1);
    EXPECT_FALSE(controller.isShowing());
    controller.show(std::nullopt, [] {}, [&] { ++laters; });
    controller.close();
    EXPECT_EQ(laters, 1) << "closing through the controller calls nothing";
}

} // namespace
} // namespace vl::test
