#include "screengrabs_tab_test_support.h"

#include "capabilities/screengrabs/tab/screengrab_card.h"
#include "capabilities/screengrabs/tab/screengrab_detail_pane.h"
#include "capabilities/screengrabs/tab/screengrab_picture.h"
#include "capabilities/screengrabs/tab/screengrab_pop_up_menu.h"
#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"
#include "capabilities/screengrabs/tab/screengrabs_results_view.h"
#include "framework/widgets/clear_all_button.h"
#include "platform/imaging/image_decoding.h"
#include "quicksearch/views/quick_search_action_button.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_information.h"
#include "quicksearch/views/quick_search_list_detail.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_style.h"
#include "common/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using tabtest::TabFixture;
using A = ScreengrabAction;

// A picture that looks like a screen: a gradient desktop with a window and some text.
void viewsTestPaintScreen(const QString& path, QSize size, QColor tint)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, tint.lighter(140));
    gradient.setColorAt(1, tint.darker(160));
    painter.fillRect(image.rect(), gradient);
    const QRect window(size.width() / 8, size.height() / 6, size.width() * 5 / 8, size.height() * 4 / 6);
    painter.fillRect(window, QColor(250, 250, 250));
    painter.fillRect(QRect(window.topLeft(), QSize(window.width(), size.height() / 16)), QColor(220, 220, 225));
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(size.height() / 14);
    painter.setFont(font);
    painter.drawText(window.adjusted(20, size.height() / 10, 0, 0), QStringLiteral("Quarterly notes\n- ship it\n- test it"));
    painter.end();
    image.save(path);
}

class ScreengrabsTabViewsTest : public ::testing::Test, public TabFixture {
protected:
    void SetUp() override { ScreengrabThumbnails::shared().clear(); }
    void TearDown() override { ScreengrabThumbnails::shared().setDecoder(nullptr); }

    IndexedScreenshot shotWithPicture(const QString& name, const QDateTime& at, QColor tint, QSize size = {1280, 800})
    {
        const auto shot = addShot(name, at, size);
        viewsTestPaintScreen(shot.path, size, tint);
        return shot;
    }
    IndexedRecording recordingWithPoster(const QDateTime& at, int videos, double duration)
    {
        addRecording(at, videos);
        IndexedRecording& recording = library.list.front().startedAt == at ? library.list.front() : library.list.back();
        for (IndexedRecording& r : library.list) {
            if (r.startedAt == at) {
                r.duration = duration;
                r.posterFrame = QStringLiteral("poster.png");
                viewsTestPaintScreen(r.folder + "/poster.png", {1600, 1000}, QColor(120, 60, 160));
                return r;
            }
        }
        return recording;
    }
    app::QuickSearchContentContext context(int selection, const QString& query = {})
    {
        app::QuickSearchContentContext c;
        c.query = query;
        c.selection = selection;
        c.actions = panel.actions();
        c.clickRow = [this](const core::QuickSearchClick& click, const app::QuickSearchRowFinder& finder) {
            clicks.push_back(click);
            foundRows.push_back(finder(QString()));
        };
        c.confirmationPresentationChanged = [this](bool shown) { confirmations.push_back(shown); };
        return c;
    }
    // The view at the panel's size, shown, with every visible picture's thumbnail made.
    std::unique_ptr<ScreengrabsResultsView> show(int selection, const QString& query = {})
    {
        auto view = std::unique_ptr<ScreengrabsResultsView>(
            static_cast<ScreengrabsResultsView*>(tab->resultsView(context(selection, query))));
        view->resize(900, 560);
        view->show();
        if (view->grid()) {
            EXPECT_TRUE(test::waitUntil([&] {
                for (ScreengrabCard* card : view->grid()->cards()) {
                    if (card && !card->visibleRegion().isEmpty() && !card->picture()->thumbnailKey() &&
                        !(card->inputs().item.recording() && card->inputs().item.recording()->isMissing))
                        return false;
                }
                return true;
            }));
        }
        if (ScreengrabDetailPane* pane = view->detailPane()) {
            EXPECT_TRUE(test::waitUntil([&] { return pane->files().has_value(); }));
            if (!pane->detail().item.isMissing()) {
                EXPECT_TRUE(test::waitUntil([&] { return pane->picture()->thumbnailKey().has_value(); }));
            }
        }
        QApplication::processEvents();
        return view;
    }

