#include "screengrabs_tab_test_support.h"

#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using tabtest::TabFixture;
using F = quicksearch::QuickSearchFilter;
using A = ScreengrabAction;

class ScreengrabsTabContentTest : public ::testing::Test, public TabFixture {
protected:
    QStringList ids(const QString& query = {}) const
    {
        QStringList out;
        for (const QUuid& id : tab->itemIDs(query))
            out << id.toString();
        return out;
    }
    static QString idOf(const IndexedScreenshot& s) { return s.entry.id.toString(); }
    static QString idOf(const IndexedRecording& r) { return r.id.toString(); }
};

TEST_F(ScreengrabsTabContentTest, TurnedOffListsNothingWhateverTheIndexesHold)
{
    addShot("A", now);
    addRecording(now);
    isOn = false;
    makeTab();
    EXPECT_EQ(tab->items({}).kind, ScreengrabsListing::Kind::turnedOff);
    EXPECT_EQ(tab->rowCount({}), 0);
    EXPECT_FALSE(tab->canPaste(0, {}));
    EXPECT_FALSE(tab->deleteRow(0, {}));
    EXPECT_FALSE(tab->playback(0, {}));
    isOn = true;
    EXPECT_EQ(tab->rowCount({}), 2);
}

TEST_F(ScreengrabsTabContentTest, FiltersKeepByKindAndCalendarDay)
{
    // Now is Wednesday 5 March 2025; Monday 3 March is in the same week, Sunday 2 March is not.
    const auto today = addShot("today", now.addSecs(-3600));
    const auto monday = addShot("monday", QDateTime(QDate(2025, 3, 3), QTime(8, 0)));
    const auto sunday = addShot("sunday", QDateTime(QDate(2025, 3, 2), QTime(23, 0)));
    const auto recToday = addRecording(now.addSecs(-60));
    const auto recMonday = addRecording(QDateTime(QDate(2025, 3, 3), QTime(9, 0)));
    makeTab();
    struct Case {
        std::optional<F> filter;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {idOf(recToday), idOf(today), idOf(recMonday), idOf(monday), idOf(sunday)}},
        {F::today, {idOf(recToday), idOf(today)}},
        {F::thisWeek, {idOf(recToday), idOf(today), idOf(recMonday), idOf(monday)}},
        {F::images, {idOf(today), idOf(monday), idOf(sunday)}},
        {F::links, {}},
        {F::text, {}},
    };
    for (const Case& c : cases) {
        filter = c.filter;
        EXPECT_EQ(ids(), c.expected) << (c.filter ? quicksearch::toString(*c.filter) : QStringLiteral("none")).toStdString();
    }
    filter = F::links;
    EXPECT_EQ(tab->items({}).kind, ScreengrabsListing::Kind::empty);
}

TEST_F(ScreengrabsTabContentTest, RecordingsAreFoundByTheirDottedStartTime)
{
    const auto recording = addRecording(QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7)));
    addShot("Notes", now);
    makeTab();
    EXPECT_EQ(ScreengrabsTabContent::recordingSearchText(recording), "Screen Recording 2025-03-04 at 09.05.07 video");
    const std::vector<std::pair<QString, bool>> cases = {
        {"video", true},           {"screen recording", true},   {"2025-03-04 at 09.05", true},
        {"  2025-03-04 at 09.05 ", true}, {"09:05", false},      {"SCREEN RECORDING 2025", true},
        {"notes", false},
    };
    for (const auto& [query, found] : cases) {
        const QStringList listed = ids(query);
        EXPECT_EQ(listed.contains(idOf(recording)), found) << query.toStdString();
    }
    EXPECT_EQ(tab->rowCount("   "), 2);
    EXPECT_EQ(tab->rowCount("nothing like it"), 0);
    EXPECT_EQ(tab->items("nothing like it").kind, ScreengrabsListing::Kind::empty);
}

TEST_F(ScreengrabsTabContentTest, SearchesFollowTheIndexesAsTheyChange)
{
    // The search texts are kept between key presses: a screenshot gone and another in its place,
    // and a recording whose start was corrected, are found by what they are now.
    const auto notes = addShot("Notes", now.addSecs(-60));
    const auto recording = addRecording(QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7)));
    makeTab();
    EXPECT_EQ(ids("notes"), QStringList{idOf(notes)});
    EXPECT_EQ(ids("09.05"), QStringList{idOf(recording)});
    index->moveToTrash({notes});
    const auto plans = addShot("Plans", now.addSecs(-60));
    library.list.front().startedAt = QDateTime(QDate(2025, 3, 4), QTime(10, 15, 0));
    EXPECT_EQ(ids("notes"), QStringList{});
    EXPECT_EQ(ids("plans"), QStringList{idOf(plans)});
    EXPECT_EQ(ids("09.05"), QStringList{});
    EXPECT_EQ(ids("10.15"), QStringList{idOf(library.list.front())});
}

