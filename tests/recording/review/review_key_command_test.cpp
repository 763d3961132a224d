// The review window's key decision as a table: layouts by character and by position, the Escape
// and Return chains, keys during an export, questions, tools, preedit and claimed keys; repeats;
// and the stored form of Qt key events.
#include "recording/review/recording_review_key_command.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using Command = RecordingReviewKeyCommand;
using Tool = RecordingEditTool;

RecordingReviewKeyInput key(int code, std::optional<QString> characters = std::nullopt, RecordingReviewKeyModifiers modifiers = {})
{
    RecordingReviewKeyInput input;
    input.keyCode = code;
    input.characters = characters;
    input.modifiers = modifiers;
    return input;
}

RecordingReviewKeyInput letter(const char* text, int code = 0)
{
    return key(code, QString::fromUtf8(text));
}

constexpr RecordingReviewKeyModifiers ctrl{false, false, false, true};
constexpr RecordingReviewKeyModifiers ctrlShift{true, false, false, true};
constexpr RecordingReviewKeyModifiers shift{true, false, false, false};
constexpr RecordingReviewKeyModifiers alt{false, false, true, false};

template <class F>
RecordingReviewKeyInput with(RecordingReviewKeyInput input, F change)
{
    change(input);
    return input;
}

TEST(ReviewKeyCommandTest, DecisionTable)
{
    using namespace reviewkey;
    const auto discard = [](RecordingReviewKeyInput& i) { i.isConfirmingDiscard = true; };
    const auto saveQuestion = [](RecordingReviewKeyInput& i) { i.isAskingToSaveEdits = true; };
    const auto download = [](RecordingReviewKeyInput& i) { i.isAskingToDownloadSpeechModel = true; };
    const auto exporting = [](RecordingReviewKeyInput& i) { i.exporting = true; };
    const auto exportingFocused = [](RecordingReviewKeyInput& i) { i.exporting = true; i.focusOnControl = true; };
    const auto blurTool = [](RecordingReviewKeyInput& i) { i.tool = Tool::blur; };
    const auto twoBlurs = [](RecordingReviewKeyInput& i) { i.tool = Tool::blur; i.blurCount = 2; };
    const auto trimTool = [](RecordingReviewKeyInput& i) { i.tool = Tool::trim; };
    const auto focused = [](RecordingReviewKeyInput& i) { i.focusOnControl = true; };
    const auto failed = [](RecordingReviewKeyInput& i) { i.exportFailed = true; };
    const struct {
        const char* name;
        RecordingReviewKeyInput input;
        Command command;
    } cases[] = {
        // Layouts: Latin characters decide wherever the key sits; a Cyrillic layout by position.
        {"ctrl+c", key(c, "c", ctrl), Command::copy},
        {"ctrl+c on the z position", key(z, "c", ctrl), Command::copy},
        {"ctrl+Cyrillic es at c", key(c, QString::fromUtf8("с"), ctrl), Command::copy},
        {"ctrl+Cyrillic ya at z", key(z, QString::fromUtf8("я"), ctrl), Command::undo},
        {"ctrl+shift+Cyrillic at z", key(z, QString::fromUtf8("я"), ctrlShift), Command::redo},
        {"ctrl+z on the c position", key(c, "z", ctrl), Command::undo},
        {"ctrl+shift+z", key(z, "z", ctrlShift), Command::redo},
        {"ctrl+c with the discard question", with(key(c, "c", ctrl), discard), Command::swallow},
        {"ctrl+z while asking to download", with(key(z, "z", ctrl), download), Command::swallow},
        {"alt+t", key(17, "t", alt), Command::passThrough},
        {"ctrl+t", key(17, "t", ctrl), Command::passThrough},
        // Escape steps back one level.
        {"escape in the discard question", with(key(escape), discard), Command::cancelDiscard},
        {"escape in the save question", with(key(escape), saveQuestion), Command::dismissSaveQuestion},
        {"escape in the download question", with(key(escape), download), Command::dismissDownloadQuestion},
        {"escape with the blur tool", with(key(escape), blurTool), Command::leaveTool},
        {"escape with nothing open", key(escape), Command::close},
        // Return keeps.
        {"return", key(returnKey), Command::save},
        {"keypad enter", key(keypadEnter), Command::save},
        {"return in the discard question", with(key(returnKey), discard), Command::swallow},
        {"return in the save question", with(key(returnKey), saveQuestion), Command::saveEdited},
        {"return in the download question", with(key(returnKey), download), Command::downloadSpeechModel},
        {"return after a failed export", with(key(returnKey), failed), Command::retryExport},
        // During an export.
        {"tab while exporting", with(key(tab), exporting), Command::passThrough},
        {"shift+tab while exporting", with(key(tab, std::nullopt, shift), exporting), Command::passThrough},
        {"escape while exporting", with(key(escape), exporting), Command::cancelExport},
        {"space while exporting", with(key(space, " "), exporting), Command::togglePlayback},
        {"space on a control while exporting", with(key(space, " "), exportingFocused), Command::swallow},
        {"t while exporting", with(letter("t", 17), exporting), Command::swallow},
        {"return while exporting", with(key(returnKey), exporting), Command::swallow},
        {"ctrl+c while exporting", with(key(c, "c", ctrl), exporting), Command::swallow},
        // Tab and Space.
        {"tab with two blurs", with(key(tab), twoBlurs), Command::nextBlur},
        {"shift+tab with two blurs", with(key(tab, std::nullopt, shift), twoBlurs), Command::focusBar},
        {"tab with no blur", with(key(tab), blurTool), Command::focusBar},
        {"tab with two blurs on a control", with(with(key(tab), twoBlurs), focused), Command::focusBar},
        {"space", key(space, " "), Command::togglePlayback},
        {"shift+space", key(space, " ", shift), Command::passThrough},
        {"space on a control", with(key(space, " "), focused), Command::passThrough},
        // Tools.
        {"t", letter("t", 17), Command::chooseTool},
        {"2", letter("2", 19), Command::chooseTool},
        {"B", letter("B", 11), Command::chooseTool},
        {"x", letter("x", 7), Command::passThrough},
        {"t in a question", with(letter("t", 17), saveQuestion), Command::passThrough},
        {"shift+t", key(17, "t", shift), Command::passThrough},
        {"i with the trim tool", with(letter("i", 34), trimTool), Command::markIn},
        {"o with the trim tool", with(letter("o", 31), trimTool), Command::markOut},
        {"delete with the trim tool", with(key(deleteKey), trimTool), Command::cutSelection},
        {"forward delete with the trim tool", with(key(forwardDelete), trimTool), Command::cutSelection},
        {"c with the trim tool", with(letter("c", c), trimTool), Command::chooseTool},
        {"i with no tool", letter("i", 34), Command::passThrough},
        {"delete with the blur tool", with(key(deleteKey), blurTool), Command::deleteBlur},
        {"delete with no tool", key(deleteKey), Command::passThrough},
        // Keys that are not the review's.
        {"composing", with(key(returnKey), [](RecordingReviewKeyInput& i) { i.composing = true; }), Command::passThrough},
        {"claimed", with(key(escape), [](RecordingReviewKeyInput& i) { i.claimed = true; }), Command::passThrough},
        {"another window", with(key(returnKey), [](RecordingReviewKeyInput& i) { i.isForReview = false; }), Command::passThrough},
    };
    for (const auto& row : cases)
        EXPECT_EQ(toString(decideReviewKey(row.input).command), toString(row.command)) << row.name;
    EXPECT_EQ(decideReviewKey(letter("2", 19)).tool, Tool::crop);
    EXPECT_EQ(decideReviewKey(letter("B", 11)).tool, Tool::blur);
}