    std::vector<core::QuickSearchClick> clicks;
    std::vector<std::optional<int>> foundRows;
    std::vector<bool> confirmations;
};

TEST_F(ScreengrabsTabViewsTest, GridOfCardsWithBadgesAndBorders)
{
    shotWithPicture("Screenshot from 2025-03-05 11-58-02", now.addSecs(-120), QColor(40, 110, 200));
    const auto three = recordingWithPoster(now.addSecs(-600), 3, 754);
    shotWithPicture("Screenshot from 2025-03-05 10-12-40", now.addSecs(-6400), QColor(30, 160, 90), {900, 1400});
    addRecording(now.addSecs(-7200), 1, false);
    library.list.back().isMissing = true;
    const auto single = recordingWithPoster(now.addSecs(-90000), 1, 42);
    makeTab();
    tab->didBecomeCurrent(panel.actions());

    auto view = show(1);
    ScreengrabGrid* grid = view->grid();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->cards().size(), 5u);
    const auto& cards = grid->cards();
    // Two columns of equal width, 12 apart; rows 14 apart.
    EXPECT_EQ(cards[0]->width(), cards[1]->width());
    EXPECT_EQ(cards[1]->x() - cards[0]->x() - cards[0]->width(), 12);
    EXPECT_EQ(cards[0]->y(), cards[1]->y());
    EXPECT_GT(cards[2]->y(), cards[0]->y());
    EXPECT_EQ(cards[0]->picture()->height(), qRound(cards[0]->picture()->width() / 1.6));

    // Selected: accent border and its delete button; the others hide theirs until hovered.
    EXPECT_TRUE(cards[1]->inputs().isSelected);
    EXPECT_TRUE(cards[1]->hoverButton()->isVisible());
    EXPECT_EQ(cards[1]->hoverButton()->text(), "Move to Trash");
    EXPECT_FALSE(cards[0]->hoverButton()->isVisible());
    cards[2]->setHovering(true);
    EXPECT_TRUE(cards[2]->isHighlighted());
    EXPECT_TRUE(cards[2]->hoverButton()->isVisible());
    EXPECT_EQ(cards[2]->hoverButton()->text(), "Delete");
    cards[1]->setHovering(true);
    EXPECT_FALSE(cards[1]->isHighlighted()); // selected wins
    EXPECT_EQ(cards[3]->hoverButton()->text(), "Remove");

    EXPECT_EQ(cards[0]->objectName(), "palette.screengrabs.card.screenshot");
    EXPECT_EQ(cards[0]->picture()->objectName(), "palette.screengrabs.screenshot");
    EXPECT_EQ(cards[1]->picture()->objectName(), "palette.screengrabs.recording");
    EXPECT_EQ(cards[0]->ageLabel()->text(), "2 min. ago");
    EXPECT_EQ(cards[0]->ageLabel()->objectName(), "palette.screengrabs.screenshot.age");
    EXPECT_EQ(cards[3]->ageLabel()->text(), "Moved or deleted");
    EXPECT_EQ(cards[4]->ageLabel()->text(), "yesterday");
    EXPECT_EQ(cards[1]->picture()->accessibleName(), "Recording, 12 minutes, 34 seconds, 3 displays");
    EXPECT_EQ(screengrabDisplaysBadgeText(3), "3 displays");
    EXPECT_TRUE(cards[1]->picture()->thumbnail());
    EXPECT_FALSE(cards[3]->picture()->thumbnail()); // no poster frame for a missing one

    // Header and Clear All.
    EXPECT_FALSE(grid->clearAllButton()->isHidden());
    EXPECT_TRUE(grid->clearAllButton()->isEnabled());
    for (const QString& text : test::userTexts(*view))
        EXPECT_TRUE(test::macWordsIn(text).isEmpty()) << text.toStdString();
    view->grab().save(test::screenshotPath("screengrabs-tab-grid"));
    (void)three;
    (void)single;
}