TEST_F(ScreengrabsTabContentTest, EqualTimesPutScreenshotsFirstInIndexOrder)
{
    const auto first = addShot("First", now);
    const auto second = addShot("Second", now); // after equal times in the index
    const auto recording = addRecording(now);
    const auto newer = addRecording(now.addSecs(1));
    makeTab();
    EXPECT_EQ(ids(), (QStringList{idOf(newer), idOf(first), idOf(second), idOf(recording)}));
}

TEST_F(ScreengrabsTabContentTest, WithoutTheLibraryOnlyScreenshotsAreListed)
{
    const auto shot = addShot("A", now);
    addRecording(now.addSecs(5));
    makeTab(false);
    EXPECT_EQ(ids(), QStringList{idOf(shot)});
    EXPECT_EQ(tab->commandKeys(), std::set<QString>{"e"});
    tab->didBecomeCurrent(panel.actions());
    EXPECT_EQ(library.loads, 0);
}

TEST_F(ScreengrabsTabContentTest, ArrowsMoveByTwoRowsInsideTheGrid)
{
    addShot("A", now);
    addShot("B", now.addSecs(-1));
    addShot("C", now.addSecs(-2));
    makeTab();
    using M = app::QuickSearchMove;
    const std::vector<std::tuple<M, int, std::optional<int>>> cases = {
        {M::down, 0, 2}, {M::down, 2, std::nullopt}, {M::left, 0, std::nullopt}, {M::right, 0, 1},
        {M::up, 2, 0},   {M::up, 1, std::nullopt},  {M::right, 2, std::nullopt}, {M::left, 2, 1},
    };
    for (const auto& [move, row, expected] : cases)
        EXPECT_EQ(tab->selectionAfterMove(move, row, {}), expected) << int(move) << " from " << row;
    EXPECT_EQ(tab->selectionAfterMove(M::down, 0, "no such thing"), std::nullopt);
    // A grid of two columns on every query; typing keeps the selected row.
    EXPECT_TRUE(tab->showsGrid({}));
    EXPECT_TRUE(tab->showsGrid("x"));
    EXPECT_TRUE(tab->arrowKeysMoveInGrid());
    EXPECT_FALSE(tab->resetsSelectionWhileTyping());
    EXPECT_TRUE(tab->handlesCommandClicks());
    EXPECT_FALSE(tab->queryBinding());
}

TEST_F(ScreengrabsTabContentTest, CommandKeysOpenLikeCommandReturn)
{
    const auto shot = addShot("A", now);
    const auto recording = addRecording(now.addSecs(-10));
    makeTab();
    EXPECT_EQ(tab->commandKeys(), std::set<QString>{"e"});
    tab->performCommandKey("e", 0, {}, panel.actions());
    ASSERT_EQ(panel.edited.size(), 1u);
    EXPECT_EQ(panel.edited[0].file, QUrl::fromLocalFile(shot.path));
    EXPECT_EQ(panel.edited[0].ownFile, QUrl::fromLocalFile(shot.path));
    EXPECT_TRUE(panel.edited[0].isScreenshot);
    tab->performCommandKey("e", 1, {}, panel.actions());
    EXPECT_EQ(panel.calls, (QStringList{"dismiss", "open"}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].id, recording.id);
    reviewOpens = false;
    tab->activateWithCommand(1, {}, panel.actions());
    EXPECT_EQ(panel.warnings, QStringList{"Couldn’t open the recording."});
    tab->performCommandKey("⇧c", 1, {}, panel.actions());
    tab->performCommandKey("e", 7, {}, panel.actions());
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ScreengrabsTabContentTest, ReturnCopiesScreenshotsThroughTheHistoryAndRecordingsAsFiles)
{
    const auto shot = addShot("A", now);
    const auto recording = addRecording(now.addSecs(-10), 2);
    makeTab();
    tab->activate(0, {}, panel.actions());
    EXPECT_EQ(panel.calls, QStringList{"copyWriting"});
    EXPECT_TRUE(panel.writerAnswer);
    ASSERT_EQ(clipboard.copied.size(), 1u);
    EXPECT_EQ(clipboard.copied[0].id, shot.entry.id);
    EXPECT_EQ(clipboard.copied[0].file, QUrl::fromLocalFile(shot.path));
    tab->copy(1, {}, panel.actions());
    EXPECT_EQ(panel.copiedFiles, (QList<QUrl>{QUrl::fromLocalFile(recording.folder + "/display-1.mov"),
                                              QUrl::fromLocalFile(recording.folder + "/display-2-mix.m4a")}));
    tab->paste(1, {}, panel.actions());
    EXPECT_EQ(panel.pastedFiles, panel.copiedFiles);
    tab->paste(0, {}, panel.actions());
    EXPECT_EQ(panel.calls.last(), "pasteWriting");
}

