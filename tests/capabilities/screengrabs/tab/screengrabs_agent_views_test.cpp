#include "screengrabs_tab_test_support.h"

#include "capabilities/screengrabs/tab/screengrab_agent_document_views.h"
#include "capabilities/screengrabs/tab/screengrab_card.h"
#include "capabilities/screengrabs/tab/screengrab_detail_pane.h"
#include "capabilities/screengrabs/tab/screengrab_picture.h"
#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"
#include "capabilities/screengrabs/tab/screengrabs_results_view.h"
#include "quicksearch/views/quick_search_action_button.h"
#include "common/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using tabtest::TabFixture;
using A = ScreengrabAction;
using AK = AgentDocumentRow::Kind;
using SK = ShareRow::Kind;
using Block = AgentDocumentPage::Block;

AgentDocumentPage agentViewsPage(int items, int preformattedLines)
{
    AgentDocumentPage page;
    page.blocks.push_back({Block::Kind::title, {{"Screen Recording 2025-03-05 at 11.00.00", false}}, {}, {}});
    page.blocks.push_back({Block::Kind::paragraph,
                           {{"A 1:05 recording of one display. Frames are in ", false}, {"frames/", true}, {".", false}},
                           {},
                           {}});
    page.blocks.push_back({Block::Kind::heading, {{"Transcript", false}}, {}, {}});
    Block list{Block::Kind::list, {}, {}, {}};
    for (int i = 0; i < items; ++i)
        list.items.push_back({QStringLiteral("%1:%2").arg(i / 60).arg(i % 60, 2, 10, QLatin1Char('0')),
                              {{{QStringLiteral("Line %1 of what was said, with ").arg(i + 1), false},
                                {"code()", true}}}});
    page.blocks.push_back(list);
    QStringList lines;
    for (int i = 0; i < preformattedLines; ++i)
        lines << QStringLiteral("{\"t\": %1, \"event\": \"click\"}").arg(i);
    page.blocks.push_back({Block::Kind::preformatted, {}, {}, lines.join('\n')});
    return page;
}