TEST_F(ScreengrabsTabViewsTest, CardTitlesLeaveOutWholeWordsNeverPartOfADate)
{
    const QString title = QStringLiteral("Screenshot from 2025-03-05 11-58-02");
    const QStringList words = title.split(u' ');
    const QFontMetrics metrics(quicksearch::QuickSearchStyle::font(13, QFont::Medium));
    const int whole = metrics.horizontalAdvance(title);
    for (int width = 20; width <= whole + 10; width += 3) {
        const QString shown = ScreengrabCard::elidedTitle(title, metrics, width);
        if (width >= whole) {
            EXPECT_EQ(shown, title);
            continue;
        }
        // Every word shown is one of the title's, whole; "…" stands for those left out.
        const QStringList parts = shown.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() == 1 && metrics.horizontalAdvance(shown) <= width && shown.startsWith(QChar(0x2026)))
            continue; // not even the time fits: its end stays
        for (const QString& part : parts)
            EXPECT_TRUE(part == QString(QChar(0x2026)) || words.contains(part)) << width << " " << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
    }
    // At a card's width the date and the time show whole.
    EXPECT_EQ(ScreengrabCard::elidedTitle(title, metrics, metrics.horizontalAdvance(title) - 1),
              QStringLiteral("Screenshot … 2025-03-05 11-58-02"));
}

TEST_F(ScreengrabsTabViewsTest, TheGridFollowsTheIndexAtOnce)
{
    shotWithPicture("Screenshot from 2025-03-05 11-58-02", now.addSecs(-120), QColor(40, 110, 200));
    shotWithPicture("Screenshot from 2025-03-05 10-12-40", now.addSecs(-6400), QColor(30, 160, 90));
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    auto view = show(0);
    ASSERT_TRUE(view->grid());
    ASSERT_EQ(view->grid()->cards().size(), 2u);
    ASSERT_TRUE(view->detailPane());
    EXPECT_EQ(view->detailPane()->detail().item.title(), "Screenshot from 2025-03-05 11-58-02");

    // The selected screenshot goes to the Trash: its card and detail go, the next one shows at
    // the selection, what a second Backspace would act on.
    ASSERT_TRUE(tab->deleteRow(0, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->grid() && view->grid()->cards().size() == 1; }, 5000));
    ASSERT_TRUE(view->detailPane());
    EXPECT_EQ(view->detailPane()->detail().item.title(), "Screenshot from 2025-03-05 10-12-40");
    EXPECT_EQ(tab->item(0, {})->id(), view->detailPane()->detail().item.id());
}

TEST_F(ScreengrabsTabViewsTest, ClicksReachThePanelWithTheItemsRow)
{
    shotWithPicture("A", now, Qt::blue);
    shotWithPicture("B", now.addSecs(-5), Qt::red);
    makeTab();
    auto view = show(-1);
    ScreengrabCard* second = view->grid()->cards()[1];
    QTest::mouseClick(second->picture(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], core::QuickSearchClick::click(1, true));
    EXPECT_EQ(foundRows[0], 1);
    // The hover button selects its card's row, then deletes through the panel.
    second->hoverButton()->click();
    EXPECT_EQ(panel.selected, std::vector<int>{1});
    EXPECT_EQ(panel.deleted, std::vector<int>{1});
}

