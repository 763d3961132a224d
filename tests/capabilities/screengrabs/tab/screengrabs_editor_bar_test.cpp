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