QPushButton* agentViewsButton(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

class ScreengrabsAgentViewsTest : public ::testing::Test, public TabFixture {
protected:
    void SetUp() override { ScreengrabThumbnails::shared().clear(); }

    IndexedRecording recordingWithPoster()
    {
        addRecording(now.addSecs(-600), 1);
        IndexedRecording& r = library.list.front();
        r.posterFrame = QStringLiteral("poster.png");
        QImage poster(800, 500, QImage::Format_ARGB32);
        poster.fill(QColor(90, 70, 150));
        QPainter painter(&poster);
        painter.fillRect(QRect(100, 80, 560, 340), QColor(245, 245, 245));
        painter.end();
        poster.save(r.folder + "/poster.png");
        return r;
    }
    app::QuickSearchContentContext context(int selection)
    {
        app::QuickSearchContentContext c;
        c.selection = selection;
        c.actions = panel.actions();
        c.confirmationPresentationChanged = [this](bool shown) { confirmations.push_back(shown); };
        return c;
    }
    std::unique_ptr<ScreengrabsResultsView> show(int selection)
    {
        auto view = std::unique_ptr<ScreengrabsResultsView>(
            static_cast<ScreengrabsResultsView*>(tab->resultsView(context(selection))));
        view->resize(900, 620);
        view->show();
        EXPECT_TRUE(test::waitUntil([&] { return view->detailPane() && view->detailPane()->files().has_value(); }));
        EXPECT_TRUE(test::waitUntil([&] { return view->detailPane()->picture()->thumbnailKey().has_value(); }));
        return view;
    }
    std::vector<bool> confirmations;
};

TEST_F(ScreengrabsAgentViewsTest, TheStatusRowPerState)
{
    struct Case {
        AgentDocumentRow row;
        std::optional<QString> text;
        bool cancel;
        int bar; // per mille; -1: no bar
    };
    const std::vector<Case> cases = {
        {{AK::downloading, 0.25, true, {}, {}}, "Downloading the speech model…", true, 250},
        {{AK::downloading, 0.25, false, {}, {}}, "Downloading the speech model…", false, 250},
        {{AK::preparing, -0.2, false, AgentDocumentRow::Step::frames, {}}, "Picking the frames…", true, 0},
        {{AK::preparing, 1.7, false, AgentDocumentRow::Step::reading, {}}, "Reading the recording…", true, 1000},
        {{AK::unavailable, 0, false, {}, "This recording has no sound or screen to read."},
         "This recording has no sound or screen to read.", false, -1},
        {{AK::ready, 1, false, {}, "/x/agent/recording.md"},
         "Your agent reads these files. If it runs in the cloud, they go to its provider.", false, -1},
        {{AK::failed, 0, false, {}, "The recording could not be read."}, "The recording could not be read.", false, -1},
        {{AK::prepare, 0, false, {}, {}}, std::nullopt, false, -1},
    };
    for (const Case& c : cases) {
        int cancels = 0;
        ScreengrabAgentStatus status(c.row, [&] { ++cancels; });
        EXPECT_EQ(status.isEmpty(), !c.text);
        if (c.text) {
            EXPECT_EQ(status.textLabel()->text(), *c.text);
            EXPECT_EQ(status.textLabel()->objectName(), "palette.screengrabs.detail.agentStatus");
        }
        ASSERT_EQ(status.cancelButton() != nullptr, c.cancel) << int(c.row.kind);
        if (c.cancel) {
            EXPECT_EQ(status.cancelButton()->objectName(), "palette.screengrabs.detail.cancelAgent");
            EXPECT_EQ(status.cancelButton()->toolTip(), "Stop preparing it for your agent");
            status.cancelButton()->click();
            EXPECT_EQ(cancels, 1);
        }
        EXPECT_EQ(status.progressBar() ? status.progressBar()->value() : -1, c.bar);
    }
    ScreengrabAgentStatus failed({AK::failed, 0, false, {}, "x"}, {});
    EXPECT_EQ(failed.textLabel()->palette().color(QPalette::WindowText),
              platform::systemColor(platform::SystemColor::orange, failed.palette()));
}

TEST_F(ScreengrabsAgentViewsTest, TheDocumentTextInPiecesOfFortyLines)
{
    using T = ScreengrabAgentDocumentText;
    EXPECT_EQ(T::preformattedChunks(""), QStringList{""});
    EXPECT_EQ(T::preformattedChunks("a\n"), QStringList{"a\n"});
    QStringList forty;
    for (int i = 0; i < 40; ++i)
        forty << QString::number(i);
    EXPECT_EQ(T::preformattedChunks(forty.join('\n')).size(), 1);
    const QStringList split = T::preformattedChunks((forty + QStringList{"40"}).join('\n'));
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0], forty.join('\n'));
    EXPECT_EQ(split[1], "40");

    const std::vector<std::tuple<int, int, size_t, size_t>> shapes = {{40, 40, 1, 1}, {41, 41, 2, 2}, {3600, 0, 90, 1}};
    for (const auto& [items, lines, listPieces, boxPieces] : shapes) {
        T text(agentViewsPage(items, lines));
        ASSERT_EQ(text.blockViews().size(), 5u);
        EXPECT_EQ(T::pieces(text.blockViews()[3]).size(), listPieces) << items;
        EXPECT_EQ(T::pieces(text.blockViews()[4]).size(), boxPieces) << lines;
    }

    // Code runs are monospaced 12 pt in the secondary colour; a line without runs is only its break.
    const QString html = T::styledLines({{{"Title ", false}, {"run()", true}}, {}, {{"b", false}}}, QColor(1, 2, 3));
    EXPECT_TRUE(html.contains("font-size:12pt")) << html.toStdString();
    EXPECT_TRUE(html.contains(QColor(1, 2, 3).name(QColor::HexArgb)));
    EXPECT_TRUE(html.startsWith("Title <span"));
    EXPECT_TRUE(html.endsWith("</span><br><br>b"));
    EXPECT_EQ(T::styledLines({{{"<b>", false}}}, Qt::gray), "&lt;b&gt;");
}