TEST_F(ScreengrabsTabViewsTest, DetailPanesPerKind)
{
    const auto shot = shotWithPicture("Screenshot from 2025-03-05 11-58-02", now.addSecs(-120), QColor(40, 110, 200));
    recordingWithPoster(now.addSecs(-600), 2, 95);
    addRecording(now.addSecs(-7200), 1, false);
    library.list.back().isMissing = true;
    makeTab();
    tab->didBecomeCurrent(panel.actions());

    struct Case {
        int row;
        QString name;
        QStringList buttons;
        QStringList facts;
    };
    const std::vector<Case> cases = {
        {0, "screengrabs-tab-detail-screenshot",
         {"copy", "paste", "edit", "quickLook", "showInFinder", "delete"},
         {"Dimensions", "Taken", "Size"}},
        {1, "screengrabs-tab-detail-recording",
         {"copy", "paste", "edit", "quickLook", "showInFinder", "delete"},
         {"Length", "Displays", "Taken", "Size"}},
        {2, "screengrabs-tab-detail-missing", {"delete"}, {"Length", "Displays", "Taken"}},
    };
    for (const Case& c : cases) {
        auto view = show(c.row);
        ScreengrabDetailPane* pane = view->detailPane();
        ASSERT_TRUE(pane) << c.name.toStdString();
        QStringList buttons;
        for (ScreengrabDetailButton* button : pane->buttons())
            buttons << button->actionButton()->objectName().section('.', -1);
        EXPECT_EQ(buttons, c.buttons) << c.name.toStdString();
        QStringList facts;
        for (const auto& fact : pane->detail().facts(pane->files()))
            facts << fact.title;
        EXPECT_EQ(facts, c.facts) << c.name.toStdString();
        view->grab().save(test::screenshotPath(c.name));
    }
    auto view = show(0);
    const auto facts = view->detailPane()->detail().facts(view->detailPane()->files());
    EXPECT_EQ(facts[0].value, "1280 × 800");
    EXPECT_EQ(view->detailPane()->nameLabel()->text(), "Screenshot from 2025-03-05 11-58-02");
    EXPECT_FALSE(view->detailPane()->missingLabel()->isVisibleTo(view.get()));
    auto missing = show(2);
    EXPECT_EQ(missing->detailPane()->missingLabel()->text(), "Moved or deleted");
    EXPECT_TRUE(missing->detailPane()->missingLabel()->isVisibleTo(missing.get()));
    EXPECT_EQ(missing->detailPane()->buttons()[0]->actionButton()->text(), "Remove");
}

TEST_F(ScreengrabsTabViewsTest, HintAndEmptyAndTurnedOffStates)
{
    makeTab();
    auto empty = show(-1);
    auto* state = empty->findChild<quicksearch::QuickSearchEmptyState*>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->title(), "Take a screenshot or record the screen, and it appears here");
    EXPECT_EQ(state->systemImage(), "camera.viewfinder");
    EXPECT_FALSE(empty->findChild<quicksearch::QuickSearchListHeader*>());
    areaShortcut = "Super+Shift+4";
    empty = show(-1);
    empty->grab().save(test::screenshotPath("screengrabs-tab-empty"));

    shotWithPicture("A", now, Qt::blue);
    isOn = false;
    auto off = show(-1);
    EXPECT_EQ(off->findChild<quicksearch::QuickSearchEmptyState*>()->title(), "ScreenGrabs is turned off");
    off->grab().save(test::screenshotPath("screengrabs-tab-turned-off"));

    isOn = true;
    auto hint = show(-1);
    auto* placeholder = hint->findChild<ScreengrabDetailHint*>();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->label()->text(), "Press ↓ or click a screenshot to see it here");
    EXPECT_EQ(placeholder->objectName(), "palette.screengrabs.detail.empty");
    auto none = show(-1, "nothing matches");
    EXPECT_EQ(none->findChild<quicksearch::QuickSearchEmptyState*>()->title(), "No matching screenshots or recordings");
}