TEST_F(ScreengrabsTabContentTest, UnreadableTakesWarnMovedOrOther)
{
    const auto gone = addRecording(now, 1);
    const auto broken = addRecording(now.addSecs(-5), 1);
    library.unreadable = {gone.folder, broken.folder};
    library.goneOnRefresh = {gone.folder};
    makeTab();
    tab->activate(0, {}, panel.actions());
    tab->activate(1, {}, panel.actions());
    EXPECT_EQ(panel.warnings, (QStringList{"Couldn’t open the recording: it was moved or deleted.",
                                           "Couldn’t open the recording."}));
    EXPECT_TRUE(panel.copiedFiles.isEmpty());
    EXPECT_TRUE(tab->item(0, {})->isMissing());
}

TEST_F(ScreengrabsTabContentTest, FootersAndCopyTitlesPerKind)
{
    addShot("A", now);
    addRecording(now.addSecs(-1), 3);
    auto missing = addRecording(now.addSecs(-2), 1, false);
    library.list.back().isMissing = true;
    makeTab();
    const auto shot = tab->footerActions(0, {});
    EXPECT_EQ(shot.primary, "Copy");
    ASSERT_EQ(shot.secondary.size(), 3u);
    EXPECT_EQ(shot.secondary[2].title, "Delete");
    const auto recording = tab->footerActions(1, {});
    EXPECT_EQ(recording.primary, "Copy 3 Videos");
    ASSERT_EQ(recording.secondary.size(), 3u);
    EXPECT_EQ(recording.secondary[0].title, "Paste");
    EXPECT_EQ(recording.secondary[1], core::QuickSearchKeyAction::edit());
    EXPECT_EQ(recording.secondary[2].title, "Move to Trash");
    EXPECT_EQ(recording.secondary[2].keys, QStringList{"⌫"});
    const auto gone = tab->footerActions(2, {});
    EXPECT_FALSE(gone.primary);
    EXPECT_EQ(gone.secondary, std::vector<core::QuickSearchKeyAction>{core::QuickSearchKeyAction::remove()});
    EXPECT_EQ(tab->footerActions(9, {}).primary, "Copy");
    (void)missing;
}

TEST_F(ScreengrabsTabContentTest, SpaceOnAMissingRecordingWarnsAndIsNotListed)
{
    addRecording(now, 1, false);
    library.list.back().isMissing = true;
    IndexedRecording empty = addRecording(now.addSecs(-1), 0);
    const auto shot = addShot("A", now.addSecs(-2));
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    const auto missing = tab->playback(0, {});
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->listsInFooter);
    missing->toggle();
    EXPECT_EQ(panel.warnings, QStringList{"Couldn’t open the recording: it was moved or deleted."});
    EXPECT_FALSE(tab->playback(1, {}));
    const auto look = tab->playback(2, {});
    ASSERT_TRUE(look);
    EXPECT_TRUE(look->listsInFooter);
    EXPECT_EQ(look->title, "Preview");
    (void)empty;
    (void)shot;
}

