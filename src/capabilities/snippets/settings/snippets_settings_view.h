#pragma once

// The Snippets page of the settings window below the capability's standard controls: the
// keyword-expansion switch with what expansion still lacks, the way out of an unreadable library,
// and the library itself in a sortable, searchable table with new, delete, edit, import and the
// sensitive marking. The editor sheet opens whenever the store holds an editor request.
//
// Main thread only. Everything the page needs of the shell comes as closures, so it holds no
// reference to the application model.
#include "capabilities/snippets/model/snippet.h"
#include "capabilities/snippets/settings/snippet_table_sort.h"
#include "core/mac_permission.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace vl::snippets {

class KeywordExpansionController;
class SnippetEditorSheet;
class SnippetStore;
class SnippetsSettings;

namespace sheet {
class Note;
class Switch;
} // namespace sheet

class SnippetsSettingsView final : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        SnippetStore* store = nullptr;
        SnippetsSettings* settings = nullptr;
        KeywordExpansionController* expansion = nullptr;
        // Whether the Snippets capability is on.
        std::function<bool()> isSnippetsOn = [] { return true; };
        // What keyword expansion still lacks (input monitoring first); empty while it is off.
        std::function<std::vector<core::MacPermission>()> missingPermissions = [] {
            return std::vector<core::MacPermission>();
        };
        // Re-applies the capability context to every module (after the switch moved).
        std::function<void()> applyAll;
        // Moves a permission toward granted; and whether a request is in flight.
        std::function<void(core::MacPermission)> allow;
        std::function<bool()> isRequestInFlight = [] { return false; };
        // Relaunches the program.
        std::function<void()> restart;
        // The alerts and the file chooser; tests replace them. `confirm` answers true for the
        // destructive button; `chooseExport` gives none when cancelled and an empty text when the
        // chooser could not deliver the file.
        std::function<bool(const QString& title, const QString& message, const QString& confirmTitle)> confirm;
        std::function<std::optional<QString>()> chooseExport;
        std::function<void(const QString& title, const QString& message)> inform;
    };

    explicit SnippetsSettingsView(Environment environment, QWidget* parent = nullptr);
    ~SnippetsSettingsView() override;

    // The page's own state.
    void setQuery(const QString& query);
    void setSelection(const std::set<QUuid>& ids);
    void setSortOrder(const std::vector<SnippetTableSort>& order);
    const std::set<QUuid>& selection() const { return m_selection; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Derived on every refresh.
    std::vector<Snippet> shownRows() const;
    SnippetTableSelection selectedSnippets() const;
    bool isWritable() const;
    QString countText() const;

    // The actions of the page's controls.
    void newSnippet();
    void editSelected();
    void deleteSelected();
    void deleteSnippets(const SnippetTableSelection& snippets);
    void markSensitive(bool sensitive, const std::set<QUuid>& ids);
    void importFromAlfred();
    void tryAgain();
    void startOver();
    void setExpandsKeywords(bool expands);
    // The context menu's items for rows, in order ("Edit…", "Mark as Sensitive", ...).
    QStringList contextMenuItems(const std::set<QUuid>& ids) const;

    // Re-reads everything the page shows (the permission rows included).
    void refresh();
    // The editor sheet now open, if any.
    SnippetEditorSheet* editorSheet() const;

protected:
    // The table's delete command: Delete or Backspace asks to delete the selected snippets.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fail(const std::exception& error);
    void showContextMenu(const QPoint& at);
    void presentEditor();
    void rebuildTable(const std::vector<Snippet>& rows);
    void tableSelectionChanged();
    void headerClicked(int column);

    Environment m_environment;
    QString m_query;
    std::set<QUuid> m_selection;
    std::vector<SnippetTableSort> m_sortOrder;
    std::optional<QString> m_errorMessage;
    bool m_rebuilding = false;
    bool m_keepsTable = false;
    // An import is being read on a worker thread; another waits until it is done.
    bool m_importing = false;

    sheet::Switch* m_expansionSwitch = nullptr;
    QWidget* m_expansionRows = nullptr;
    QVBoxLayout* m_expansionRowsLayout = nullptr;
    QWidget* m_readOnlyGroup = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_count = nullptr;
    sheet::Note* m_listNote = nullptr;
    QWidget* m_emptyState = nullptr;
    QTreeWidget* m_table = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_edit = nullptr;
    sheet::Note* m_error = nullptr;
    sheet::Note* m_recovered = nullptr;
    QPointer<SnippetEditorSheet> m_sheet;
};

} // namespace vl::snippets
