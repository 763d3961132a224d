#pragma once

// The contract between the Quick Search panel and the content of one of its tabs. The panel owns
// the window, the search field, the selection, the footer and the keyboard; the content owns its
// rows and what happens to them, and reaches back into the panel only through the closures of
// QuickSearchContentActions, each of which does nothing once the panel is gone.
//
// Header-only on purpose: tab contents live in the capability libraries and the panel in the
// Quick Search library, both below the application shell.
#include "core/capability.h"
#include "core/quick_search_key_action.h"
#include "core/quick_search_tab.h"
#include "core/settings_section.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QWidget;

namespace vl::clipboard {
struct ClipboardEntry;
}
namespace vl::quicksearch {
struct EditableImage;
struct QuickSearchText;
struct QuickSearchCommand;
} // namespace vl::quicksearch

namespace vl::app {

// The closures the panel gives a content for one call, in the order of the contract.
struct QuickSearchContentActions {
    std::function<void()> dismiss;
    std::function<void(int row)> selectRow;
    std::function<void()> clearQuery;
    std::function<void(const QString& text)> copy;
    std::function<void(const QString& text, bool restoresClipboard)> paste;
    std::function<void(int row)> deleteRow;
    std::function<void(const clipboard::ClipboardEntry&)> copyClipboardEntry;
    std::function<void(const clipboard::ClipboardEntry&)> pasteClipboardEntry;
    std::function<bool(const clipboard::ClipboardEntry&)> editClipboardImage;
    std::function<bool(const quicksearch::EditableImage&)> editImage;
    std::function<void(const std::function<bool()>& writer)> copyWriting;
    std::function<void(const std::function<bool()>& writer)> pasteWriting;
    std::function<void(const QList<QUrl>& files)> copyFiles;
    std::function<void(const QList<QUrl>& files)> pasteFiles;
    std::function<void(const QString& text)> warn;
    std::function<void(const core::SettingsSection&)> openSettings;
    std::function<void(const quicksearch::QuickSearchText&)> copyText;
    std::function<void(const quicksearch::QuickSearchText&)> pasteText;
    std::function<void(const quicksearch::QuickSearchCommand&)> runCommand;
};

// Finds an item's row under the panel's current query; none when the item is no longer listed.
using QuickSearchRowFinder = std::function<std::optional<int>(const QString& query)>;

struct QuickSearchContentContext {
    QString query;
    int selection = 0;
    QuickSearchContentActions actions;
    // A view of the content shows (true) or stopped showing a confirmation of its own; meanwhile
    // the panel neither closes nor takes keys.
    std::function<void(bool)> confirmationPresentationChanged;
    // Reports a click on an item; the panel routes it at the row the finder gives, if any.
    std::function<void(const core::QuickSearchClick&, const QuickSearchRowFinder&)> clickRow;
};

struct QuickSearchDeletionConfirmation {
    QString title;
    QString message;
    std::function<void()> deleteAction; // runs on the main thread when the user confirms
    QString confirmTitle;
};

struct QuickSearchPlayback {
    QString title;
    std::function<void()> toggle;
    bool listsInFooter = false;
};

struct QuickSearchFooterActions {
    std::optional<QString> primary;
    std::vector<core::QuickSearchKeyAction> secondary;

    friend bool operator==(const QuickSearchFooterActions&, const QuickSearchFooterActions&) = default;
};

enum class QuickSearchMove { up, down, left, right };

// A two-way binding to a tab's own query text.
struct QuickSearchQueryBinding {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

class CapabilityTabContent {
public:
    virtual ~CapabilityTabContent() = default;

