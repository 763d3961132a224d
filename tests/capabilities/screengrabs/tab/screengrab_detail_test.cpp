#include "screengrabs_tab_test_support.h"

#include "capabilities/screengrabs/tab/screengrab_detail.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using tabtest::TabFixture;
using A = ScreengrabAction;

class ScreengrabDetailTest : public ::testing::Test, public TabFixture {
protected:
    static const ScreengrabDetail::ActionButton* button(const ScreengrabDetail& detail, A action)
    {
        for (const auto& b : detail.buttons) {
            if (b.action == action)
                return &b;
        }
        return nullptr;
    }
    static QStringList titles(const std::vector<ScreengrabDetail::Fact>& facts)
    {
        QStringList out;
        for (const auto& fact : facts)
            out << fact.title + "=" + fact.value;
        return out;
    }
};

TEST_F(ScreengrabDetailTest, DeleteAndQuickLookKeysFollowTheQueryAndFilter)
{
    const auto shot = addShot("A", now);
    makeTab();
    const Screengrab item(shot);
    struct Case {
        QString query;
        std::optional<quicksearch::QuickSearchFilter> filter;
        QStringList deleteKeys;
        std::vector<QStringList> spaceKeys;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt, {"⌫"}, {{"Space"}}},
        {"a", std::nullopt, {"⌘", "⌫"}, {}},
        {{}, quicksearch::QuickSearchFilter::images, {"⌘", "⌫"}, {{"Space"}}},
    };
    for (const Case& c : cases) {
        filter = c.filter;
        const ScreengrabDetail detail = tab->detail(item, c.query);
        ASSERT_TRUE(button(detail, A::remove));
        EXPECT_EQ(button(detail, A::remove)->shortcuts, std::vector<QStringList>{c.deleteKeys}) << c.query.toStdString();
        EXPECT_TRUE(button(detail, A::remove)->isDestructive);
        EXPECT_EQ(button(detail, A::remove)->systemImage, "trash");
        EXPECT_EQ(button(detail, A::quickLook)->shortcuts, c.spaceKeys) << c.query.toStdString();
    }
    filter.reset();
    const ScreengrabDetail detail = tab->detail(item, {});
    QStringList order;
    for (const auto& b : detail.buttons)
        order << toString(b.action) + ":" + b.title;
    EXPECT_EQ(order, (QStringList{"copy:Copy", "paste:Paste", "edit:Edit", "quickLook:Preview",
                                  "showInFinder:Show in Files", "delete:Delete"}));
    EXPECT_EQ(button(detail, A::copy)->shortcuts, (std::vector<QStringList>{{"↵"}, {"⌘", "C"}}));
    EXPECT_FALSE(detail.agent);
    EXPECT_FALSE(detail.documentRevision);
}

TEST_F(ScreengrabDetailTest, RecordingButtonsPerState)
{
    addRecording(now, 3);
    addRecording(now.addSecs(-1), 0);
    addRecording(now.addSecs(-2), 1, false);
    library.list.back().isMissing = true;
    makeTab();
    const auto order = [&](int row) {
        QStringList out;
        for (const auto& b : tab->detail(*tab->item(row, {}), {}).buttons)
            out << b.title + "/" + b.systemImage;
        return out;
    };
    EXPECT_EQ(order(0), (QStringList{"Copy 3 Videos/doc.on.doc", "Paste/doc.on.clipboard", "Edit/pencil",
                                     "Preview/eye", "Show in Files/folder", "Move to Trash/trash"}));
    EXPECT_EQ(order(1), (QStringList{"Copy/doc.on.doc", "Paste/doc.on.clipboard", "Edit/pencil",
                                     "Move to Trash/trash"}));
    EXPECT_EQ(order(2), QStringList{"Remove/minus.circle"});
}