TEST_F(ScreengrabsTabContentTest, ContextMenusPerKind)
{
    const auto shot = addShot("A", now);
    const auto recording = addRecording(now.addSecs(-1), 2);
    makeTab();
    const auto titles = [](const std::vector<ScreengrabDetail::MenuItem>& menu) {
        QStringList out;
        for (const auto& item : menu)
            out << (item.startsGroup ? "|" : "") + item.title + (item.isEnabled ? "" : "(off)") + "[" +
                       item.keys.join("") + "]";
        return out;
    };
    EXPECT_EQ(titles(ScreengrabsTabContent::contextMenu(Screengrab(shot), "Copy", {}, {})),
              (QStringList{"Copy[⌘C]", "Paste[⌘V]", "Edit[⌘E]", "Preview[]", "Show in Files[]", "|Delete[⌫]"}));
    EXPECT_EQ(titles(ScreengrabsTabContent::contextMenu(Screengrab(recording), "Copy 2 Videos", {}, {})),
              (QStringList{"Copy 2 Videos[⌘C]", "Paste[⌘V]", "Edit[⌘E]", "Preview[]", "Show in Files[]",
                           "|Move to Trash…[⌫]"}));
    IndexedRecording gone = recording;
    gone.isMissing = true;
    const auto missing = ScreengrabsTabContent::contextMenu(Screengrab(gone), "Copy", {}, {});
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].action, A::remove);
    EXPECT_EQ(titles(missing), QStringList{"Remove[⌫]"});
    AgentDocumentRow preparing{AgentDocumentRow::Kind::preparing, 0.4, false, AgentDocumentRow::Step::screen, {}};
    ShareRow tooLong{ShareRow::Kind::tooLong, 0, {}, {}};
    EXPECT_EQ(titles(ScreengrabsTabContent::contextMenu(Screengrab(recording), "Copy", preparing, tooLong)).mid(3, 3),
              (QStringList{"Share Local[⇧⌘C]", "Stop Preparing[]", "Share Link(off)[]"}));
    ShareRow shared{ShareRow::Kind::shared, 1, ShareRecord{"id", "Take", "https://share.example/v/abc", {}, {}, false, {}, {}}, {}};
    EXPECT_EQ(titles(ScreengrabsTabContent::contextMenu(Screengrab(recording), "Copy", {}, shared)).mid(3, 4),
              (QStringList{"Copy Link[⇧⌘L]", "Copy Agent Link[]", "Open in Browser[]", "Stop Sharing…[]"}));
    QFile::remove(shot.path);
    EXPECT_FALSE(titles(ScreengrabsTabContent::contextMenu(Screengrab(shot), "Copy", {}, {})).contains("Show in Files[]"));
}

TEST_F(ScreengrabsTabContentTest, DeletingAScreenshotTrashesTheFileBeforeItsClipboardEntries)
{
    const auto shot = addShot("A", now);
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    EXPECT_FALSE(tab->deletionConfirmation(0, {}));
    EXPECT_TRUE(tab->deleteRow(0, {}));
    EXPECT_EQ(log, (QStringList{"trash:" + shot.path, "remove:" + shot.path}));
    EXPECT_FALSE(QFile::exists(shot.path));
    EXPECT_EQ(tab->rowCount({}), 0);
}

TEST_F(ScreengrabsTabContentTest, AFailedMoveKeepsFileEntryAndClipboardEntries)
{
    const auto shot = addShot("A", now);
    refusedByTrash << shot.path;
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    EXPECT_FALSE(tab->deleteRow(0, {}));
    EXPECT_TRUE(log.isEmpty()); // nothing dropped from the clipboard history
    EXPECT_TRUE(QFile::exists(shot.path));
    EXPECT_EQ(tab->rowCount({}), 1);
    EXPECT_EQ(panel.warnings, QStringList{"Couldn’t move the screenshot to the Trash."});
}

TEST_F(ScreengrabsTabContentTest, AnIndexWrittenByALaterBuildRefusesDeletion)
{
    const auto shot = addShot("A", now);
    index->save();
    QFile file(index->indexPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bare = file.readAll();
    file.resize(0);
    file.write("{\"version\": 99, \"contents\": " + bare + "}");
    file.close();
    ScreenshotIndex::Environment environment;
    environment.folder = folder();
    index = std::make_unique<ScreenshotIndex>(std::move(environment));
    ASSERT_FALSE(index->isWritable());
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    EXPECT_FALSE(tab->deleteRow(0, {}));
    EXPECT_TRUE(QFile::exists(shot.path));
    EXPECT_EQ(panel.warnings, QStringList{"Couldn’t move the screenshot to the Trash."});
}

TEST_F(ScreengrabsTabContentTest, RecordingsAreTrashedOnlyAfterTheirQuestion)
{
    const auto one = addRecording(now, 1);
    const auto three = addRecording(now.addSecs(-1), 3);
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    EXPECT_FALSE(tab->deleteRow(0, {}));
    const auto question = tab->deletionConfirmation(0, {});
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title, "Move this recording to the Trash?");
    EXPECT_EQ(question->message, "Its folder and video go to the Trash. You can put them back from there.");
    EXPECT_EQ(question->confirmTitle, "Move to Trash");
    EXPECT_EQ(tab->deletionConfirmation(1, {})->message,
              "Its folder and its 3 videos go to the Trash. You can put them back from there.");
    question->deleteAction();
    EXPECT_EQ(log, QStringList{"trash:" + one.folder});
    EXPECT_EQ(library.removed, QStringList{one.folder});
    EXPECT_EQ(tab->rowCount({}), 1);
    (void)three;
}