TEST(ReviewKeyCommandTest, RepeatsActOnlyWhereAHeldKeyShould)
{
    // Holding Return saves once; holding Ctrl+Z undoes again and again.
    EXPECT_FALSE(actsOnRepeat(Command::save));
    EXPECT_FALSE(actsOnRepeat(Command::copy));
    EXPECT_FALSE(actsOnRepeat(Command::chooseTool));
    EXPECT_FALSE(actsOnRepeat(Command::cutSelection));
    EXPECT_TRUE(actsOnRepeat(Command::undo));
    EXPECT_TRUE(actsOnRepeat(Command::redo));
    EXPECT_TRUE(actsOnRepeat(Command::markIn));
    EXPECT_TRUE(actsOnRepeat(Command::leaveTool));
}

TEST(ReviewKeyCommandTest, QtEventsInTheStoredForm)
{
    // Ctrl and the key at the C position of a Cyrillic layout (X key code 54).
    const QKeyEvent cyrillic(QEvent::KeyPress, Qt::Key(0x0421), Qt::ControlModifier, 54, 0x6d3, 0, QString(QChar(0x03)));
    const RecordingReviewKeyInput input = reviewKeyInput(cyrillic);
    EXPECT_EQ(input.keyCode, reviewkey::c);
    EXPECT_TRUE(input.modifiers.command);
    EXPECT_FALSE(input.modifiers.control);
    EXPECT_EQ(decideReviewKey(input).command, Command::copy);

    const QKeyEvent superZ(QEvent::KeyPress, Qt::Key_Z, Qt::MetaModifier, 52, 0x7a, 0, QStringLiteral("z"));
    EXPECT_EQ(decideReviewKey(reviewKeyInput(superZ)).command, Command::passThrough) << "Super is no in-window Command";

    const QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, 22, 0xff08, 0, QStringLiteral("\b"));
    EXPECT_EQ(reviewKeyInput(backspace).keyCode, reviewkey::deleteKey);
    const QKeyEvent t(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, 28, 0x74, 0, QStringLiteral("t"));
    EXPECT_EQ(reviewKeyInput(t).characters, QStringLiteral("t"));
}

} // namespace
} // namespace vl::recording
