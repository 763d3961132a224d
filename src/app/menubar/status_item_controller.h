#pragma once

// The application's one status item: a tray icon whose picture is the application's icon with a
// red dot while something wants attention (status_item_icon.h), and nothing else: a tray slot is
// one icon wide, so the title a busy capability publishes (a timer's "0:58") goes in the tool tip
// (the product name, the attention phrases, the title and the spoken title) and heads the menu.
// The menu is rebuilt each time it opens and kept current while it is open: the title first, then
// capability entries (after "Restart to Update" when an update is ready), then "Open Vellumet",
// About, updates, Settings, the problem report and Quit.
//
// Everything beyond the two menu-bar models and the main-window router arrives through actions
// the application lifecycle assigns after launch; until then they do nothing.
//
// Each capability entry runs the action of its own item, also when two items share an id; the
// Quick Search entry's key comes from the binding's key code, not from its display text.
//
// Main thread only.
#include "framework/menu_bar_attention.h"
#include "framework/menu_bar_status.h"
#include "app/menubar/status_menu_update_snapshot.h"
#include "core/shortcut_binding.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vl::app {

class MainWindowRouter;

class StatusItemController : public QObject {
    Q_OBJECT
public:
    // The shared instance, made on first use with the shared MainWindowRouter.
    static StatusItemController& shared();

    explicit StatusItemController(MainWindowRouter& router, QObject* parent = nullptr);
    ~StatusItemController() override;

    // ---- assigned once after launch, before install() ----------------------------------------
    std::function<bool()> quickSearchIsVisible = [] { return false; };
    std::function<void(bool)> setQuickSearchVisible = [](bool) {};
    std::function<std::optional<core::ShortcutBinding>()> quickSearchShortcut = [] {
        return std::optional<core::ShortcutBinding>();
    };
    std::function<StatusMenuUpdateSnapshot()> updateSnapshot = [] { return StatusMenuUpdateSnapshot(); };
    // "Check for Updates…": a check, or a restart when an update is ready.
    std::function<void()> checkForUpdatesAction = [] {};
    // "Restart to Update": installs the downloaded update and relaunches.
    std::function<void()> restartToUpdateAction = [] {};
    // "Report a Problem…": opens the problem report window.
    std::function<void()> reportProblemAction = [] {};
    // "About Vellumet"; empty: a small about box of our own.
    std::function<void()> showAboutAction;
    // "Quit Vellumet": asks the application to terminate (which may ask for confirmation).
    std::function<void()> quitAction;
    MenuBarAttention* attention = nullptr;
    MenuBarStatus* status = nullptr;
    // The application's icon; none: a drawn stand-in.
    QImage mascot;

    // Makes the tray icon and its menu; nothing when they exist.
    void install();
    // Brings the picture, the label and an open menu up to date; the change callback of both
    // menu-bar models.
    void refresh();

    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    QMenu* menu() const { return m_menu.get(); }
    bool isMenuOpen() const { return !m_openMenu.isNull(); }
    bool quickSearchWasVisibleWhenMenuOpened() const { return m_quickSearchWasVisibleWhenMenuOpened; }

    // What refresh() shows: the title (in the tool tip and at the head of the menu), whether the
    // dot is painted, the label, the tool tip.
    std::optional<QString> shownTitle() const { return m_shownTitle; }
    bool showsAttentionDot() const { return m_showsAttentionDot; }
    QString accessibilityLabel() const { return m_accessibilityLabel; }
    QString toolTip() const { return m_toolTip; }
    // The picture refresh() gave the tray icon last.
    QImage iconImage() const { return m_iconImage; }

    // The Quick Search entry's text: "Open Vellumet", and after a tab the Quick Search shortcut as
    // the global hot key presses it ("Super+Space"), read from its key code and modifier mask.
    static QString openEntryText(const std::optional<core::ShortcutBinding>& binding);

    // ---- the menu's actions -------------------------------------------------------------------
    void toggleQuickSearch();
    void openSettings();
    void showAbout();
    void checkForUpdates();
    void restartToUpdate();
    void reportProblem();
    void quit();

    // The menu is about to open / has closed (connected to the menu; public for the tray hosts
    // that open it themselves).
    void menuWillOpen();
    void menuDidClose();

Q_SIGNALS:
    // "Vellumet.openMainWindow": nothing could be asked to open the main window.
    void openMainWindowRequested();

private:
    struct StatusEntry {
        QString id;
        QPointer<QAction> action;
        std::shared_ptr<std::function<void()>> run; // this entry's own action
    };

    void buildMenu(QMenu& menu);
    void refreshOpenMenu();
    void applyItem(StatusEntry& entry, const MenuBarItem& item);
    QIcon symbolIcon(const QString& name) const;

    MainWindowRouter& m_router;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    QPointer<QMenu> m_openMenu;
    bool m_quickSearchWasVisibleWhenMenuOpened = false;
    std::vector<StatusEntry> m_statusEntries;
    std::optional<QString> m_shownTitle;
    bool m_showsAttentionDot = false;
    QString m_accessibilityLabel = QStringLiteral("Vellumet");
    QString m_toolTip = QStringLiteral("Vellumet");
    QPointer<QAction> m_titleEntry;
    QImage m_iconImage;
};

} // namespace vl::app
