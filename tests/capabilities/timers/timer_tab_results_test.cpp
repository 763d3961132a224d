// The Timers tab's views over a real store in virtual time, rendered offscreen: the empty states,
// the group headers in their order, the texts of each kind of row, the ring's fraction, the
// one-second refresh, clicks, and screenshots (running, paused, finished) in the build folder.
#include "capabilities/timers/timer_tab_results.h"

#include "platform/timers/monotonic_tick_scheduler.h"
#include "support/manual_scheduler.h"
#include "common/test_support.h"

#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vl::timers::TimerItem;
using vl::timers::TimerStore;
using vl::timers::TimerTabContent;
using vl::timers::TimerTabResults;
using vl::timers::TimerTabRow;

namespace {

class TimerTabResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TimerStore::Environment environment;
        environment.now = [this] { return clock.now(); };
        environment.scheduler = &scheduler;
        store = std::make_shared<TimerStore>(std::move(environment));
        store->activate();
    }

    std::unique_ptr<TimerTabResults> view(const QString& query, int selection = 0)
    {
        auto results = std::make_unique<TimerTabResults>(
            *store, [this] { return enabled; }, query, selection,
            [this](const vl::core::QuickSearchClick&, const TimerTabRow& row) { clicked.push_back(row.id()); });
        results->resize(720, 420);
        results->show();
        QCoreApplication::processEvents();
        return results;
    }

    static QStringList texts(const QWidget& root)
    {
        QStringList found;
        for (const QWidget* widget : root.findChildren<QWidget*>()) {
            if (!widget->accessibleName().isEmpty())
                found.append(widget->accessibleName());
        }
        return found;
    }

    static void grab(QWidget& widget, const QString& name)
    {
        widget.grab().toImage().save(vl::test::screenshotPath(name));
    }

    static QString time(const QDateTime& date)
    {
        return QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
    }

    vl::support::ManualScheduler clock;
    vl::platform::MonotonicTickScheduler scheduler{clock, clock};
    std::shared_ptr<TimerStore> store;
    bool enabled = true;
    std::vector<QString> clicked;
};

} // namespace

TEST_F(TimerTabResultsTest, EmptyStatesSayWhy)
{
    EXPECT_TRUE(texts(*view("")).contains(TimerTabResults::emptyTitle()));
    enabled = false;
    EXPECT_TRUE(texts(*view("5m")).contains(TimerTabResults::turnedOffTitle()));
    enabled = true;
    store->deactivate();
    EXPECT_TRUE(texts(*view("")).contains(TimerTabResults::inactiveTitle()));
}

TEST_F(TimerTabResultsTest, RowsReadAsTheirKindAndTheHeadersComeInOrder)
{
    store->start(5, QStringLiteral("done"));
    const TimerItem tea = store->start(600, QStringLiteral("tea"));
    const TimerItem bread = store->start(600, QStringLiteral("bread"));
    store->togglePause(bread.id);
    clock.advance(5s);
    clock.advance(325s); // tea: 4 min 30 s left
    const QDateTime now = store->now();

    const auto rows = TimerTabContent::rows(QStringLiteral("90s"), store->orderedItems());
    ASSERT_EQ(rows.size(), 4u);
    QStringList headers;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const auto header = TimerTabResults::headerTitle(rows[i], i ? &rows[i - 1] : nullptr))
            headers.append(*header);
    }
    EXPECT_EQ(headers, (QStringList{"New Timer", "Finished", "Running", "Paused"}));

    // The typed row.
    EXPECT_EQ(TimerTabResults::title(rows[0]), QStringLiteral("Start 1 min 30 sec timer"));
    EXPECT_EQ(TimerTabResults::subtitle(rows[0], now), QStringLiteral("ends at ") + time(now.addSecs(90)));
    EXPECT_EQ(TimerTabResults::countdown(rows[0], now), QStringLiteral("1:30"));
    // Finished, running, paused.
    EXPECT_EQ(TimerTabResults::badge(rows[1]), QStringLiteral("Finished"));
    EXPECT_TRUE(TimerTabResults::countdown(rows[1], now).isEmpty());
    EXPECT_EQ(TimerTabResults::title(rows[2]), QStringLiteral("tea"));
    EXPECT_EQ(TimerTabResults::countdown(rows[2], now), QStringLiteral("4:30"));
    EXPECT_DOUBLE_EQ(TimerTabResults::fractionLeft(*rows[2].timer(), now), 0.45);
    EXPECT_EQ(TimerTabResults::subtitle(rows[2], now),
              TimerItem::durationText(600) + QStringLiteral(" · ends ") + time(now.addSecs(270)));
    EXPECT_EQ(TimerTabResults::spokenLabel(rows[2], now),
              QStringLiteral("tea, running, 4 minutes 30 seconds left, ends at ") + time(now.addSecs(270)));
    EXPECT_EQ(TimerTabResults::badge(rows[3]), QStringLiteral("Paused"));
    EXPECT_EQ(TimerTabResults::subtitle(rows[3], now), TimerItem::durationText(600) + QStringLiteral(" · paused"));

    const auto named = TimerTabContent::rows(QStringLiteral("tea 25"), {});
    EXPECT_EQ(TimerTabResults::title(named[0]), QStringLiteral("Start “tea”"));
    EXPECT_TRUE(TimerTabResults::spokenLabel(named[0], now).startsWith(QStringLiteral("Start tea, 25 minutes")));
    const auto tooLong = TimerTabContent::rows(QStringLiteral("25h"), {});
    EXPECT_EQ(TimerTabResults::title(tooLong[0]), QStringLiteral("Timers can run up to 24 hours"));
    EXPECT_FALSE(TimerTabResults::subtitle(tooLong[0], now).has_value());
    EXPECT_EQ(TimerTabResults::spokenLabel(tooLong[0], now), TimerTabResults::title(tooLong[0]));

    // Drawn: every row is one accessible element; pictures of the three states.
    const auto drawn = view("90s", 2);
    const QStringList spoken = texts(*drawn);
    EXPECT_TRUE(spoken.contains(TimerTabResults::spokenLabel(rows[2], now)));
    EXPECT_TRUE(drawn->isTicking());
    grab(*drawn, "timers_tab_new_finished_running_paused");
}