TEST_F(ScreengrabDetailTest, FactsWhileLoadingAndAfter)
{
    auto shot = addShot("A", now, {64, 40});
    makeTab();
    ScreengrabDetail detail = tab->detail(Screengrab(shot), {});
    EXPECT_EQ(titles(detail.facts(std::nullopt)).filter("Taken").size(), 1);
    QStringList loading;
    for (const auto& fact : detail.facts(std::nullopt))
        loading << fact.title + (fact.value.isEmpty() ? "()" : "");
    EXPECT_EQ(loading, (QStringList{"Dimensions()", "Taken", "Size()"}));

    const ScreengrabFileFacts read = ScreengrabFileFacts::loadNow(Screengrab(shot));
    EXPECT_EQ(read.dimensions, "64 × 40");
    EXPECT_EQ(read.savedFileExists, true);
    EXPECT_EQ(read.size, ScreengrabFileFacts::totalSizeText({shot.path}));

    // Not an image: only Taken, Size and the source application.
    QFile file(shot.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    shot.entry.sourceAppName = "Files";
    detail = tab->detail(Screengrab(shot), {});
    const ScreengrabFileFacts broken = ScreengrabFileFacts::loadNow(Screengrab(shot));
    EXPECT_FALSE(broken.dimensions);
    QStringList after;
    for (const auto& fact : detail.facts(broken))
        after << fact.title;
    EXPECT_EQ(after, (QStringList{"Taken", "Size", "Source app"}));
    EXPECT_FALSE(ScreengrabFileFacts::totalSizeText({dir.filePath("none")}));
    EXPECT_EQ(ScreengrabFileFacts::read(std::nullopt, std::nullopt), ScreengrabFileFacts{});
}

TEST_F(ScreengrabDetailTest, RecordingFactsAndMissingNote)
{
    const auto three = addRecording(now, 3);
    addRecording(now.addSecs(-10), 1, false);
    library.list.back().isMissing = true;
    makeTab();
    IndexedRecording shown = three;
    shown.displayCount = 7; // the videos decide
    ScreengrabDetail detail = tab->detail(Screengrab(shown), {});
    const auto facts = detail.facts(ScreengrabFileFacts::loadNow(Screengrab(shown)));
    QStringList names;
    for (const auto& fact : facts)
        names << fact.title;
    EXPECT_EQ(names, (QStringList{"Length", "Displays", "Taken", "Size"}));
    EXPECT_EQ(facts[0].value, "1:05");
    EXPECT_EQ(facts[1].value, "3");
    EXPECT_FALSE(detail.missingNote());

    const ScreengrabDetail missing = tab->detail(*tab->item(1, {}), {});
    EXPECT_EQ(missing.missingNote(), "Moved or deleted");
    QStringList missingNames;
    for (const auto& fact : missing.facts(std::nullopt))
        missingNames << fact.title;
    EXPECT_EQ(missingNames, (QStringList{"Length", "Displays", "Taken"}));

    ShareRecord record;
    record.url = "https://share.example/v/abc";
    record.deletesAt = QDateTime(QDate(2025, 4, 4), QTime(9, 0));
    detail.share = ShareRow{ShareRow::Kind::shared, 1, record, {}};
    const auto shared = detail.facts(std::nullopt);
    ASSERT_GE(shared.size(), 2u);
    EXPECT_EQ(shared[shared.size() - 2].title, "Share link");
    EXPECT_EQ(shared[shared.size() - 2].value, "share.example/v/abc");
    EXPECT_EQ(shared.back().title, "Deletes");
}

TEST_F(ScreengrabDetailTest, VisibleButtonsDropShowInFilesOnlyForAGoneSavedFile)
{
    const auto shot = addShot("A", now);
    makeTab();
    const ScreengrabDetail detail = tab->detail(Screengrab(shot), {});
    const auto has = [](const std::vector<ScreengrabDetail::ActionButton>& buttons) {
        return std::any_of(buttons.begin(), buttons.end(), [](const auto& b) { return b.action == A::showInFinder; });
    };
    EXPECT_TRUE(has(detail.visibleButtons(std::nullopt)));
    EXPECT_TRUE(has(detail.visibleButtons(ScreengrabFileFacts{})));
    EXPECT_TRUE(has(detail.visibleButtons(ScreengrabFileFacts{{}, {}, true})));
    EXPECT_FALSE(has(detail.visibleButtons(ScreengrabFileFacts{{}, {}, false})));
    EXPECT_EQ(detail.visibleButtons(ScreengrabFileFacts{{}, {}, false}).size(), detail.buttons.size() - 1);
}

TEST_F(ScreengrabDetailTest, TheRevisionCountsInEqualityOnlyWhenSet)
{
    const auto shot = addShot("A", now);
    makeTab();
    ScreengrabDetail a = tab->detail(Screengrab(shot), {});
    ScreengrabDetail b = a;
    EXPECT_EQ(a, b);
    a.agent = AgentDocumentRow{AgentDocumentRow::Kind::ready, 1, false, AgentDocumentRow::Step::writing, "/doc"};
    b.agent = a.agent;
    a.documentRevision = 1;
    b.documentRevision = 2;
    EXPECT_NE(a, b);
}

TEST_F(ScreengrabDetailTest, HintNouns)
{
    const auto shot = addShot("A", now);
    const auto recording = addRecording(now, 1);
    EXPECT_EQ(ScreengrabDetail::hint({}), "Press ↓ or click a screenshot to see it here");
    EXPECT_EQ(ScreengrabDetail::hint({Screengrab(shot)}), "Press ↓ or click a screenshot to see it here");
    EXPECT_EQ(ScreengrabDetail::hint({Screengrab(recording)}), "Press ↓ or click a recording to see it here");
    EXPECT_EQ(ScreengrabDetail::hint({Screengrab(shot), Screengrab(recording)}),
              "Press ↓ or click a screenshot or recording to see it here");
}

TEST_F(ScreengrabDetailTest, AgentAndShareButtonsPerRow)
{
    using K = AgentDocumentRow::Kind;
    const std::vector<std::tuple<K, QString, bool, bool>> agents = {
        {K::downloading, "doc.on.doc", true, true}, {K::preparing, "doc.on.doc", true, true},
        {K::ready, "doc.on.doc", true, true},       {K::unavailable, "doc.text", false, false},
        {K::failed, "doc.text", true, true},        {K::prepare, "doc.text", true, true}};
    for (const auto& [kind, symbol, enabled, keys] : agents) {
        const auto made = ScreengrabsTabContent::agentButton({kind, 0, false, AgentDocumentRow::Step::reading, "why"});
        EXPECT_EQ(made.title, "Share Local");
        EXPECT_EQ(made.systemImage, symbol);
        EXPECT_EQ(made.isEnabled, enabled);
        EXPECT_EQ(made.shortcuts.empty(), !keys);
    }
    EXPECT_EQ(ScreengrabsTabContent::agentButton({K::unavailable, 0, false, {}, "No speech model"}).help, "No speech model");
    using S = ShareRow::Kind;
    const ShareRecord record{"id", "Take", "https://x/y", "https://x/y.md", {}, false, {}, {}};
    const auto stopping = ScreengrabsTabContent::shareButton({S::stopping, 0, record, {}});
    EXPECT_EQ(stopping.title, "Stopping sharing…");
    EXPECT_FALSE(stopping.isEnabled);
    const auto stuck = ScreengrabsTabContent::shareButton({S::stopping, 0, record, "offline"});
    EXPECT_EQ(stuck.title, "Stop Sharing…");
    EXPECT_EQ(stuck.help, "Couldn’t stop sharing: offline.");
    const auto failed = ScreengrabsTabContent::shareButton({S::failed, 0, record, "offline"});
    EXPECT_EQ(failed.action, A::retryShare);
    EXPECT_EQ(failed.systemImage, "arrow.clockwise");
    EXPECT_EQ(ScreengrabsTabContent::shareButton({S::sharing, 0.426, record, {}}).title, "Sharing… 43%");
    EXPECT_EQ(ShareRow::percentText(1.7), "100%");
    EXPECT_EQ(AgentDocumentRow::statusText(AgentDocumentRow::Step::chapters), "Finding the chapters…");
}

} // namespace
} // namespace vl::screengrabs
