#pragma once

// The panel window as the controller drives it, and the controller's side that the window's host
// reports to. The host owns the window, places and shows it, watches keys, clicks elsewhere and
// switches to other applications while it is up, and reports them; the owner decides.
#include "quicksearch/panel/quick_search_key_command.h"

class QWidget;

namespace vl::quicksearch {

class QuickSearchPanelOwner {
public:
    virtual ~QuickSearchPanelOwner() = default;
    // A key-down while the panel is up; true when handled (the event is swallowed).
    virtual bool keyDown(const PanelKeyEvent& event, bool inPanel) = 0;
    // The modifiers changed; `inPanel` is false for an event of another window.
    virtual void flagsChanged(quint32 modifierFlags, bool inPanel) = 0;
    virtual void closePanel() = 0;
    virtual bool isPresentingConfirmation() const = 0;
    virtual bool hasOpenHolds() const = 0;
    // The panel stopped being the window that takes the keyboard.
    virtual void panelDidResignKey() = 0;
};

// Which window of this application takes the keyboard.
enum class KeyWindow { panel, none, other };

class QuickSearchPanelHosting {
public:
    virtual ~QuickSearchPanelHosting() = default;
    virtual bool hasPanel() const = 0;
    // Builds the window around the root view (taking it) and remembers the owner.
    virtual void makePanel(QuickSearchPanelOwner* owner, QWidget* rootView) = 0;
    // Places, shows and focuses the panel and starts watching; nothing without a panel.
    virtual void showPanel() = 0;
    // Hides the panel. `giveKeyboardBack`: the window in front before it gets the keyboard again;
    // not when one of this program's own windows is about to take it.
    virtual void orderOut(bool giveKeyboardBack) = 0;
    // Stops watching keys, outside clicks and application switches.
    virtual void removeMonitors() = 0;
    virtual bool isPanelVisible() const = 0;
    virtual bool isPanelKey() const = 0;
    // The panel has the keyboard and the desktop's window manager, where there is one, names it
    // the active window.
    virtual bool isPanelKeyByWindowManager() const { return isPanelKey(); }
    virtual void makePanelKey() = 0;
    virtual KeyWindow keyWindow() const = 0;
    // The focused text of the panel holds a non-empty selection.
    virtual bool hasSelectedText() const = 0;
    // An input-method composition is in progress in the focused text.
    virtual bool hasMarkedText() const = 0;
    // Puts the keyboard into the first editable text field of the panel.
    virtual void focusSearchField() = 0;
};

} // namespace vl::quicksearch