TEST_F(ScreengrabsAgentViewsTest, AOneHourTranscriptLaysOutOnlyThePiecesInView)
{
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* text = new ScreengrabAgentDocumentText(agentViewsPage(3600, 0));
    text->setMinimumHeight(1); // as the detail's column does: its height is the one for its width
    scroll.setWidget(text);
    scroll.resize(420, 560);
    scroll.show();
    const auto pieces = ScreengrabAgentDocumentText::pieces(text->blockViews()[3]);
    ASSERT_EQ(pieces.size(), 90u);
    // Drawing what is in view lays out the first pieces only.
    ASSERT_TRUE(test::waitUntil([&] {
        scroll.grab();
        return pieces.front()->property("laidOut").toBool();
    }));
    EXPECT_FALSE(pieces.back()->property("laidOut").toBool());
    // Scrolled to the end, the last piece is laid out and the column still reaches it.
    ASSERT_TRUE(test::waitUntil([&] {
        scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
        scroll.grab();
        return pieces.back()->property("laidOut").toBool();
    }));
    EXPECT_GT(pieces.back()->height(), 0);
}

// A mouse event as the window system delivers it: the pressed piece keeps the pointer while the
// left button is down, wherever it goes.
void agentViewsMouse(QWidget* piece, QEvent::Type type, QPoint at, Qt::MouseButtons held,
                     Qt::KeyboardModifiers modifiers = {})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(piece->mapToGlobal(at)), button, held, modifiers);
    QApplication::sendEvent(piece, &event);
}

// The middle of the line of item `item` (0-based) in a piece of equally high items.
QPoint agentViewsLine(QWidget* piece, int item, int itemsInPiece, bool end)
{
    const int y = int((item + 0.5) * piece->height() / itemsInPiece);
    return {end ? piece->width() - 1 : 0, y};
}

QString agentViewsItems(int from, int to)
{
    QStringList lines;
    for (int i = from; i < to; ++i)
        lines << QStringLiteral("%1:%2  Line %3 of what was said, with code()")
                     .arg(i / 60)
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(i + 1);
    return lines.join('\n');
}

QString agentViewsRecords(int from, int to)
{
    QStringList lines;
    for (int i = from; i < to; ++i)
        lines << QStringLiteral("{\"t\": %1, \"event\": \"click\"}").arg(i);
    return lines.join('\n');
}

