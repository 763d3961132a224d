#pragma once

// The one owner of the Quick Search panel. Capability code opens, toggles and closes it on a tab;
// the panel's host reports keys and window events; tab contents act through the content actions
// it hands them. It keeps no results of its own: the state holds the tab, query, selection and
// pointer state, and each tab's content holds its rows. Main thread only.
#include "framework/capability_tab_content.h"
#include "framework/notices/notch_notice_presenting.h"
#include "quicksearch/panel/panel_host_seams.h"
#include "quicksearch/items/paste_seams.h"
#include "quicksearch/items/quick_search_command.h"
#include "quicksearch/items/quick_search_filter.h"
#include "quicksearch/items/quick_search_hosting.h"
#include "quicksearch/panel/quick_search_key_command.h"
#include "quicksearch/items/quick_search_text.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::quicksearch {

class QuickSearchPaste;
class QuickSearchState;

class QuickSearchController final : public QObject,
                                    public QuickSearchHosting,
                                    public QuickSearchPanelOwner,
                                    public QuickSearchPasteOwner {
    Q_OBJECT
public:
    struct Dependencies {
        QuickSearchPanelHosting* host = nullptr;
        QuickSearchPaste* pasting = nullptr;
        QuickSearchState* state = nullptr;
        std::map<core::QuickSearchTab, app::CapabilityTabContent*> tabContents;
        // The enabled capabilities and the shown tabs; none: nothing enabled, the Search tab.
        foundation::ShellPreferences* shell = nullptr;
        app::NotchNoticePresenting* notices = nullptr;
    };

    explicit QuickSearchController(Dependencies dependencies, QObject* parent = nullptr);
    ~QuickSearchController() override;

    // Runs a capability's palette action; installed by the composition root.
    std::function<void(const QuickSearchAction&)> performQuickSearchAction;
    // Opens the settings window, on a section when one is given.
    std::function<void(const std::optional<core::SettingsSection>&)> openSettings;
    // Opens an image in the screenshot editor; set while ScreenGrabs is on.
    std::function<bool(const EditableImage&)> editImage;
    // The image of a clipboard entry, when it has one; installed by the clipboard capability.
    std::function<std::optional<EditableImage>(const clipboard::ClipboardEntry&)> clipboardImage;
    // Whether the Search tab may offer emoji (the Emoji Picker is on and shows in Quick Search).
    std::function<bool()> emojiAllowed = [] { return false; };
    // Builds the panel's root view; none: a plain view with a search field and the tab's results.
    std::function<QWidget*(QuickSearchController&)> makeRootView;

    QuickSearchState& state() const { return *m_state; }
    // The capability modules' tab contents, once their registry exists; a tab that already has a
    // content keeps it.
    void addTabContents(const std::map<core::QuickSearchTab, app::CapabilityTabContent*>& contents);
    QuickSearchPaste& pasting() const { return *m_pasting; }
    bool isPresentingConfirmationNow() const { return m_isPresentingConfirmation; }
    const QSet<QUuid>& openHolds() const { return m_openHolds; }

    // ---- capability-facing ----------------------------------------------------------------------
    void open(const core::QuickSearchTab& tab) override;
    void toggle(const core::QuickSearchTab& tab) override;
    bool isShowing(const core::QuickSearchTab& tab) const override;
    void closeIfShowing(const core::QuickSearchTab& tab) override;
    void close() override;
    void setHold(bool isHeld, const QUuid& id) override;

    // ---- composition-facing ---------------------------------------------------------------------
    // Before the panel is first made: the tabs whose content resets the selection while typing.
    void noteTabsResettingSelection();

    // ---- host-facing ------------------------------------------------------------------------------
    bool keyDown(const PanelKeyEvent& event, bool inPanel) override;
    void flagsChanged(quint32 modifierFlags, bool inPanel) override;
    void closePanel() override { close(); }
    // A question shows, or the panel waits for the keyboard back after one: either way another
    // program coming in front is not the user leaving the panel.
    bool isPresentingConfirmation() const override { return m_isPresentingConfirmation || m_awaitingKeyboard; }
    bool hasOpenHolds() const override { return !m_openHolds.isEmpty(); }
    void panelDidResignKey() override;
    bool isPanelVisible() const override;
    // The panel is shown and takes the keyboard.
    bool isPanelKey() const;
    // The panel has the keyboard by the window manager's word as well as Qt's.
    bool isPanelKeyByWindowManager() const;

    // ---- view-facing -------------------------------------------------------------------------------
    void hoverRow(int row);
    void showTab(const core::QuickSearchTab& tab);
    void runCommand(const QuickSearchCommand& command);
    void confirmContentDeletion(const app::QuickSearchDeletionConfirmation& confirmation);
    void contentDeletionDidClose();
    void confirmationPresentationChanged(bool presenting);
    // The question has gone and the panel waits for the window manager to give it the keyboard
    // back. Unlike a question that shows, keys that reach the panel meanwhile act.
    void awaitKeyboardAfterQuestion(bool awaiting);

    // ---- the current tab's content -------------------------------------------------------------------
    app::CapabilityTabContent* currentContent() const;
    QString query() const;
    void setQuery(const QString& text);
    std::optional<std::vector<QuickSearchFilter>> offeredFilters() const;
    int rowCount() const;
    bool showsGrid() const;
    bool arrowKeysMoveInGrid() const;
    std::set<QString> commandKeys() const;
    bool canPasteSelection() const;
    std::optional<app::QuickSearchPlayback> selectionPlayback() const;
    std::optional<QString> footerPlayback() const;
    app::QuickSearchFooterActions footerActions() const;
    // The key actions the panel offers now, as its footer lists them: the primary action on
    // Return first, then the secondary ones.
    std::vector<core::QuickSearchKeyAction> keyActions() const;
    std::vector<core::QuickSearchTab> shownTabs() const;
    std::set<core::Capability> enabledCapabilities() const;

    void copySelection();
    void pasteSelection();
    void activateSelection(bool withCommand);
    bool deleteRow(int row);
    void moveInGrid(app::QuickSearchMove move);
    void switchTab(int offset);
    void clearQuery();
    void chooseFilter(std::optional<QuickSearchFilter> filter);
    bool editClipboardImage(const clipboard::ClipboardEntry& entry);
    void clickRow(const core::QuickSearchClick& click, const app::QuickSearchRowFinder& finder);
    app::QuickSearchContentActions makeContentActions();

    // What the keys read of the panel now.
    QuickSearchKeyInputs keyInputs() const;
    // Runs one key command; true when handled.
    bool performKeyCommand(const QuickSearchKeyCommand& command);

Q_SIGNALS:
    // The panel was made around its root view.
    void panelMade();

private:
    void makePanel();
    void selectTab(const core::QuickSearchTab& tab);
    void setTab(const core::QuickSearchTab& tab);
    void focusSearchField();
    void closeAfterKeyLoss(KeyWindow keyWindow);
    void dismiss(bool giveKeyboardBack);
    // Closes the panel and opens Settings (at `section`), leaving the keyboard to its window.
    void closeForSettings(const std::optional<core::SettingsSection>& section);
    bool isSelectionActionable() const;
    core::Capability currentCapability() const;
    void warn(const QString& text);

    QuickSearchPanelHosting* m_host;
    QuickSearchPaste* m_pasting;
    QuickSearchState* m_state;
    std::map<core::QuickSearchTab, app::CapabilityTabContent*> m_tabContents;
    foundation::ShellPreferences* m_shell;
    app::NotchNoticePresenting* m_notices;
    bool m_isPresentingConfirmation = false;
    bool m_awaitingKeyboard = false;
    QSet<QUuid> m_openHolds;
};

} // namespace vl::quicksearch
