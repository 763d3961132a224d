#include "quicksearch/searchtab/search_tab_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace vl::quicksearch {
namespace {

using test::SearchTabFixture;

class SearchTabContentTest : public ::testing::Test, public SearchTabFixture {};

std::vector<QuickSearchEmoji> faces(int count)
{
    std::vector<QuickSearchEmoji> made;
    for (int i = 0; i < count; ++i)
        made.push_back({QString(QChar(0x263A)) + QString::number(i), QString(QChar(0x263A)), QStringLiteral("face %1").arg(i)});
    return made;
}

TEST_F(SearchTabContentTest, FiltersThatKeepNoRecentItemsLeaveABlankQueryWithoutRows)
{
    recents->record(application(QStringLiteral("Editor")));
    for (auto chosen : {QuickSearchFilter::commands, QuickSearchFilter::snippets, QuickSearchFilter::emoji}) {
        filter = chosen;
        EXPECT_EQ(content->rowCount(QString()), 0) << toString(chosen).toStdString();
        const auto footer = content->footerActions(0, QString());
        EXPECT_EQ(footer.primary, QStringLiteral("Open"));
        EXPECT_EQ(footer.secondary, core::QuickSearchTab::search().secondaryActions());
        content->activate(0, QString(), recorded.actions());
        EXPECT_TRUE(opened.empty());
    }
    filter = QuickSearchFilter::applications;
    EXPECT_EQ(content->rowCount(QString()), 1);
    filter = QuickSearchFilter::files;
    EXPECT_EQ(content->rowCount(QString()), 0);
}

TEST_F(SearchTabContentTest, OnlySixEmojiUnlessTheEmojiFilterIsChosen)
{
    emoji = faces(8);
    type(QStringLiteral("face"));
    EXPECT_EQ(content->rowCount(QStringLiteral("face")), 6);
    filter = QuickSearchFilter::emoji;
    EXPECT_EQ(content->rowCount(QStringLiteral("face")), 8);
}

TEST_F(SearchTabContentTest, WhiteSpaceIsABlankQuery)
{
    recents->record(application(QStringLiteral("Editor")));
    recents->record(file(QStringLiteral("notes.txt")));
    const QString blank = QStringLiteral("  \n\t ");
    EXPECT_EQ(content->rowCount(blank), 2);
    ASSERT_TRUE(content->recentItemAtRow(0, blank));
    EXPECT_EQ(content->recentItemAtRow(0, blank)->result.displayName(), QStringLiteral("notes"));
    EXPECT_FALSE(content->itemAtRow(0, blank));
}

TEST_F(SearchTabContentTest, OpeningRecordsByKindAndClosesThePanel)
{
    struct Case {
        QuickSearchResult result;
        bool recordsUsage;
    };
    const Case cases[] = {{application(QStringLiteral("Quokka Viewer")), true}, {file(QStringLiteral("quokka.txt")), false}};
    for (const Case& c : cases) {
        model->setApplications({application(QStringLiteral("Quokka Viewer"))});
        fileSearch.files = {file(QStringLiteral("quokka.txt"))};
        type(QStringLiteral("quokka"));
        const auto items = content->visibleItems();
        const auto at = std::find_if(items.begin(), items.end(), [&](const QuickSearchItem& item) {
            return item.result() && *item.result() == c.result;
        });
        ASSERT_NE(at, items.end());
        const int dismissals = recorded.dismissals;
        content->activate(int(at - items.begin()), QStringLiteral("quokka"), recorded.actions());
        EXPECT_EQ(opened.back(), c.result.url);
        EXPECT_EQ(recents->items().front().result, c.result);
        EXPECT_EQ(usage->records().count(c.result.usageKey()) > 0, c.recordsUsage);
        EXPECT_EQ(recorded.dismissals, dismissals + 1);
    }
}

TEST_F(SearchTabContentTest, AFailedOpenChangesNothing)
{
    opens = false;
    recents->clear();
    content->openResult(application(QStringLiteral("Editor")), recorded.actions());
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(recents->items().empty());
    EXPECT_EQ(recorded.dismissals, 0);
}

TEST_F(SearchTabContentTest, ASlowOpenAfterThePanelClosedStillRecordsButDoesNotCloseAgain)
{
    deferred = true;
    const auto editor = application(QStringLiteral("Editor"));
    content->openResult(editor, recorded.actions());
    content->didStopBeingCurrent();
    answerOpen(true);
    EXPECT_EQ(recents->items().front().result, editor);
    EXPECT_EQ(usage->records().count(editor.usageKey()), 1u);
    EXPECT_EQ(recorded.dismissals, 0);
}

TEST_F(SearchTabContentTest, OpeningThisProgramOpensItsSettings)
{
    // This program as a desktop lists it: by its desktop entry, wherever that is installed.
    const auto own = QuickSearchResult::application(QStringLiteral("/usr/share/applications/vellumet.desktop"),
                                                    QStringLiteral("Vellumet"));
    ASSERT_TRUE(QuickSearchModel::isExcludedApplication(own));
    content->openResult(own, recorded.actions());
    ASSERT_EQ(recorded.commands.size(), 1u);
    EXPECT_EQ(recorded.commands[0], QuickSearchCommand::vellumetSettings());
    EXPECT_EQ(usage->records().count(QStringLiteral("command:vellumetSettings")), 1u);
    EXPECT_TRUE(recents->items().empty());
    EXPECT_TRUE(opened.empty()) << "this program is not started a second time";
}

TEST_F(SearchTabContentTest, CtrlReturnRevealsAFileWithoutRecordingAndOpensARecentItem)
{
    fileSearch.files = {file(QStringLiteral("quokka.txt"))};
    type(QStringLiteral("quokka"));
    ASSERT_EQ(content->rowCount(QStringLiteral("quokka")), 1);
    content->activateWithCommand(0, QStringLiteral("quokka"), recorded.actions());
    EXPECT_EQ(revealed, std::vector<QUrl>{fileSearch.files[0].url});
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(recents->items().empty());
    EXPECT_EQ(recorded.dismissals, 1);

    recents->record(fileSearch.files[0]);
    content->activateWithCommand(0, QString(), recorded.actions());
    EXPECT_EQ(opened, std::vector<QUrl>{fileSearch.files[0].url});
}

TEST_F(SearchTabContentTest, EmojiCopyAndPaste)
{
    emoji = faces(1);
    type(QStringLiteral("face"));
    content->copy(0, QStringLiteral("face"), recorded.actions());
    content->paste(0, QStringLiteral("face"), recorded.actions());
    ASSERT_EQ(recorded.copied.size(), 1u);
    ASSERT_EQ(recorded.pasted.size(), 1u);
    EXPECT_EQ(recorded.copied[0].text, emoji[0].glyph);
    EXPECT_FALSE(recorded.copied[0].restoresClipboard);
    EXPECT_FALSE(recorded.copied[0].concealed);
    EXPECT_EQ(recorded.copied[0].plugin, std::nullopt);
    EXPECT_TRUE(recorded.pasted[0].restoresClipboard);
    EXPECT_EQ(recorded.pasted[0].plugin, core::Capability::emojiPicker);
    EXPECT_EQ(usedEmoji.size(), 2u);
}

TEST_F(SearchTabContentTest, BackspaceRemovesARecentItemAtOnceAndNothingElse)
{
    recents->record(file(QStringLiteral("a.txt")));
    EXPECT_TRUE(content->deleteRow(0, QString()));
    EXPECT_TRUE(recents->items().empty());
    fileSearch.files = {file(QStringLiteral("a.txt"))};
    type(QStringLiteral("a.txt"));
    EXPECT_FALSE(content->deleteRow(0, QStringLiteral("a.txt")));
    EXPECT_FALSE(content->deleteRow(5, QString()));
}

TEST_F(SearchTabContentTest, FooterByRow)
{
    snippets = {{QStringLiteral("s1"), QStringLiteral("Signature"), QStringLiteral(";sig"), false}};
    type(QStringLiteral("sign"));
    const auto snippetFooter = content->footerActions(0, QStringLiteral("sign"));
    EXPECT_EQ(snippetFooter.primary, QStringLiteral("Copy"));
    ASSERT_EQ(snippetFooter.secondary.size(), 1u);
    EXPECT_TRUE(snippetFooter.secondary[0].isPaste());
    EXPECT_TRUE(content->canPaste(0, QStringLiteral("sign")));

    recents->record(file(QStringLiteral("a.txt")));
    const auto recentFooter = content->footerActions(0, QString());
    EXPECT_EQ(recentFooter.primary, QStringLiteral("Open"));
    EXPECT_EQ(recentFooter.secondary, std::vector<core::QuickSearchKeyAction>{core::QuickSearchKeyAction::remove()});
    EXPECT_FALSE(content->canPaste(0, QString()));
}

TEST_F(SearchTabContentTest, BecomingAndCeasingToBeCurrentEmptyTheQuery)
{
    model->setQuery(QStringLiteral("x"));
    content->didBecomeCurrent(recorded.actions());
    EXPECT_EQ(model->query(), QString());
    model->setQuery(QStringLiteral("y"));
    content->didStopBeingCurrent();
    EXPECT_EQ(model->query(), QString());
    EXPECT_EQ(content->hides(), 1);
    ASSERT_TRUE(content->queryBinding());
    content->queryBinding()->set(QStringLiteral("typed"));
    EXPECT_EQ(model->query(), QStringLiteral("typed"));
}

} // namespace
} // namespace vl::quicksearch
