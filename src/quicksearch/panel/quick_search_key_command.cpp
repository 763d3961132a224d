#include "quicksearch/panel/quick_search_key_command.h"

#include <QKeyEvent>

namespace vl::quicksearch {

using CommandKind = QuickSearchKeyCommand::Kind;
using app::QuickSearchMove;

namespace {

bool isCommandAlone(quint32 flags)
{
    return (flags & PanelKeyEvent::modifierMask) == PanelKeyEvent::commandFlag;
}

bool isCommandShift(quint32 flags)
{
    return (flags & PanelKeyEvent::modifierMask) == (PanelKeyEvent::commandFlag | PanelKeyEvent::shiftFlag);
}

bool hasAnyModifier(quint32 flags)
{
    return (flags & PanelKeyEvent::modifierMask) != 0;
}

bool hasCommand(quint32 flags)
{
    return (flags & PanelKeyEvent::commandFlag) != 0;
}

} // namespace

std::optional<QuickSearchKeyCommand> commandKeyCommand(const std::optional<QString>& characters, bool isRepeat,
                                                        const QuickSearchKeyInputs& inputs)
{
    if (characters && characters->size() == 1 && characters->at(0) >= u'1' && characters->at(0) <= u'9') {
        const size_t position = size_t(characters->at(0).unicode() - u'0');
        if (inputs.shownTabs.size() >= position)
            return QuickSearchKeyCommand::selectTab(inputs.shownTabs[position - 1]);
    }
    if (characters == QStringLiteral(",")) {
        if (const auto settings = QuickSearchCommand::forCommandKey(characters))
            return QuickSearchKeyCommand::run(*settings);
    }
    if (!characters)
        return std::nullopt;
    const QString key = characters->toLower();
    if (inputs.commandKeys.contains(key) && !inputs.filterMenuOffered) {
        if (isRepeat)
            return QuickSearchKeyCommand::of(CommandKind::swallow);
        return QuickSearchKeyCommand::contentCommandKey(key);
    }
    if (key == u"c") {
        if (inputs.hasSelectedText || inputs.hasMarkedText)
            return QuickSearchKeyCommand::of(CommandKind::passThrough);
        return QuickSearchKeyCommand::of(isRepeat ? CommandKind::swallow : CommandKind::copy);
    }
    if (key == u"v") {
        if (inputs.hasSelectedText || inputs.hasMarkedText || !inputs.canPasteSelection)
            return QuickSearchKeyCommand::of(CommandKind::passThrough);
        return QuickSearchKeyCommand::of(isRepeat ? CommandKind::swallow : CommandKind::paste);
    }
    if (key == u"p")
        return QuickSearchKeyCommand::of(CommandKind::swallow);
    return std::nullopt;
}

std::optional<QuickSearchKeyCommand> commandShiftKeyCommand(const std::optional<QString>& characters, bool isRepeat,
                                                             const QuickSearchKeyInputs& inputs)
{
    if (!characters)
        return std::nullopt;
    const QString key = QStringLiteral("⇧") + characters->toLower();
    if (!inputs.commandKeys.contains(key))
        return std::nullopt;
    if (inputs.filterMenuOffered)
        return std::nullopt;
    if (isRepeat)
        return QuickSearchKeyCommand::of(CommandKind::swallow);
    return QuickSearchKeyCommand::contentCommandKey(key);
}

std::optional<QuickSearchMove> arrowMove(quint16 keyCode)
{
    switch (keyCode) {
    case PanelKeyEvent::upKey: return QuickSearchMove::up;
    case PanelKeyEvent::downKey: return QuickSearchMove::down;
    case PanelKeyEvent::leftKey: return QuickSearchMove::left;
    case PanelKeyEvent::rightKey: return QuickSearchMove::right;
    default: return std::nullopt;
    }
}

bool gridTakesArrow(QuickSearchMove move, quint32 modifierFlags, const QuickSearchKeyInputs& inputs)
{
    const bool vertical = move == QuickSearchMove::up || move == QuickSearchMove::down;
    if (inputs.arrowKeysMoveInGrid && vertical)
        return true;
    if (inputs.arrowKeysMoveInGrid && !inputs.query.isEmpty())
        return false;
    if (inputs.hasMarkedText)
        return false;
    return !hasAnyModifier(modifierFlags);
}

QuickSearchKeyCommand gridKeyCommand(QuickSearchMove move, const QuickSearchKeyInputs& inputs)
{
    const bool horizontal = move == QuickSearchMove::left || move == QuickSearchMove::right;
    if (inputs.isBrowsingGrid && !(inputs.gridEnteredByPointer && horizontal))
        return QuickSearchKeyCommand::moveInGrid(move);
    switch (move) {
    case QuickSearchMove::up: return QuickSearchKeyCommand::of(CommandKind::swallow);
    case QuickSearchMove::down: return QuickSearchKeyCommand::of(CommandKind::enterGrid);
    case QuickSearchMove::left: return QuickSearchKeyCommand::switchTab(-1);
    case QuickSearchMove::right: return QuickSearchKeyCommand::switchTab(1);
    }
    return QuickSearchKeyCommand::of(CommandKind::passThrough);
}

QuickSearchKeyCommand plainKeyCommand(quint16 keyCode, quint32 modifierFlags, bool isRepeat,
                                      const QuickSearchKeyInputs& inputs)
{
    const auto forwardDelete = [&] {
        if (inputs.filterMenuOffered)
            return QuickSearchKeyCommand::of(CommandKind::passThrough);
        if (!inputs.query.isEmpty() && !hasCommand(modifierFlags))
            return QuickSearchKeyCommand::of(CommandKind::passThrough);
        if (inputs.showsGrid && !inputs.isBrowsingGrid)
            return QuickSearchKeyCommand::of(CommandKind::passThrough);
        return QuickSearchKeyCommand::of(CommandKind::deleteRow);
    };
    switch (keyCode) {
    case PanelKeyEvent::returnKey:
        if (inputs.hasMarkedText)
            return QuickSearchKeyCommand::of(CommandKind::passThrough);
        return QuickSearchKeyCommand::activate(hasCommand(modifierFlags));
    case PanelKeyEvent::spaceKey:
        if (!inputs.query.isEmpty() || inputs.hasMarkedText || hasAnyModifier(modifierFlags))
            return QuickSearchKeyCommand::of(CommandKind::passThrough);
        if (inputs.selectionHasPlayback)
            return QuickSearchKeyCommand::of(isRepeat ? CommandKind::swallow : CommandKind::togglePlayback);
        return QuickSearchKeyCommand::of(CommandKind::passThrough);
    case PanelKeyEvent::deleteKey:
        if (inputs.query.isEmpty() && inputs.hasFilter && !hasCommand(modifierFlags))
            return QuickSearchKeyCommand::of(CommandKind::removeFilter);
        return forwardDelete();
    case PanelKeyEvent::forwardDeleteKey: return forwardDelete();
    case PanelKeyEvent::escapeKey:
        return QuickSearchKeyCommand::of(inputs.filterMenuOffered ? CommandKind::clearQuery : CommandKind::dismiss);
    case PanelKeyEvent::leftKey:
    case PanelKeyEvent::rightKey:
        if (!inputs.query.isEmpty() || inputs.hasMarkedText || hasAnyModifier(modifierFlags))
            return QuickSearchKeyCommand::of(CommandKind::passThrough);
        return QuickSearchKeyCommand::switchTab(keyCode == PanelKeyEvent::leftKey ? -1 : 1);
    case PanelKeyEvent::downKey: return QuickSearchKeyCommand::moveSelection(1);
    case PanelKeyEvent::upKey: return QuickSearchKeyCommand::moveSelection(-1);
    default: return QuickSearchKeyCommand::of(CommandKind::passThrough);
    }
}

QuickSearchKeyCommand mapPanelKey(const PanelKeyEvent& event, const QuickSearchKeyInputs& inputs)
{
    std::optional<QuickSearchKeyCommand> command;
    if (isCommandAlone(event.modifierFlags))
        command = commandKeyCommand(event.characters, event.isRepeat, inputs);
    else if (isCommandShift(event.modifierFlags))
        command = commandShiftKeyCommand(event.characters, event.isRepeat, inputs);
    if (command)
        return *command;
    if (inputs.showsGrid) {
        if (const auto move = arrowMove(event.keyCode); move && gridTakesArrow(*move, event.modifierFlags, inputs))
            return gridKeyCommand(*move, inputs);
    }
    return plainKeyCommand(event.keyCode, event.modifierFlags, event.isRepeat, inputs);
}

PanelKeyEvent panelKeyEvent(const QKeyEvent& event)
{
    PanelKeyEvent key;
    key.isRepeat = event.isAutoRepeat();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier)
        key.modifierFlags |= PanelKeyEvent::shiftFlag;
    if (modifiers & Qt::ControlModifier)
        key.modifierFlags |= PanelKeyEvent::commandFlag;
    if (modifiers & Qt::MetaModifier)
        key.modifierFlags |= PanelKeyEvent::controlFlag;
    if (modifiers & Qt::AltModifier)
        key.modifierFlags |= PanelKeyEvent::optionFlag;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key.keyCode = PanelKeyEvent::returnKey; return key;
    case Qt::Key_Escape: key.keyCode = PanelKeyEvent::escapeKey; return key;
    case Qt::Key_Backspace: key.keyCode = PanelKeyEvent::deleteKey; return key;
    case Qt::Key_Delete: key.keyCode = PanelKeyEvent::forwardDeleteKey; return key;
    case Qt::Key_Left: key.keyCode = PanelKeyEvent::leftKey; return key;
    case Qt::Key_Right: key.keyCode = PanelKeyEvent::rightKey; return key;
    case Qt::Key_Down: key.keyCode = PanelKeyEvent::downKey; return key;
    case Qt::Key_Up: key.keyCode = PanelKeyEvent::upKey; return key;
    case Qt::Key_Space:
        key.keyCode = PanelKeyEvent::spaceKey;
        key.characters = QStringLiteral(" ");
        return key;
    default: break;
    }
    // The character of the key without modifiers: Qt reports letters in upper case and, with
    // Ctrl, the text as a control character, so the key code is the reliable source.
    const int qtKey = event.key();
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        const QChar letter(u'a' + (qtKey - Qt::Key_A));
        key.characters = QString(letter);
    } else if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) {
        key.characters = QString(QChar(qtKey));
    } else if (!event.text().isEmpty() && event.text().at(0).isPrint()) {
        key.characters = event.text();
    }
    // Other keys carry a code no table names.
    key.keyCode = 0xFFFF;
    return key;
}

} // namespace vl::quicksearch