TEST_F(ScreengrabsTabContentTest, ARecordingOutsideATakeFolderStaysListed)
{
    addRecording(now, 1);
    library.list[0].folder = dir.filePath("Documents");
    QDir().mkpath(library.list[0].folder);
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    tab->trashRecording(library.list[0]);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(panel.warnings, QStringList{"Couldn’t move the recording to the Trash."});
    EXPECT_EQ(tab->rowCount({}), 1);
}

TEST_F(ScreengrabsTabContentTest, AMissingRecordingIsRemovedAtOnce)
{
    const auto recording = addRecording(now, 1, false);
    library.list.back().isMissing = true;
    makeTab();
    EXPECT_FALSE(tab->deletionConfirmation(0, {}));
    EXPECT_TRUE(tab->deleteRow(0, {}));
    EXPECT_EQ(library.removed, QStringList{recording.folder});
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ScreengrabsTabContentTest, BecomingCurrentReloadsTheLibraryAndForgetsFileFacts)
{
    const auto shot = addShot("A", now);
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    EXPECT_EQ(library.loads, 1);
    EXPECT_EQ(library.refreshes, 1);
    const Screengrab item(shot);
    const auto first = QCoro::waitFor(tab->loadFileFacts(item));
    EXPECT_EQ(first.dimensions, "32 × 20");
    EXPECT_EQ(tab->cachedFileFacts(item), first);
    QFile::remove(shot.path);
    EXPECT_EQ(QCoro::waitFor(tab->loadFileFacts(item)), first); // cached
    tab->didBecomeCurrent(panel.actions());
    EXPECT_FALSE(tab->cachedFileFacts(item));
    const auto again = QCoro::waitFor(tab->loadFileFacts(item));
    EXPECT_EQ(again.savedFileExists, false);
    EXPECT_FALSE(again.dimensions);
}

TEST_F(ScreengrabsTabContentTest, EmptyTextNamesTheShortcutAsLinuxWritesIt)
{
    makeTab();
    EXPECT_EQ(tab->emptyText({}), "Take a screenshot or record the screen, and it appears here");
    areaShortcut = "Super+Shift+4";
    EXPECT_EQ(tab->emptyText({}), "Take a screenshot with Super+Shift+4 or record the screen, and it appears here");
    EXPECT_EQ(tab->emptyText("x"), "No matching screenshots or recordings");
    makeTab(false);
    EXPECT_EQ(tab->emptyText({}), "Take a screenshot with Super+Shift+4 and it appears here");
}

TEST_F(ScreengrabsTabContentTest, ActionsFromCardsAndButtonsGoThroughOneRouting)
{
    const auto shot = addShot("A", now);
    const auto recording = addRecording(now.addSecs(-1), 1);
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    tab->run(A::remove, Screengrab(recording), {}, panel.actions());
    EXPECT_EQ(panel.deleted, std::vector<int>{1});
    tab->run(A::showInFinder, Screengrab(shot), {}, panel.actions());
    EXPECT_EQ(revealed, QStringList{shot.path});
    EXPECT_EQ(panel.calls, QStringList{"dismiss"});
    tab->run(A::showInFinder, Screengrab(recording), {}, panel.actions());
    EXPECT_EQ(revealed, QStringList{recording.folder + "/display-1.mov"});
    tab->run(A::remove, Screengrab(shot), "no such", panel.actions());
    EXPECT_EQ(panel.deleted.size(), 1u);

    // Without a file manager the panel stays and says why, naming the folder.
    revealAnswers = false;
    panel.calls.clear();
    tab->run(A::showInFinder, Screengrab(shot), {}, panel.actions());
    EXPECT_TRUE(panel.calls.isEmpty()) << panel.calls.join(",").toStdString();
    ASSERT_EQ(panel.warnings.size(), 1);
    EXPECT_EQ(panel.warnings.front(),
              "Couldn’t show it: no file manager opened. It’s in " + QFileInfo(shot.path).absolutePath() + ".");
}

TEST_F(ScreengrabsTabContentTest, UnsafeRecordingNamesAreNeverUsed)
{
    auto recording = addRecording(now, 2);
    QFile outside(dir.filePath("secret.mov"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(QByteArray(5000, 's'));
    outside.close();
    recording.videos[0].file = "../../secret.mov";
    recording.videos[1].mixdown = "/etc/passwd";
    EXPECT_EQ(safeRecordingFiles(recording, true), QStringList{recording.folder + "/display-2.mov"});
    EXPECT_EQ(ScreengrabFileFacts::loadNow(Screengrab(recording)).size,
              QLocale().formattedDataSize(1000, 1, QLocale::DataSizeSIFormat));
}

} // namespace
} // namespace vl::screengrabs
