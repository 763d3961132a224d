#include "recording/review/recording_review_key_command.h"

#include <QKeyEvent>

#include <array>

namespace vl::recording {

namespace {

using Command = RecordingReviewKeyCommand;

constexpr std::array<const char*, 23> reviewKeyCommandNames{
    "chooseTool", "save",      "copy",       "close",         "cancelDiscard", "togglePlayback",
    "focusBar",   "swallow",   "passThrough", "leaveTool",    "undo",          "redo",
    "cutSelection", "markIn",  "markOut",    "deleteBlur",    "nextBlur",      "cancelExport",
    "dismissSaveQuestion", "saveEdited", "retryExport", "downloadSpeechModel", "dismissDownloadQuestion"};

// X key codes (evdev + 8) of the letter keys the non-Latin rule reads by position.
constexpr quint32 xKeyCodeOfC = 54;
constexpr quint32 xKeyCodeOfZ = 52;

RecordingReviewKeyDecision decided(Command command)
{
    return {command, std::nullopt};
}

bool hasAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            return true;
    }
    return false;
}

} // namespace

QString toString(RecordingReviewKeyCommand command)
{
    return QString::fromLatin1(reviewKeyCommandNames[size_t(command)]);
}

bool actsOnRepeat(RecordingReviewKeyCommand command)
{
    switch (command) {
    case Command::chooseTool:
    case Command::save:
    case Command::copy:
    case Command::close:
    case Command::togglePlayback:
    case Command::cutSelection:
    case Command::deleteBlur:
    case Command::saveEdited:
    case Command::retryExport:
    case Command::downloadSpeechModel:
        return false;
    default:
        return true;
    }
}

bool isReviewLetter(const RecordingReviewKeyInput& input, QChar letter)
{
    const QString lower = input.characters.value_or(QString()).toLower();
    if (hasAscii(lower))
        return lower == QString(letter);
    const int code = letter == QLatin1Char('c') ? reviewkey::c : letter == QLatin1Char('z') ? reviewkey::z : -2;
    return input.keyCode == code;
}

RecordingReviewKeyDecision decideReviewKey(const RecordingReviewKeyInput& input)
{
    const RecordingReviewKeyModifiers& m = input.modifiers;
    const int key = input.keyCode;
    const bool question = input.isConfirmingDiscard || input.isAskingToSaveEdits;
    const bool asking = input.isAskingToDownloadSpeechModel;
    const QString characters = input.characters.value_or(QString());
    const bool hasCharacters = input.characters && !input.characters->isEmpty();

    // 1, 2
    if (!input.isForReview || input.claimed || input.composing)
        return decided(Command::passThrough);
    // 3
    if (input.exporting) {
        if (key == reviewkey::tab)
            return decided(Command::passThrough);
        if (m.any())
            return decided(Command::swallow);
        if (key == reviewkey::escape)
            return decided(Command::cancelExport);
        if (key == reviewkey::space)
            return decided(input.focusOnControl ? Command::swallow : Command::togglePlayback);
        return decided(Command::swallow);
    }
    const RecordingReviewKeyModifiers commandOnly{false, false, false, true};
    const RecordingReviewKeyModifiers commandShift{true, false, false, true};
    // 4
    if (m == commandOnly && isReviewLetter(input, QLatin1Char('c')))
        return decided(question || asking ? Command::swallow : Command::copy);
    // 5
    if ((m == commandOnly || m == commandShift) && isReviewLetter(input, QLatin1Char('z'))) {
        if (question || asking)
            return decided(Command::swallow);
        return decided(m.shift ? Command::redo : Command::undo);
    }
    // 6
    if (m.control || m.option || m.command)
        return decided(Command::passThrough);
    // 7
    if (key == reviewkey::tab) {
        const bool next = input.tool == RecordingEditTool::blur && input.blurCount >= 1 && !question && !asking
                          && !input.focusOnControl && !m.shift;
        return decided(next ? Command::nextBlur : Command::focusBar);
    }
    // 8
    if (key == reviewkey::space)
        return decided(m.shift || input.focusOnControl ? Command::passThrough : Command::togglePlayback);
    // 9
    if (key == reviewkey::escape) {
        if (input.isConfirmingDiscard)
            return decided(Command::cancelDiscard);
        if (input.isAskingToSaveEdits)
            return decided(Command::dismissSaveQuestion);
        if (asking)
            return decided(Command::dismissDownloadQuestion);
        if (input.tool)
            return decided(Command::leaveTool);
        return decided(Command::close);
    }
    // 10
    if (key == reviewkey::returnKey || key == reviewkey::keypadEnter) {
        if (input.isConfirmingDiscard)
            return decided(Command::swallow);
        if (input.isAskingToSaveEdits)
            return decided(Command::saveEdited);
        if (asking)
            return decided(Command::downloadSpeechModel);
        if (input.exportFailed)
            return decided(Command::retryExport);
        return decided(Command::save);
    }
    // 11
    if (question || asking || m.shift)
        return decided(Command::passThrough);
    const bool deletes = key == reviewkey::deleteKey || key == reviewkey::forwardDelete;
    // 12
    if (input.tool == RecordingEditTool::trim) {
        if (deletes)
            return decided(Command::cutSelection);
        if (!hasCharacters)
            return decided(Command::passThrough);
        const QString lower = characters.toLower();
        if (lower == QLatin1String("i"))
            return decided(Command::markIn);
        if (lower == QLatin1String("o"))
            return decided(Command::markOut);
    }
    // 13
    if (input.tool == RecordingEditTool::blur && deletes)
        return decided(Command::deleteBlur);
    // 14
    if (!hasCharacters)
        return decided(Command::passThrough);
    if (const std::optional<RecordingEditTool> tool = editToolForKey(characters))
        return {Command::chooseTool, tool};
    return decided(Command::passThrough);
}

RecordingReviewKeyInput reviewKeyInput(const QKeyEvent& event)
{
    RecordingReviewKeyInput input;
    const Qt::KeyboardModifiers qt = event.modifiers();
    input.modifiers.command = qt & Qt::ControlModifier;
    input.modifiers.control = qt & Qt::MetaModifier;
    input.modifiers.option = qt & Qt::AltModifier;
    input.modifiers.shift = qt & Qt::ShiftModifier;
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        input.keyCode = reviewkey::tab;
        break;
    case Qt::Key_Space:
        input.keyCode = reviewkey::space;
        break;
    case Qt::Key_Escape:
        input.keyCode = reviewkey::escape;
        break;
    case Qt::Key_Return:
        input.keyCode = reviewkey::returnKey;
        break;
    case Qt::Key_Enter:
        input.keyCode = reviewkey::keypadEnter;
        break;
    case Qt::Key_Backspace:
        input.keyCode = reviewkey::deleteKey;
        break;
    case Qt::Key_Delete:
        input.keyCode = reviewkey::forwardDelete;
        break;
    default:
        if (event.nativeScanCode() == xKeyCodeOfC)
            input.keyCode = reviewkey::c;
        else if (event.nativeScanCode() == xKeyCodeOfZ)
            input.keyCode = reviewkey::z;
        break;
    }
    // Characters ignoring modifiers: the key's own character (Ctrl+C types a control character).
    const int key = event.key();
    if (key == Qt::Key_Space) {
        input.characters = QStringLiteral(" ");
    } else if (key > 0x20 && key < 0x01000000) {
        const char32_t code = char32_t(key);
        input.characters = QString::fromUcs4(&code, 1).toLower();
    } else if (!event.text().isEmpty() && event.text().at(0).isPrint()) {
        input.characters = event.text();
    }
    return input;
}

} // namespace vl::recording
