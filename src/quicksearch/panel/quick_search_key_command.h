#pragma once

// What a key press in the Quick Search panel means. Every key-down that reaches the panel is
// turned into one QuickSearchKeyCommand from the key, its modifiers and what the panel shows; a
// handled command swallows the event, anything else goes on to the search field so typing and
// editing keep working. The mapping keeps no state: everything is read afresh for each event.
#include "framework/capability_tab_content.h"
#include "core/quick_search_tab.h"
#include "quicksearch/items/quick_search_command.h"

#include <QString>

#include <optional>
#include <set>
#include <variant>
#include <vector>

class QKeyEvent;

namespace vl::quicksearch {

struct QuickSearchKeyCommand {
    enum class Kind {
        selectTab,
        run,
        contentCommandKey,
        moveInGrid,
        switchTab,
        moveSelection,
        activate,
        ignore,
        passThrough,
        swallow,
        copy,
        paste,
        enterGrid,
        clearQuery,
        dismiss,
        togglePlayback,
        removeFilter,
        deleteRow,
    };
    Kind kind = Kind::passThrough;
    std::optional<core::QuickSearchTab> tab;         // selectTab
    std::optional<QuickSearchCommand> command;       // run
    QString key;                                     // contentCommandKey
    app::QuickSearchMove move = app::QuickSearchMove::up; // moveInGrid
    int step = 0;                                    // switchTab, moveSelection
    bool withCommand = false;                        // activate

    static QuickSearchKeyCommand of(Kind kind) { return {kind, {}, {}, {}, {}, 0, false}; }
    static QuickSearchKeyCommand selectTab(core::QuickSearchTab tab) { return {Kind::selectTab, tab, {}, {}, {}, 0, false}; }
    static QuickSearchKeyCommand run(QuickSearchCommand command) { return {Kind::run, {}, command, {}, {}, 0, false}; }
    static QuickSearchKeyCommand contentCommandKey(QString key) { return {Kind::contentCommandKey, {}, {}, key, {}, 0, false}; }
    static QuickSearchKeyCommand moveInGrid(app::QuickSearchMove move) { return {Kind::moveInGrid, {}, {}, {}, move, 0, false}; }
    static QuickSearchKeyCommand switchTab(int offset) { return {Kind::switchTab, {}, {}, {}, {}, offset, false}; }
    static QuickSearchKeyCommand moveSelection(int step) { return {Kind::moveSelection, {}, {}, {}, {}, step, false}; }
    static QuickSearchKeyCommand activate(bool withCommand) { return {Kind::activate, {}, {}, {}, {}, 0, withCommand}; }

    friend bool operator==(const QuickSearchKeyCommand&, const QuickSearchKeyCommand&) = default;
};

// A key-down in the design's own terms: virtual key code and modifier flags. On Linux the panel
// translates Qt's key events at the edge (panelKeyEvent): Ctrl is the in-window Command.
struct PanelKeyEvent {
    static constexpr quint32 shiftFlag = 0x20000;
    static constexpr quint32 controlFlag = 0x40000;
    static constexpr quint32 optionFlag = 0x80000;
    static constexpr quint32 commandFlag = 0x100000;
    static constexpr quint32 modifierMask = 0x1E0000;

    static constexpr quint16 returnKey = 36;
    static constexpr quint16 spaceKey = 49;
    static constexpr quint16 deleteKey = 51; // Backspace
    static constexpr quint16 escapeKey = 53;
    static constexpr quint16 forwardDeleteKey = 117;
    static constexpr quint16 leftKey = 123;
    static constexpr quint16 rightKey = 124;
    static constexpr quint16 downKey = 125;
    static constexpr quint16 upKey = 126;

    quint16 keyCode = 0;
    // The characters the key gives ignoring modifiers; none for keys without characters.
    std::optional<QString> characters;
    quint32 modifierFlags = 0;
    bool isRepeat = false;
};

// Translates a Qt key event: Ctrl → Command, Meta → Control, Alt → Option, Shift → Shift; the
// named keys to their virtual key codes; the text of the key without modifiers as characters.
PanelKeyEvent panelKeyEvent(const QKeyEvent& event);

// What the mapping reads of the panel for one event.
struct QuickSearchKeyInputs {
    bool isBrowsingGrid = false;
    bool gridEnteredByPointer = false;
    bool hasFilter = false;
    QString query;
    bool filterMenuOffered = false;
    bool showsGrid = false;
    bool arrowKeysMoveInGrid = false;
    std::set<QString> commandKeys;
    bool canPasteSelection = false;
    bool selectionHasPlayback = false;
    bool hasMarkedText = false;
    bool hasSelectedText = false;
    std::vector<core::QuickSearchTab> shownTabs;
};

// Command alone.
std::optional<QuickSearchKeyCommand> commandKeyCommand(const std::optional<QString>& characters, bool isRepeat,
                                                        const QuickSearchKeyInputs& inputs);
// Command with Shift.
std::optional<QuickSearchKeyCommand> commandShiftKeyCommand(const std::optional<QString>& characters, bool isRepeat,
                                                             const QuickSearchKeyInputs& inputs);
// The move of an arrow key code; none for any other key.
std::optional<app::QuickSearchMove> arrowMove(quint16 keyCode);
bool gridTakesArrow(app::QuickSearchMove move, quint32 modifierFlags, const QuickSearchKeyInputs& inputs);
QuickSearchKeyCommand gridKeyCommand(app::QuickSearchMove move, const QuickSearchKeyInputs& inputs);
QuickSearchKeyCommand plainKeyCommand(quint16 keyCode, quint32 modifierFlags, bool isRepeat,
                                      const QuickSearchKeyInputs& inputs);
// The whole mapping, in the order of its checks.
QuickSearchKeyCommand mapPanelKey(const PanelKeyEvent& event, const QuickSearchKeyInputs& inputs);

} // namespace vl::quicksearch