TEST_F(ScreengrabsTabViewsTest, ClearAllTrashesEveryScreenshotAndLeavesRecordings)
{
    recordingWithPoster(now, 1, 10);
    makeTab();
    auto onlyRecordings = show(-1);
    EXPECT_FALSE(onlyRecordings->grid()->clearAllButton()->isEnabled());
    shotWithPicture("A", now.addSecs(-1), Qt::blue);
    shotWithPicture("B", now.addSecs(-2), Qt::red);
    auto view = show(-1, "Screenshot B");
    ASSERT_EQ(view->grid()->cards().size(), 1u);
    EXPECT_EQ(ScreengrabGrid::clearMessage(true),
              "This moves the screenshots in ScreenGrabs to the Trash. Their copies where the desktop saves "
              "screenshots stay, and recordings stay in ScreenGrabs.");
    EXPECT_EQ(ScreengrabGrid::clearMessage(false),
              "This moves the screenshots in ScreenGrabs to the Trash. Their copies where the desktop saves "
              "screenshots stay.");
    app::ClearAllButton* clear = view->grid()->clearAllButton();
    clear->click();
    ASSERT_TRUE(test::waitUntil([&] { return clear->confirmation() != nullptr; }));
    EXPECT_EQ(clear->confirmation()->text(), "Clear screenshots?");
    for (QAbstractButton* button : clear->confirmation()->buttons()) {
        if (button->text() == "Clear All")
            button->click();
    }
    ASSERT_TRUE(test::waitUntil([&] { return index->screenshots().empty(); }));
    EXPECT_EQ(tab->rowCount({}), 1); // the recording stays
    EXPECT_EQ(confirmations.front(), true);
}

TEST_F(ScreengrabsTabViewsTest, TheItemMenuHasSeparatorsKeysAndIdentifiers)
{
    shotWithPicture("A", now, Qt::blue);
    makeTab();
    auto view = show(0);
    ScreengrabCard* card = view->grid()->cards()[0];
    QMenu* menu = card->popUpMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
    QStringList shown;
    for (QAction* action : menu->actions())
        shown << (action->isSeparator() ? QStringLiteral("---") : action->objectName() + " " + action->text());
    EXPECT_EQ(shown, (QStringList{"palette.screengrabs.shareMenu.copy Copy\tCtrl+C",
                                  "palette.screengrabs.shareMenu.paste Paste\tCtrl+V",
                                  "palette.screengrabs.shareMenu.edit Edit\tCtrl+E",
                                  "palette.screengrabs.shareMenu.quickLook Preview",
                                  "palette.screengrabs.shareMenu.showInFinder Show in Files", "---",
                                  "palette.screengrabs.shareMenu.delete Delete\tBackspace"}));
    menu->grab().save(test::screenshotPath("screengrabs-tab-menu"));
    // Choosing an entry selects the card's row and runs it.
    menu->actions()[4]->trigger();
    EXPECT_EQ(panel.selected, std::vector<int>{0});
    EXPECT_FALSE(revealed.isEmpty());
    menu->close();

    const std::vector<std::pair<QStringList, std::optional<QString>>> keys = {
        {{"⌘", "C"}, "Ctrl+C"}, {{"⌫"}, "Backspace"}, {{"⌘", "⌫"}, "Ctrl+Backspace"},
        {{"⇧", "⌘", "C"}, "Ctrl+Shift+C"}, {{"⇧", "⌘", "L"}, "Ctrl+Shift+L"}, {{"⇧", "C"}, std::nullopt}, {{"Space"}, std::nullopt}, {{"↵"}, "Return"}, {{}, std::nullopt}};
    for (const auto& [glyphs, text] : keys)
        EXPECT_EQ(ScreengrabPopUpMenu::shownKey(glyphs), text) << glyphs.join("").toStdString();

    // A first entry that starts a group gets its separator at the top; a disabled entry stays disabled.
    QMenu* made = ScreengrabPopUpMenu::makeMenu({{A::shareLink, "Share Link", {}, false, true}}, {}, nullptr);
    ASSERT_EQ(made->actions().size(), 2);
    EXPECT_TRUE(made->actions()[0]->isSeparator());
    EXPECT_FALSE(made->actions()[1]->isEnabled());
    delete made;

    // A gone anchor opens nothing.
    ScreengrabPopUpMenu orphan(new QWidget);
    delete orphan.anchor();
    EXPECT_EQ(orphan.popUp({{A::copy, "Copy", {}, true, false}}, {}), nullptr);
    EXPECT_EQ(orphan.popUpBelow({{A::copy, "Copy", {}, true, false}}, {}), nullptr);
}

