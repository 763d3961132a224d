#pragma once

// The panel window and its host over Qt: a frameless tool window that stays on top, sits 110
// points below the top of the available area of the screen that holds the pointer, and takes the
// keyboard when it may. While it shows, the host watches this application's key presses (handing
// them to the owner, which swallows what it handles), modifier changes, presses in this
// application's other windows, and the panel losing the keyboard. Clicks in other applications
// and switches to them are reported by the desktop's panel window through the two note... calls.
// Main thread only.
#include "quicksearch/panel/panel_host_seams.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWindow;

namespace vl::quicksearch {

class QuickSearchPanelHost final : public QObject, public QuickSearchPanelHosting {
    Q_OBJECT
public:
    static constexpr int panelWidth = 1040;
    static constexpr int panelHeight = 635;
    static constexpr int topGap = 110;

    // `isOnScreen` false: the panel never takes the keyboard (no desktop).
    explicit QuickSearchPanelHost(bool isOnScreen, QObject* parent = nullptr);
    ~QuickSearchPanelHost() override;

    // Where the panel goes within a screen's available area.
    static QRect placement(const QRect& availableArea);

    QWidget* panel() const { return m_panel; }

    // The desktop's panel window, when the composition has one: it places, shows and focuses the
    // panel (with the time the desktop needs to let it take the keyboard), and hides it giving
    // the keyboard back to the window that was in front. None: Qt alone shows and hides it.
    std::function<void(QWidget& panel)> presentPanel;
    std::function<void(QWidget& panel, bool giveKeyboardBack)> dismissPanel;
    // The showing panel lost the keyboard and no window of this program took it: asks the desktop
    // for it back when no other program has it either, and answers whether it did. None, or
    // false: the panel closes as when another window takes the keyboard.
    std::function<bool(QWidget& panel)> reclaimKeyboard;
    // Whether the desktop's window manager names the panel the active window. None: Qt's word is
    // taken.
    std::function<bool(QWidget& panel)> isActiveByWindowManager;
    // Start and stop the desktop's watch for clicks in other applications and switches to them,
    // which it reports through the two note... calls; installed with the other monitors as the
    // panel shows, removed with them. None: nothing outside the application is watched.
    std::function<void()> watchOutside;
    std::function<void()> stopWatchingOutside;
    bool isWatching() const { return m_watching; }

    bool hasPanel() const override { return m_panel != nullptr; }
    void makePanel(QuickSearchPanelOwner* owner, QWidget* rootView) override;
    void showPanel() override;
    void orderOut(bool giveKeyboardBack) override;
    void removeMonitors() override;
    bool isPanelVisible() const override;
    bool isPanelKey() const override;
    bool isPanelKeyByWindowManager() const override;
    void makePanelKey() override;
    KeyWindow keyWindow() const override;
    bool hasSelectedText() const override;
    bool hasMarkedText() const override;
    void focusSearchField() override;

    // A left click in another application: the panel closes.
    void noteClickInAnotherApplication();
    // Another application became active: the panel closes unless a confirmation is up.
    void noteApplicationActivated(qint64 processIdentifier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusWindowChanged(QWindow* window);
    bool isInPanel(QObject* object) const;
    // A window of the panel's own: the panel, or a pop-up (menu, combo box list) opened from it.
    bool isPanelsOwnWindow(const QWidget* window) const;
    bool isPanelsOwnWindow(const QWindow* window) const;

    bool m_isOnScreen;
    QuickSearchPanelOwner* m_owner = nullptr;
    QPointer<QWidget> m_panel;
    bool m_watching = false;
    bool m_wasKey = false;
    // Times the panel asked for the keyboard back since it showed.
    int m_reclaims = 0;
    bool m_composing = false;
};

} // namespace vl::quicksearch