TEST_F(ScreengrabsAgentViewsTest, TextIsSelectedAcrossAndInsidePiecesByDraggingAndCopied)
{
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* text = new ScreengrabAgentDocumentText(agentViewsPage(100, 100));
    text->setMinimumHeight(1);
    scroll.setWidget(text);
    scroll.resize(520, 9000); // every piece in view and laid out
    scroll.show();
    const auto list = ScreengrabAgentDocumentText::pieces(text->blockViews()[3]);
    const auto box = ScreengrabAgentDocumentText::pieces(text->blockViews()[4]);
    ASSERT_EQ(list.size(), 3u);
    ASSERT_EQ(box.size(), 3u);
    ASSERT_TRUE(test::waitUntil([&] {
        scroll.grab();
        return list.back()->property("laidOut").toBool() && box.back()->property("laidOut").toBool();
    }));
    // The laid-out heights replace the reckoned ones.
    ASSERT_TRUE(test::waitUntil([&] {
        scroll.grab();
        for (QLabel* piece : list)
            if (piece->height() != piece->sizeHint().height())
                return false;
        for (QLabel* piece : box)
            if (piece->height() != piece->sizeHint().height())
                return false;
        return true;
    }));

    struct Point {
        QLabel* piece;
        int item;
        bool end; // the line's end, else its start
    };
    struct Case {
        const char* name;
        Point from;
        Point to;
        QString copied;
    };
    const std::vector<Case> cases = {
        {"inside a piece", {list[0], 2, false}, {list[0], 3, true}, agentViewsItems(2, 4)},
        {"across two pieces", {list[0], 38, false}, {list[1], 1, true}, agentViewsItems(38, 42)},
        {"across three, upwards", {list[2], 0, true}, {list[0], 39, false}, agentViewsItems(39, 81)},
        {"a whole piece and on", {list[1], 0, false}, {list[2], 0, false}, agentViewsItems(40, 80) + "\n"},
        {"preformatted, across", {box[0], 39, false}, {box[1], 0, true}, agentViewsRecords(39, 41)},
        {"the last piece to its end", {box[2], 0, false}, {box[2], 19, true}, agentViewsRecords(80, 100)},
    };
    for (const Case& c : cases) {
        QApplication::clipboard()->setText("before");
        const int fromCount = c.from.piece == list[2] || c.from.piece == box[2] ? 20 : 40;
        const int toCount = c.to.piece == list[2] || c.to.piece == box[2] ? 20 : 40;
        const QPoint start = agentViewsLine(c.from.piece, c.from.item, fromCount, c.from.end);
        const QPoint stop = agentViewsLine(c.to.piece, c.to.item, toCount, c.to.end);
        // The pointer stays with the pressed piece: the stop in its coordinates, then two steps.
        const QPoint stopInPressed = c.from.piece->mapFromGlobal(c.to.piece->mapToGlobal(stop));
        agentViewsMouse(c.from.piece, QEvent::MouseButtonPress, start, Qt::LeftButton);
        agentViewsMouse(c.from.piece, QEvent::MouseMove, (start + stopInPressed) / 2, Qt::LeftButton);
        agentViewsMouse(c.from.piece, QEvent::MouseMove, stopInPressed, Qt::LeftButton);
        agentViewsMouse(c.from.piece, QEvent::MouseButtonRelease, stopInPressed, Qt::NoButton);
        c.from.piece->setFocus();
        QTest::keyClick(c.from.piece, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.copied.toStdString()) << c.name;
    }

    // The selection is drawn: the selected lines of the last case take the highlight.
    const QRgb highlight = box[2]->palette().color(QPalette::Highlight).rgb();
    const auto highlighted = [&](QLabel* piece) {
        const QImage drawn = piece->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                count += drawn.pixel(x, y) == highlight;
        return count;
    };
    EXPECT_GT(highlighted(box[2]), 20 * 100);
    EXPECT_EQ(highlighted(box[1]), 0);

    // A click without a drag leaves nothing selected: Ctrl+C keeps the clipboard as it was.
    QApplication::clipboard()->setText("kept");
    agentViewsMouse(list[1], QEvent::MouseButtonPress, agentViewsLine(list[1], 5, 40, false), Qt::LeftButton);
    agentViewsMouse(list[1], QEvent::MouseButtonRelease, agentViewsLine(list[1], 5, 40, false), Qt::NoButton);
    list[1]->setFocus();
    QTest::keyClick(list[1], Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_EQ(highlighted(box[2]), 0) << "the other block's selection went with the focus";

    // Shift+click extends; Ctrl+A takes the whole block.
    agentViewsMouse(list[0], QEvent::MouseButtonPress, agentViewsLine(list[0], 10, 40, false), Qt::LeftButton);
    agentViewsMouse(list[0], QEvent::MouseButtonRelease, agentViewsLine(list[0], 10, 40, false), Qt::NoButton);
    agentViewsMouse(list[0], QEvent::MouseButtonPress, agentViewsLine(list[0], 11, 40, true), Qt::LeftButton,
                    Qt::ShiftModifier);
    agentViewsMouse(list[0], QEvent::MouseButtonRelease, agentViewsLine(list[0], 11, 40, true), Qt::NoButton);
    list[0]->setFocus();
    QTest::keyClick(list[0], Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), agentViewsItems(10, 12));
    QTest::keyClick(list[0], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list[0], Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), agentViewsItems(0, 100));
}

