// The Timers tab over a real store in virtual time: the rows for what is typed, Return on each
// kind of row (the selection following a timer that moves), deletion, the footer, the started
// notice, clicks, the drawn selection kept after a finish, and an unavailable tab.
#include "capabilities/timers/timer_tab_content.h"

#include "framework/notices/notch_notice_presenting.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace std::chrono_literals;
using vl::app::QuickSearchContentActions;
using vl::timers::TimerItem;
using vl::timers::TimerStore;
using vl::timers::TimerTabContent;
using vl::timers::TimerTabRow;

namespace {

class RecordingNotices final : public vl::app::NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString& message, const QString& systemImage, const QColor& tint,
                                 const std::optional<QString>&, std::optional<double>) override
    {
        messages.append(message);
        images.append(systemImage);
        green = isNoticeGreen(tint);
        return messages.size();
    }
    QStringList messages;
    QStringList images;
    bool green = false;
};

class TimerTabContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TimerStore::Environment environment;
        environment.now = [this] { return clock.now(); };
        environment.scheduler = &scheduler;
        store = std::make_shared<TimerStore>(std::move(environment));
        store->activate();
        content = std::make_unique<TimerTabContent>(
            vl::core::QuickSearchTab{QStringLiteral("timers")},
            TimerTabContent::Environment{.store = store, .isCapabilityEnabled = [this] { return enabled; },
                                         .notices = &notices});
        actions.dismiss = [this] { ++dismissals; };
        actions.selectRow = [this](int row) { selections.push_back(row); };
    }

    // One finished, one running and one paused timer.
    void threeTimers()
    {
        store->start(5, QStringLiteral("done"));
        running = store->start(300, QStringLiteral("tea")).id;
        paused = store->start(600, QStringLiteral("bread")).id;
        store->togglePause(paused);
        clock.advance(5s);
    }

    QStringList kinds(const QString& query) const
    {
        QStringList result;
        for (const TimerTabRow& row : content->currentRows(query)) {
            if (const auto* start = std::get_if<TimerTabRow::Start>(&row.kind))
                result.append(QStringLiteral("start %1 %2").arg(start->parsed.duration).arg(start->parsed.name.value_or(QString())).trimmed());
            else if (const TimerItem* item = row.timer())
                result.append(item->name.value_or(QStringLiteral("?")));
            else if (std::holds_alternative<TimerTabRow::TooLong>(row.kind))
                result.append(QStringLiteral("tooLong"));
            else
                result.append(QStringLiteral("unreadable"));
        }
        return result;
    }

    vl::support::ManualScheduler clock;
    vl::platform::MonotonicTickScheduler scheduler{clock, clock};
    std::shared_ptr<TimerStore> store;
    RecordingNotices notices;
    bool enabled = true;
    std::unique_ptr<TimerTabContent> content;
    QuickSearchContentActions actions;
    int dismissals = 0;
    std::vector<int> selections;
    QUuid running;
    QUuid paused;
};

TEST_F(TimerTabContentTest, RowsForWhatIsTypedFollowedByEveryTimer)
{
    threeTimers();
    const QStringList timers{QStringLiteral("done"), QStringLiteral("tea"), QStringLiteral("bread")};
    const struct {
        QString query;
        QStringList first;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("5m"), {QStringLiteral("start 300")}},
        {QStringLiteral("tea 25"), {QStringLiteral("start 1500 tea")}},
        {QStringLiteral("24h"), {QStringLiteral("start 86400")}},
        {QStringLiteral("25h"), {QStringLiteral("tooLong")}},
        {QStringLiteral("banana"), {QStringLiteral("unreadable")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kinds(c.query), c.first + timers) << c.query.toStdString();
        EXPECT_EQ(content->rowCount(c.query), int(c.first.size() + timers.size()));
    }
    // Built twice, the rows are equal; every id differs.
    EXPECT_EQ(content->currentRows(QStringLiteral("5m")), content->currentRows(QStringLiteral("5m")));
    const QStringList ids = content->rowIDs(QStringLiteral("5m"));
    EXPECT_EQ(ids.first(), QStringLiteral("new"));
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
}