TEST_F(ScreengrabsTabViewsTest, AMenuButtonOpensBelowItsChevron)
{
    int ran = 0;
    ScreengrabDetail::ActionButton share{A::copyLink, "Copy Link", "link", {{"⇧", "⌘", "L"}}, false, false, "Copy its link",
                                         {{A::copyLink, "Copy Link", {}, true, false},
                                          {A::stopSharing, "Stop Sharing…", {}, true, false}}};
    QWidget host;
    auto* button = new ScreengrabDetailButton(share, [&](ScreengrabAction) { ++ran; }, &host);
    host.resize(300, 60);
    host.show();
    ASSERT_TRUE(button->menuButton());
    EXPECT_EQ(button->menuButton()->objectName(), "palette.screengrabs.detail.shareMenu");
    EXPECT_EQ(button->menuButton()->toolTip(), "More for Copy Link");
    EXPECT_FALSE(button->actionButton()->isEnabled());
    EXPECT_TRUE(button->menuButton()->isEnabled());
    EXPECT_EQ(button->actionButton()->objectName(), "palette.screengrabs.detail.copyLink");
    QMenu* menu = button->showMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
    const QPoint expected = button->menuButton()->mapToGlobal(QPoint(0, button->menuButton()->height() + 4));
    EXPECT_EQ(menu->pos(), expected);
    menu->actions()[1]->trigger();
    EXPECT_EQ(ran, 1);
    ScreengrabDetailButton plain({A::copy, "Copy", "doc.on.doc", {}, false, true, {}, {}}, {});
    EXPECT_FALSE(plain.menuButton());
    EXPECT_FALSE(plain.showMenu());
}

// Refuses every picture, as the decoder refuses one over its size caps.
class ViewsTestRefusingDecoder final : public platform::ImageDecoding {
public:
    std::optional<platform::DecodedImage> decode(const QByteArray&) const override { return std::nullopt; }
};

TEST_F(ScreengrabsTabViewsTest, ThumbnailsShareOneCacheCountedInPixelBytes)
{
    const auto shot = shotWithPicture("A", now, Qt::blue, {1920, 1080});
    const Screengrab item(shot);
    ScreengrabThumbnails& cache = ScreengrabThumbnails::shared();
    EXPECT_EQ(ScreengrabThumbnails::key(640, item.thumbnailKey()), "640/" + shot.path);
    const auto made = ScreengrabThumbnails::make(shot.path, 640, *cache.decoder());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), QSize(640, 360));
    EXPECT_EQ(ScreengrabThumbnails::cost(*made), 640 * 360 * 4);

    ScreengrabPicture card(item, nullptr, 640);
    card.loadThumbnail();
    ASSERT_TRUE(test::waitUntil([&] { return card.thumbnailKey().has_value(); }));
    EXPECT_EQ(cache.totalCost(), 640 * 360 * 4);
    EXPECT_TRUE(cache.cached("640/" + shot.path));
    // A new card shows the cached picture at once; a detail picture starts from it.
    ScreengrabPicture again(item, nullptr, 640);
    EXPECT_EQ(again.thumbnailKey(), item.thumbnailKey());
    ScreengrabPicture large(item, nullptr, 1200);
    EXPECT_FALSE(large.thumbnailKey());
    ASSERT_TRUE(large.thumbnail());
    EXPECT_EQ(large.thumbnail()->width(), 640);
    large.loadThumbnail();
    ASSERT_TRUE(test::waitUntil([&] { return large.thumbnailKey().has_value(); }));
    EXPECT_EQ(large.thumbnail()->width(), 1200);
    EXPECT_EQ(cache.totalCost(), 640 * 360 * 4 + 1200 * 675 * 4);
    EXPECT_EQ(ScreengrabThumbnails::costLimit, 64 * 1024 * 1024);

    // A refused picture keeps its placeholder and adds nothing.
    cache.clear();
    cache.setDecoder(std::make_shared<ViewsTestRefusingDecoder>());
    ScreengrabPicture refused(item, nullptr, 640);
    refused.loadThumbnail();
    QFuture<std::optional<QImage>> settled = cache.load(shot.path, 640);
    settled.waitForFinished();
    QApplication::processEvents();
    EXPECT_FALSE(settled.result());
    EXPECT_FALSE(refused.thumbnail());
    EXPECT_EQ(cache.count(), 0);
}

