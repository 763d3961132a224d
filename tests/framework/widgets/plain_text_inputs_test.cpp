// Plain text inputs: what is typed arrives as typed, an equal update leaves the caret and the undo
// history alone, and no other field of the window is touched.
#include "framework/widgets/plain_text_editor.h"
#include "framework/widgets/plain_text_field.h"
#include "framework/widgets/plain_text_input.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using vl::app::PlainTextEditor;
using vl::app::PlainTextField;
namespace PlainTextInput = vl::app::PlainTextInput;

namespace {

const QString typed = QStringLiteral("\"quoted\" -- it's teh end...");

TEST(PlainTextInputsTest, TheEditorKeepsStraightQuotesAndDoubleHyphensAsTyped)
{
    PlainTextEditor editor(QString(), QStringLiteral("Snippet"), QStringLiteral("snippet.text"));
    QSignalSpy edited(&editor, &PlainTextEditor::textEdited);
    editor.show();
    QTest::keyClicks(&editor, typed);
    EXPECT_EQ(editor.text(), typed);
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last().first().toString(), typed);
    EXPECT_EQ(editor.objectName(), QStringLiteral("snippet.text"));
    EXPECT_EQ(editor.accessibleName(), QStringLiteral("Snippet"));
}

TEST(PlainTextInputsTest, TheFieldKeepsStraightQuotesAndDoubleHyphensAsTyped)
{
    PlainTextField field(QString(), QStringLiteral("Keyword"), QFont(), QStringLiteral("Keyword"),
                         QStringLiteral("snippet.keyword"));
    QSignalSpy edited(&field, &QLineEdit::textEdited);
    field.show();
    QTest::keyClicks(&field, typed);
    EXPECT_EQ(field.text(), typed);
    EXPECT_EQ(edited.last().first().toString(), typed);
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Keyword"));
    EXPECT_FALSE(field.hasFrame());
}

TEST(PlainTextInputsTest, BothAskTheInputMethodForNoSubstitution)
{
    PlainTextEditor editor;
    PlainTextField field;
    for (const QWidget* widget : {static_cast<const QWidget*>(&editor), static_cast<const QWidget*>(&field)}) {
        EXPECT_EQ(PlainTextInput::settingsOf(*widget), PlainTextInput::Settings::allOff());
        const auto hints = Qt::InputMethodHints(widget->inputMethodQuery(Qt::ImHints).toInt());
        EXPECT_TRUE(hints.testFlag(Qt::ImhNoPredictiveText));
        EXPECT_TRUE(hints.testFlag(Qt::ImhNoAutoUppercase));
    }
}

TEST(PlainTextInputsTest, AnotherFieldOfTheWindowKeepsItsOwnBehaviour)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new PlainTextField(&window);
    auto* ordinary = new QLineEdit(&window);
    layout->addWidget(plain);
    layout->addWidget(ordinary);
    window.show();
    const PlainTextInput::Settings before = PlainTextInput::settingsOf(*ordinary);
    EXPECT_TRUE(before.quotes) << "an ordinary field lets the input method substitute";

    plain->setFocus();
    QTest::keyClicks(plain, QStringLiteral("--"));
    ordinary->setFocus();
    QTest::keyClicks(ordinary, QStringLiteral("x"));
    EXPECT_EQ(PlainTextInput::settingsOf(*ordinary), before);
    EXPECT_EQ(PlainTextInput::settingsOf(*plain), PlainTextInput::Settings::allOff());
}

TEST(PlainTextInputsTest, AnEqualUpdateKeepsTheCaretAndTheUndoHistory)
{
    PlainTextEditor editor;
    editor.show();
    QTest::keyClicks(&editor, QStringLiteral("hello world"));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(5);
    editor.setTextCursor(cursor);
    QSignalSpy edited(&editor, &PlainTextEditor::textEdited);

    editor.setText(QStringLiteral("hello world"));
    EXPECT_EQ(editor.textCursor().position(), 5);
    EXPECT_TRUE(editor.document()->isUndoAvailable());
    EXPECT_TRUE(edited.isEmpty());

    editor.setText(QStringLiteral("replaced"));
    EXPECT_EQ(editor.text(), QStringLiteral("replaced"));
    EXPECT_TRUE(edited.isEmpty()) << "a model's own update is not an edit";

    PlainTextField field;
    field.show();
    QTest::keyClicks(&field, QStringLiteral("hello"));
    field.setCursorPosition(2);
    field.setText(QStringLiteral("hello"));
    EXPECT_EQ(field.cursorPosition(), 2);
    EXPECT_TRUE(field.isUndoAvailable());
}

// Paste and drop both go through insertFromMimeData.
class PastingEditor : public PlainTextEditor {
public:
    using PlainTextEditor::canInsertFromMimeData;
    using PlainTextEditor::insertFromMimeData;
};

TEST(PlainTextInputsTest, PastingTakesTheTextWithoutItsFormatting)
{
    PastingEditor editor;
    QMimeData rich;
    rich.setHtml(QStringLiteral("<b>\u201Csmart\u201D</b>"));
    rich.setText(QStringLiteral("\"plain\" -- text"));
    ASSERT_TRUE(editor.canInsertFromMimeData(&rich));
    editor.insertFromMimeData(&rich);
    EXPECT_EQ(editor.text(), QStringLiteral("\"plain\" -- text"));

    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_FALSE(editor.canInsertFromMimeData(&image));
}

TEST(PlainTextInputsTest, SettingsMapOntoInputMethodHints)
{
    const auto off = PlainTextInput::Settings::allOff();
    EXPECT_TRUE(off.hints().testFlag(Qt::ImhNoPredictiveText));
    EXPECT_EQ(PlainTextInput::Settings::fromHints(off.hints(Qt::ImhDigitsOnly)), off);
    EXPECT_TRUE(off.hints(Qt::ImhDigitsOnly).testFlag(Qt::ImhDigitsOnly)) << "other hints are kept";
    PlainTextInput::Settings quotesOn = off;
    quotesOn.quotes = true;
    EXPECT_FALSE(quotesOn.hints(Qt::ImhNoPredictiveText).testFlag(Qt::ImhNoPredictiveText));
}

} // namespace
