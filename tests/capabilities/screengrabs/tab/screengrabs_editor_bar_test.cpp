#include "framework/widgets/screengrabs_editor_bar.h"

#include "common/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::app {
namespace {

using Style = ScreengrabsEditorAction::Style;

TEST(ScreengrabsEditorBarTest, HistoryQuestionAndActionsAsGiven)
{
    ScreengrabsEditorBar bar(nullptr, nullptr);
    bar.resize(900, ScreengrabsEditorBar::barHeight);
    bar.setContent(std::nullopt, std::nullopt, {});
    bar.show();
    EXPECT_FALSE(bar.undoButton()->isVisible());
    EXPECT_FALSE(bar.redoButton()->isVisible());
    EXPECT_FALSE(bar.questionLabel()->isVisible());
    EXPECT_TRUE(bar.actionButtons().empty());
    EXPECT_EQ(bar.height(), ScreengrabsEditorBar::barHeight);

    bar.setContent(ScreengrabsEditorHistory{false, true, {}, {}}, std::nullopt, {});
    EXPECT_TRUE(bar.undoButton()->isVisible());
    EXPECT_FALSE(bar.undoButton()->isEnabled());
    EXPECT_TRUE(bar.redoButton()->isEnabled());

    // A long question keeps one line at its full length.
    const QString question = "Keep the trimmed recording and replace the original movie of every display?";
    bar.setContent(std::nullopt, question, {});
    QApplication::processEvents();
    EXPECT_FALSE(bar.questionLabel()->wordWrap());
    EXPECT_EQ(bar.questionLabel()->text(), question);
    EXPECT_GE(bar.questionLabel()->width(), bar.questionLabel()->fontMetrics().horizontalAdvance(question));

    const QStringList styles = {"standard", "destructive", "prominent", "prominentDestructive"};
    for (const QString& text : styles)
        EXPECT_EQ(toString(*editorActionStyleFromString(text)), text);
    for (const QString& text : {QString("Prominent"), QString(), QString("bold")})
        EXPECT_FALSE(editorActionStyleFromString(text)) << text.toStdString();
}

// Every action's title keeps 12 points clear of its button's edges, with a key cap or without one,
// in the review's questions at the review window's narrowest width.
TEST(ScreengrabsEditorBarTest, TitlesKeepClearOfTheirButtonsEdges)
{
    const struct {
        QString question;
        std::vector<ScreengrabsEditorAction> actions;
    } rows[] = {
        {"Save your edits?",
         {{"Keep Original", std::nullopt, Style::standard, false, "Save the recording without the edits", QString("keepOriginal"), true, {}},
          {"Save Edited", QString("Return"), Style::prominent, true, "Save the recording with the edits", QString("saveEdited"), true, {}}}},
        {"Move this recording to the Trash?",
         {{"Keep", std::nullopt, Style::standard, false, "Keep the recording", QString("keep"), true, {}},
          {"Move to Trash", std::nullopt, Style::prominentDestructive, false, "Move it", QString("moveToTrash"), true, {}}}},
        {"Preparing it for your agent needs a 574 MB speech model. Download it?",
         {{"Cancel", QString("Esc"), Style::standard, false, "Don’t download it", QString("cancel"), true, {}},
          {"Share Without It", std::nullopt, Style::standard, false, "Share now", QString("shareWithout"), true, {}},
          {"Download", QString("Return"), Style::prominent, true, "Download", QString("download"), true, {}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.question.toStdString());
        ScreengrabsEditorBar bar(nullptr, nullptr);
        bar.setContent(ScreengrabsEditorHistory{true, false, {}, {}}, row.question, row.actions);
        bar.resize(960, ScreengrabsEditorBar::barHeight);
        bar.show();
        QApplication::processEvents();
        for (ScreengrabsEditorActionButton* button : bar.actionButtons()) {
            const QString title = button->action().title;
            int left = 0;
            int right = 0;
            if (button->text().isEmpty()) {
                // A title with its key cap: the label sits inside the button.
                const QWidget* label = button->findChild<ScreengrabsEditorActionLabel*>();
                ASSERT_NE(label, nullptr) << title.toStdString();
                left = label->geometry().left();
                right = button->width() - label->geometry().right() - 1;
            } else {
                const int text = button->fontMetrics().horizontalAdvance(title);
                left = right = (button->width() - text) / 2;
            }
            EXPECT_GE(left, 12) << title.toStdString();
            EXPECT_GE(right, 12) << title.toStdString();
        }
        bar.grab().save(test::screenshotPath(QStringLiteral("screengrabs-editor-bar-padding-%1").arg(row.actions.front().title)));
    }
}

TEST(ScreengrabsEditorBarTest, ReturnRunsOnlyAnEnabledDefaultAndEscapeNothing)
{
    ScreengrabsEditorBar bar(nullptr, nullptr);
    int kept = 0;
    int discarded = 0;
    std::vector<ScreengrabsEditorAction> actions = {
        {"Discard", QString("Esc"), Style::destructive, false, "Discard the take", QString("review.discard"), true,
         [&] { ++discarded; }},
        {"Keep", QString("Return"), Style::prominent, true, "Keep it", QString("review.keep"), false, [&] { ++kept; }},
    };
    bar.setContent(ScreengrabsEditorHistory{true, false, {}, {}}, QString("Keep this recording?"), actions);
    bar.resize(900, ScreengrabsEditorBar::barHeight);
    bar.show();
    bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    QTest::keyClick(&bar, Qt::Key_Return);
    QTest::keyClick(&bar, Qt::Key_Escape);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(discarded, 0);
    actions[1].isEnabled = true;
    bar.setContent(ScreengrabsEditorHistory{true, false, {}, {}}, QString("Keep this recording?"), actions);
    QTest::keyClick(&bar, Qt::Key_Return);
    QTest::keyClick(&bar, Qt::Key_Enter);
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(discarded, 0);
    // A destructive action with a key keeps its title in the normal colour.
    const auto buttons = bar.actionButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->palette().color(QPalette::ButtonText), bar.palette().color(QPalette::ButtonText));
    for (const QString& text : test::userTexts(bar))
        EXPECT_TRUE(test::macWordsIn(text).isEmpty()) << text.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return buttons[1]->isVisible(); }));
    EXPECT_GT(buttons[1]->width(), 0);
    // Each key cap shows whole inside its button, as high as a cap and with room for its text.
    for (QPushButton* button : buttons) {
        auto* label = button->findChild<ScreengrabsEditorActionLabel*>();
        ASSERT_TRUE(label);
        QLabel* cap = label->keyCap();
        const QRect inButton(cap->mapTo(button, QPoint()), cap->size());
        EXPECT_TRUE(button->rect().adjusted(4, 4, -4, -4).contains(inButton))
            << cap->text().toStdString() << " at " << inButton.x() << "," << inButton.y() << " " << inButton.width() << "x"
            << inButton.height() << " in " << button->width() << "x" << button->height();
        EXPECT_EQ(cap->height(), 18);
        EXPECT_GE(cap->width(), cap->fontMetrics().horizontalAdvance(cap->text()) + 8) << cap->text().toStdString();
    }
    bar.grab().save(test::screenshotPath("screengrabs-editor-bar-review"));
}

} // namespace
} // namespace vl::app