TEST_F(TimerTabContentTest, ReturnOnTheTypedRowStartsTheTimerClosesThePanelAndTellsTheUser)
{
    EXPECT_EQ(content->footerActions(0, QStringLiteral("5m")).primary, QStringLiteral("Start"));
    EXPECT_TRUE(content->footerActions(0, QStringLiteral("5m")).secondary.empty());
    content->activate(0, QStringLiteral("5m"), actions);
    content->activate(0, QStringLiteral("tea 25"), actions);

    ASSERT_EQ(store->items().size(), 2u);
    EXPECT_EQ(store->items()[0].duration, 300);
    EXPECT_EQ(store->items()[1].name, QStringLiteral("tea"));
    EXPECT_EQ(dismissals, 2);
    EXPECT_EQ(notices.messages,
              (QStringList{TimerItem::durationText(300) + QStringLiteral(" timer started"), QStringLiteral("tea started")}));
    EXPECT_EQ(notices.images.first(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(notices.green);
}

TEST_F(TimerTabContentTest, RowsThatCannotStartDoNothing)
{
    threeTimers();
    for (const QString& query : {QStringLiteral("25h"), QStringLiteral("banana")}) {
        content->activate(0, query, actions);
        EXPECT_FALSE(content->deleteRow(0, query));
        EXPECT_EQ(content->footerActions(0, query), vl::app::QuickSearchFooterActions{});
        EXPECT_FALSE(content->canPaste(0, query));
    }
    content->activate(7, QString(), actions);
    EXPECT_FALSE(content->deleteRow(-1, QString()));
    EXPECT_EQ(store->items().size(), 3u);
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(notices.messages.isEmpty());
}

TEST_F(TimerTabContentTest, ReturnOnATimerPausesResumesOrRestartsAndTheSelectionFollowsIt)
{
    threeTimers();
    // Rows: done (finished), tea (running), bread (paused).
    EXPECT_EQ(content->footerActions(1, QString()).primary, QStringLiteral("Pause"));
    content->activate(1, QString(), actions);
    EXPECT_TRUE(store->orderedItems()[2].isPaused());
    EXPECT_EQ(selections.back(), *content->indexOfTimer(running, QString()));
    const int pausedRow = selections.back();
    EXPECT_EQ(content->footerActions(pausedRow, QString()).primary, QStringLiteral("Resume"));
    content->activate(pausedRow, QString(), actions);
    EXPECT_EQ(selections.back(), 1);

    EXPECT_EQ(content->footerActions(0, QString()).primary, QStringLiteral("Restart"));
    content->activate(0, QString(), actions);
    const auto restarted = std::find_if(store->items().begin(), store->items().end(),
                                        [](const TimerItem& item) { return item.name == QStringLiteral("done"); });
    ASSERT_TRUE(restarted->isRunning());
    EXPECT_EQ(std::get<TimerItem::Running>(restarted->state).endsAt, clock.now().addSecs(5));
    EXPECT_EQ(dismissals, 0);
}

TEST_F(TimerTabContentTest, DeleteRemovesATimerRowAtOnce)
{
    threeTimers();
    EXPECT_EQ(content->footerActions(2, QString()).secondary.size(), 1u);
    EXPECT_FALSE(content->deletionConfirmation(2, QString()).has_value());
    EXPECT_TRUE(content->deleteRow(2, QString()));
    EXPECT_EQ(kinds(QString()), (QStringList{QStringLiteral("done"), QStringLiteral("tea")}));
}

TEST_F(TimerTabContentTest, AnUnavailableTabHasNoRowsAndDoesNothing)
{
    threeTimers();
    for (const bool capabilityOn : {false, true}) {
        enabled = capabilityOn;
        if (capabilityOn)
            store->deactivate();
        EXPECT_EQ(content->rowCount(QString()), 0);
        EXPECT_EQ(content->rowCount(QStringLiteral("5m")), 0);
        content->activate(0, QStringLiteral("5m"), actions);
        EXPECT_FALSE(content->deleteRow(0, QString()));
    }
    EXPECT_EQ(dismissals, 0);
}

TEST_F(TimerTabContentTest, ClicksFindTheRowByTheTimerUnderAnyQuery)
{
    threeTimers();
    const auto rowsNow = content->currentRows(QString());
    std::optional<int> found;
    std::optional<int> foundTyped;
    vl::app::QuickSearchContentContext context;
    context.clickRow = [&](const vl::core::QuickSearchClick&, const vl::app::QuickSearchRowFinder& finder) {
        found = finder(QString());
        foundTyped = finder(QStringLiteral("5m"));
    };
    content->handleClick(vl::core::QuickSearchClick::click(1, false), rowsNow[1], context);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(foundTyped, 2);

    store->remove(running);
    content->handleClick(vl::core::QuickSearchClick::click(1, false), rowsNow[1], context);
    EXPECT_EQ(found, std::nullopt);
}

TEST_F(TimerTabContentTest, TheDrawnSelectionStaysOnItsTimerAfterAFinishAndShownRuns)
{
    store->start(5, QStringLiteral("earlier"));
    clock.advance(5s);
    const QUuid tea = store->start(5, QStringLiteral("tea")).id;
    store->start(600, QStringLiteral("bread"));
    // Rows: earlier (finished), tea, bread; tea is selected.
    vl::app::QuickSearchContentContext context;
    context.selection = 1;
    context.actions = actions;
    std::unique_ptr<QWidget> view(content->resultsView(context));
    ASSERT_NE(view, nullptr);

    // Finished last, tea moves above the earlier finish.
    clock.advance(5s);
    ASSERT_EQ(content->indexOfTimer(tea, QString()), 0);
    content->reselectDrawnTimer();
    EXPECT_EQ(selections, std::vector<int>{0});

    // A build with the typed row selected records nothing.
    context.query = QStringLiteral("5m");
    context.selection = 0;
    view.reset(content->resultsView(context));
    content->reselectDrawnTimer();
    EXPECT_EQ(selections.size(), 1u);

    int shown = 0;
    content->shown = [&] { ++shown; };
    content->didBecomeCurrent(actions);
    EXPECT_EQ(shown, 1);
}

} // namespace