TEST_F(ScreengrabsTabViewsTest, ALaterItemsLoadIsKeptAndAnEarlierOneDropped)
{
    const auto first = shotWithPicture("A", now, Qt::blue);
    makeTab();
    int loads = 0;
    ScreengrabDetailPane::Inputs inputs{tab->detail(Screengrab(first), {}), nullptr, std::nullopt, {}, {}};
    inputs.loadFiles = [&]() -> QCoro::Task<ScreengrabFileFacts> {
        ++loads;
        co_return ScreengrabFileFacts{QStringLiteral("1 × 1"), std::nullopt, false};
    };
    ScreengrabDetailPane pane(std::move(inputs));
    EXPECT_EQ(pane.buttons().size(), 6u);
    pane.show();
    ASSERT_TRUE(test::waitUntil([&] { return pane.files().has_value(); }));
    EXPECT_EQ(loads, 1);
    // The saved file is gone: Show in Files leaves, the others keep their order.
    QStringList shown;
    for (ScreengrabDetailButton* button : pane.buttons())
        shown << button->actionButton()->objectName().section('.', -1);
    EXPECT_EQ(shown, (QStringList{"copy", "paste", "edit", "quickLook", "delete"}));
}

TEST_F(ScreengrabsTabViewsTest, AGridOfHundredsMakesTheCardsNearTheViewAndFollowsTheScroll)
{
    for (int i = 0; i < 200; ++i)
        addShot(QStringLiteral("Screenshot from 2025-03-05 09-%1-%2.png").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                now.addSecs(-60 * (i + 1)));
    makeTab();
    tab->didBecomeCurrent(panel.actions());
    // Far down the list: the selected card is made and scrolled into view; those a screen or more
    // away are not made at all.
    auto view = show(190);
    ScreengrabGrid* grid = view->grid();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->cards().size(), 200u);
    QScrollArea* scroll = grid->scrollArea();
    ASSERT_TRUE(test::waitUntil([&] {
        const ScreengrabCard* selected = grid->cards()[190];
        return selected && !selected->visibleRegion().isEmpty();
    })) << "the selected card never showed";
    const ScreengrabCard* selected = grid->cards()[190];
    EXPECT_TRUE(selected->inputs().isSelected);
    EXPECT_TRUE(scroll->viewport()->rect().contains(
        QRect(selected->mapTo(scroll->viewport(), QPoint(0, 0)), selected->size())))
        << "the selected card is wholly in view";
    view->grab().save(test::screenshotPath(QStringLiteral("screengrabs-grid-far-down")));
    EXPECT_EQ(grid->cards()[100], nullptr);
    const auto made = std::count_if(grid->cards().begin(), grid->cards().end(), [](const ScreengrabCard* card) { return card; });
    EXPECT_LT(made, 40) << "cards far from the view were made";
    // The grid is as long as all its rows, so the scroll bar says where the view is.
    const int pitch = grid->cards()[190]->height() + 14;
    EXPECT_GE(scroll->widget()->height(), 100 * pitch - 14);
    // Scrolled back to the top, the first cards are made in their places beside each other.
    scroll->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(test::waitUntil([&] { return grid->cards()[0] && grid->cards()[1]; }));
    EXPECT_EQ(grid->cards()[0]->y(), grid->cards()[1]->y());
    EXPECT_EQ(grid->cards()[2]->y() - grid->cards()[0]->y(), pitch);
}

} // namespace
} // namespace vl::screengrabs