TEST_F(ScreengrabsAgentViewsTest, DraggingPastTheColumnsEdgeScrollsAndSelectsOn)
{
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* text = new ScreengrabAgentDocumentText(agentViewsPage(3600, 0));
    text->setMinimumHeight(1);
    scroll.setWidget(text);
    scroll.resize(420, 560);
    scroll.show();
    const auto pieces = ScreengrabAgentDocumentText::pieces(text->blockViews()[3]);
    ASSERT_TRUE(test::waitUntil([&] {
        scroll.grab();
        return pieces.front()->property("laidOut").toBool();
    }));
    QScrollBar* bar = scroll.verticalScrollBar();
    const int before = bar->value();
    QLabel* first = pieces.front();
    const QPoint start = agentViewsLine(first, 0, 40, false);
    agentViewsMouse(first, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Below the viewport's bottom edge, in the pressed piece's coordinates.
    const QPoint below = first->mapFrom(scroll.viewport(), QPoint(100, scroll.viewport()->height() + 40));
    agentViewsMouse(first, QEvent::MouseMove, below, Qt::LeftButton);
    EXPECT_GT(bar->value(), before);
    agentViewsMouse(first, QEvent::MouseButtonRelease, below, Qt::NoButton);
    QApplication::clipboard()->setText("before");
    first->setFocus();
    QTest::keyClick(first, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(agentViewsItems(0, 1))) << copied.left(200).toStdString();
    EXPECT_GT(copied.count('\n'), 5);
}

TEST_F(ScreengrabsAgentViewsTest, TheSectionOfAnEmptyPageHasItsHeaderAndButtons)
{
    std::vector<A> ran;
    ScreengrabAgentDocumentSection section(AgentDocumentPage{}, [&](A action) { ran.push_back(action); });
    EXPECT_EQ(section.objectName(), "palette.screengrabs.detail.document");
    EXPECT_TRUE(section.text()->blockViews().empty());
    EXPECT_TRUE(test::userTexts(section).contains("Agent Document"));
    auto* copy = section.findChild<QPushButton*>("palette.screengrabs.detail.copyDocument");
    auto* open = section.findChild<QPushButton*>("palette.screengrabs.detail.openDocument");
    ASSERT_TRUE(copy && open);
    EXPECT_EQ(copy->toolTip(), "Copy the whole document as text");
    copy->click();
    open->click();
    EXPECT_EQ(ran, (std::vector<A>{A::copyDocument, A::openDocument}));
}

TEST_F(ScreengrabsAgentViewsTest, TheDetailShowsTheDocumentReadForItsRevision)
{
    const auto recording = recordingWithPoster();
    const QString f = QDir::cleanPath(recording.folder);
    agents.rows = {{f, AgentDocumentRow{AK::ready, 1, false, {}, f + "/agent/recording.md"}}};
    agents.onDisk.insert(f, agentViewsPage(12, 6));
    ShareRecord record{"r1", "Screen Recording", "https://share.example/v/r1", "https://share.example/v/r1.md",
                       48'200'000, true, {}, QDateTime(QDate(2025, 4, 4), QTime(9, 0))};
    shares.rows = {{f, ShareRow{SK::shared, 1, record, {}}}};
    makeTabWithServices();
    tab->didBecomeCurrent(panel.actions());
    auto view = show(0);
    ScreengrabDetailPane* pane = view->detailPane();
    ASSERT_TRUE(test::waitUntil([&] { return pane->documentSection() != nullptr; }));
    EXPECT_EQ(pane->agentStatus()->textLabel()->text(),
              "Your agent reads these files. If it runs in the cloud, they go to its provider.");
    QStringList facts = test::userTexts(*pane->information());
    EXPECT_TRUE(facts.contains("share.example/v/r1 · " +
                               QLocale().formattedDataSize(48'200'000, 1, QLocale::DataSizeSIFormat) +
                               " · with agent document"))
        << facts.join('|').toStdString();
    auto* share = pane->findChild<QPushButton*>("palette.screengrabs.detail.copyLink");
    ASSERT_TRUE(share);
    EXPECT_TRUE(pane->findChild<QPushButton*>("palette.screengrabs.detail.shareMenu"));
    view->grab().save(test::screenshotPath("screengrabs-tab-detail-agent-status"));
    // Nothing in the column is wider than the pane: the document wraps to it.
    auto* column = pane->findChild<QScrollArea*>();
    ASSERT_TRUE(column);
    EXPECT_LE(column->widget()->width(), column->viewport()->width());
    column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum() - 420);
    QApplication::processEvents();
    view->grab().save(test::screenshotPath("screengrabs-tab-detail-agent-document"));

    // The document changes: the old page goes until the new revision's page is read.
    agents.onDisk.insert(f, agentViewsPage(2, 0));
    agents.bump();
    ASSERT_TRUE(test::waitUntil([&] {
        return pane->shownPage() && pane->shownPage()->blocks[3].items.size() == 2u;
    }));

    // Preparing again: the status row with its bar and Cancel; no document section.
    agents.rows = {{f, AgentDocumentRow{AK::preparing, 0.45, false, AgentDocumentRow::Step::screen, {}}}};
    shares.rows = {{f, ShareRow{SK::sharing, 0.42, record, {}}}};
    agents.bump();
    ASSERT_TRUE(test::waitUntil([&] { return pane->documentSection() == nullptr; }));
    ASSERT_TRUE(pane->agentStatus()->cancelButton());
    EXPECT_EQ(pane->agentStatus()->textLabel()->text(), "Reading the screen…");
    agents.calls.clear();
    pane->agentStatus()->cancelButton()->click();
    EXPECT_EQ(agents.calls, QStringList{"cancel:" + f});
    EXPECT_TRUE(test::waitUntil([&] { return test::userTexts(*pane).join('|').contains("Sharing… 42%"); }))
        << test::userTexts(*pane).join('|').toStdString();
    // The card's badge and menu follow the share state too.
    EXPECT_EQ(view->grid()->cards()[0]->inputs().share->kind, SK::sharing);
    view->grab().save(test::screenshotPath("screengrabs-tab-detail-agent-preparing"));
}