TEST_F(TimerTabResultsTest, TheRefreshRunsOnlyWhileSomethingChangesByItself)
{
    const TimerItem bread = store->start(600, QStringLiteral("bread"));
    store->togglePause(bread.id);
    const auto idle = view("");
    EXPECT_FALSE(idle->isTicking());
    // A change of the store redraws it; resuming makes it tick.
    store->togglePause(bread.id);
    EXPECT_TRUE(idle->isTicking());
    EXPECT_TRUE(view("  5m ")->isTicking());
}

TEST_F(TimerTabResultsTest, AClickReportsItsRow)
{
    const TimerItem tea = store->start(600, QStringLiteral("tea"));
    const auto drawn = view("");
    const auto rows = drawn->findChildren<QWidget*>("palette.timers.row");
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(rows.front(), Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked.front(), tea.id.toString(QUuid::WithoutBraces));
    grab(*drawn, "timers_tab_running");
}

// Ten thousand timers: only the rows near the visible part exist as widgets, scrolling brings the
// others, and the once-a-second refresh moves the times on without making the rows again.
TEST_F(TimerTabResultsTest, AThousandsLongListKeepsOnlyTheVisibleRows)
{
    for (int i = 0; i < 10000; ++i)
        store->start(60 + i, QStringLiteral("timer %1").arg(i));
    const auto drawn = view("");
    auto rows = drawn->findChildren<QWidget*>("palette.timers.row");
    EXPECT_GT(rows.size(), 3);
    EXPECT_LT(rows.size(), 40) << "rows far from the visible part are no widgets";
    const QStringList first = texts(*drawn);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const QString& t) { return t.startsWith(u"timer 0, running"); }));

    // A tick: the same row widgets, their times a second on.
    QPointer<QWidget> before = rows.front();
    const QString spokenBefore = before->accessibleName();
    clock.advance(1s);
    ASSERT_TRUE(vl::test::waitUntil([&] { return before && before->accessibleName() != spokenBefore; }))
        << "the refresh made the rows again or never came";
    EXPECT_TRUE(drawn->findChildren<QWidget*>("palette.timers.row").contains(before.data()));

    // Scrolled to the end: the last timers are there, the first gone.
    auto* area = drawn->findChild<QScrollArea*>(QStringLiteral("palette.timers.list"));
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QStringList last = texts(*drawn);
    EXPECT_TRUE(std::any_of(last.begin(), last.end(), [](const QString& t) { return t.startsWith(u"timer 9999, running"); }));
    EXPECT_FALSE(std::any_of(last.begin(), last.end(), [](const QString& t) { return t.startsWith(u"timer 0, running"); }));
    EXPECT_LT(drawn->findChildren<QWidget*>("palette.timers.row").size(), 40);
}