    // 1. The tab this content serves.
    virtual core::QuickSearchTab tab() const = 0;
    // 2. A query of the tab's own, edited by the search field instead of the shared query.
    virtual std::optional<QuickSearchQueryBinding> queryBinding() const { return std::nullopt; }
    // 3. Typing moves the selection back to the first row.
    virtual bool resetsSelectionWhileTyping() const = 0;
    // 4. The results for this query are a grid.
    virtual bool showsGrid(const QString& query) const
    {
        (void)query;
        return false;
    }
    // 5. The arrow keys move inside the grid.
    virtual bool arrowKeysMoveInGrid() const { return false; }
    // 6. The row after an arrow move; none leaves the move to the panel's list handling.
    virtual std::optional<int> selectionAfterMove(QuickSearchMove move, int row, const QString& query) const
    {
        (void)move;
        (void)row;
        (void)query;
        return std::nullopt;
    }
    // 7. The number of result rows.
    virtual int rowCount(const QString& query) const = 0;
    // 8. Return on the row.
    virtual void activate(int row, const QString& query, const QuickSearchContentActions& actions) = 0;
    // 9. Command-Return on the row.
    virtual void activateWithCommand(int row, const QString& query, const QuickSearchContentActions& actions) = 0;
    // 10. A Command-click on the row; used only when handlesCommandClicks().
    virtual void commandClick(int row, const QString& query, const QuickSearchContentActions& actions) = 0;
    // 11. Command-C on the row.
    virtual void copy(int row, const QString& query, const QuickSearchContentActions& actions)
    {
        (void)row;
        (void)query;
        (void)actions;
    }
    // 12. Command-V on the row: into the application Quick Search was opened over.
    virtual void paste(int row, const QString& query, const QuickSearchContentActions& actions)
    {
        (void)row;
        (void)query;
        (void)actions;
    }
    // 13. Whether the paste command applies: by default when the row's footer offers ⌘V.
    virtual bool canPaste(int row, const QString& query) const
    {
        const auto footer = footerActions(row, query);
        return std::any_of(footer.secondary.begin(), footer.secondary.end(),
                           [](const core::QuickSearchKeyAction& action) { return action.isPaste(); });
    }
    // 14. A play/stop control for the row.
    virtual std::optional<QuickSearchPlayback> playback(int row, const QString& query) const
    {
        (void)row;
        (void)query;
        return std::nullopt;
    }
    // 15. Deletes the row at once; true when something was deleted.
    virtual bool deleteRow(int row, const QString& query)
    {
        (void)row;
        (void)query;
        return false;
    }
    // 16. The question to ask before deleting; none deletes at once through deleteRow.
    virtual std::optional<QuickSearchDeletionConfirmation> deletionConfirmation(int row, const QString& query) const
    {
        (void)row;
        (void)query;
        return std::nullopt;
    }
    // 17. What the footer offers for the row: by default what the tab declares.
    virtual QuickSearchFooterActions footerActions(int row, const QString& query) const
    {
        (void)row;
        (void)query;
        const core::QuickSearchTab served = tab();
        return {served.primaryActionTitle(), served.secondaryActions()};
    }
    // 18. The characters the tab handles with Command.
    virtual std::set<QString> commandKeys() const { return {}; }
    // 19. Command plus one of those characters.
    virtual void performCommandKey(const QString& character, int row, const QString& query,
                                   const QuickSearchContentActions& actions)
    {
        (void)character;
        (void)row;
        (void)query;
        (void)actions;
    }
    // 20. A Command-click has a meaning of its own (commandClick).
    virtual bool handlesCommandClicks() const { return false; }
    // 21. The panel switched to this tab.
    virtual void didBecomeCurrent(const QuickSearchContentActions& actions) { (void)actions; }
    // 22. The panel switched away or closed while this tab was shown.
    virtual void didStopBeingCurrent() {}
    // 23. The tab's results: a new, parentless view the caller owns.
    virtual QWidget* resultsView(const QuickSearchContentContext& context) = 0;

    // Routes a click on a row by the tab's declared click action: select, act, or (when the
    // content handles Command-clicks) select and command-act.
    void routeClick(const core::QuickSearchClick& click, int row, const QString& query,
                    const QuickSearchContentActions& actions)
    {
        const auto select = [&] {
            if (actions.selectRow)
                actions.selectRow(row);
        };
        const auto act = [&] { activate(row, query, actions); };
        std::function<void()> commandAct;
        if (handlesCommandClicks())
            commandAct = [&] { commandClick(row, query, actions); };
        core::QuickSearchClick::route(click, tab().clickAction(), select, act, commandAct);
    }
};

} // namespace vl::app