TEST_F(ScreengrabsAgentViewsTest, UploadProgressRedrawsTheDetailWhileItsShareMenuIsOpenAndFocused)
{
    const auto recording = recordingWithPoster();
    const QString f = QDir::cleanPath(recording.folder);
    ShareRecord record{"r1", "Screen Recording", "https://share.example/v/r1", {}, 48'200'000, false, {},
                       QDateTime(QDate(2025, 4, 4), QTime(9, 0))};
    shares.rows = {{f, ShareRow{SK::sharing, 0, record, {}}}};
    makeTabWithServices();
    auto view = show(0);
    ScreengrabDetailPane* pane = view->detailPane();
    const auto chevron = [&] { return pane->findChild<QPushButton*>("palette.screengrabs.detail.shareMenu"); };
    ASSERT_TRUE(chevron());
    chevron()->setFocus();
    chevron()->click();
    QPointer<QMenu> menu = pane->findChild<QMenu*>("palette.screengrabs.shareMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
    const int buttons = int(pane->buttons().size());
    // Progress as the engine reports it, a step per part; each step redraws the buttons and facts.
    for (int percent = 1; percent <= 40; ++percent) {
        shares.rows = {{f, ShareRow{SK::sharing, percent / 100.0, record, {}}}};
        Q_EMIT shares.changed();
        const QString shown = QStringLiteral("Sharing… %1%").arg(percent);
        ASSERT_TRUE(test::waitUntil([&] { return test::userTexts(*pane).join('|').contains(shown); }))
            << percent << ": " << test::userTexts(*pane).join('|').toStdString();
        ASSERT_TRUE(pane->information());
        EXPECT_EQ(int(pane->buttons().size()), buttons);
    }
    // The menu stayed open on its chevron through the progress, which kept the keyboard.
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    ASSERT_TRUE(chevron());
    EXPECT_EQ(menu->parentWidget(), chevron());
    menu->close();
    EXPECT_TRUE(test::waitUntil([&] { return chevron()->hasFocus() || QApplication::focusWidget() == chevron(); }));
}

TEST_F(ScreengrabsAgentViewsTest, TheSpeechModelQuestion)
{
    const auto recording = recordingWithPoster();
    const QString f = QDir::cleanPath(recording.folder);
    makeTabWithServices();
    auto view = show(0);
    struct Case {
        bool sharesLink;
        QString press;
        QStringList buttons;
        QStringList agentCalls;
        QStringList shareCalls;
    };
    const std::vector<Case> cases = {
        {false, "Download", {"Download", "Cancel"}, {"prepare:" + f + ":1:1"}, {}},
        {true, "Download", {"Download", "Share Without It", "Cancel"}, {}, {"share:" + f + ":1"}},
        {true, "Share Without It", {"Download", "Share Without It", "Cancel"}, {}, {"share:" + f + ":0"}},
        {false, "Cancel", {"Download", "Cancel"}, {}, {}},
    };
    bool saved = false;
    for (const Case& c : cases) {
        agents.calls.clear();
        shares.calls.clear();
        confirmations.clear();
        tab->agentQuestion().ask(f, c.sharesLink);
        QMessageBox* box = view->agentQuestionAlert()->box();
        ASSERT_TRUE(box);
        ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
        EXPECT_EQ(box->text(), "Preparing it for your agent needs a 574 MB speech model. Download it?");
        QStringList titles;
        for (QAbstractButton* button : box->buttons())
            titles << button->text();
        std::sort(titles.begin(), titles.end());
        QStringList expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(box->defaultButton()->text(), "Download");
        if (c.sharesLink && !saved) {
            box->grab().save(test::screenshotPath("screengrabs-tab-speech-model-question"));
            saved = true;
        }
        agentViewsButton(box, c.press)->click();
        EXPECT_FALSE(tab->agentQuestion().folder());
        EXPECT_EQ(agents.calls, c.agentCalls);
        EXPECT_EQ(shares.calls, c.shareCalls);
        EXPECT_EQ(confirmations, (std::vector<bool>{true, false}));
    }
}

TEST_F(ScreengrabsAgentViewsTest, TheStopSharingQuestion)
{
    const auto recording = recordingWithPoster();
    const QString f = QDir::cleanPath(recording.folder);
    const ShareRecord record{"r1", "Screen Recording 2025-03-04 at 09.05.07", "https://share.example/v/r1", {}, {},
                             false, {}, {}};
    shares.rows = {{f, ShareRow{SK::shared, 1, record, {}}}};
    makeTabWithServices();
    auto view = show(0);
    for (const QString press : {"Cancel", "Stop Sharing"}) {
        shares.calls.clear();
        tab->run(A::stopSharing, *tab->item(0, {}), {}, panel.actions());
        QMessageBox* box = view->stopSharingAlert()->box();
        ASSERT_TRUE(box);
        ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
        EXPECT_EQ(box->text(), "Stop sharing “Screen Recording 2025-03-04 at 09.05.07”?");
        EXPECT_EQ(box->informativeText(), "The link stops working for everyone.");
        if (press == "Cancel")
            box->grab().save(test::screenshotPath("screengrabs-tab-stop-sharing-question"));
        agentViewsButton(box, press)->click();
        EXPECT_FALSE(tab->shareQuestion().isPresented());
        EXPECT_EQ(shares.calls, press == "Cancel" ? QStringList{} : QStringList{"stop:r1"});
    }
}

} // namespace
} // namespace vl::screengrabs
